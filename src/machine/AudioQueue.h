#pragma once
// The bounded queue between the emulated card and a host audio device, and the converter
// that turns the card's PCM into the device's stereo 16-bit frames.
//
// The machine clock and the audio device drift apart. The queue keeps a small target fill:
//   - the producer (machine event thread) converts with a rate slightly adjusted by the
//     fill error (at most +-0.5 %), which absorbs normal drift without audible effects;
//   - on overrun (fill above capacity - one chunk) the oldest whole chunks are dropped;
//   - on underrun the consumer (audio callback thread) fades the last frame out over
//     rampFrames, plays silence until the target fill is back, and fades in again.
// Threads: push() from one producer, pull() from one consumer; internally locked.
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "machine/AudioSink.h"

namespace machine {

class AudioQueue {
public:
    struct Config {
        size_t capacityFrames = 24000;
        size_t targetFrames = 2880;
        size_t dropChunkFrames = 240;
        size_t rampFrames = 96;
    };
    explicit AudioQueue(Config config);

    void push(const int16_t* stereo, size_t frames);
    void pull(int16_t* stereo, size_t frames);

    size_t fill() const;
    uint64_t droppedFrames() const;
    uint64_t underruns() const;
    const Config& config() const { return config_; }

private:
    size_t fillLocked() const { return count_; }

    Config config_;
    mutable std::mutex mutex_;
    std::vector<int16_t> ring_; // interleaved stereo
    size_t head_ = 0;           // oldest frame
    size_t count_ = 0;
    bool starved_ = true; // starts by waiting for the target fill
    size_t rampIn_ = 0;   // frames of fade-in still to apply
    int16_t lastLeft_ = 0;
    int16_t lastRight_ = 0;
    uint64_t dropped_ = 0;
    uint64_t underruns_ = 0;
};

// Source-rate factor that steers the queue's fill toward its target: above 1 when the queue
// is too full (consume the source faster), below when it runs low; at most +-0.5 %.
double steeringRatio(size_t fill, size_t target);

// Turns the card's frames into stereo 16-bit frames at the device rate (linear
// interpolation, mixer gain applied). Keeps its position across calls; a format change
// starts afresh.
class AudioConverter {
public:
    explicit AudioConverter(uint32_t deviceRateHz) : deviceRateHz_(deviceRateHz) {}
    // ratio > 1 consumes the source faster (fewer output frames).
    void convert(const AudioFormat& format, const uint8_t* data, size_t bytes, AudioGain gain, double ratio,
                 std::vector<int16_t>& out);

private:
    uint32_t deviceRateHz_;
    AudioFormat format_{};
    bool started_ = false;
    double position_ = 0.0;                     // in source frames, relative to prev_
    float prevLeft_ = 0.0f, prevRight_ = 0.0f; // the frame before the current block
};

} // namespace machine
