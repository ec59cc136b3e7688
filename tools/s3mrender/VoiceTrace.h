#pragma once
// The voice trace that `s3mrender --voices FILE` writes and `s3mbare` replays: the song's
// sample data as loaded, then every voice the song mixed, chunk by chunk, with the state it
// was mixed from. Host byte order; only these two tools read and write it.
//
//   TraceHeader
//   TraceSample x sampleCount, each followed by its `bytes` of data (8-bit unsigned or
//                16-bit signed little endian, stereo interleaved, as the loader stored it)
//   TraceVoice ... in output order, closed by one with sample == kTraceEnd whose
//                atFrame is the length of the song in frames
#include <cstdint>

namespace s3mrender {

constexpr uint32_t kTraceMagic = 0x43525456; // "VTRC"
constexpr uint16_t kTraceEnd = 0xFFFF;

struct TraceHeader {
    uint32_t magic = kTraceMagic;
    uint32_t rateHz = 0;
    uint8_t outStereo = 0;
    uint8_t outBits = 0;
    uint16_t sampleCount = 0;
    uint16_t songChannels = 0; // channels of the song (the volume scale of the mix)
    uint16_t reserved = 0;
    uint32_t leadFrames = 0;   // frames of silence the file holds before the song starts
    uint32_t reserved2 = 0;
};

struct TraceSample {
    uint32_t bytes = 0;
    uint8_t bits = 8;
    uint8_t stereo = 0;
    uint16_t reserved = 0;
};

// One voice mixed into one chunk: the chunk starts at song frame atFrame and is frames
// long; position, step (16.16), volume (0..64), pan (0..64) and loop as the mixer read them.
struct TraceVoice {
    uint64_t atFrame = 0;
    uint16_t sample = 0; // index into the samples, kTraceEnd for the closing entry
    uint16_t frames = 0;
    uint8_t volume = 0;
    uint8_t pan = 0;
    uint8_t loop = 0;
    uint8_t reserved = 0;
    uint32_t posInt = 0;
    uint32_t posFrac = 0;
    uint32_t step = 0;
    uint32_t loopStart = 0;
    uint32_t loopEnd = 0;
    uint32_t length = 0;
};

} // namespace s3mrender
