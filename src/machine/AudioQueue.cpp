/*
 * Buffers 16-bit stereo frames in a ring between a pushing and a pulling side, and converts raw
 * sample blocks to that form at the device rate. A mutex guards the ring, its counters and the
 * fade state. The queue drops old sound when it overflows; when it runs dry, it fades out and
 * stays silent until it is refilled to the target. steeringRatio turns the fill into a factor near
 * 1 of the kind convert takes as its ratio.
 */
#include "machine/AudioQueue.h"

#include <algorithm>
#include <cmath>

namespace machine {

AudioQueue::AudioQueue(Config config) : config_(config), ring_(config.capacityFrames * 2, 0) {}

size_t AudioQueue::fill() const {
    std::lock_guard lock(mutex_);
    return count_;
}
uint64_t AudioQueue::droppedFrames() const {
    std::lock_guard lock(mutex_);
    return dropped_;
}
uint64_t AudioQueue::underruns() const {
    std::lock_guard lock(mutex_);
    return underruns_;
}

void AudioQueue::push(const int16_t* stereo, size_t frames) {
    std::lock_guard lock(mutex_);
    const size_t cap = config_.capacityFrames;
    if (frames > cap) { // more than the whole queue: only the newest part can matter
        const size_t skip = frames - cap;
        dropped_ += skip;
        stereo += skip * 2;
        frames = cap;
    }
    // Overrun: drop the oldest whole chunks until the new frames fit.
    while (count_ + frames > cap) {
        // With a capacity of 1000, 900 held, chunks of 100 and 250 new frames, two chunks go and
        // 700 + 250 fit. The chunk size must be above 0, or the loop would not end.
        const size_t n = std::min(count_, config_.dropChunkFrames);
        head_ = (head_ + n) % cap;
        count_ -= n;
        dropped_ += n;
    }
    size_t tail = (head_ + count_) % cap;
    for (size_t i = 0; i < frames; ++i) {
        ring_[tail * 2] = stereo[i * 2];
        ring_[tail * 2 + 1] = stereo[i * 2 + 1];
        tail = tail + 1 == cap ? 0 : tail + 1;
    }
    count_ += frames;
}

void AudioQueue::pull(int16_t* out, size_t frames) {
    std::lock_guard lock(mutex_);
    const size_t cap = config_.capacityFrames;
    size_t i = 0;
    // After an underrun the frames wait here until targetFrames are held, so playback does not
    // restart on a few frames and break off again.
    if (starved_) {
        if (count_ < config_.targetFrames) {
            std::fill(out, out + frames * 2, int16_t{0});
            return;
        }
        starved_ = false;
        rampIn_ = config_.rampFrames;
    }
    for (; i < frames && count_ > 0; ++i) {
        int16_t l = ring_[head_ * 2];
        int16_t r = ring_[head_ * 2 + 1];
        if (rampIn_ > 0) {
            // With rampFrames 3 the gains are 0.25, 0.5 and 0.75, and the next frame plays in
            // full.
            const float g = 1.0f - static_cast<float>(rampIn_) / static_cast<float>(config_.rampFrames + 1);
            l = static_cast<int16_t>(std::lround(l * g));
            r = static_cast<int16_t>(std::lround(r * g));
            --rampIn_;
        }
        out[i * 2] = l;
        out[i * 2 + 1] = r;
        // Stored after the ramp, so a fade-out starts from the level really put out.
        lastLeft_ = l;
        lastRight_ = r;
        head_ = head_ + 1 == cap ? 0 : head_ + 1;
        --count_;
    }
    // Running empty exactly at the end of a request is no underrun yet; the next pull that wants
    // frames counts it.
    if (i == frames) return;
    // Underrun: fade the last frame out instead of jumping to zero.
    ++underruns_;
    starved_ = true;
    for (size_t k = 0; i < frames; ++i, ++k) {
        // With rampFrames 4 the gains are 0.75, 0.5, 0.25 and 0. With 0 the first branch is not
        // taken, so nothing is divided by zero.
        const float g = k < config_.rampFrames
                            ? 1.0f - static_cast<float>(k + 1) / static_cast<float>(config_.rampFrames)
                            : 0.0f;
        out[i * 2] = static_cast<int16_t>(std::lround(lastLeft_ * g));
        out[i * 2 + 1] = static_cast<int16_t>(std::lround(lastRight_ * g));
    }
    lastLeft_ = lastRight_ = 0;
}

double steeringRatio(size_t fill, size_t target) {
    if (target == 0) return 1.0;
    const double error = (static_cast<double>(fill) - static_cast<double>(target)) / static_cast<double>(target);
    // For a target of 1000, a fill of 1500 gives 1.0025, 2000 or more gives 1.005 and an empty
    // queue 0.995. A ratio above 1 makes convert step faster and put out fewer frames.
    return 1.0 + std::clamp(error * 0.005, -0.005, 0.005);
}

namespace {

float sampleAt(const AudioFormat& f, const uint8_t* p) {
    if (f.bits == 16) {
        const int16_t raw = static_cast<int16_t>(p[0] | (p[1] << 8));
        // Unsigned samples rest at mid-range, 32768 here and 128 for 8 bits, which becomes 0.
        return f.isSigned ? raw / 32768.0f : (static_cast<uint16_t>(raw) - 32768) / 32768.0f;
    }
    return f.isSigned ? static_cast<int8_t>(p[0]) / 128.0f : (p[0] - 128) / 128.0f;
}

// Clamped first, since a gain above 1 can exceed the range; 1.0 becomes 32767.
int16_t toS16(float v) { return static_cast<int16_t>(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f)); }

} // namespace

void AudioConverter::convert(const AudioFormat& format, const uint8_t* data, size_t bytes, AudioGain gain,
                             double ratio, std::vector<int16_t>& out) {
    out.clear();
    if (!started_ || !(format == format_)) {
        format_ = format;
        started_ = true;
        position_ = 1.0; // the first frame of the stream is output as is
        prevLeft_ = prevRight_ = 0.0f;
    }
    const size_t frameBytes = format.frameBytes();
    const size_t frames = bytes / frameBytes;
    if (frames == 0 || format.rateHz == 0) return;
    // The ratio must be above 0, or position_ would not advance and the loop would not end.
    const double step = static_cast<double>(format.rateHz) / deviceRateHz_ * ratio;
    auto frameAt = [&](size_t k, float& l, float& r) {
        const uint8_t* p = data + k * frameBytes;
        l = sampleAt(format, p);
        r = format.channels == 2 ? sampleAt(format, p + format.bits / 8) : l;
    };
    // Source frame index j: -1 is prev_, 0..frames-1 this block. position_ runs in [0, frames].
    while (position_ < static_cast<double>(frames)) {
        const double base = std::floor(position_);
        // Position 0.5 gives j = -1 and t = 0.5, halfway between the previous block's last frame
        // and this block's first. Since position_ is below frames, j + 1 stays inside the block.
        const auto j = static_cast<long>(base) - 1; // interpolate between j and j + 1
        const float t = static_cast<float>(position_ - base);
        float l0 = prevLeft_, r0 = prevRight_, l1 = 0, r1 = 0;
        if (j >= 0) frameAt(static_cast<size_t>(j), l0, r0);
        frameAt(static_cast<size_t>(j + 1), l1, r1);
        out.push_back(toS16((l0 + (l1 - l0) * t) * gain.left));
        out.push_back(toS16((r0 + (r1 - r0) * t) * gain.right));
        position_ += step;
    }
    // Carries the rest into the next block, so block borders leave no gap. From 22050 to 44100 Hz
    // at ratio 1, a first block of 2 frames is read at 1.0 and 1.5; the next block starts at 0, on
    // the frame saved below.
    position_ -= static_cast<double>(frames);
    frameAt(frames - 1, prevLeft_, prevRight_);
}

} // namespace machine
