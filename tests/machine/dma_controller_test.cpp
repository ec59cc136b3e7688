#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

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

// A transfer copies whole memory runs. Memory made of 5-byte blocks scattered over the
// host buffer (runs that split words, bytes past a run that belong elsewhere) must still
// deliver every address's byte, across the page wrap, counting downwards and at terminal
// count in the middle of a request.
TEST(DmaController, TransfersMatchTheBytesOfEveryAddressWhateverTheMemoryRuns) {
    constexpr uint32_t kBytes = 0x20000, kBlocks = (kBytes + 4) / 5;
    std::vector<uint8_t> store(kBlocks * 5);
    auto at = [](uint32_t a) { return size_t{(a / 5) * 7919 % kBlocks} * 5 + a % 5; }; // a permutation of blocks
    auto byteOf = [](uint32_t a) { return static_cast<uint8_t>(a * 7 + (a >> 8)); };
    for (uint32_t a = 0; a < kBytes; ++a) store[at(a)] = byteOf(a);
    machine::IoBus bus;
    machine::DmaControllers dma(bus, [&](uint32_t a) {
        a %= kBytes;
        return machine::DmaControllers::MemoryRun{&store[at(a)], std::min<size_t>(5 - a % 5, kBytes - a)};
    });
    struct Case {
        const char* name;
        int channel;
        uint8_t mode;                   // without the channel bits
        uint8_t page;
        uint16_t address;               // register value (words on 4-7)
        uint16_t count;                 // units - 1
        std::vector<uint32_t> expected; // physical address of each byte delivered
    };
    auto bytesFrom = [](std::initializer_list<std::pair<uint32_t, uint32_t>> spans) {
        std::vector<uint32_t> v;
        for (auto [first, n] : spans)
            for (uint32_t i = 0; i < n; ++i) v.push_back(first + i);
        return v;
    };
    const Case cases[] = {
        {"up across the page wrap", 1, 0x48, 1, 0xFFF0, 39, bytesFrom({{0x1FFF0, 16}, {0x10000, 24}})},
        {"down across the page wrap", 1, 0x68, 1, 0x0002, 5,
         {0x10002, 0x10001, 0x10000, 0x1FFFF, 0x1FFFE, 0x1FFFD}},
        {"words split by runs", 5, 0x48, 0, 0x0001, 5, bytesFrom({{0x00002, 12}})},
        {"words down", 5, 0x68, 0, 0x0003, 2, {0x6, 0x7, 0x4, 0x5, 0x2, 0x3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool word = c.channel >= 4;
        const int chan = c.channel & 3;
        auto port = [&](int offset) { return static_cast<uint16_t>(word ? 0xC0 + 2 * offset : offset); };
        const uint16_t pagePort = word ? 0x8B : 0x83;
        bus.write(port(0x0A), static_cast<uint8_t>(4 | chan));
        bus.write(port(0x0B), static_cast<uint8_t>(c.mode | chan));
        bus.write(port(0x0C), 0);
        bus.write(port(2 * chan), static_cast<uint8_t>(c.address));
        bus.write(port(2 * chan), static_cast<uint8_t>(c.address >> 8));
        bus.write(port(2 * chan + 1), static_cast<uint8_t>(c.count));
        bus.write(port(2 * chan + 1), static_cast<uint8_t>(c.count >> 8));
        bus.write(pagePort, c.page);
        bus.write(port(0x0A), static_cast<uint8_t>(chan));

        const size_t units = c.expected.size() / (word ? 2 : 1);
        std::vector<uint8_t> got(2 * c.expected.size() + 8, 0xEE);
        const auto t = dma.readToDevice(c.channel, got.data(), units + 3); // asks for more than is left
        EXPECT_EQ(t.units, units);
        EXPECT_TRUE(t.terminalCount);
        EXPECT_TRUE(dma.masked(c.channel));
        EXPECT_EQ(dma.currentCount(c.channel), 0xFFFF);
        for (size_t i = 0; i < c.expected.size(); ++i) EXPECT_EQ(got[i], byteOf(c.expected[i])) << i;
        EXPECT_EQ(got[c.expected.size()], 0xEE); // nothing past the last unit
    }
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
