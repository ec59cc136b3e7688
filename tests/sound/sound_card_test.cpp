// The driver on the emulated Sound Blaster of each DSP class: detection, the bytes sent at
// activation, mixer-chip settings, the ring's placement and the timer hand-over.
#include <gtest/gtest.h>

#include <map>
#include <tuple>

#include "SoundTestSupport.h"
#include "machine/Pit.h"
#include "platform/Bios.h"
#include "platform/Dos.h"
#include "platform/Ports.h"
#include "sound/SSSdrvMixer.h"
#include "support/RecordingBus.h"

using machine::SoundModel;

namespace {

// Mixer chip writes (index, value) from a recording at base.
std::vector<std::pair<uint8_t, uint8_t>> mixerWrites(const RecordingBus& bus, uint16_t base) {
    std::vector<std::pair<uint8_t, uint8_t>> out;
    int index = -1;
    for (const auto& [p, v] : bus.writes()) {
        if (p == base + 4) index = v;
        if (p == base + 5 && index >= 0) out.emplace_back(static_cast<uint8_t>(index), v);
    }
    return out;
}

std::map<uint8_t, uint8_t> lastMixerValues(const RecordingBus& bus, uint16_t base) {
    std::map<uint8_t, uint8_t> m;
    // Later writes replace earlier ones, so a register that is muted first and set afterwards
    // shows only its final value.
    for (auto [r, v] : mixerWrites(bus, base)) m[r] = v;
    return m;
}

} // namespace

// The model is not applied in SetUp here, so a test must set it and rebuild the machine itself.
class CardFixture : public SoundFixture, public ::testing::WithParamInterface<SoundModel> {};

// ---- detection ----------------------------------------------------------------------------

class PortSearch : public SoundFixture {
protected:
    void SetUp() override {
        // Has to be set before the base SetUp, which builds the machine with the card at this
        // port.
        port = 0x210;
        SoundFixture::SetUp();
    }
};

TEST_F(PortSearch, TriesPortsInOrderAndFindsTheFifth) {
    RecordingBus bus(m());
    ASSERT_TRUE(init(0, 0));
    std::vector<uint16_t> resets;
    // The DSP reset port is base + 6, and a reset writes 1 and then 0. Counting only the 1 gives
    // one entry per port tried.
    for (auto [p, v] : bus.writes())
        if ((p & 0xF) == 0x6 && p >= 0x210 && p <= 0x286 && v == 1) resets.push_back(p);
    // 0x210 comes last although it is the lowest. The search stops at the first port that answers,
    // so nothing follows it.
    EXPECT_EQ(resets, (std::vector<uint16_t>{0x226, 0x246, 0x266, 0x286, 0x216}));
    EXPECT_EQ(drv.card.basePort, 0x210);
}

TEST_F(PortSearch, AGivenPortIsTheOnlyOneTried) {
    // The card sits at 0x210. A given port that doesn't answer ends detection, with no fall-back
    // to the search.
    EXPECT_FALSE(init(0x220, 0));
    EXPECT_FALSE(drv.initialised);
    EXPECT_FALSE(drv.cardDetected);
}

class IrqSearch : public SoundFixture, public ::testing::WithParamInterface<std::tuple<uint8_t, uint8_t>> {
protected:
    void SetUp() override {
        irq = std::get<0>(GetParam());
        SoundFixture::SetUp();
    }
};

TEST_P(IrqSearch, ProbeFindsTheCardsLineAndRestoresMasksAndVectors) {
    auto [line, vector] = GetParam();
    // The two interrupt controllers' masks and the line's vector are read before init, because the
    // probe has to unmask and hook lines to see which one fires.
    uint8_t mask1 = PortIn(0x21), mask2 = PortIn(0xA1);
    InterruptHandler before = GetVector(vector);
    ASSERT_TRUE(init(0, 0));
    EXPECT_EQ(drv.card.irq, line);
    EXPECT_EQ(drv.card.vector, vector);
    EXPECT_EQ(PortIn(0x21), mask1);
    EXPECT_EQ(PortIn(0xA1), mask2);
    EXPECT_EQ(GetVector(vector), before);
}

INSTANTIATE_TEST_SUITE_P(Lines, IrqSearch,
                         ::testing::Values(std::make_tuple(uint8_t(5), uint8_t(0x0D)),
                                           std::make_tuple(uint8_t(7), uint8_t(0x0F)),
                                           std::make_tuple(uint8_t(2), uint8_t(0x0A)),
                                           std::make_tuple(uint8_t(10), uint8_t(0x72))),
                         [](const auto& i) { return "Irq" + std::to_string(std::get<0>(i.param)); });

TEST_F(SoundFixture, AProbeThatTimesOutEndsTheIrqSearch) {
    // The card transfers on channel 1; channel 3's count never runs out.
    RecordingBus bus(m());
    uint8_t mask1 = PortIn(0x21);
    EXPECT_EQ(init_SoundSystem(0, 0, 3, 5, NOEMS).value, 0u);
    EXPECT_FALSE(drv.cardDetected);
    EXPECT_FALSE(drv.initialised);
    std::vector<uint8_t> dsp = bus.writesTo(0x22C);
    // 0xC2 is the probe's output command on this card, sent once per line tested. More than one
    // would mean that the search went on after the time-out.
    EXPECT_EQ(std::count(dsp.begin(), dsp.end(), uint8_t(0xC2)), 1); // line 5 only, no further line
    EXPECT_EQ(PortIn(0x21), mask1);
}

TEST_F(SoundFixture, AGivenWrongIrqFindsNoCard) {
    // A given IRQ is still probed. If it stays quiet the card counts as absent, even though its
    // port answered.
    EXPECT_FALSE(init(0x220, 7)); // the card is on 5
    EXPECT_FALSE(drv.cardDetected);
}

TEST_P(CardFixture, DetectionReadsVersionAndSpeakerOn) {
    model = GetParam();
    // The fixture has already built a machine with the default model. It is torn down and built
    // again so that the new model takes effect.
    TearDown();
    SetUp();
    RecordingBus bus(m());
    ASSERT_TRUE(init());
    static const std::map<SoundModel, std::pair<int, int>> versions = {
        {SoundModel::Sb1, {1, 5}}, {SoundModel::Sb20, {2, 0}}, {SoundModel::SbPro, {3, 2}}, {SoundModel::Sb16, {4, 5}}};
    EXPECT_EQ(drv.card.dspMajor, versions.at(model).first);
    EXPECT_EQ(drv.card.dspMinor, versions.at(model).second);
    // Version, then the IRQ probe of line 5 (rate, one-sample output), then speaker on.
    static const std::map<SoundModel, std::vector<uint8_t>> bytes = {
        {SoundModel::Sb1, {0xE1, 0x40, 0xD3, 0x14, 0x00, 0x00, 0xD1}},
        {SoundModel::Sb20, {0xE1, 0x40, 0xD3, 0x14, 0x00, 0x00, 0xD1}},
        {SoundModel::SbPro, {0xE1, 0x40, 0xD3, 0x48, 0x00, 0x00, 0x91, 0xD1}},
        {SoundModel::Sb16, {0xE1, 0x41, 0x56, 0x22, 0xC2, 0x00, 0x00, 0x00, 0xD1}}};
    // The older cards take the rate as a time constant: 0xD3 is 211, and 1000000 / (256 - 211) =
    // 22222 Hz. The Sb16 takes it directly, high byte first: 0x5622 = 22050. Lengths are sent as
    // count minus one, so two zero bytes mean one sample.
    EXPECT_EQ(bus.writesTo(0x22C), bytes.at(model));
    EXPECT_EQ(drv.card.irq, 5);
    // The probe programs channel 1 single-cycle for one byte.
    EXPECT_EQ(bus.writesTo(0x0B), (std::vector<uint8_t>{0x49}));
    EXPECT_EQ(bus.writesTo(0x03), (std::vector<uint8_t>{0x00, 0x00}));
}

INSTANTIATE_TEST_SUITE_P(Models, CardFixture,
                         ::testing::Values(SoundModel::Sb1, SoundModel::Sb20, SoundModel::SbPro, SoundModel::Sb16),
                         [](const auto& i) { return std::string(soundtest::ModelName(i.param)); });

// ---- activation bytes -------------------------------------------------------------------

struct ActivationCase {
    SoundModel model;
    uint16_t rate;
    uint8_t stereo, bits;
    std::vector<uint8_t> dsp; // every DSP byte of the activation
    // The rate the card really runs at, after the time constant's rounding. For 44100 the constant
    // is 0xE9 = 233, and 1000000 / 23 = 43478. On the SbPro stereo shares that between two
    // channels: 21739.
    uint16_t outputRate;
    uint8_t outStereo, outBits;
};

class Activation : public SoundFixture, public ::testing::WithParamInterface<ActivationCase> {
protected:
    void SetUp() override {
        model = GetParam().model;
        SoundFixture::SetUp();
    }
};

TEST_P(Activation, SendsTheRateAndStartCommands) {
    const ActivationCase& c = GetParam();
    ASSERT_TRUE(init());
    // Recording starts after init, so the bytes of detection are not in the list.
    RecordingBus bus(m());
    ASSERT_FALSE(activate_SoundSystem(c.rate, c.stereo, c.bits, 255, 128, 128, 2).failed);
    EXPECT_EQ(bus.writesTo(0x22C), c.dsp);
    EXPECT_EQ(drv.outputRate, c.outputRate);
    EXPECT_EQ(drv.outStereo, c.outStereo);
    EXPECT_EQ(drv.outBits, c.outBits);
    // The first and last byte must share their upper 16 address bits. The DMA controller doesn't
    // carry from the address into the page register, so a ring across a 64K boundary would wrap to
    // the start of the page.
    EXPECT_EQ(drv.mixLayout.ringLinear >> 16, (drv.mixLayout.ringLinear + drv.mixLayout.ringBytes - 1) >> 16);
}

// On the Sb16 the start command is 0xB6 for 16-bit and 0xC6 for 8-bit output, followed by a mode
// byte in which 0x20 means stereo and 0x10 signed samples. The rate bytes before it are high byte
// first: 0xAC44 = 44100. Both Sb1 cases send 0xD3, so the requested rate makes no difference on
// that card.
INSTANTIATE_TEST_SUITE_P(
    Classes, Activation,
    ::testing::Values(
        ActivationCase{SoundModel::Sb16, 44100, 1, 16, {0x41, 0xAC, 0x44, 0xB6, 0x30, 0xFF, 0xFF}, 44100, 1, 16},
        ActivationCase{SoundModel::Sb16, 22050, 0, 16, {0x41, 0x56, 0x22, 0xB6, 0x10, 0xFF, 0xFF}, 22050, 0, 16},
        ActivationCase{SoundModel::Sb16, 11025, 1, 8, {0x41, 0x2B, 0x11, 0xC6, 0x20, 0xFF, 0xFF}, 11025, 1, 8},
        ActivationCase{SoundModel::SbPro, 44100, 0, 16, {0x40, 0xE9, 0x48, 0xFF, 0xFF, 0x90}, 43478, 0, 8},
        ActivationCase{SoundModel::SbPro, 44100, 1, 8, {0x40, 0xE9, 0x48, 0xFF, 0xFF, 0x90}, 21739, 1, 8},
        ActivationCase{SoundModel::Sb20, 44100, 1, 8, {0x40, 0xE9, 0x14, 0xFF, 0xFF}, 43478, 0, 8},
        ActivationCase{SoundModel::Sb1, 11025, 0, 8, {0x40, 0xD3, 0x14, 0xFF, 0xFF}, 22222, 0, 8},
        ActivationCase{SoundModel::Sb1, 44100, 1, 16, {0x40, 0xD3, 0x14, 0xFF, 0xFF}, 22222, 0, 8}),
    [](const ::testing::TestParamInfo<ActivationCase>& i) {
        const ActivationCase& c = i.param;
        return std::string(soundtest::ModelName(c.model)) + "_" + std::to_string(c.rate) + "Hz_" +
               (c.stereo ? "stereo_" : "mono_") + std::to_string(c.bits) + "bit";
    });

TEST_F(SoundFixture, ClassCStereoSetsTheOutputBitAndDeactivationStopsWithReset) {
    model = SoundModel::SbPro;
    TearDown();
    SetUp();
    ASSERT_TRUE(init());
    RecordingBus bus(m());
    activate(22050, 1, 8, 2);
    // Bit 1 of register 0x0E switches the SbPro to stereo. Without it the left and right bytes
    // would be played one after the other as mono.
    EXPECT_EQ(lastMixerValues(bus, 0x220)[0x0E] & 0x02, 0x02);
    bus.clear();
    ASSERT_FALSE(deactivate_SoundSystem().failed);
    std::vector<uint8_t> dsp = bus.writesTo(0x22C);
    EXPECT_EQ(dsp, (std::vector<uint8_t>{0xD0, 0xDA}));
    // The SbPro was started with 0x90, a high-speed mode in which the DSP takes no commands. Only
    // a reset gets it out, so 0xD0 and 0xDA would have no effect without one.
    EXPECT_EQ(bus.writesTo(0x226), (std::vector<uint8_t>{1, 0})); // reset before the stop
}

TEST_F(SoundFixture, Class16BitPauseContinueAndStopCommands) {
    ASSERT_TRUE(init());
    activate(44100, 1, 16, 2);
    RecordingBus bus(m());
    pause_SoundSystem();
    continue_SoundSystem();
    deactivate_SoundSystem();
    // 0xD5 halts 16-bit output and 0xD6 resumes it. Deactivation halts it again and then leaves
    // auto-init mode with 0xD9.
    EXPECT_EQ(bus.writesTo(0x22C), (std::vector<uint8_t>{0xD5, 0xD6, 0xD5, 0xD9}));
}

TEST_F(SoundFixture, DmaProgrammedAutoInitForTheRing) {
    ASSERT_TRUE(init());
    RecordingBus bus(m());
    activate(44100, 1, 16, 2);
    // Channel 5: mode, flip-flop, address in words, count in words - 1, page with bit 0 set.
    EXPECT_EQ(bus.writesTo(0xD6), (std::vector<uint8_t>{0x59}));
    // 16-bit channels count in words, so the linear address is halved and its low 16 bits are
    // sent, low byte first. For 0x24000 that is 0x12000, sent as 0x00, 0x20. Address bit 16 is
    // then already in the word address, which is why the page's own bit 0 carries no information.
    uint32_t words = drv.mixLayout.ringLinear / 2;
    EXPECT_EQ(bus.writesTo(0xC4), (std::vector<uint8_t>{uint8_t(words), uint8_t(words >> 8)}));
    // 8816 bytes are 4408 words, so the count is 4407 = 0x1137, sent as 0x37, 0x11.
    uint16_t count = static_cast<uint16_t>(8816 / 2 - 1);
    EXPECT_EQ(bus.writesTo(0xC6), (std::vector<uint8_t>{uint8_t(count), uint8_t(count >> 8)}));
    EXPECT_EQ(bus.writesTo(0x8B), (std::vector<uint8_t>{uint8_t(((drv.mixLayout.ringLinear >> 16) & 0xFE) | 1)}));
    EXPECT_EQ(drv.mixLayout.ringBytes, 8816u);
    // 16-bit interrupts are acknowledged at base + 0xF.
    EXPECT_EQ(drv.ackPort, 0x22F);
}

TEST_F(SoundFixture, ActivationAndDeactivationProgramTheHardwareInOrder) {
    ASSERT_TRUE(init());
    // Finds the first write of a value to a port, or -1. Since later repeats are ignored, the
    // order test compares first occurrences only.
    auto indexOf = [](const std::vector<std::pair<uint16_t, uint8_t>>& w, uint16_t port, uint8_t value) {
        for (size_t i = 0; i < w.size(); ++i)
            if (w[i].first == port && w[i].second == value) return static_cast<long>(i);
        return -1L;
    };
    RecordingBus bus(m());
    InterruptHandler vector8 = GetVector(0x08);
    activate(44100, 1, 16, 2);
    auto w = bus.writes();
    // The value looked for at port 0x21 is the mask as it stands now, after activation, which is
    // the one that was written to let IRQ 5 through.
    std::vector<long> steps = {
        indexOf(w, 0x224, 0x46),        // 8: mixer (tone first)
        indexOf(w, 0xD4, 0x05),         // 12: mask channel 5
        indexOf(w, 0xD6, 0x59),         // 12: auto-init mode
        indexOf(w, 0x22C, 0xB6),        // 16: start the output
        indexOf(w, 0x21, PortIn(0x21)), // 17: unmask IRQ 5
        indexOf(w, 0x43, 0x36),         // 18: timer at 120 Hz
        indexOf(w, 0xD4, 0x01),         // 20: unmask channel 5
    };
    // A missing step has to be caught here: a -1 at the front would still count as sorted below.
    for (size_t i = 0; i < steps.size(); ++i) ASSERT_GE(steps[i], 0) << i;
    EXPECT_TRUE(std::is_sorted(steps.begin(), steps.end()));
    // A clear bit in the mask means that the line is enabled.
    EXPECT_EQ(PortIn(0x21) & 0x20, 0);
    EXPECT_NE(GetVector(0x08), vector8);

    bus.clear();
    ASSERT_FALSE(deactivate_SoundSystem().failed);
    w = bus.writes();
    std::vector<long> down = {
        indexOf(w, 0x224, 0x32), // mute the voice
        indexOf(w, 0x43, 0x36),  // timer back to 65536
        indexOf(w, 0x22C, 0xD5), // stop 16-bit DMA
        indexOf(w, 0x22C, 0xD9), // exit auto-init
    };
    for (size_t i = 0; i < down.size(); ++i) ASSERT_GE(down[i], 0) << i;
    EXPECT_TRUE(std::is_sorted(down.begin(), down.end()));
    // A timer reload value of 0 stands for 65536, the rate the machine started with.
    EXPECT_EQ(bus.writesTo(0x40), (std::vector<uint8_t>{0, 0}));
    EXPECT_EQ(GetVector(0x08), vector8);
}

// ---- mixer chip -------------------------------------------------------------------------

struct MixerCase {
    SoundModel model;
    char what; // 'b' balance, 't' tone, 'v' master volume
    uint8_t value;
    // The complete set of registers expected to change. An empty map means that the card has no
    // mixer chip and nothing may be written.
    std::map<uint8_t, uint8_t> expect;
};

class MixerChip : public SoundFixture, public ::testing::WithParamInterface<MixerCase> {
protected:
    void SetUp() override {
        model = GetParam().model;
        SoundFixture::SetUp();
    }
};

TEST_P(MixerChip, WritesRegisters) {
    const MixerCase& c = GetParam();
    ASSERT_TRUE(init());
    RecordingBus bus(m());
    if (c.what == 'b') setBalance(c.value);
    if (c.what == 't') setTone(c.value);
    if (c.what == 'v') setMasterVolume(c.value);
    auto got = lastMixerValues(bus, 0x220);
    for (auto [reg, v] : c.expect) EXPECT_EQ(got[reg], v) << std::hex << "reg " << int(reg);
    // Catches writes to registers beyond the expected ones.
    EXPECT_EQ(got.size(), c.expect.size());
}

// On the Sb16 a level fills the upper five bits, so 0xF8 is full. Balance lowers only the far
// side: 0 silences the right and 255 the left, and 128 leaves both full. Tone works likewise: 0
// raises the bass pair 0x46 and 0x47, 255 the treble pair 0x44 and 0x45. The SbPro packs both
// sides into one byte, so volume 100 gives 6 in each half: 0x66.
INSTANTIATE_TEST_SUITE_P(
    Settings, MixerChip,
    ::testing::Values(
        MixerCase{SoundModel::Sb16, 'b', 128, {{0x32, 0xF8}, {0x33, 0xF8}}},
        MixerCase{SoundModel::Sb16, 'b', 0, {{0x32, 0xF8}, {0x33, 0x00}}},
        MixerCase{SoundModel::Sb16, 'b', 255, {{0x32, 0x00}, {0x33, 0xF8}}},
        MixerCase{SoundModel::SbPro, 'b', 128, {{0x04, 0xEE}}},
        MixerCase{SoundModel::SbPro, 'b', 0, {{0x04, 0xE8}}},
        MixerCase{SoundModel::SbPro, 'b', 255, {{0x04, 0x0E}}},
        MixerCase{SoundModel::Sb20, 'b', 0, {{0x0A, 0x06}}},
        MixerCase{SoundModel::Sb1, 'b', 0, {}},
        MixerCase{SoundModel::Sb16, 't', 128, {{0x46, 0x80}, {0x47, 0x80}, {0x44, 0x80}, {0x45, 0x80}}},
        MixerCase{SoundModel::Sb16, 't', 0, {{0x46, 0xF0}, {0x47, 0xF0}, {0x44, 0x80}, {0x45, 0x80}}},
        MixerCase{SoundModel::Sb16, 't', 255, {{0x46, 0x80}, {0x47, 0x80}, {0x44, 0xF0}, {0x45, 0xF0}}},
        MixerCase{SoundModel::Sb16, 'v', 255, {{0x41, 0}, {0x42, 0}, {0x30, 0xF8}, {0x31, 0xF8}}},
        MixerCase{SoundModel::SbPro, 'v', 255, {{0x22, 0xEE}}},
        MixerCase{SoundModel::SbPro, 'v', 100, {{0x22, 0x66}}},
        MixerCase{SoundModel::Sb20, 'v', 255, {{0x02, 0xEE}}},
        MixerCase{SoundModel::Sb1, 'v', 255, {}}),
    [](const ::testing::TestParamInfo<MixerCase>& i) {
        const MixerCase& c = i.param;
        const char* what = c.what == 'b' ? "balance" : c.what == 't' ? "tone" : "volume";
        return std::string(soundtest::ModelName(c.model)) + "_" + what + "_" + std::to_string(c.value);
    });

TEST_F(SoundFixture, ClassCToneSwitchesTheOutputFilterKeepingOtherBits) {
    model = SoundModel::SbPro;
    TearDown();
    SetUp();
    ASSERT_TRUE(init());
    // Sets the stereo bit first, so that the mask 0x22 shows both the filter bit, 0x20, and
    // whether its neighbour survives. The switch lies between 127 and 128.
    mixerWrite(0x0E, 0x02);
    setTone(128);
    EXPECT_EQ(mixerRead(0x0E) & 0x22, 0x22);
    setTone(127);
    EXPECT_EQ(mixerRead(0x0E) & 0x22, 0x02);
}

TEST_F(SoundFixture, ExitRestoresTheSavedMixerRegisters) {
    std::map<uint8_t, uint8_t> before;
    for (uint8_t r : {0x30, 0x31, 0x32, 0x33, 0x41, 0x42, 0x44, 0x45, 0x46, 0x47}) {
        // Read through the ports directly, because the driver has not been initialised and these
        // are the values it is about to save.
        PortOut(0x224, r);
        before[r] = PortIn(0x225);
    }
    ASSERT_TRUE(init());
    EXPECT_EQ(mixerRead(0x32), 0); // detection mutes the voice volume
    activate(44100, 1, 16, 2);
    // Moves the registers away from their old values, so that the comparison at the end can't pass
    // without a restore.
    setBalance(0);
    setTone(0);
    setMasterVolume(8);
    deactivate_SoundSystem();
    exit_SoundSystem();
    // Detection muted the voice volume; the saved values come back under their masks.
    for (auto [r, v] : before) EXPECT_EQ(mixerRead(r), v) << std::hex << int(r);
}

// ---- ring placement ---------------------------------------------------------------------

TEST(MixBufferPlacement, RingNeverCrossesA64KBoundaryAndAreasStayInside) {
    for (uint16_t rate : {5000, 11025, 22050, 43478, 44100}) {
        // shift is the power of two of the frame size in bytes: 0 for 8-bit mono, 2 for 16-bit
        // stereo.
        for (uint8_t shift = 0; shift <= 2; ++shift) {
            for (bool is8 : {true, false}) {
                if (shift == 0 && !is8) continue; // 16-bit output has shift >= 1
                for (bool wide : {false, true}) {
                    for (uint32_t seg = 0x2000; seg < 0xA000; seg += 1) {
                        MixLayout l = planMixBuffer(static_cast<uint16_t>(seg), rate, shift, is8, wide);
                        uint32_t first = l.ringLinear, last = l.ringLinear + l.ringBytes - 1;
                        ASSERT_EQ(first >> 16, last >> 16) << rate << " " << int(shift) << " seg " << seg;
                        ASSERT_LE(l.volOffset + l.volTableBytes, l.totalBytes);
                        ASSERT_LE(l.mixOffset + l.mixBytes, l.totalBytes);
                        // The table starts on a multiple of one volume row. A wide row has 256
                        // entries of 4 bytes, which makes 1024.
                        ASSERT_EQ(l.volOffset % (wide ? 1024 : 512), 0u);
                        ASSERT_EQ(l.mixOffset % 4, 0u);
                        // The planner has two layouts: ring, mixing area, table, or table, ring,
                        // mixing area. In both, the mixing area follows the ring and clipBytes fit
                        // in front of the ring.
                        bool ringFirst = l.ringOffset < l.volOffset;
                        if (ringFirst) ASSERT_LE(l.mixOffset + l.mixBytes, l.volOffset);
                        else ASSERT_LE(l.volOffset + l.volTableBytes, l.ringOffset);
                        ASSERT_GE(l.ringOffset, l.clipBytes);
                        ASSERT_LE(l.ringOffset + l.ringBytes, l.mixOffset);
                    }
                }
            }
        }
    }
}

TEST(MixBufferPlacement, SizesAt44100) {
    MixLayout l = planMixBuffer(0x2000, 44100, 2, false, true);
    // 1102 * 4 * 2 = 8816. The 8-bit mono ring below is 551 * 1 * 2 = 1102.
    EXPECT_EQ(l.ringBytes, 8816u); // 1102 frames, 16-bit stereo, two halves
    EXPECT_EQ(l.volTableBytes, 33u * 256 * 4);
    MixLayout m8 = planMixBuffer(0x2000, 22050, 0, true, false);
    EXPECT_EQ(m8.ringBytes, 1102u);
    EXPECT_EQ(m8.clipBytes, 2048u);
}

// ---- timer hand-over --------------------------------------------------------------------

TEST_F(SoundFixture, TimerChainKeepsTheDosClockAndDeactivationRestoresTheTimer) {
    ASSERT_TRUE(init());
    InterruptHandler vector8 = GetVector(0x08);
    uint32_t t0 = TT();
    advanceMs(10000);
    uint32_t idle = TT() - t0;
    EXPECT_NEAR(idle, 182, 1);

    activate(44100, 1, 16, 2);
    EXPECT_NE(GetVector(0x08), vector8);
    uint32_t t1 = TT();
    advanceMs(10000);
    // The timer now fires 120 times a second, with a divisor of 9943. The old handler still has to
    // run once per 65536 counts, about every 6.6 interrupts, or the DOS clock would race.
    EXPECT_EQ(m().pit().divisor(), 1193180u / 120);
    EXPECT_NEAR(TT() - t1, 182, 1);

    ASSERT_FALSE(deactivate_SoundSystem().failed);
    EXPECT_EQ(GetVector(0x08), vector8);
    advanceMs(100); // the new divisor takes effect at the next period
    EXPECT_EQ(m().pit().divisor(), 65536u);
    uint32_t t2 = TT();
    advanceMs(10000);
    EXPECT_NEAR(TT() - t2, 182, 1);
    // Over the whole run the clock kept 18.2 Hz.
    EXPECT_NEAR(TT() - t0, 30.1 * 18.2065, 2);
}

TEST_F(SoundFixture, BufferBeforeA64KBoundaryPutsTheVolumeTableFirst) {
    ASSERT_TRUE(init());
    // Place the mixing buffer so that a ring at its start would cross 0x30000.
    uint16_t probe = 0, largest = 0;
    // Allocating and freeing one paragraph reveals where the next block will go. The filler then
    // reaches exactly up to segment 0x2F80.
    ASSERT_EQ(DosAllocate(1, probe, largest), 0);
    DosFree(probe);
    uint16_t filler = 0;
    ASSERT_EQ(DosAllocate(static_cast<uint16_t>(0x2F80 - probe), filler, largest), 0);
    activate(44100, 1, 16, 2);
    // 0x2F80 is linear 0x2F800, only 2048 bytes below the boundary, while the ring needs 8816.
    // With the table in front, the ring starts beyond 0x30000.
    EXPECT_EQ(drv.mixLayout.segment, 0x2F80);
    EXPECT_EQ(drv.mixLayout.volOffset, 0u);
    EXPECT_EQ(drv.mixLayout.ringOffset, drv.mixLayout.volTableBytes);
    EXPECT_EQ(drv.mixLayout.ringLinear >> 16, (drv.mixLayout.ringLinear + drv.mixLayout.ringBytes - 1) >> 16);
    uint32_t before = drv.writePos;
    advanceMs(300);
    EXPECT_NE(drv.writePos, before); // the pass follows the card through this ring
    deactivate_SoundSystem();
    DosFree(filler);
}
