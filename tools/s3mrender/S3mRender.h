#pragma once
// Offline rendering of an S3M module through the whole sound stack: the application
// wrappers, the driver and its mixer, the emulated Sound Blaster and its WAV file sink, on
// the simulated machine clock as fast as the host allows.
#include <cstdint>
#include <string>

#include "machine/MachineConfig.h"

namespace s3mrender {

struct RenderOptions {
    std::string module;   // Linux path of the module
    std::string wavOut;   // Linux path of the WAV file written
    uint16_t rateHz = 44100;
    bool stereo = true;
    uint8_t bits = 16;
    bool loop = false;
    machine::SoundModel card = machine::SoundModel::Sb16;
    double maxSeconds = 600; // song time after which a song that does not end is cut
    std::string voiceTrace;  // when set: the voice trace (VoiceTrace.h) is written there
};

struct RenderResult {
    int exitCode = 0;           // 0 rendered; 1 no card; 2 the module did not load
    uint16_t soundError = 0;    // SSSresult of the failed step
    double songSeconds = 0;     // song time until it ended (repeat or end mark) or the cut
    bool cut = false;
    double wallSeconds = 0;
};

// Runs the render; the sound system's error message (if any) goes to standard output.
RenderResult render(const RenderOptions& options);

} // namespace s3mrender
