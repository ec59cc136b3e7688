#include <gtest/gtest.h>

#include "machine/SoundRig.h"

namespace {

// Driver-style programming of every channel: page, address and count land where the
// 8237 pair puts them, and read back through the flip-flop.
TEST(DmaController, ProgrammingReachesEveryChannel) {
    struct Case {
        int channel;
        uint32_t linear;
        uint32_t bytes;
        uint32_t physical;   // first byte transferred
        uint16_t address;    // current address register (words on 4-7)
        uint16_t count;
    };
    const Case cases[] = {
        {0, 0x12345, 100, 0x12345, 0x2345, 99},
        {1, 0x2A010, 8816, 0x2A010, 0xA010, 8815},
        {2, 0x90000, 1, 0x90000, 0x0000, 0},
        {3, 0x0FFFF, 2, 0x0FFFF, 0xFFFF, 1},
        {4, 0x40000, 4, 0x40000, 0x0000, 1},
        {5, 0x3B3B0, 8816, 0x3B3B0, 0xD9D8, 4407}, // page 0x03 | 1: bit 0 is ignored
        {6, 0x20002, 65536, 0x20002, 0x0001, 32767},
        {7, 0xEFFFE, 2, 0xEFFFE, 0x7FFF, 0},
    };
    for (const Case& c : cases) {
        soundtest::Rig rig(machine::SoundModel::None);
        rig.programDma(c.channel, c.linear, c.bytes, true);
        SCOPED_TRACE(c.channel);
        EXPECT_EQ(rig.dma.physicalAddress(c.channel), c.physical);
        EXPECT_EQ(rig.readAddress(c.channel), c.address);
        EXPECT_EQ(rig.readCount(c.channel), c.count);
        EXPECT_EQ(rig.dma.mode(c.channel), 0x58 | (c.channel & 3));
        EXPECT_TRUE(rig.dma.masked(c.channel));
    }
}

TEST(DmaController, AutoInitRingWrapsAndReportsTerminalCount) {
    soundtest::Rig rig(machine::SoundModel::None);
    for (uint32_t i = 0; i < 10; ++i) rig.memory[0x31000 + i] = static_cast<uint8_t>(0xA0 + i);
    rig.programDma(1, 0x31000, 10, true);
    rig.unmaskDma(1);

    std::vector<uint8_t> got(25);
    auto t = rig.dma.readToDevice(1, got.data(), 25);
    EXPECT_EQ(t.units, 25u);
    EXPECT_TRUE(t.terminalCount);
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], 0xA0 + i % 10) << i;
    EXPECT_EQ(rig.readAddress(1), 0x1005); // 25 = 2 rings + 5
    EXPECT_EQ(rig.readCount(1), 4);
    EXPECT_FALSE(rig.dma.masked(1));
    EXPECT_EQ(rig.in(0x08) & 0x0F, 0x02); // TC of channel 1, cleared by the read
    EXPECT_EQ(rig.in(0x08) & 0x0F, 0x00);
}

TEST(DmaController, WordChannelMovesWordsAndCountsThem) {
    soundtest::Rig rig(machine::SoundModel::None);
    for (uint32_t i = 0; i < 8; ++i) rig.memory[0x3FFF8 + i] = static_cast<uint8_t>(i + 1);
    rig.programDma(5, 0x3FFF8, 8, false);
    rig.unmaskDma(5);
    std::vector<uint8_t> got(20, 0xEE);
    auto t = rig.dma.readToDevice(5, got.data(), 10);
    EXPECT_EQ(t.units, 4u); // single cycle: stops at terminal count
    EXPECT_TRUE(t.terminalCount);
    EXPECT_EQ(std::vector<uint8_t>(got.begin(), got.begin() + 8), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(rig.readCount(5), 0xFFFF);
    EXPECT_TRUE(rig.dma.masked(5)); // terminal count masks a channel without auto-init
    EXPECT_EQ(rig.in(0xD0) & 0x0F, 0x02);
}

TEST(DmaController, AddressWrapsInsideItsPage) {
    soundtest::Rig rig(machine::SoundModel::None);
    rig.memory[0x2FFFF] = 0x11;
    rig.memory[0x20000] = 0x22;
    rig.memory[0x30000] = 0x99; // never reached: the page does not carry
    rig.programDma(3, 0x2FFFF, 2, false);
    rig.unmaskDma(3);
    uint8_t got[2] = {};
    rig.dma.readToDevice(3, got, 2);
    EXPECT_EQ(got[0], 0x11);
    EXPECT_EQ(got[1], 0x22);
}

TEST(DmaController, MaskingStopsTransfersAndUnmaskingNotifies) {
    soundtest::Rig rig(machine::SoundModel::None);
    int notified = 0;
    rig.dma.setUnmaskHandler(1, [&] { ++notified; });
    rig.programDma(1, 0x1000, 16, true);
    uint8_t buf[16];
    EXPECT_EQ(rig.dma.readToDevice(1, buf, 16).units, 0u);

    rig.unmaskDma(1);
    EXPECT_EQ(notified, 1);
    rig.unmaskDma(1); // already unmasked: no second notice
    EXPECT_EQ(notified, 1);

    rig.out(0x0F, 0x0F); // all masks
    EXPECT_TRUE(rig.dma.masked(1));
    EXPECT_EQ(rig.in(0x0F) & 0x0F, 0x0F);
    rig.out(0x0E, 0); // clear all masks
    EXPECT_EQ(notified, 2);
    EXPECT_EQ(rig.in(0x0F) & 0x0F, 0x00);

    rig.out(0x08, 0x04); // controller disabled
    EXPECT_EQ(rig.dma.readToDevice(1, buf, 16).units, 0u);
    rig.out(0x08, 0x00);
    EXPECT_EQ(rig.dma.readToDevice(1, buf, 16).units, 16u);

    rig.out(0x0D, 0); // master clear
    EXPECT_TRUE(rig.dma.masked(1));
    EXPECT_EQ(rig.dma.readToDevice(1, buf, 16).units, 0u);
}

TEST(DmaController, FlipFlopIsSharedAndResetByMasterClear) {
    soundtest::Rig rig(machine::SoundModel::None);
    rig.out(0x0C, 0);
    rig.out(0x02, 0x34); // low byte of channel 1's address
    rig.out(0x0D, 0);    // master clear resets the flip-flop too
    rig.out(0x02, 0x78);
    rig.out(0x02, 0x56);
    EXPECT_EQ(rig.dma.currentAddress(1), 0x5678);
    EXPECT_EQ(rig.in(0xC1), 0xFF); // odd ports of the second controller are not decoded
}

} // namespace
