// libFuzzer target: the S3M loader on arbitrary bytes. Every input must load or fail with
// one of the loader's codes, and leave no conventional memory, EMS page or 16-bit data
// count behind.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "machine/Machine.h"
#include "platform/Dos.h"
#include "sound/S3mSong.h"
#include "sound/S3mSound.h"
#include "sound/SSSdrv.h"

namespace {

struct World {
    std::filesystem::path dir;
    std::unique_ptr<machine::Machine> m;
    World() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "fuzz-s3m-XXXXXX").string();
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

uint16_t largestFree() {
    uint16_t seg = 0, largest = 0;
    DosAllocate(0xFFFF, seg, largest);
    return largest;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static World w;
    {
        std::ofstream out(w.dir / "fuzz.s3m", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const uint16_t freeBefore = largestFree();
    const uint16_t count16Before = count16;
    const DrvResult r = load_S3m("fuzz.s3m");
    if (r.failed) {
        const uint32_t code = r.value;
        if (code != errNoS3m && code != errFileRead && code != errNoMemory && code != errNoMemoryNoEms) std::abort();
    } else if (unload_S3m().failed) {
        std::abort();
    }
    if (largestFree() != freeBefore || pagesHeld != 0 || count16 != count16Before) std::abort();
    return 0;
}
