// The mixer on exact output: the PCM the emulated card played, captured by the WAV sink.
#include <gtest/gtest.h>

#include <algorithm>

#include "SoundTestSupport.h"
#include "platform/Dos.h"
#include "platform/Memory.h"
#include "sound/SSSdrvMixer.h"
#include "sound/SSSdrvSamples.h"

using namespace soundtest;

namespace {

std::vector<int16_t> samples16(const std::string& pcm) {
    std::vector<int16_t> out(pcm.size() / 2);
    if (!out.empty()) std::memcpy(out.data(), pcm.data(), out.size() * 2);
    return out;
}

// The values from the first non-zero one on (the ring starts with silence).
template <class T> std::vector<T> fromFirstSound(const std::vector<T>& v, T zero = 0) {
    auto it = std::find_if(v.begin(), v.end(), [zero](T x) { return x != zero; });
    return std::vector<T>(it, v.end());
}

int sampleListLength() {
    int n = 0;
    for (uint16_t h = drv.sampleHead; h; h = VoiceRecord::at(h).next()) ++n;
    return n;
}

} // namespace

class Mixer : public SoundFixture {
protected:
    // The WAV sink takes the format of the first block it gets, and the IRQ probe plays one
    // 8-bit byte: detect on a first machine, then capture on a second one.
    void SetUp() override {
        SoundFixture::SetUp();
        ASSERT_TRUE(init());
        ASSERT_FALSE(exit_SoundSystem().failed);
        machine_.reset();
        capture = true;
        machine::MachineConfig c = simConfig(dir_);
        configure(c);
        machine_ = std::make_unique<machine::Machine>(c);
        ASSERT_EQ(init_SoundSystem(0, 0, 1, 5, emsPages).value, 1u);
    }
    uint16_t emsPages = NOEMS;
    // Before SetUp: the machine gets an EMS board and the driver may use all of it.
    void useEms() {
        emsKb = 2048;
        emsPages = MAXEMS;
    }
    // The timer takes its new rate at the end of its running 55 ms period: let the output
    // settle before a test starts its voices.
    void activate(uint16_t rate, uint8_t stereo, uint8_t bits, uint8_t channels) {
        SoundFixture::activate(rate, stereo, bits, channels);
        advanceMs(100);
    }
    void TearDown() override {
        songHooks = SongEngineHooks{};
        SoundFixture::TearDown();
    }
    // Plays until every slot is idle (at most maxMs), then a little silence.
    void playOut(uint32_t maxMs = 3000) {
        for (uint32_t t = 0; t < maxMs; t += 10) {
            bool any = false;
            for (uint8_t i = 0; i < drv.sampleChannels; ++i)
                if (uint16_t h = slotAt(i); h && VoiceRecord::at(h).active()) any = true;
            if (!any) break;
            advanceMs(10);
        }
        advanceMs(100);
    }
};

TEST_F(Mixer, FullVolumeEightBitSampleGivesExactValuesAndZerosAfterItsEnd) {
    uint16_t h = load("a.wav", pcm(repeat8(0xC0, 1000), 8, 1, 22050));
    activate(22050, 0, 16, 1);
    ASSERT_FALSE(start_Sample(h, 255, 128, 0).failed);
    EXPECT_EQ(VoiceRecord::at(h).effVolume(), 64);
    EXPECT_EQ(VoiceRecord::at(h).step(), 0x10000u);
    playOut();
    EXPECT_FALSE(VoiceRecord::at(h).active());
    auto v = fromFirstSound(samples16(capturedPcm()));
    ASSERT_GE(v.size(), 1200u);
    // (0xC0 ^ 0x80) = 64, volume index 32, one channel: 64 * 32 * 256 / 32.
    for (size_t i = 0; i < 1000; ++i) ASSERT_EQ(v[i], 16384) << i;
    // 1000 frames end inside a chunk of 432: the rest of it and what follows is silence.
    for (size_t i = 1000; i < v.size(); ++i) ASSERT_EQ(v[i], 0) << i;
}

TEST_F(Mixer, ZeroVolumeIsSilentButEndsWithTheSameChunk) {
    uint16_t loud = load("a.wav", pcm(repeat8(0xC0, 3000), 8, 1, 22050));
    uint16_t quiet = load("b.wav", pcm(repeat8(0xFF, 3000), 8, 1, 22050));
    activate(22050, 0, 16, 2);
    start_Sample(loud, 255, 128, 0);
    start_Sample(quiet, 0, 128, 0);
    EXPECT_EQ(VoiceRecord::at(quiet).effVolume(), 0);
    for (int t = 0; t < 400; ++t) {
        advanceMs(1);
        ASSERT_EQ(VoiceRecord::at(loud).active(), VoiceRecord::at(quiet).active()) << t << " ms";
    }
    EXPECT_FALSE(VoiceRecord::at(quiet).active());
    EXPECT_EQ(VoiceRecord::at(quiet).posInt(), 3000u);
    auto v = fromFirstSound(samples16(capturedPcm()));
    // Two channels halve the scale: 64 * 32 * 256 / 64. The silent voice adds nothing.
    for (size_t i = 0; i < 3000; ++i) ASSERT_EQ(v[i], 8192) << i;
    EXPECT_EQ(v[3000], 0);
}

struct PanCase {
    uint8_t panning;
    int16_t left, right;
};

class MixerPan : public Mixer, public ::testing::WithParamInterface<PanCase> {};

TEST_P(MixerPan, EightBitMonoOnStereoOutput) {
    const PanCase& c = GetParam();
    uint16_t h = load("a.wav", pcm(repeat8(0xC0, 500), 8, 1, 22050));
    activate(22050, 1, 16, 1);
    start_Sample(h, 255, c.panning, 0);
    playOut();
    auto all = samples16(capturedPcm());
    // First frame with sound on either side.
    size_t f = 0;
    while (f + 1 < all.size() && all[f] == 0 && all[f + 1] == 0) f += 2;
    ASSERT_LT(f + 1000, all.size());
    for (size_t i = 0; i < 500; ++i) {
        ASSERT_EQ(all[f + 2 * i], c.left) << i;
        ASSERT_EQ(all[f + 2 * i + 1], c.right) << i;
    }
    EXPECT_EQ(all[f + 1000], 0);
}

INSTANTIATE_TEST_SUITE_P(Panning, MixerPan,
                         ::testing::Values(PanCase{0, 16384, 0}, PanCase{255, 0, 16384}, PanCase{128, 8192, 8192},
                                           // pan 16 of 64: left index (48*64/64+1)/2 = 24, right (16+1)/2 = 8
                                           PanCase{64, 64 * 24 * 8, 64 * 8 * 8}),
                         [](const auto& i) { return "Pan" + std::to_string(i.param.panning); });

TEST_F(Mixer, SixteenBitDataThroughThirtyTwoBitTables) {
    uint16_t mono = load("m.wav", pcm(repeat16(0x4000, 300), 16, 1, 22050));
    activate(22050, 0, 16, 1);
    EXPECT_TRUE(drv.mixLayout.wide);
    start_Sample(mono, 255, 128, 0);
    EXPECT_EQ(VoiceRecord::at(mono).mixRoutine(), 4);
    playOut();
    auto v = fromFirstSound(samples16(capturedPcm()));
    // (T[32][0x00] >> 8) + T[32][0xC0] = -8355840 + 1069547520, high half 16192.
    for (size_t i = 0; i < 300; ++i) ASSERT_EQ(v[i], 16192) << i;
    EXPECT_EQ(v[300], 0);
}

TEST_F(Mixer, SixteenBitStereoSourceKeepsItsChannels) {
    std::string data;
    for (int i = 0; i < 200; ++i) {
        putLe16(data, 0x4000);
        putLe16(data, 0);
    }
    uint16_t h = load("s.wav", pcm(data, 16, 2, 22050));
    activate(22050, 1, 16, 1);
    start_Sample(h, 255, 0, 0);
    EXPECT_EQ(VoiceRecord::at(h).mixRoutine(), 7);
    playOut();
    auto all = samples16(capturedPcm());
    size_t f = 0;
    while (f + 1 < all.size() && all[f] == 0 && all[f + 1] == 0) f += 2;
    for (size_t i = 0; i < 200; ++i) {
        ASSERT_EQ(all[f + 2 * i], 16192) << i;
        // The right channel holds 0; bytes 00 00 through index 0: T[0][..] is 0.
        ASSERT_EQ(all[f + 2 * i + 1], 0) << i;
    }
}

// Below the output rate each 16-bit source frame is read for several output frames; two
// voices panned hard left and right add into one stereo mix.
TEST_F(Mixer, HalfRateSixteenBitVoicesRepeatEachFrameOnTheirSide) {
    std::string data;
    for (int i = 0; i < 100; ++i) putLe16(data, i % 2 ? 0xC000 : 0x4000);
    const uint16_t a = load("a.wav", pcm(data, 16, 1, 11025));
    const uint16_t b = load("b.wav", pcm(data, 16, 1, 11025));
    activate(22050, 1, 16, 2);
    start_Sample(a, 255, 0, 0);
    start_Sample(b, 255, 255, 0);
    EXPECT_EQ(VoiceRecord::at(a).step(), 0x8000u);
    playOut();
    auto all = samples16(capturedPcm());
    size_t f = 0;
    while (f + 1 < all.size() && all[f] == 0 && all[f + 1] == 0) f += 2;
    ASSERT_GE(all.size(), f + 400);
    // Two channels: each voice through T[16]; 0x4000 gives 8096, 0xC000 -8224 (floor of
    // the high half of (T[16][0x00] >> 8) + T[16][0x40]).
    for (size_t i = 0; i < 200; ++i) {
        const int16_t want = (i / 2) % 2 ? -8224 : 8096;
        ASSERT_EQ(all[f + 2 * i], want) << i;
        ASSERT_EQ(all[f + 2 * i + 1], want) << i;
    }
    EXPECT_EQ(all[f + 400], 0);
}

TEST_F(Mixer, EightBitOutputUsesTheClipTableAndSilenceIs0x80) {
    uint16_t h = load("a.wav", pcm(repeat8(0xC0, 400), 8, 1, 22050));
    activate(22050, 0, 8, 4);
    advanceMs(200);
    start_Sample(h, 255, 128, 0);
    playOut();
    std::string pcmBytes = capturedPcm();
    ASSERT_GT(pcmBytes.size(), 4000u);
    // Silence before the sample.
    for (size_t i = 0; i < 2000; ++i) ASSERT_EQ(uint8_t(pcmBytes[i]), 0x80) << i;
    std::vector<uint8_t> b(pcmBytes.begin(), pcmBytes.end());
    auto v = fromFirstSound<uint8_t>(b, 0x80);
    // T = 64 * 32 * 256 / (32 * 4 * 32) = 128; clip slope 96 (m = 48): (0x8080 + 128 * 96) >> 8.
    for (size_t i = 0; i < 400; ++i) ASSERT_EQ(v[i], 176) << i;
    EXPECT_EQ(v[400], 0x80);
}

namespace {

// A machine that only gives the tables memory: no devices, no clock of its own.
machine::MachineConfig TableMachine() {
    machine::MachineConfig c = machine::MachineConfig::bare(machine::ClockKind::Simulated);
    c.robot = machine::RobotBackend::None;
    return c;
}

} // namespace

TEST(MixerTables, ClipTableEntries) {
    // The table lives in the mixing buffer; a machine gives it memory.
    machine::Machine mach(TableMachine());
    resetSoundDriver();
    uint16_t seg = 0, largest = 0;
    ASSERT_EQ(DosAllocate(128, seg, largest), 0);
    drv.mixLayout.segment = seg;
    drv.mixLayout.clipOffset = 0;
    const uint8_t* clip = RealPtr(seg, 0);
    buildClipTable(48);
    EXPECT_EQ(clip[1024], 0x80);                // 0x8080 >> 8
    EXPECT_EQ(clip[1024 + 1], 0x80);            // 0x80E0
    EXPECT_EQ(clip[1024 + 3], 0x81);            // 0x81A0
    EXPECT_EQ(clip[1024 - 1], 0x80);            // 0x8020
    EXPECT_EQ(clip[1024 - 2], 0x7F);            // 0x7FC0
    EXPECT_EQ(clip[1024 + 1023], 0xFF);         // saturated
    EXPECT_EQ(clip[0], 0x00);
    drv.outStereo = 1;                              // m = 48 * 11 / 8 = 66: slope 65536 / 496 = 132
    buildClipTable(48);
    EXPECT_EQ(clip[1024 + 1], (0x8080 + 132) >> 8);
    EXPECT_EQ(clip[1024 + 100], (0x8080 + 13200) >> 8);
    drv.outStereo = 0;
    buildClipTable(0);                          // at least 16: slope 32
    EXPECT_EQ(clip[1024 + 100], (0x8080 + 3200) >> 8);
    resetSoundDriver();
}

TEST(MixerTables, VolumeTableIsTheIntegerQuotientForEveryChannelCount) {
    // Entry (v, b) = s * v * 256 / divisor (16-bit entries) or s * v * 255 * 65536 / divisor
    // (32-bit), cut toward zero, divisor 32 per channel (times 32 for 8-bit output).
    machine::Machine mach(TableMachine());
    resetSoundDriver();
    uint16_t seg = 0, largest = 0;
    ASSERT_EQ(DosAllocate(33 * 256 * 4 / 16, seg, largest), 0);
    drv.mixLayout.segment = seg;
    drv.mixLayout.volOffset = 0;
    const uint8_t* table = RealPtr(seg, 0);
    for (const bool wide : {false, true}) {
        for (const uint8_t bits : {uint8_t{8}, uint8_t{16}}) {
            drv.mixLayout.wide = wide;
            drv.outBits = bits;
            for (uint16_t channels : {uint16_t{0}, uint16_t{1}, uint16_t{3}, uint16_t{7}, uint16_t{16}, uint16_t{31},
                                      uint16_t{32}, uint16_t{255}}) {
                SCOPED_TRACE(testing::Message() << "wide " << wide << " bits " << int{bits} << " channels " << channels);
                buildVolumeTable(channels);
                const int64_t divisor = 32 * int64_t{std::max<uint16_t>(channels, 1)} * (bits == 8 ? 32 : 1);
                int wrong = 0;
                for (int v = 0; v <= 32; ++v)
                    for (int b = 0; b < 256; ++b) {
                        const int64_t s = static_cast<int8_t>(static_cast<uint8_t>(b ^ 0x80));
                        const size_t at = static_cast<size_t>(v * 256 + b);
                        int64_t got = 0, want = 0;
                        if (wide) {
                            int32_t e;
                            std::memcpy(&e, table + at * 4, 4);
                            got = e;
                            want = static_cast<int32_t>(s * v * 255 * 65536 / divisor);
                        } else {
                            int16_t e;
                            std::memcpy(&e, table + at * 2, 2);
                            got = e;
                            want = static_cast<int16_t>(s * v * 256 / divisor);
                        }
                        if (got != want && ++wrong <= 3) ADD_FAILURE() << "v " << v << " b " << b << ": " << got << " != " << want;
                    }
                EXPECT_EQ(wrong, 0);
            }
        }
    }
    resetSoundDriver();
}

TEST_F(Mixer, LoopingSampleRepeatsItsData) {
    std::string data = repeat8(0xC0, 50) + repeat8(0x40, 50);
    uint16_t h = load("l.wav", pcm(data, 8, 1, 22050));
    activate(22050, 0, 16, 1);
    start_Sample(h, 255, 128, 1);
    advanceMs(300);
    stop_Sample(h, 0);
    advanceMs(100);
    auto v = fromFirstSound(samples16(capturedPcm()));
    ASSERT_GT(v.size(), 4000u);
    for (size_t i = 0; i < 4000; ++i) ASSERT_EQ(v[i], (i % 100) < 50 ? 16384 : -16384) << i;
}

TEST_F(Mixer, HalfRateSampleRepeatsEachFrame) {
    uint16_t h = load("a.wav", pcm(bytes8({0xC0, 0x40, 0xC0, 0x40}), 8, 1, 11025));
    activate(22050, 0, 16, 1);
    start_Sample(h, 255, 128, 0);
    EXPECT_EQ(VoiceRecord::at(h).step(), 0x8000u);
    playOut();
    auto v = fromFirstSound(samples16(capturedPcm()));
    std::vector<int16_t> expect = {16384, 16384, -16384, -16384, 16384, 16384, -16384, -16384, 0};
    EXPECT_EQ(std::vector<int16_t>(v.begin(), v.begin() + 9), expect);
}

TEST_F(Mixer, NoVoiceMeansSilenceForSixteenBitOutput) {
    activate(44100, 1, 16, 2);
    advanceMs(500);
    std::string p = capturedPcm();
    ASSERT_GT(p.size(), 40000u);
    EXPECT_TRUE(std::all_of(p.begin(), p.end(), [](char c) { return c == 0; }));
}

// Counts the sub-ticks through the song hook, which every mixing pass calls once.
namespace {
int subTicksWhileActive = 0;
uint16_t watched = 0;
void countSubTick(RandomByte) {
    if (VoiceRecord::at(watched).active()) ++subTicksWhileActive;
}
} // namespace

TEST_F(Mixer, StopOverTwoSecondsFadesOver204SubTicksThenFreesTheSlot) {
    uint16_t h = load("a.wav", pcm(repeat8(0xC0, 2000), 8, 1, 22050));
    uint16_t other = load("b.wav", pcm(repeat8(0xC0, 100), 8, 1, 22050));
    activate(44100, 0, 16, 1);
    ASSERT_EQ(drv.subTickRate10.load(), 1020);
    start_Sample(h, 255, 128, 1);
    advanceMs(50);
    watched = h;
    subTicksWhileActive = 0;
    songHooks.mixPass = countSubTick;
    drv.songStarted = true;
    drv.songRunning = true;
    ASSERT_FALSE(stop_Sample(h, 2000).failed);
    EXPECT_EQ(VoiceRecord::at(h).volStep(), (255u << 24) / 204);
    advanceMs(2200);
    EXPECT_FALSE(VoiceRecord::at(h).active());
    EXPECT_EQ(subTicksWhileActive, 204);
    drv.songStarted = false;
    drv.songRunning = false;
    // The only slot is free again.
    EXPECT_FALSE(start_Sample(other, 255, 128, 0).failed);
}

TEST_F(Mixer, PauseAndContinueKeepThePosition) {
    uint16_t h = load("a.wav", pcm(repeat8(0xC0, 22050), 8, 1, 22050));
    activate(22050, 0, 16, 1);
    start_Sample(h, 200, 128, 0);
    advanceMs(100);
    pause_Sample(h, 0);
    EXPECT_TRUE(VoiceRecord::at(h).active());
    EXPECT_FALSE(VoiceRecord::at(h).running());
    uint32_t pos = VoiceRecord::at(h).posInt();
    advanceMs(100);
    EXPECT_EQ(VoiceRecord::at(h).posInt(), pos);
    continue_Sample(h, 0);
    EXPECT_TRUE(VoiceRecord::at(h).running());
    EXPECT_EQ(int824(VoiceRecord::at(h).volume()), 200); // the saved volume
    advanceMs(100);
    EXPECT_GT(VoiceRecord::at(h).posInt(), pos);
}

TEST_F(Mixer, PauseFadeKeepsPlayingUntilSilentAndContinueFadesBackUp) {
    uint16_t h = load("a.wav", pcm(repeat8(0xC0, 44100), 8, 1, 22050));
    activate(22050, 0, 16, 1);
    start_Sample(h, 200, 128, 0);
    advanceMs(50);
    ASSERT_FALSE(pause_Sample(h, 500).failed);
    EXPECT_EQ(VoiceRecord::at(h).savedVolume(), 200);
    advanceMs(250); // half way: still running, quieter
    EXPECT_TRUE(VoiceRecord::at(h).running());
    EXPECT_LT(VoiceRecord::at(h).effVolume(), 50);
    EXPECT_GT(VoiceRecord::at(h).effVolume(), 0);
    advanceMs(450);
    EXPECT_TRUE(VoiceRecord::at(h).active());
    EXPECT_FALSE(VoiceRecord::at(h).running());
    EXPECT_EQ(int824(VoiceRecord::at(h).volume()), 0);
    uint32_t pos = VoiceRecord::at(h).posInt();
    advanceMs(100);
    EXPECT_EQ(VoiceRecord::at(h).posInt(), pos);

    ASSERT_FALSE(continue_Sample(h, 500).failed);
    EXPECT_TRUE(VoiceRecord::at(h).running());
    EXPECT_EQ(VoiceRecord::at(h).volFadeDir(), 2);
    advanceMs(700);
    EXPECT_EQ(VoiceRecord::at(h).volFadeDir(), 0);
    EXPECT_EQ(int824(VoiceRecord::at(h).volume()), 200);
    EXPECT_EQ(VoiceRecord::at(h).effVolume(), (202 * 64) / 256);
    EXPECT_GT(VoiceRecord::at(h).posInt(), pos);
}

TEST_F(Mixer, StoppingAPausedSampleStopsIt) {
    uint16_t h = load("a.wav", pcm(repeat8(0xC0, 22050), 8, 1, 22050));
    activate(22050, 0, 16, 1);
    start_Sample(h, 255, 128, 0);
    advanceMs(50);
    pause_Sample(h, 0);
    ASSERT_FALSE(stop_Sample(h, 1000).failed);
    EXPECT_FALSE(VoiceRecord::at(h).active());
}

TEST_F(Mixer, OverlapStartPlaysTwoVoicesAndReleasesTheCopyLater) {
    uint16_t h = load("a.wav", pcm(repeat8(0x90, 2000), 8, 1, 22050));
    activate(22050, 0, 16, 2);
    start_Sample(h, 255, 128, 0);
    advanceMs(30);
    uint32_t offset = VoiceRecord::at(h).posInt();
    ASSERT_GT(offset, 0u);
    ASSERT_FALSE(startOverlap_Sample(h, 255, 128, 0).failed);
    EXPECT_EQ(sampleListLength(), 2);
    uint16_t copy = VoiceRecord::at(h).next();
    EXPECT_EQ(VoiceRecord::at(copy).autoRelease(), 1);
    EXPECT_EQ(VoiceRecord::at(copy).dataRef(), VoiceRecord::at(h).dataRef());
    playOut();
    EXPECT_FALSE(VoiceRecord::at(h).active());
    EXPECT_EQ(sampleListLength(), 2); // finished, released at the next overlap start
    ASSERT_FALSE(startOverlap_Sample(h, 255, 128, 0).failed);
    EXPECT_EQ(sampleListLength(), 1);
    playOut();
    auto v = samples16(capturedPcm());
    // 16 * 32 * 256 / 64 per voice: each voice played all its 2000 frames.
    size_t single = std::count(v.begin(), v.end(), int16_t(2048));
    size_t both = std::count(v.begin(), v.end(), int16_t(4096));
    EXPECT_GT(both, 0u);
    EXPECT_EQ(single + 2 * both, 3u * 2000);
}

TEST_F(Mixer, RestartIntoAnEarlierFreeSlotMixesTheSampleOnce) {
    uint16_t a = load("a.wav", pcm(repeat8(0xC0, 100), 8, 1, 22050));
    uint16_t b = load("b.wav", pcm(repeat8(0xA0, 2000), 8, 1, 22050));
    activate(22050, 0, 16, 2);
    start_Sample(a, 255, 128, 0); // slot 0
    start_Sample(b, 255, 128, 0); // slot 1
    advanceMs(50);
    ASSERT_FALSE(VoiceRecord::at(a).active());
    ASSERT_TRUE(VoiceRecord::at(b).active());
    uint32_t played = VoiceRecord::at(b).posInt();
    // Slot 0 is free now (a has ended); b's old slot 1 must not keep naming it.
    ASSERT_FALSE(start_Sample(b, 255, 128, 0).failed);
    playOut();
    auto v = samples16(capturedPcm());
    // Per voice, two channels: a 64 * 32 * 256 / 64 = 8192, b 32 * 32 * 256 / 64 = 4096.
    EXPECT_EQ(std::count(v.begin(), v.end(), int16_t(8192 + 4096)), 100);
    EXPECT_EQ(std::count(v.begin(), v.end(), int16_t(4096)), static_cast<long>(played - 100 + 2000));
    EXPECT_EQ(std::count(v.begin(), v.end(), int16_t(8192)), 0); // b twice in one pass
}

TEST_F(Mixer, UnloadingOneOfTwoSharingRecordsKeepsTheData) {
    uint16_t largestBefore = 0, seg = 0;
    DosAllocate(0xFFFF, seg, largestBefore);
    uint16_t h = load("a.wav", pcm(repeat16(0x4000, 400), 16, 1, 22050));
    DrvResult d = duplicate_Sample(h);
    ASSERT_FALSE(d.failed);
    uint16_t dup = static_cast<uint16_t>(d.value);
    EXPECT_EQ(drv.count16, 1);
    ASSERT_FALSE(unload_Sample(h).failed);
    EXPECT_EQ(drv.count16, 1);
    EXPECT_EQ(VoiceRecord::at(dup).sharesData(), 0); // the copy owns the data now
    activate(22050, 0, 16, 1);
    start_Sample(dup, 255, 128, 0);
    playOut();
    deactivate_SoundSystem();
    ASSERT_FALSE(unload_Sample(dup).failed);
    EXPECT_EQ(drv.count16, 0);
    uint16_t largestAfter = 0;
    DosAllocate(0xFFFF, seg, largestAfter);
    EXPECT_EQ(largestAfter, largestBefore); // nothing left allocated
    auto v = fromFirstSound(samples16(capturedPcm()));
    for (size_t i = 0; i < 400; ++i) ASSERT_EQ(v[i], 16192) << i;
}

TEST_F(Mixer, PanningFadeMovesFromLeftToRight) {
    uint16_t h = load("a.wav", pcm(repeat8(0xC0, 22050), 8, 1, 22050));
    activate(22050, 1, 16, 1);
    start_Sample(h, 255, 0, 0);
    ASSERT_FALSE(setPanning_Sample(h, 255, 100).failed);
    EXPECT_EQ(VoiceRecord::at(h).panFadeDir(), 2);
    advanceMs(300);
    EXPECT_EQ(VoiceRecord::at(h).panFadeDir(), 0);
    EXPECT_EQ(int824(VoiceRecord::at(h).panning()), 64);
}

TEST_F(Mixer, SystemVolumeFadeReachesTheMasterRegister) {
    activate(22050, 0, 16, 1);
    ASSERT_FALSE(setVolume_SoundSystem(0, 500).failed);
    advanceMs(800);
    EXPECT_EQ(drv.sysVolFadeDir.load(), 0);
    EXPECT_EQ(int824(drv.systemVolume), 0);
    EXPECT_EQ(mixerRead(0x30), 0);
}

// The pass works from what the timer handler hands it: the play position decides whether a
// chunk is due, the random source goes on to the song, and the faded volume comes back.
namespace {
RandomByte randomSeenBySong = nullptr;
void recordRandom(RandomByte r) { randomSeenBySong = r; }
uint8_t fixedRandom() { return 7; }
} // namespace

TEST_F(Mixer, MixingPassTakesThePlayPositionAndReturnsTheVolumeToSet) {
    activate(22050, 0, 16, 1);
    const uint32_t chunkBytes = static_cast<uint32_t>(drv.chunkFrames.load()) << drv.frameShift;
    const uint32_t ring = drv.mixLayout.ringBytes;
    // Output far enough ahead of the card: nothing to do.
    const uint32_t w = drv.writePos;
    MixPassResult idle = mixingPass((w + ring - drv.threshold) % ring, fixedRandom);
    EXPECT_FALSE(idle.mixed);
    EXPECT_EQ(drv.writePos, w);
    // The card caught up: one chunk, the song hook gets the handed-in source.
    songHooks.mixPass = recordRandom;
    drv.songStarted = true;
    drv.songRunning = true;
    MixPassResult due = mixingPass(w, fixedRandom);
    EXPECT_TRUE(due.mixed);
    EXPECT_FALSE(due.masterVolumeChanged);
    EXPECT_EQ(drv.writePos, (w + chunkBytes) % ring);
    EXPECT_EQ(randomSeenBySong, &fixedRandom);
    drv.songStarted = false;
    drv.songRunning = false;
    // A system volume fade moves once per pass and is handed back, not written to the chip.
    const uint8_t chipBefore = mixerRead(0x30);
    ASSERT_FALSE(setVolume_SoundSystem(0, 500).failed);
    MixPassResult fading = mixingPass(drv.writePos, fixedRandom);
    EXPECT_TRUE(fading.masterVolumeChanged);
    EXPECT_EQ(fading.masterVolume, int824(drv.systemVolume));
    EXPECT_LT(fading.masterVolume, 255);
    EXPECT_EQ(mixerRead(0x30), chipBefore);
}

TEST_F(Mixer, SetAndGetPosition) {
    uint16_t h = load("s.wav", pcm(repeat16(0, 200), 16, 2, 22050)); // 400 bytes, 100 frames
    EXPECT_EQ(VoiceRecord::at(h).length(), 100u);
    EXPECT_EQ(setPosition_Sample(h, 400).value, errOffsetOutOfRange);
    EXPECT_EQ(setPosition_Sample(h, -4).value, errOffsetOutOfRange);
    ASSERT_FALSE(setPosition_Sample(h, 399).failed);
    EXPECT_EQ(VoiceRecord::at(h).posInt(), 99u);
    EXPECT_EQ(getPosition_Sample(h).value, 396u);
    // Not active: the next start begins there.
    activate(22050, 0, 16, 1);
    start_Sample(h, 255, 128, 0);
    EXPECT_EQ(VoiceRecord::at(h).posInt(), 99u);
}

TEST(ChunkSize, FromTempo) {
    struct Case {
        uint8_t tempo;
        uint16_t rate, chunk, perTick, rate10;
    };
    for (Case c : {Case{125, 44100, 882, 1, 500}, Case{255, 44100, 432, 1, 1020}, Case{50, 44100, 1102, 2, 400},
                   Case{32, 22050, 430, 4, 512}, Case{1, 44100, 1102, 100, 400}, Case{0, 44100, 1102, 100, 400}}) {
        drv.outputRate = c.rate;
        setChunkFromTempo(c.tempo);
        EXPECT_EQ(drv.chunkFrames.load(), c.chunk) << int(c.tempo);
        EXPECT_EQ(drv.subTicksPerTick.load(), c.perTick) << int(c.tempo);
        EXPECT_EQ(drv.subTickRate10.load(), c.rate10) << int(c.tempo);
    }
    setChunkFromTempo(255);
    EXPECT_EQ(subTicksFor(2000), 204);
    EXPECT_EQ(subTicksFor(0), 1);
    EXPECT_EQ(subTicksFor(5), 1);
    resetSoundDriver();
}

TEST(Fades, StepArrivesAndClamps) {
    uint32_t v = fix824(255);
    uint32_t target = fix824(0);
    uint32_t step = (v - target) / 204;
    int n = 0;
    while (!fadeStep(v, target, step, 1)) ++n;
    EXPECT_EQ(n + 1, 204);
    EXPECT_EQ(v, target);
    uint32_t up = 0xFFFFFF00u;
    EXPECT_TRUE(fadeStep(up, 0xFFFFFFF0u, 0x1000, 2)); // would wrap: clamps to the target
    EXPECT_EQ(up, 0xFFFFFFF0u);
}

// Long data through the page frame (EMS) and across 64 KB windows (conventional memory):
// every output frame must come from its own source byte.
class MixerLongData : public Mixer, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        if (GetParam()) useEms();
        Mixer::SetUp();
    }
};

TEST_P(MixerLongData, EveryFrameFromItsSourceByte) {
    const size_t n = 70000;
    std::string data(n, '\0');
    for (size_t i = 0; i < n; ++i) data[i] = static_cast<char>(1 + (i * 7 + i / 300) % 254);
    uint16_t h = load("long.wav", pcm(data, 8, 1, 22050));
    ASSERT_EQ(VoiceRecord::at(h).dataInEms(), GetParam());
    activate(22050, 0, 16, 1);
    start_Sample(h, 255, 128, 0);
    playOut(5000);
    auto v = fromFirstSound(samples16(capturedPcm()));
    ASSERT_GE(v.size(), n + 1);
    for (size_t i = 0; i < n; ++i) ASSERT_EQ(v[i], (static_cast<uint8_t>(data[i]) - 128) * 256) << i;
    EXPECT_EQ(v[n], 0);
}

INSTANTIATE_TEST_SUITE_P(Memory, MixerLongData, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Ems" : "Conventional"; });

class MixerEmsData : public Mixer {
protected:
    void SetUp() override {
        useEms();
        Mixer::SetUp();
    }
};

// A run that reaches past the page frame (a very high step on EMS data) reads what lies
// beyond E000:FFFF, as the frame's 64 KB window would: the pages after the fourth one
// cannot be mapped.
TEST_F(MixerEmsData, RunPastThePageFrameReadsWhatFollowsIt) {
    const size_t n = 100000;
    std::string data(n, '\0');
    for (size_t i = 0; i < n; ++i) data[i] = static_cast<char>(0x81 + (i * 7 + i / 300) % 0x7E);
    uint16_t h = load("fast.wav", pcm(data, 8, 1, 22050));
    ASSERT_TRUE(VoiceRecord::at(h).dataInEms());
    activate(22050, 0, 16, 1);
    const uint32_t first = 16384 + 0x3F00; // page 1 goes to physical page 0
    ASSERT_FALSE(setPosition_Sample(h, first).failed);
    ASSERT_FALSE(start_Sample(h, 255, 128, 0).failed);
    voiceSetStep(VoiceRecord::at(h), 300u << 16);
    advanceMs(30);
    const uint16_t chunk = drv.chunkFrames.load();
    const std::vector<uint8_t> beyond(LinearPtr(0xF0000), LinearPtr(0xF0000) + 0x10000);
    auto v = fromFirstSound(samples16(capturedPcm()));
    ASSERT_GE(v.size(), chunk);
    for (uint32_t i = 0; i < chunk; ++i) {
        const uint32_t at = first + i * 300, inFrame = at - 16384;
        const uint8_t byte = inFrame < 0x10000 ? static_cast<uint8_t>(data[at]) : beyond[inFrame - 0x10000];
        ASSERT_EQ(v[i], (byte - 128) * 256) << i;
    }
}

// DSP 1.xx plays single-cycle blocks of 65536 bytes; the card interrupt starts the next one.
class MixerFirstCard : public SoundFixture {
protected:
    void SetUp() override {
        model = machine::SoundModel::Sb1;
        capture = true; // the probe byte has the output's own format: 8-bit mono, 22222 Hz
        SoundFixture::SetUp();
    }
};

TEST_F(MixerFirstCard, OutputGoesOnPastTheFirstBlock) {
    ASSERT_TRUE(init());
    uint16_t h = load("a.wav", pcm(repeat8(0xC0, 1000), 8, 1, 22222));
    activate(22050, 0, 8, 4);
    ASSERT_EQ(drv.outputRate, 22222);
    advanceMs(3500);
    start_Sample(h, 255, 128, 0);
    EXPECT_EQ(VoiceRecord::at(h).step(), 0x10000u);
    advanceMs(300);
    std::string p = capturedPcm();
    ASSERT_GT(p.size(), 3700u * 22222 / 1000);
    std::vector<uint8_t> b(p.begin() + 1, p.end()); // after the probe's byte
    auto v = fromFirstSound<uint8_t>(b, 0x80);
    ASSERT_GT(b.size() - v.size(), 3500u * 22222 / 1000 - 500);
    for (size_t i = 0; i < 1000; ++i) ASSERT_EQ(v[i], 176) << i;
    EXPECT_EQ(v[1000], 0x80);
}

// Every mixing routine on one constant frame, with one channel in the table.
struct RoutineCase {
    const char* name;
    uint16_t bits, channels;
    std::string frame; // one source frame, repeated
    uint8_t outStereo, panning;
    bool wideTables;   // a 16-bit sample is loaded too: 32-bit tables
    uint16_t routine;
    int16_t left, right; // right unused for mono output
};

class MixerRoutine : public Mixer, public ::testing::WithParamInterface<RoutineCase> {};

TEST_P(MixerRoutine, ExactOutput) {
    const RoutineCase& c = GetParam();
    std::string data;
    for (int i = 0; i < 300; ++i) data += c.frame;
    uint16_t h = load("r.wav", pcm(data, c.bits, c.channels, 22050));
    if (c.wideTables) load("w.wav", pcm(repeat16(0, 4), 16, 1, 22050));
    activate(22050, c.outStereo, 16, 1);
    ASSERT_EQ(drv.mixLayout.wide, c.wideTables || c.bits == 16);
    start_Sample(h, 255, c.panning, 0);
    EXPECT_EQ(VoiceRecord::at(h).mixRoutine(), c.routine);
    playOut();
    auto all = samples16(capturedPcm());
    size_t step = c.outStereo ? 2 : 1, f = 0;
    while (f + step < all.size() && all[f] == 0 && (step == 1 || all[f + 1] == 0)) f += step;
    ASSERT_GT(all.size(), f + 300 * step);
    for (size_t i = 0; i < 300; ++i) {
        ASSERT_EQ(all[f + i * step], c.left) << i;
        if (c.outStereo) {
            ASSERT_EQ(all[f + i * step + 1], c.right) << i;
        }
    }
    EXPECT_EQ(all[f + 300 * step], 0);
}

namespace {
std::string le16s(std::initializer_list<int> v) {
    std::string s;
    for (int x : v) putLe16(s, static_cast<uint16_t>(x));
    return s;
}
} // namespace

INSTANTIATE_TEST_SUITE_P(
    Routines, MixerRoutine,
    ::testing::Values(
        RoutineCase{"r0", 8, 1, "\xC0", 0, 128, false, 0, 16384, 0},
        RoutineCase{"r0wide", 8, 1, "\xC0", 0, 128, true, 0, 16320, 0}, // 64 * 32 * 255 * 65536 / 32 >> 16
        RoutineCase{"r2", 8, 2, "\xC0\xA0", 0, 128, false, 2, 8192 + 4096, 0},
        RoutineCase{"r3centre", 8, 2, "\xC0\xA0", 1, 128, false, 3, 8192, 4096},
        RoutineCase{"r3left", 8, 2, "\xC0\xA0", 1, 0, false, 3, 16384, 0},
        RoutineCase{"r4", 16, 1, le16s({0x4000}), 0, 128, false, 4, 16192, 0},
        RoutineCase{"r5", 16, 1, le16s({0x4000}), 1, 128, false, 5, 8096, 8096},
        RoutineCase{"r6", 16, 2, le16s({0x4000, 0x2000}), 0, 128, false, 6, 12112, 0},
        RoutineCase{"r7", 16, 2, le16s({0x4000, 0x2000}), 1, 0, false, 7, 16192, 0},
        RoutineCase{"r7negative", 16, 2, le16s({-0x4000, 0x2000}), 1, 0, false, 7, -16448, 0}),
    [](const ::testing::TestParamInfo<RoutineCase>& i) { return std::string(i.param.name); });
