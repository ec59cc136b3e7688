// libFuzzer target: the S3M loader on arbitrary bytes. Every input must load or fail with
// one of the loader's codes, and leave no conventional memory, EMS page or 16-bit data
// count behind.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "fuzz/SoundFuzzWorld.h"
#include "machine/Machine.h"
#include "platform/Dos.h"
#include "sound/S3mSong.h"
#include "sound/S3mSound.h"
#include "sound/SSSdrv.h"

namespace {

uint16_t largestFree() {
    uint16_t seg = 0, largest = 0;
    DosAllocate(0xFFFF, seg, largest);
    return largest;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static SoundFuzzWorld w("fuzz-s3m");
    w.writeInput(data, size);
    const uint16_t freeBefore = largestFree();
    const uint16_t count16Before = drv.count16;
    const DrvResult r = load_S3m("fuzz.s3m");
    if (r.failed) {
        const uint32_t code = r.value;
        if (code != errNoS3m && code != errFileRead && code != errNoMemory && code != errNoMemoryNoEms) std::abort();
    } else if (unload_S3m().failed) {
        std::abort();
    }
    if (largestFree() != freeBefore || drv.pagesHeld != 0 || drv.count16 != count16Before) std::abort();
    return 0;
}
