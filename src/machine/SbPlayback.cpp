// Sound Blaster card: DMA playback on the machine clock.
#include <algorithm>

#include "machine/SoundBlaster.h"

namespace machine {

namespace {
constexpr uint64_t kNsPerSecond = 1'000'000'000;
// A dispatcher that fell behind (real clock) catches up at most this much at once.
constexpr uint64_t kMaxCatchUpNs = 250'000'000;
} // namespace

AudioFormat SoundBlaster::format() const {
    AudioFormat f;
    f.channels = transfer_.stereo ? 2 : 1;
    f.bits = transfer_.sixteen ? 16 : 8;
    f.isSigned = transfer_.isSigned;
    f.rateHz = sampleRateTotal() / f.channels;
    return f;
}

uint32_t SoundBlaster::sampleRateTotal() const {
    if (rateFromHz_) return rateHz_ * (transfer_.stereo ? 2u : 1u);
    return 1'000'000u / (256u - timeConstant_);
}

int SoundBlaster::channelInUse() const {
    if (transfer_.sixteen && dma16_ >= 4) return dma16_;
    return dma8_;
}

void SoundBlaster::startTransfer(bool sixteen, bool autoInit, bool stereo, bool isSigned, uint32_t lengthSamples) {
    transfer_ = Transfer{};
    transfer_.active = true;
    transfer_.autoInit = autoInit;
    transfer_.sixteen = sixteen;
    transfer_.stereo = stereo;
    transfer_.isSigned = isSigned;
    transfer_.lengthSamples = lengthSamples;
    transfer_.remainingSamples = lengthSamples;
    lastStepNs_ = links_.nowNs();
    carry_ = 0;
    // The DSP requests its first frame at once.
    pull(transfer_.stereo ? 2 : 1);
    reschedule();
}

void SoundBlaster::stopTransfer() {
    transfer_.active = false;
    if (stepScheduled_) {
        links_.cancel(stepEvent_);
        stepScheduled_ = false;
    }
}

void SoundBlaster::setPaused(bool paused, bool sixteen) {
    if (!transfer_.active || transfer_.sixteen != sixteen || transfer_.paused == paused) return;
    transfer_.paused = paused;
    if (!paused) {
        lastStepNs_ = links_.nowNs();
        carry_ = 0;
        reschedule(); // the block's end comes sooner than a paused card's next look
    }
}

void SoundBlaster::scheduleStep() {
    if (stepScheduled_ || !transfer_.active) return;
    const uint64_t now = links_.nowNs();
    uint64_t due = now + kMaxStepNs;
    stepAtBlockEnd_ = false;
    const uint64_t rate = sampleRateTotal();
    if (!transfer_.paused && rate > 0) {
        // The first time at which the samples due cover the rest of the block.
        const uint64_t needed = uint64_t{transfer_.remainingSamples} * kNsPerSecond;
        const uint64_t wait = needed > carry_ ? (needed - carry_ + rate - 1) / rate : 0;
        const uint64_t blockEnd = std::max(now, lastStepNs_ + wait);
        if (blockEnd <= due) {
            due = blockEnd;
            stepAtBlockEnd_ = true;
        }
    }
    stepDueNs_ = due;
    stepScheduled_ = true;
    stepEvent_ = links_.schedule(due, [this] {
        stepScheduled_ = false;
        step();
    });
}

void SoundBlaster::reschedule() {
    if (stepScheduled_) {
        links_.cancel(stepEvent_);
        stepScheduled_ = false;
    }
    scheduleStep();
}

void SoundBlaster::step() {
    catchUp();
    scheduleStep();
}

void SoundBlaster::onDmaRead(int channel) {
    if (channel != channelInUse()) return;
    catchUp();
    // A program that watches the position keeps the sink fed: the next look that only
    // exists for the sink moves on instead of waking the machine (done at most every
    // half period, so watching costs no more than the look).
    if (stepScheduled_ && !stepAtBlockEnd_ && stepDueNs_ < links_.nowNs() + kMaxStepNs / 2) reschedule();
}

void SoundBlaster::catchUp() {
    if (!transfer_.active) return;
    // On the real clock an overdue step sees its due time, which can lie before a port
    // access the main program made meanwhile (start, unmask, continue): no time then.
    const uint64_t now = links_.nowNs();
    const uint64_t elapsed = now > lastStepNs_ ? std::min(now - lastStepNs_, kMaxCatchUpNs) : 0;
    lastStepNs_ = std::max(lastStepNs_, now);
    if (transfer_.paused) return;
    const uint64_t frameSamples = transfer_.stereo ? 2 : 1;
    const uint64_t total = carry_ + elapsed * sampleRateTotal();
    uint64_t samples = total / kNsPerSecond;
    samples -= samples % frameSamples;
    carry_ = total - samples * kNsPerSecond;
    pull(static_cast<uint32_t>(samples));
}

void SoundBlaster::onDmaUnmasked(int channel) {
    if (!transfer_.active || transfer_.paused || transfer_.fetchedAny || channel != channelInUse()) return;
    lastStepNs_ = links_.nowNs();
    carry_ = 0;
    pull(transfer_.stereo ? 2 : 1);
    reschedule();
}

void SoundBlaster::pull(uint32_t samples) {
    while (samples > 0 && transfer_.active && !transfer_.paused) {
        const int channel = channelInUse();
        const bool words = DmaControllers::wordChannel(channel);
        const uint32_t bytesPerSample = transfer_.sixteen ? 2 : 1;
        const uint32_t want = std::min(samples, transfer_.remainingSamples);
        // A 16-bit sample is one word on a 16-bit channel, two bytes on an 8-bit one; 8-bit
        // data on a 16-bit channel (a misconfigured card) comes two samples a word.
        const size_t unitBytes = words ? 2 : 1;
        const size_t units = (static_cast<size_t>(want) * bytesPerSample + unitBytes - 1) / unitBytes;
        scratch_.resize(units * unitBytes);
        const DmaControllers::Transfer got = dma_.readToDevice(channel, scratch_.data(), units);
        const size_t bytes = std::min<size_t>(got.units * unitBytes, static_cast<size_t>(want) * bytesPerSample);
        const uint32_t gotSamples = static_cast<uint32_t>(bytes / bytesPerSample);
        if (gotSamples == 0) return; // starved: the DSP waits for the DMA controller
        transfer_.fetchedAny = true;

        const AudioFormat f = format();
        const size_t playBytes = bytes - bytes % f.frameBytes();
        if (playBytes > 0) {
            if (!speakerOn_ && version_.major < 4) // the speaker switch mutes output below DSP 4
                std::fill(scratch_.begin(), scratch_.begin() + static_cast<long>(playBytes), f.isSigned ? 0x00 : 0x80);
            sink_->play(f, scratch_.data(), playBytes, mixer_.gain());
        }

        samples -= gotSamples;
        transfer_.remainingSamples -= gotSamples;
        if (transfer_.remainingSamples > 0) {
            if (gotSamples < want) return; // starved
            continue;
        }
        // Block end: settle the state first, the IRQ handler may start the next transfer.
        const bool sixteen = transfer_.sixteen;
        if (transfer_.autoInit && !transfer_.exitAfterBlock) {
            transfer_.remainingSamples = transfer_.lengthSamples;
        } else {
            stopTransfer();
        }
        signalIrq(sixteen && version_.major >= 4);
    }
}

} // namespace machine
