// libFuzzer target of the WAV loader: each input is written as a file on the simulated
// machine's drive, loaded with load_Sample and unloaded. A load must either fail with one
// of the loader's codes or give a consistent record, and nothing may stay allocated.
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "fuzz/FuzzTempDir.h"
#include "machine/Machine.h"
#include "machine/MachineConfig.h"
#include "platform/Dos.h"
#include "sound/SSSdrv.h"
#include "sound/SSSdrvSamples.h"

namespace {

struct World {
    FuzzTempDir temp{"velmora-fuzz-wav"}; // first in, last out: the machine lets go of it before
    std::filesystem::path dir = temp.path();
    std::unique_ptr<machine::Machine> m;
    uint16_t freeParagraphs = 0;

    World() {
        machine::MachineConfig c;
        c.clock = machine::ClockKind::Simulated;
        c.robot = machine::RobotBackend::None;
        c.sound = machine::SoundModel::Sb16;
        c.audio = machine::AudioOut::None;
        c.joystick = machine::JoystickKind::None;
        c.emsKb = 512;
        c.workDir = dir.string();
        m = std::make_unique<machine::Machine>(c);
        if (init_SoundSystem(0, 0, 1, 5, 64).value != 1) abort();
        freeParagraphs = largest();
    }
    ~World() {
        exit_SoundSystem();
        m.reset();
    }
    static uint16_t largest() {
        uint16_t seg = 0, l = 0;
        DosAllocate(0xFFFF, seg, l);
        return l;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static World world;
    {
        std::ofstream out(world.dir / "F.WAV", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    DrvResult r = load_Sample("F.WAV");
    if (!r.failed) {
        VoiceRecord v = VoiceRecord::at(static_cast<uint16_t>(r.value));
        if (!v.hasTag("WAVE") || (v.bits() != 8 && v.bits() != 16) || v.stereo() > 1) abort();
        if (v.length() > size) abort(); // frames come from the file's bytes
        if (unload_Sample(static_cast<uint16_t>(r.value)).failed) abort();
    } else {
        switch (r.value) {
        case errSampleNotFound: case errNoMemory: case errNoMemoryNoEms: case errNoWave: case errBadBits:
        case errBadWaveFormat: case errFileRead: break;
        default: abort();
        }
    }
    if (drv.sampleHead != 0 || drv.pagesHeld != 0 || drv.count16 != 0 || World::largest() != world.freeParagraphs) abort();
    return 0;
}
