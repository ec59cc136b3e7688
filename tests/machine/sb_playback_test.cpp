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
