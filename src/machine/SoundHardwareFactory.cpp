// The sound hardware of the machine: both DMA controllers (always there, as on any AT),
// the EMS board (config.emsKb, 0 = none) and the Sound Blaster card (config.sound) with
// the host audio sink of config.audio. It also plugs the SDL2 joystick into the machine's
// game port for JoystickKind::Auto (the port stays empty when SDL finds no joystick
// subsystem).
#include "machine/AddressSpace.h"
#include "machine/Device.h"
#include "machine/Dma8237.h"
#include "machine/EmsBoard.h"
#include "machine/Joystick.h"
#include "machine/Machine.h"
#include "machine/SdlJoystick.h"
#include "machine/SoundBlaster.h"

namespace machine {

namespace {

class SoundHardware final : public Device {
public:
    SoundHardware(Machine& machine, const MachineConfig& config) {
        dma_ = std::make_unique<DmaControllers>(machine.bus(),
                                                [&machine](uint32_t a) {
            return DmaControllers::MemoryRun{machine.memory().linear(a), AddressSpace::runBytes(a)};
        });
        if (config.emsKb > 0) ems_ = std::make_unique<EmsBoard>(machine, config.emsKb);
        if (config.sound != SoundModel::None) {
            CardLinks links;
            links.nowNs = [&machine] { return machine.nowNs(); };
            links.schedule = [&machine](uint64_t due, std::function<void()> fn) {
                return machine.schedule(due, std::move(fn));
            };
            links.cancel = [&machine](uint64_t id) { machine.cancel(id); };
            links.raiseIrq = [&machine](int line) { machine.raiseIrq(line); };
            links.lowerIrq = [&machine](int line) { machine.lowerIrq(line); };
            card_ = std::make_unique<SoundBlaster>(machine.bus(), *dma_, std::move(links), config, makeSink(config));
        }
        if (config.joystick == JoystickKind::Auto) {
            if (auto stick = makeSdlJoystick()) machine.joystick().setSource(std::move(stick));
        }
    }

private:
    static std::unique_ptr<AudioSink> makeSink(const MachineConfig& config) {
        switch (config.audio) {
        case AudioOut::Auto: return makeSdlAudioSink();
        case AudioOut::WavFile: return makeWavFileSink(config.audioWavFile);
        case AudioOut::None: break;
        }
        return makeNullSink();
    }

    // Destroyed in reverse: the card before the DMA controllers it reads through.
    std::unique_ptr<DmaControllers> dma_;
    std::unique_ptr<EmsBoard> ems_;
    std::unique_ptr<SoundBlaster> card_;
};

} // namespace

std::unique_ptr<Device> makeSoundHardware(Machine& machine, const MachineConfig& config) {
    return std::make_unique<SoundHardware>(machine, config);
}

} // namespace machine
