/*
 * Drives the simulated Sound Blaster's DSP and mixer by port number and compares what comes back
 * for four card models. Most tests put a fresh Rig around one model, send DSP bytes or mixer
 * writes, then read replies, DMA counts and the rig's interrupt counters. The gain test is the
 * exception: it builds an SbMixer by itself and looks at the two output factors. Command order
 * matters throughout, since replies are read in the order they were queued.
 */
#include <gtest/gtest.h>

#include "machine/SoundRig.h"

namespace {

using machine::SoundModel;
using soundtest::Rig;

// major and minor are the two bytes command 0xE1 must return; major also selects the command set
// used in the IRQ probe.
struct ModelCase {
    SoundModel model;
    uint8_t major, minor;
};
const ModelCase kModels[] = {
    {SoundModel::Sb1, 1, 5}, {SoundModel::Sb20, 2, 0}, {SoundModel::SbPro, 3, 2}, {SoundModel::Sb16, 4, 5}};

TEST(SbDsp, ResetHandshakeAndVersionPerModel) {
    for (const ModelCase& c : kModels) {
        Rig rig(c.model);
        SCOPED_TRACE(c.major);
        EXPECT_EQ(rig.in(0x22E) & 0x80, 0); // nothing to read before the reset
        rig.out(0x226, 1);
        // The reset happens on the fall from 1 to 0. The 0xAA it queues sets bit 7 of 0x22E, and
        // reading 0x22A takes the byte and clears the bit again.
        rig.out(0x226, 0);
        EXPECT_EQ(rig.in(0x22E) & 0x80, 0x80);
        EXPECT_EQ(rig.in(0x22A), 0xAA);
        EXPECT_EQ(rig.in(0x22E) & 0x80, 0);
        EXPECT_EQ(rig.in(0x22C) & 0x80, 0); // never busy

        rig.dsp({0xE1});
        EXPECT_EQ(rig.in(0x22A), c.major);
        EXPECT_EQ(rig.in(0x22A), c.minor);
        EXPECT_EQ(rig.in(0x22E) & 0x80, 0);
    }
}

TEST(SbDsp, OnlyTheConfiguredPortAnswers) {
    Rig rig(SoundModel::Sb16);
    EXPECT_FALSE(rig.resetDsp(0x210));
    // An undecoded port reads as 0xFF, which also has bit 7 set.
    EXPECT_EQ(rig.in(0x21E), 0xFF);
    EXPECT_TRUE(rig.resetDsp(0x220));

    Rig other(SoundModel::SbPro, 0x240);
    EXPECT_FALSE(other.resetDsp(0x220));
    EXPECT_TRUE(other.resetDsp(0x240));
}

TEST(SbDsp, ResetWithoutTheHighPhaseGivesNothing) {
    Rig rig(SoundModel::Sb16);
    rig.out(0x226, 0);
    EXPECT_EQ(rig.in(0x22E) & 0x80, 0);
}

// The detection probe: one sample single-cycle at a byte holding 0x80; the DMA count must
// reach 0xFFFF without time passing, and the IRQ fires once and is acknowledged at +0x0E.
TEST(SbDsp, IrqProbeCompletesAtOncePerClass) {
    for (const ModelCase& c : kModels) {
        Rig rig(c.model);
        SCOPED_TRACE(c.major);
        ASSERT_TRUE(rig.resetDsp());
        rig.memory[0x5000] = 0x80;
        // Bits 0-1 name the channel and bit 2 masks it, so 5 masks channel 1. The DSP command can
        // then be given first without any byte moving.
        rig.out(0x0A, 1 | 4);
        // A DSP 4 takes the rate itself, high byte first: 0x5622 is 22050 Hz. Older ones take a
        // time constant: 0xD3 is 211, and 1000000 / (256 - 211) gives about 22222 Hz.
        if (c.major >= 4) rig.dsp({0x41, 0x56, 0x22});
        else rig.dsp({0x40, 0xD3});
        rig.programDma(1, 0x5000, 1, false);
        // Lengths are sent as count minus one, so the zero length bytes mean one sample. The start
        // command differs by DSP: 0xC2 with a mode byte, 0x48 for the block size followed by 0x91,
        // or 0x14 with its length.
        if (c.major >= 4) {
            rig.dsp({0xC2, 0x00, 0x00, 0x00});
        } else if (c.major >= 3 || (c.major == 2 && c.minor > 0)) {
            // Bit 1 is the Pro's stereo switch; the read-modify-write keeps the other bits of the
            // register.
            rig.mixerWrite(0x0E, rig.mixerRead(0x0E) & ~0x02);
            rig.dsp({0x48, 0x00, 0x00, 0x91});
        } else {
            rig.dsp({0x14, 0x00, 0x00});
        }
        EXPECT_EQ(rig.irqRaised, 0); // the channel is still masked
        rig.unmaskDma(1);
        // The count register holds transfers minus one, so a single byte takes it from 0 through
        // the wrap to 0xFFFF.
        EXPECT_EQ(rig.readCount(1), 0xFFFF);
        EXPECT_EQ(rig.irqRaised, 1);
        EXPECT_EQ(rig.lastLine, 5);
        EXPECT_FALSE(rig.card->playing());
        rig.in(0x22E);
        EXPECT_EQ(rig.irqLowered, 1);
        rig.clock.advanceMs(50);
        EXPECT_EQ(rig.irqRaised, 1);
    }
}

// Both request kinds share one interrupt line. Register 0x82 shows them as bit 0 (8-bit) and bit 1
// (16-bit), going 1, 3, 2, 0 here, and the line drops only when the last one is acknowledged.
TEST(SbDsp, IrqTriggerCommandsAndAcknowledgePorts) {
    Rig rig(SoundModel::Sb16);
    rig.dsp({0xF2});
    EXPECT_EQ(rig.irqRaised, 1);
    EXPECT_EQ(rig.mixerRead(0x82) & 0x03, 0x01);
    rig.dsp({0xF3});
    EXPECT_EQ(rig.mixerRead(0x82) & 0x03, 0x03);
    rig.in(0x22E); // 8-bit acknowledged, the 16-bit request stays
    EXPECT_EQ(rig.mixerRead(0x82) & 0x03, 0x02);
    EXPECT_EQ(rig.irqLowered, 0);
    rig.in(0x22F);
    EXPECT_EQ(rig.mixerRead(0x82) & 0x03, 0x00);
    EXPECT_EQ(rig.irqLowered, 1);

    Rig pro(SoundModel::SbPro);
    pro.dsp({0xF3}); // a DSP 3 has no 16-bit interrupt
    EXPECT_EQ(pro.irqRaised, 0);
}

// 0xD8 reports the speaker as 0xFF or 0x00, 0xE0 answers with its argument inverted (0x5A gives
// 0xA5), and 0xE8 returns the byte stored by 0xE4.
TEST(SbDsp, SpeakerAndSmallQueries) {
    Rig rig(SoundModel::SbPro);
    rig.resetDsp();
    EXPECT_FALSE(rig.card->speakerOn());
    rig.dsp({0xD1, 0xD8});
    EXPECT_TRUE(rig.card->speakerOn());
    EXPECT_EQ(rig.in(0x22A), 0xFF);
    rig.dsp({0xD3, 0xD8});
    EXPECT_EQ(rig.in(0x22A), 0x00);
    rig.dsp({0xE0, 0x5A});
    EXPECT_EQ(rig.in(0x22A), 0xA5);
    rig.dsp({0xE4, 0x3C, 0xE8});
    EXPECT_EQ(rig.in(0x22A), 0x3C);
}

// A register keeps only the bits its chip implements: the Pro's 0x22 turns 0x99 into 0x99 & 0xEE =
// 0x88. A register the chip lacks reads 0xFF. Every case gets a new rig, so no earlier write can
// influence it.
TEST(SbMixer, RegistersOfEachChip) {
    struct Case {
        SoundModel model;
        uint8_t reg;
        uint8_t written;
        uint8_t readBack;
    };
    const Case cases[] = {
        {SoundModel::Sb20, 0x02, 0xFF, 0x0E}, {SoundModel::Sb20, 0x0A, 0xFF, 0x06},
        {SoundModel::Sb20, 0x06, 0x04, 0x04}, {SoundModel::Sb20, 0x08, 0x0A, 0x0A},
        {SoundModel::Sb20, 0x22, 0x55, 0xFF}, // no such register on this chip
        {SoundModel::SbPro, 0x04, 0xFF, 0xEE}, {SoundModel::SbPro, 0x0E, 0xFF, 0x22},
        {SoundModel::SbPro, 0x22, 0x99, 0x88}, {SoundModel::SbPro, 0x0A, 0x07, 0x06},
        {SoundModel::SbPro, 0x0C, 0xFF, 0x2E}, {SoundModel::SbPro, 0x26, 0x64, 0x64},
        {SoundModel::SbPro, 0x28, 0xEE, 0xEE}, {SoundModel::SbPro, 0x2E, 0x22, 0x22},
        {SoundModel::Sb16, 0x30, 0xFF, 0xF8}, {SoundModel::Sb16, 0x33, 0x00, 0x00},
        {SoundModel::Sb16, 0x41, 0xFF, 0xC0}, {SoundModel::Sb16, 0x47, 0xFF, 0xF0},
        {SoundModel::Sb16, 0x22, 0xC4, 0xC4}, // Pro master on the 16's chip
        {SoundModel::Sb1, 0x02, 0x0E, 0xFF},  // no mixer at all
    };
    for (const Case& c : cases) {
        Rig rig(c.model);
        SCOPED_TRACE(testing::Message() << "reg " << int(c.reg));
        rig.mixerWrite(c.reg, c.written);
        EXPECT_EQ(rig.mixerRead(c.reg), c.readBack);
    }
}

TEST(SbMixer, ResetRestoresPowerOnValuesAndProMapsOnto16) {
    Rig rig(SoundModel::Sb16);
    const uint8_t master = rig.mixerRead(0x30);
    // Zeroed first, so that the 0xF8 read below can only come from the write to 0x22. There each
    // nibble becomes the top four bits of a side's register with bit 3 set: 0xF gives 0xF8 and 0
    // gives 0x08.
    rig.mixerWrite(0x30, 0x00);
    rig.mixerWrite(0x22, 0xF0); // left full, right muted
    EXPECT_EQ(rig.mixerRead(0x30), 0xF8);
    EXPECT_EQ(rig.mixerRead(0x31), 0x08);
    rig.mixerWrite(0x00, 0x00);
    EXPECT_EQ(rig.mixerRead(0x30), master);
    EXPECT_EQ(rig.mixerRead(0x31), master);
}

TEST(SbMixer, IrqAndDmaSelectFollowTheCard) {
    Rig rig(SoundModel::Sb16);
    EXPECT_EQ(rig.mixerRead(0x80), 0x02); // IRQ 5
    EXPECT_EQ(rig.mixerRead(0x81), 0x22); // DMA 1 and 5
    // Both selectors use one bit per choice. In 0x80, 0x02 is IRQ 5 and 0x04 is IRQ 7; in 0x81 the
    // bit number is the DMA channel, so 0x08 | 0x40 selects 3 and 6.
    rig.mixerWrite(0x80, 0x04);
    rig.mixerWrite(0x81, 0x08 | 0x40);
    EXPECT_EQ(rig.card->irqLine(), 7);
    EXPECT_EQ(rig.card->dma8(), 3);
    EXPECT_EQ(rig.card->dma16(), 6);
    rig.dsp({0xF2});
    EXPECT_EQ(rig.lastLine, 7);
}

} // namespace

namespace {

// Expected factors are 10^(dB/20), with master and voice attenuation combined. One step is 4 dB on
// the older chips (0.631) and 2 dB on the 16 (0.794); the Pro's 0xA lies two steps under 0xE,
// hence 8 dB and 0.398. The output gain step must be a true doubling, as 10^(6/20) = 1.995 would
// miss the tolerance.
TEST(SbMixer, GainPerSide) {
    struct Case {
        const char* what;
        SoundModel model;
        std::vector<std::pair<uint8_t, uint8_t>> writes;
        float left, right;
    };
    const Case cases[] = {
        {"no mixer", SoundModel::Sb1, {}, 1.0f, 1.0f},
        {"2.0 full", SoundModel::Sb20, {{0x02, 0x0E}, {0x0A, 0x06}}, 1.0f, 1.0f},
        {"2.0 voice muted", SoundModel::Sb20, {{0x02, 0x0E}, {0x0A, 0x00}}, 0.0f, 0.0f},
        {"2.0 master 4 dB down", SoundModel::Sb20, {{0x02, 0x0C}, {0x0A, 0x06}}, 0.631f, 0.631f},
        {"Pro right muted", SoundModel::SbPro, {{0x22, 0xE0}, {0x04, 0xEE}}, 1.0f, 0.0f},
        {"Pro voice left 8 dB down", SoundModel::SbPro, {{0x22, 0xEE}, {0x04, 0xAE}}, 0.398f, 1.0f},
        {"16 full", SoundModel::Sb16, {{0x30, 0xF8}, {0x31, 0xF8}, {0x32, 0xF8}, {0x33, 0xF8}}, 1.0f, 1.0f},
        {"16 output gain +6 dB left", SoundModel::Sb16,
         {{0x30, 0xF8}, {0x31, 0xF8}, {0x32, 0xF8}, {0x33, 0xF8}, {0x41, 0x40}}, 2.0f, 1.0f},
        {"16 master right 0", SoundModel::Sb16, {{0x30, 0xF8}, {0x31, 0x00}, {0x32, 0xF8}, {0x33, 0xF8}}, 1.0f, 0.0f},
        {"16 voice 2 dB down", SoundModel::Sb16, {{0x30, 0xF8}, {0x31, 0xF8}, {0x32, 0xF0}, {0x33, 0xF0}}, 0.794f, 0.794f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        machine::SbMixer mixer(c.model);
        for (auto [reg, v] : c.writes) mixer.write(reg, v);
        const machine::AudioGain g = mixer.gain();
        EXPECT_NEAR(g.left, c.left, 0.002f);
        EXPECT_NEAR(g.right, c.right, 0.002f);
    }
}

} // namespace
