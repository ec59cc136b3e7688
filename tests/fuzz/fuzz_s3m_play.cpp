// libFuzzer target: whatever loads is played for two seconds of song time through the
// driver and the emulated card (22050 Hz, 16-bit stereo), then stopped and unloaded.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "fuzz/SoundFuzzWorld.h"
#include "machine/Machine.h"
#include "sound/S3mSound.h"
#include "sound/SSSdrv.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static SoundFuzzWorld w("fuzz-s3m-play");
    w.writeInput(data, size);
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
