// The sound hardware as the machine builds it: the factory, IRQ delivery to a handler and
// the WAV capture of what the card played.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "machine/AddressSpace.h"
#include "support/SimMachineFixture.h"

namespace {

// The handler takes no arguments, so its count lives at file scope and the test has to zero it
// before use.
std::atomic<int> gProbeFired{0};
void probeHandler() { ++gProbeFired; }

class SbMachineTest : public SimMachineFixture {
protected:
    void out(uint16_t port, uint8_t v) { m().portWrite(port, v); }
    uint8_t in(uint16_t port) { return m().portRead(port); }
    void dsp(std::initializer_list<uint8_t> bytes) {
        for (uint8_t b : bytes) out(0x22C, b);
    }
    bool reset(uint16_t base) {
        out(base + 6, 1);
        out(base + 6, 0);
        // Bit 7 alone proves nothing, because an empty port reads 0xFF; the 0xAA byte settles it.
        return (in(base + 0x0E) & 0x80) && in(base + 0x0A) == 0xAA;
    }
    // Sets up channel 5 for looping playback and leaves it masked; the caller unmasks it to start.
    // Address and count are in 16-bit words, so both arguments must be even.
    void program16(uint32_t linear, uint32_t bytes) {
        out(0xD4, 1 | 4);
        out(0xD6, 0x48 | 1 | 0x10);
        // Resets the byte flip-flop, so the next write to the address port is taken as the low
        // byte.
        out(0xD8, 0);
        out(0xC4, static_cast<uint8_t>(linear / 2));
        out(0xC4, static_cast<uint8_t>(linear / 2 >> 8));
        out(0xC6, static_cast<uint8_t>(bytes / 2 - 1));
        out(0xC6, static_cast<uint8_t>((bytes / 2 - 1) >> 8));
        // Address bit 16 already sits in the word address, so page bit 0 carries nothing on a
        // 16-bit channel. For 0x3B3B0 the word address is 0xD9D8 and the page's useful part is 2:
        // 0x20000 + 0x1B3B0.
        out(0x8B, static_cast<uint8_t>(((linear >> 16) & 0xFE) | 1));
    }
};

TEST_F(SbMachineTest, DefaultCardAnswersAt220Only) {
    EXPECT_TRUE(reset(0x220));
    EXPECT_FALSE(reset(0x210));
    dsp({0xE1});
    EXPECT_EQ(in(0x22A), 4);
    EXPECT_EQ(in(0x22A), 5);
}

// The detection's IRQ test as the driver runs it: the handler runs as soon as the DMA
// channel is unmasked, before any time passes.
TEST_F(SbMachineTest, ProbeInterruptReachesTheHandlerAtOnce) {
    gProbeFired = 0;
    ASSERT_TRUE(reset(0x220));
    m().setVector(0x0D, probeHandler);
    out(0x21, in(0x21) & ~0x20);
    m().memory().writeB(0x7000, 0x80);
    out(0x0A, 1 | 4);
    dsp({0x41, 0x56, 0x22});
    out(0x0B, 0x48 | 1);
    out(0x0C, 0);
    out(0x02, 0x00);
    out(0x02, 0x70);
    out(0x03, 0);
    out(0x03, 0);
    out(0x83, 0);
    dsp({0xC2, 0x00, 0x00, 0x00});
    EXPECT_EQ(gProbeFired, 0);
    out(0x0A, 1);
    EXPECT_EQ(gProbeFired, 1);
    out(0x0C, 0);
    // Read in its own statement because the operands of | have no fixed evaluation order, and the
    // low byte comes first.
    const uint8_t lo = in(0x03);
    EXPECT_EQ(lo | (in(0x03) << 8), 0xFFFF);
    in(0x22E);
    out(0x20, 0x20);
    advanceMs(20);
    EXPECT_EQ(gProbeFired, 1);
}

class NoCardTest : public SimMachineFixture {
protected:
    void configure(machine::MachineConfig& c) override { c.sound = machine::SoundModel::None; }
};

TEST_F(NoCardTest, NothingAnswersButTheDmaControllersExist) {
    m().portWrite(0x226, 1);
    m().portWrite(0x226, 0);
    EXPECT_EQ(m().portRead(0x22E), 0xFF);
    EXPECT_EQ(m().portRead(0x22A), 0xFF);
    m().portWrite(0x0C, 0);
    m().portWrite(0x02, 0x34);
    m().portWrite(0x02, 0x12);
    m().portWrite(0x0C, 0);
    EXPECT_EQ(m().portRead(0x02), 0x34);
    EXPECT_EQ(m().portRead(0x02), 0x12);
}

class WavCaptureTest : public SbMachineTest {
protected:
    void configure(machine::MachineConfig& c) override {
        c.audio = machine::AudioOut::WavFile;
        c.audioWavFile = (dir() / "out.wav").string();
    }
};

// Casting to uint8_t first stops a negative char from spreading its sign over the higher bytes.
// The caller makes sure four bytes exist at the offset.
uint32_t le32(const std::string& s, size_t at) {
    return static_cast<uint8_t>(s[at]) | static_cast<uint8_t>(s[at + 1]) << 8 |
           static_cast<uint8_t>(s[at + 2]) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(s[at + 3])) << 24;
}

TEST_F(WavCaptureTest, FileHoldsExactlyThePcmThatWasPlayed) {
    const uint32_t ring = 0x3B3B0, ringBytes = 8816;
    // i * 13 alone repeats every 256 bytes; adding i >> 9 changes the pattern every 512, so data
    // shifted by whole blocks is noticed.
    for (uint32_t i = 0; i < ringBytes; ++i) m().memory().writeB(ring + i, static_cast<uint8_t>(i * 13 + (i >> 9)));
    ASSERT_TRUE(reset(0x220));
    program16(ring, ringBytes);
    // 0xAC44 is 44100 Hz and 0x30 means signed stereo. The block of 65536 samples outlasts the
    // 26460 played in 300 ms, so the looping comes from the DMA channel, about six times round the
    // ring.
    dsp({0x41, 0xAC, 0x44, 0xB6, 0x30, 0xFF, 0xFF});
    out(0xD4, 1);
    advanceMs(300);
    // Copied now because the machine's memory is gone after the reset.
    std::vector<uint8_t> ringCopy(m().memory().linear(ring), m().memory().linear(ring) + ringBytes);
    machine_.reset(); // closes the file

    const std::string wav = readFile("out.wav");
    ASSERT_GE(wav.size(), 44u);
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    EXPECT_EQ(le32(wav, 4), wav.size() - 8);
    EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(le32(wav, 16), 16u);
    EXPECT_EQ(le32(wav, 20), 0x00020001u); // PCM, 2 channels
    EXPECT_EQ(le32(wav, 24), 44100u);
    EXPECT_EQ(le32(wav, 28), 44100u * 4);
    EXPECT_EQ(le32(wav, 32), 0x00100004u); // block align 4, 16 bits
    EXPECT_EQ(wav.substr(36, 4), "data");
    const uint32_t dataBytes = le32(wav, 40);
    EXPECT_EQ(dataBytes, wav.size() - 44);
    // 300 ms is 52920 bytes; the tolerance allows two stereo frames.
    EXPECT_NEAR(dataBytes, 44100 * 0.3 * 4, 8);
    for (uint32_t i = 0; i < dataBytes; ++i)
        ASSERT_EQ(static_cast<uint8_t>(wav[44 + i]), ringCopy[i % ringBytes]) << "byte " << i;
}

} // namespace
