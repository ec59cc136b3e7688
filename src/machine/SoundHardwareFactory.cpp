// The sound hardware of the machine: both DMA controllers (always there, as on any AT) and
// the Sound Blaster card (config.sound) with the host audio sink of config.audio.
#include "machine/AddressSpace.h"
#include "machine/Device.h"
#include "machine/Dma8237.h"
#include "machine/HostDeviceMakers.h"
#include "machine/Machine.h"
#include "machine/SoundBlaster.h"

namespace machine {

namespace {

class SoundHardware final : public Device {
public:
    SoundHardware(Machine& machine, const MachineConfig& config) {
        dma_ = std::make_unique<DmaControllers>(machine.bus(),
                                                [&machine](uint32_t a) {
            return DmaControllers::MemoryRun{machine.memory().linear(a), machine.memory().runBytes(a)};
        });
        if (config.sound != SoundModel::None)
            card_ = std::make_unique<SoundBlaster>(machine.bus(), *dma_, machine.deviceLinks(), config,
                                                   makeSink(config));
    }

    bool followedInRealTime() const override { return card_ && card_->followedInRealTime(); }
    void endAudioOutputAt(uint64_t bytes) override {
        if (card_) card_->endAudioOutputAt(bytes);
    }

private:
    static std::unique_ptr<AudioSink> makeSink(const MachineConfig& config) {
        switch (config.audio) {
        case AudioOut::Auto:
            if (auto make = hostDeviceMakers().audioSink) return make();
            break;
        case AudioOut::WavFile: return makeWavFileSink(config.audioWavFile);
        case AudioOut::None: break;
        }
        return makeNullSink();
    }

    // Destroyed in reverse: the card before the DMA controllers it reads through.
    std::unique_ptr<DmaControllers> dma_;
    std::unique_ptr<SoundBlaster> card_;
};

} // namespace

std::unique_ptr<Device> makeSoundHardware(Machine& machine, const MachineConfig& config) {
    return std::make_unique<SoundHardware>(machine, config);
}

} // namespace machine
