#include <gtest/gtest.h>

#include "machine/SoundRig.h"

namespace {

using machine::AudioFormat;
using machine::SoundModel;
using soundtest::Rig;

void fillRing(Rig& rig, uint32_t linear, uint32_t bytes) {
    for (uint32_t i = 0; i < bytes; ++i) rig.memory[linear + i] = static_cast<uint8_t>(i * 7 + (i >> 8));
}

// What the card played must be the ring's bytes in order, wrapping at its end.
void expectRingOrder(const std::vector<uint8_t>& played, const Rig& rig, uint32_t linear, uint32_t bytes) {
    ASSERT_FALSE(played.empty());
    for (size_t i = 0; i < played.size(); ++i)
        if (played[i] != rig.memory[linear + i % bytes]) FAIL() << "byte " << i;
}

TEST(SbPlayback, Class16BitStereoAutoInitPlaysTheRingAtTheRate) {
    Rig rig(SoundModel::Sb16);
    ASSERT_TRUE(rig.resetDsp());
    const uint32_t ring = 0x3B3B0, ringBytes = 8816; // 44100 Hz 16-bit stereo, 1/20 s
    fillRing(rig, ring, ringBytes);
    rig.programDma(5, ring, ringBytes, true);
    rig.dsp({0x41, 0xAC, 0x44});
    rig.dsp({0xB6, 0x30, 0xFF, 0xFF});
    EXPECT_TRUE(rig.card->playing());
    EXPECT_EQ(rig.card->format(), (AudioFormat{44100, 2, 16, true}));
    EXPECT_EQ(rig.card->blockSamples(), 65536u); // words, so 32768 stereo frames
    rig.unmaskDma(5);

    rig.clock.advanceMs(500);
    const auto played = rig.allPlayed();
    ASSERT_EQ(rig.played.size(), 1u);
    EXPECT_EQ(rig.played[0].format, (AudioFormat{44100, 2, 16, true}));
    EXPECT_NEAR(static_cast<double>(played.size()), 44100 * 0.5 * 4, 8);
    EXPECT_EQ(played.size() % 4, 0u);
    expectRingOrder(played, rig, ring, ringBytes);
    EXPECT_EQ(rig.irqRaised, 0);

    // The block of 32768 frames ends after 0.743 s: one 16-bit IRQ, acknowledged at +0x0F.
    rig.clock.advanceMs(250);
    EXPECT_EQ(rig.irqRaised, 1);
    EXPECT_EQ(rig.mixerRead(0x82) & 0x03, 0x02);
    rig.in(0x22F);
    EXPECT_EQ(rig.irqLowered, 1);
    rig.clock.advanceMs(743);
    EXPECT_EQ(rig.irqRaised, 2);
    EXPECT_TRUE(rig.card->playing());
}

TEST(SbPlayback, CurrentAddressFollowsPlayback) {
    Rig rig(SoundModel::Sb16);
    const uint32_t ring = 0x20000, ringBytes = 4000;
    rig.programDma(1, ring, ringBytes, true);
    rig.dsp({0x41, 0x56, 0x22, 0xC6, 0x00, 0xFF, 0xFF}); // 22050 Hz 8-bit mono
    rig.unmaskDma(1);
    uint16_t last = rig.readAddress(1);
    for (int i = 0; i < 10; ++i) {
        rig.clock.advanceMs(10);
        const uint16_t now = rig.readAddress(1);
        EXPECT_NEAR(static_cast<int>((now - last) & 0xFFFF), 220, 2);
        last = now;
    }
}

} // namespace

namespace {

// Rates from the time constant: samples per second over all channels.
TEST(SbPlayback, TimeConstantRates) {
    struct Case {
        SoundModel model;
        uint8_t tc;
        bool proStereo;
        uint32_t frameRate;
    };
    const Case cases[] = {
        {SoundModel::Sb1, 0xD3, false, 22222},   // 1000000 / 45
        {SoundModel::Sb20, 0xD3, false, 22222},
        {SoundModel::SbPro, 256 - 23, false, 43478}, // 44100 Hz asked, mono
        {SoundModel::SbPro, 256 - 23, true, 21739},  // 22050 Hz stereo
        {SoundModel::Sb16, 0xA6, false, 11111},
    };
    for (const Case& c : cases) {
        Rig rig(c.model);
        SCOPED_TRACE(c.frameRate);
        if (c.proStereo) rig.mixerWrite(0x0E, 0x02);
        rig.programDma(1, 0x10000, 0x8000, true);
        rig.unmaskDma(1);
        rig.dsp({0x40, c.tc, 0xD1});
        if (c.model == SoundModel::Sb1 || c.model == SoundModel::Sb20) rig.dsp({0x14, 0xFF, 0xFF});
        else rig.dsp({0x48, 0xFF, 0xFF, 0x90});
        ASSERT_TRUE(rig.card->playing());
        const AudioFormat f = rig.card->format();
        EXPECT_EQ(f.rateHz, c.frameRate);
        EXPECT_EQ(f.channels, c.proStereo ? 2 : 1);
        EXPECT_EQ(f.bits, 8);
        EXPECT_FALSE(f.isSigned);
        rig.clock.advanceMs(1000);
        EXPECT_NEAR(static_cast<double>(rig.allPlayed().size()), c.frameRate * f.channels, 4 * f.channels);
    }
}

// Single-cycle output stops at its end with one IRQ; the handler restarts it, as the
// older cards' interrupt handler does, and the stream continues through the DMA ring.
TEST(SbPlayback, SingleCycleEndsWithIrqAndRestartsFromTheHandler) {
    Rig rig(SoundModel::Sb20);
    rig.resetDsp();
    const uint32_t ring = 0x40000, ringBytes = 1000;
    fillRing(rig, ring, ringBytes);
    rig.programDma(1, ring, ringBytes, true);
    rig.unmaskDma(1);
    rig.dsp({0xD1, 0x40, 256 - 100, 0x14, 0xFF, 0x0F}); // 10000 Hz, 4096 bytes: 409.6 ms
    rig.clock.advanceMs(405);
    EXPECT_EQ(rig.irqRaised, 0);
    rig.clock.advanceMs(10);
    EXPECT_EQ(rig.irqRaised, 1);
    EXPECT_FALSE(rig.card->playing());
    EXPECT_EQ(rig.allPlayed().size(), 4096u);
    rig.clock.advanceMs(100);
    EXPECT_EQ(rig.allPlayed().size(), 4096u); // nothing plays after the end

    rig.onIrq = [&] {
        rig.in(0x22E);
        rig.dsp({0x14, 0xFF, 0x0F});
    };
    rig.dsp({0x14, 0xFF, 0x0F});
    rig.clock.advanceMs(1000);
    EXPECT_EQ(rig.irqRaised, 3);
    EXPECT_TRUE(rig.card->playing());
    const auto played = rig.allPlayed();
    EXPECT_NEAR(static_cast<double>(played.size()), 4096 + 10000, 4);
    expectRingOrder(played, rig, ring, ringBytes);
}

TEST(SbPlayback, AutoInitBlocksRaiseIrqEveryBlockUntilExit) {
    struct Case {
        SoundModel model;
        std::vector<uint8_t> start;
        uint8_t exit;
    };
    const Case cases[] = {
        {SoundModel::SbPro, {0x40, 256 - 100, 0x48, 0xE7, 0x03, 0x90}, 0xDA}, // 1000-byte blocks
        {SoundModel::Sb20, {0x40, 256 - 100, 0x48, 0xE7, 0x03, 0x1C}, 0xDA},
        {SoundModel::Sb16, {0x41, 0x27, 0x10, 0xC6, 0x00, 0xE7, 0x03}, 0xDA},
    };
    for (const Case& c : cases) {
        Rig rig(c.model);
        rig.programDma(1, 0x50000, 3000, true);
        rig.unmaskDma(1);
        rig.dsp({0xD1});
        for (uint8_t b : c.start) rig.dsp({b});
        rig.clock.advanceMs(350); // 10000 Hz: a block every 100 ms
        EXPECT_EQ(rig.irqRaised, 3);
        rig.dsp({c.exit});
        rig.clock.advanceMs(30);
        EXPECT_TRUE(rig.card->playing()); // the current block still plays out
        rig.clock.advanceMs(100);
        EXPECT_FALSE(rig.card->playing());
        EXPECT_EQ(rig.irqRaised, 4);
        EXPECT_EQ(rig.allPlayed().size(), 4000u);
    }
}

// The card wakes the machine at block ends and every kMaxStepNs, not for every few
// samples; a read of the DMA count in between still sees the position of this moment.
TEST(SbPlayback, WakesSeldomAndTheDmaCountIsCurrentWhenRead) {
    Rig rig(SoundModel::Sb16);
    rig.programDma(1, 0x50000, 3000, true);
    rig.unmaskDma(1);
    rig.dsp({0x41, 0x27, 0x10, 0xC6, 0x00, 0xE7, 0x03}); // 10000 Hz, blocks of 1000
    const uint64_t before = rig.clock.eventsRun;
    rig.clock.advanceMs(1000);
    EXPECT_EQ(rig.irqRaised, 10);
    const uint64_t wakes = rig.clock.eventsRun - before;
    EXPECT_LE(wakes, 1000 / (machine::SoundBlaster::kMaxStepNs / 1'000'000) + 10 + 1);
    // The first sample at the start, then 10000 in the second and 73.5 more: the DMA
    // stands 10074 mod 3000 = 1074 bytes in.
    rig.clock.advanceNs(7'350'000);
    EXPECT_EQ(rig.readCount(1), 3000 - 1 - 1074);
    EXPECT_EQ(rig.allPlayed().size(), 10074u);
    // A driver reading the position 125 times a second: the card wakes at block ends only.
    const uint64_t watched = rig.clock.eventsRun;
    for (int i = 0; i < 125; ++i) {
        rig.clock.advanceMs(8);
        rig.readCount(1);
    }
    EXPECT_EQ(rig.irqRaised, 20);
    EXPECT_LE(rig.clock.eventsRun - watched, 10u + 1);
    EXPECT_EQ(rig.allPlayed().size(), 20074u);
}

TEST(SbPlayback, PauseAndContinueHoldTheStream) {
    struct Case {
        bool sixteen;
        std::vector<uint8_t> start;
        uint8_t pause, resume;
    };
    const Case cases[] = {
        {false, {0x41, 0x27, 0x10, 0xC6, 0x00, 0xFF, 0xFF}, 0xD0, 0xD4},
        {true, {0x41, 0x27, 0x10, 0xB6, 0x10, 0xFF, 0xFF}, 0xD5, 0xD6},
    };
    for (const Case& c : cases) {
        Rig rig(SoundModel::Sb16);
        const int channel = c.sixteen ? 5 : 1;
        rig.programDma(channel, 0x60000, 4000, true);
        rig.unmaskDma(channel);
        for (uint8_t b : c.start) rig.dsp({b});
        rig.clock.advanceMs(100);
        const size_t before = rig.allPlayed().size();
        const uint16_t address = rig.readAddress(channel);
        rig.dsp({c.sixteen ? uint8_t{0xD0} : uint8_t{0xD5}}); // the other width's pause
        EXPECT_FALSE(rig.card->paused());
        rig.clock.advanceMs(10);
        EXPECT_GT(rig.allPlayed().size(), before);
        rig.dsp({c.pause});
        EXPECT_TRUE(rig.card->paused());
        const size_t paused = rig.allPlayed().size();
        const uint16_t pausedAt = rig.readAddress(channel);
        rig.clock.advanceMs(500);
        EXPECT_EQ(rig.allPlayed().size(), paused);
        EXPECT_EQ(rig.readAddress(channel), pausedAt);
        rig.dsp({c.resume});
        rig.clock.advanceMs(100);
        const size_t frameBytes = c.sixteen ? 2 : 1;
        EXPECT_NEAR(static_cast<double>(rig.allPlayed().size() - paused), 1000 * frameBytes, 2 * frameBytes);
        EXPECT_NE(rig.readAddress(channel), address);
    }
}

TEST(SbPlayback, SpeakerOffMutesOlderCardsOnly) {
    for (SoundModel model : {SoundModel::SbPro, SoundModel::Sb16}) {
        Rig rig(model);
        rig.resetDsp();
        for (uint32_t i = 0; i < 100; ++i) rig.memory[0x70000 + i] = 0x10;
        rig.programDma(1, 0x70000, 100, true);
        rig.unmaskDma(1);
        rig.dsp({0xD3, 0x40, 256 - 100, 0x48, 0x63, 0x00, 0x90});
        if (model == SoundModel::Sb16) rig.dsp({0xC6, 0x00, 0x63, 0x00});
        rig.clock.advanceMs(20);
        const auto played = rig.allPlayed();
        ASSERT_FALSE(played.empty());
        EXPECT_EQ(played.back(), model == SoundModel::Sb16 ? 0x10 : 0x80);
    }
}

// A DSP whose DMA channel is masked waits; it resumes where the controller stands.
TEST(SbPlayback, StarvedDspResumesWithoutCatchingUp) {
    Rig rig(SoundModel::Sb16);
    fillRing(rig, 0x20000, 5000);
    rig.programDma(1, 0x20000, 5000, true);
    rig.dsp({0x41, 0x27, 0x10, 0xC6, 0x00, 0xFF, 0xFF});
    rig.clock.advanceMs(100);
    EXPECT_TRUE(rig.allPlayed().empty());
    rig.unmaskDma(1);
    rig.clock.advanceMs(100);
    rig.out(0x0A, 1 | 4);
    rig.clock.advanceMs(100);
    rig.unmaskDma(1);
    rig.clock.advanceMs(100);
    const auto played = rig.allPlayed();
    EXPECT_NEAR(static_cast<double>(played.size()), 2000, 4);
    expectRingOrder(played, rig, 0x20000, 5000);
}

TEST(SbPlayback, SixteenBitDataOverThe8BitChannelWhenNo16BitChannelIsSelected) {
    Rig rig(SoundModel::Sb16);
    rig.mixerWrite(0x81, 0x02); // DMA 1 only
    EXPECT_EQ(rig.card->dma16(), 1);
    fillRing(rig, 0x30000, 4000);
    rig.programDma(1, 0x30000, 4000, true);
    rig.unmaskDma(1);
    rig.dsp({0x41, 0x27, 0x10, 0xB6, 0x10, 0xFF, 0xFF});
    rig.clock.advanceMs(100);
    const auto played = rig.allPlayed();
    EXPECT_EQ(rig.played.at(0).format, (AudioFormat{10000, 1, 16, true}));
    EXPECT_NEAR(static_cast<double>(played.size()), 2000, 4);
    expectRingOrder(played, rig, 0x30000, 4000);
}

} // namespace

namespace {

// The Pro's high-speed output is paused with a DSP reset and continued with 0xD4, 0x90:
// rate, block size and speaker survive the reset, and the stream goes on from the DMA
// position.
TEST(SbPlayback, HighSpeedPauseByResetAndContinue) {
    Rig rig(SoundModel::SbPro);
    rig.resetDsp();
    fillRing(rig, 0x40000, 3000);
    rig.programDma(1, 0x40000, 3000, true);
    rig.unmaskDma(1);
    rig.dsp({0xD1, 0x40, 256 - 100, 0x48, 0xE7, 0x03, 0x90});
    rig.clock.advanceMs(50);
    ASSERT_TRUE(rig.resetDsp());
    rig.dsp({0xD0});
    const size_t atPause = rig.allPlayed().size();
    rig.clock.advanceMs(100);
    EXPECT_EQ(rig.allPlayed().size(), atPause);
    rig.dsp({0xD4, 0x90});
    rig.clock.advanceMs(150);
    const auto played = rig.allPlayed();
    EXPECT_NEAR(static_cast<double>(played.size()), 2000, 4);
    expectRingOrder(played, rig, 0x40000, 3000);
    EXPECT_EQ(rig.irqRaised, 1); // a block of 1000 ended after the continue
}

} // namespace

namespace {

// Real clock: the main program unmasks the channel after the first step fell due; that
// overdue step runs with its due time and must not see a gap of negative length.
TEST(SbPlayback, OverdueStepBeforeAPortAccessPlaysNoBurst) {
    Rig rig(SoundModel::Sb16);
    rig.programDma(1, 0x20000, 40000, true);
    rig.dsp({0x41, 0x56, 0x22, 0xC6, 0x00, 0xFF, 0xFF});
    rig.clock.now += 5'000'000; // the main program took 5 ms before unmasking
    rig.unmaskDma(1);
    rig.clock.runOverdue();
    EXPECT_LE(rig.allPlayed().size(), 2u);
    rig.clock.advanceMs(10);
    EXPECT_NEAR(static_cast<double>(rig.allPlayed().size()), 220, 45); // within one 2 ms step
}

// A card configured with a 16-bit channel for 8-bit data still plays whole samples.
TEST(SbPlayback, EightBitDataOnAWordChannelKeepsItsCount) {
    Rig rig(SoundModel::None); // only its bus, memory, DMA and clock
    machine::MachineConfig config;
    config.sound = SoundModel::Sb16;
    config.sbDma8 = 5;
    std::vector<soundtest::Played> played;
    machine::CardLinks links;
    links.nowNs = [&] { return rig.clock.now; };
    links.schedule = [&](uint64_t due, std::function<void()> fn) { return rig.clock.schedule(due, std::move(fn)); };
    links.cancel = [&](uint64_t id) { rig.clock.cancel(id); };
    int irqs = 0;
    links.raiseIrq = [&](int) { ++irqs; };
    links.lowerIrq = [](int) {};
    machine::SoundBlaster card(rig.bus, rig.dma, links, config, std::make_unique<soundtest::RecordingSink>(played));
    rig.programDma(5, 0x20000, 1000, true);
    rig.unmaskDma(5);
    rig.dsp({0x41, 0x27, 0x10, 0xC6, 0x00, 0x62, 0x00}); // blocks of 99 samples
    rig.clock.advanceMs(100);
    EXPECT_EQ(irqs, 10);
    rig.readCount(5); // hands over what is due since the last block end
    ASSERT_EQ(played.size(), 1u);
    EXPECT_NEAR(static_cast<double>(played[0].bytes.size()), 1000, 2);
}

} // namespace
