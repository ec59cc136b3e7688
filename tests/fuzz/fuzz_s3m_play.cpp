// libFuzzer target: whatever loads is played for two seconds of song time through the
// driver and the emulated card (22050 Hz, 16-bit stereo), then stopped and unloaded.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "machine/Machine.h"
#include "sound/S3mSound.h"
#include "sound/SSSdrv.h"

namespace {

struct World {
    std::filesystem::path dir;
    std::unique_ptr<machine::Machine> m;
    World() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "fuzz-s3m-play-XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) std::abort();
        dir = tmpl;
        machine::MachineConfig c;
        c.robot = machine::RobotBackend::None;
        c.armStatePersistent = false;
        c.audio = machine::AudioOut::None;
        c.joystick = machine::JoystickKind::None;
        c.workDir = dir.string();
        m = std::make_unique<machine::Machine>(c);
        if (!initSoundSystem(AUTODETECT_PORT, AUTODETECT_IRQ, DMA1, DMA5, MAXEMS)) std::abort();
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static World w;
    {
        std::ofstream out(w.dir / "fuzz.s3m", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    if (load_S3m("fuzz.s3m").failed) return 0;
    activateSoundSystem(22050, STEREO, BIT16, 255, 128, 128, 1);
    if (SSSresult != 0) std::abort();
    startS3m(255, (size & 1) ? LOOP : NOLOOP);
    w.m->waitNs(2'000'000'000ull);
    stop_S3m(0);
    deactivateSoundSystem();
    if (unload_S3m().failed) std::abort();
    return 0;
}
