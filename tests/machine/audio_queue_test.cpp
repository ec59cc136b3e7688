#include <gtest/gtest.h>

#include <cmath>

#include "machine/AudioQueue.h"

namespace {

using machine::AudioConverter;
using machine::AudioFormat;
using machine::AudioQueue;

std::vector<int16_t> constant(size_t frames, int16_t v) { return std::vector<int16_t>(frames * 2, v); }

AudioQueue::Config small() {
    AudioQueue::Config c;
    c.capacityFrames = 100;
    c.targetFrames = 20;
    c.dropChunkFrames = 10;
    c.rampFrames = 4;
    return c;
}

TEST(AudioQueue, WaitsForTheTargetFillThenFadesIn) {
    AudioQueue q(small());
    auto data = constant(19, 1000);
    q.push(data.data(), 19);
    std::vector<int16_t> out(10 * 2, 7);
    q.pull(out.data(), 10);
    for (int16_t s : out) EXPECT_EQ(s, 0); // below target: silence, nothing taken
    EXPECT_EQ(q.fill(), 19u);

    data = constant(1, 1000);
    q.push(data.data(), 1);
    q.pull(out.data(), 10);
    const int16_t expected[] = {200, 400, 600, 800, 1000, 1000};
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(out[i * 2], expected[i]) << i;
    EXPECT_EQ(q.fill(), 10u);
}

TEST(AudioQueue, UnderrunFadesTheLastFrameOutAndWaitsAgain) {
    AudioQueue q(small());
    auto data = constant(20, 800);
    q.push(data.data(), 20);
    std::vector<int16_t> out(30 * 2);
    q.pull(out.data(), 30);
    // 20 frames (4 of them fading in), then the fade-out of 800 over 4 frames, then zeros.
    EXPECT_EQ(out[19 * 2], 800);
    EXPECT_EQ(out[20 * 2], 600);
    EXPECT_EQ(out[21 * 2], 400);
    EXPECT_EQ(out[22 * 2], 200);
    EXPECT_EQ(out[23 * 2], 0);
    EXPECT_EQ(out[29 * 2 + 1], 0);
    EXPECT_EQ(q.underruns(), 1u);

    data = constant(5, 800); // below the target again: still silent
    q.push(data.data(), 5);
    q.pull(out.data(), 2);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(q.fill(), 5u);
}

TEST(AudioQueue, OverrunDropsWholeOldestChunks) {
    AudioQueue q(small());
    std::vector<int16_t> ramp(95 * 2);
    for (size_t i = 0; i < 95; ++i) ramp[i * 2] = ramp[i * 2 + 1] = static_cast<int16_t>(i);
    q.push(ramp.data(), 95);
    auto more = constant(12, -1);
    q.push(more.data(), 12); // 107 > 100: one chunk of 10 goes
    EXPECT_EQ(q.droppedFrames(), 10u);
    EXPECT_EQ(q.fill(), 97u);
    more = constant(13, -2);
    q.push(more.data(), 13); // 110: one more chunk, then exactly full
    EXPECT_EQ(q.droppedFrames(), 20u);
    EXPECT_EQ(q.fill(), 100u);
    std::vector<int16_t> out(100 * 2);
    q.pull(out.data(), 100);
    EXPECT_EQ(out[4 * 2], 24); // the first frames fade in; the oldest left is frame 20
    EXPECT_EQ(out[74 * 2], 94);
    EXPECT_EQ(out[75 * 2], -1);
    EXPECT_EQ(out[86 * 2], -1);
    EXPECT_EQ(out[87 * 2], -2);
    EXPECT_EQ(out[99 * 2 + 1], -2);
}

TEST(AudioQueue, SteeringRatioFollowsTheFillError) {
    struct Case {
        size_t fill, target;
        double ratio;
    };
    const Case cases[] = {
        {2880, 2880, 1.0}, {5760, 2880, 1.005}, {12000, 2880, 1.005}, {0, 2880, 0.995},
        {1440, 2880, 0.9975}, {4320, 2880, 1.0025}, {100, 0, 1.0},
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(machine::steeringRatio(c.fill, c.target), c.ratio) << c.fill;
}

// Fed a little faster than it is drained, the queue settles near its target without drops.
TEST(AudioQueue, SteeringAbsorbsClockDrift) {
    AudioQueue::Config cfg;
    cfg.capacityFrames = 12000;
    cfg.targetFrames = 2880;
    AudioQueue q(cfg);
    AudioConverter conv(48000);
    std::vector<uint8_t> block(89 * 4, 0x10); // a machine clock 0.2 % fast: 88.4 frames a step
    std::vector<int16_t> out, pulled(96 * 2);
    for (int step = 0; step < 30000; ++step) { // one minute of 2 ms steps
        conv.convert({44100, 2, 16, true}, block.data(), 88 * 4 + (step % 5 < 2 ? 4 : 0),
                     {}, machine::steeringRatio(q.fill(), cfg.targetFrames), out);
        q.push(out.data(), out.size() / 2);
        q.pull(pulled.data(), 96);
    }
    EXPECT_EQ(q.droppedFrames(), 0u);
    EXPECT_EQ(q.underruns(), 0u);
    EXPECT_NEAR(static_cast<double>(q.fill()), 2880, 1500);
}

TEST(AudioConverter, FormatsBecomeStereo16WithGain) {
    struct Case {
        AudioFormat format;
        std::vector<uint8_t> bytes;
        std::vector<int16_t> out;
    };
    const Case cases[] = {
        {{1000, 1, 8, false}, {0x80, 0xFF, 0x00}, {0, 0, 32511, 32511, -32767, -32767}},
        {{1000, 2, 8, false}, {0xC0, 0x40}, {16384, -16384}},
        {{1000, 1, 8, true}, {0x40}, {16384, 16384}},
        {{1000, 2, 16, true}, {0x00, 0x40, 0x00, 0xC0}, {16384, -16384}},
        {{1000, 1, 16, false}, {0x00, 0x80}, {0, 0}},
    };
    // Interpolation looks one frame ahead: a frame comes out when the next one is in.
    for (const Case& c : cases) {
        AudioConverter conv(1000);
        std::vector<int16_t> out;
        std::vector<uint8_t> bytes = c.bytes;
        bytes.insert(bytes.end(), c.format.frameBytes(), 0);
        conv.convert(c.format, bytes.data(), bytes.size(), {}, 1.0, out);
        EXPECT_EQ(out, c.out);
    }
    AudioConverter conv(1000);
    std::vector<int16_t> out;
    const uint8_t full[] = {0x00, 0x40, 0x00, 0x40, 0, 0, 0, 0};
    conv.convert({1000, 2, 16, true}, full, 8, {0.5f, 0.0f}, 1.0, out);
    EXPECT_EQ(out, (std::vector<int16_t>{8192, 0}));
}

TEST(AudioConverter, ResamplesContinuouslyAcrossBlocks) {
    AudioConverter conv(48000);
    std::vector<int16_t> out, all;
    std::vector<uint8_t> block(441 * 2);
    for (int b = 0; b < 100; ++b) { // one second of a 441 Hz mono 16-bit ramp, 100 blocks
        for (int i = 0; i < 441; ++i) {
            const auto v = static_cast<int16_t>((b * 441 + i) / 2);
            block[i * 2] = static_cast<uint8_t>(v);
            block[i * 2 + 1] = static_cast<uint8_t>(v >> 8);
        }
        conv.convert({44100, 1, 16, true}, block.data(), block.size(), {}, 1.0, out);
        all.insert(all.end(), out.begin(), out.end());
    }
    EXPECT_NEAR(static_cast<double>(all.size() / 2), 48000, 2);
    // A rising ramp stays rising, also across block edges, and moves by about 0.46 a frame.
    for (size_t i = 2; i < all.size(); i += 2) {
        ASSERT_GE(all[i], all[i - 2]) << i;
        ASSERT_LE(all[i] - all[i - 2], 1) << i;
    }
}

} // namespace
