// The S3M loader: built modules (layout in memory, table limits, failures and their
// release) and every module of the shared test data.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "platform/Memory.h"
#include "sound/SSSdrvMemory.h"
#include "sound/SSSdrvMixer.h"
#include "sound/SSSdrvVoice.h"
#include "sound/s3m_fixture.h"
#include "support/SharedTestData.h"

using namespace s3m;
using s3mtest::cmd;
using s3mtest::Instrument;
using s3mtest::S3mBuilder;

namespace {

// The data is a ramp that wraps every 256 bytes, so byte 999 is 999 - 3 * 256 = 231. That lets a
// test tell where in the sample a byte came from.
Instrument sample8(std::size_t n, uint8_t flags = 0) {
    Instrument in;
    for (std::size_t i = 0; i < n; ++i) in.data.push_back(static_cast<uint8_t>(i));
    in.flags = flags;
    return in;
}

// Returns a copy of the five cell bytes in the order note, instrument, volume, command, parameter,
// so index 2 is the volume. Because it copies, a later lookup in another pattern cannot change a
// result already taken.
std::vector<uint8_t> cellOf(const PatternRef& ref, uint8_t row, uint8_t ch) {
    const uint8_t* p = patternRow(ref, row) + ch * kCellBytes;
    return {p, p + kCellBytes};
}

// Channels 0..3 and 8..11 enabled, three instruments, five patterns of which one packs
// to 64 bare end marks (length word 66), orders 0, 1, 0xFE, 7, 0xFF.
S3mBuilder mixedModule() {
    S3mBuilder b(0);
    for (int c : {0, 1, 2, 3}) b.channelSettings[c] = static_cast<uint8_t>(c);
    // Leaving 4..7 disabled tests the channel count: it must come from the highest enabled channel
    // (11, so 12), not from the number of enabled ones (8).
    for (int c : {8, 9, 10, 11}) b.channelSettings[c] = static_cast<uint8_t>(c);
    // 0xFE is a marker that must survive loading. 7 names none of the five patterns, so the loader
    // has to replace it, and 0xFF ends the list.
    b.orders = {0, 1, 0xFE, 7, 0xFF};
    Instrument a = sample8(1000, 1);
    a.loopBegin = 100;
    a.loopEnd = 900;
    a.volume = 80; // above 64
    a.c2spd = 0;   // raised to 16
    Instrument wide = sample8(800, 4 | 2); // 16-bit stereo: 200 frames
    // The file gives loop points in bytes. With 4 bytes per frame the loader shifts them right by
    // 2: 40 becomes frame 10 and 400 becomes frame 100.
    wide.loopBegin = 40;
    wide.loopEnd = 400;
    Instrument empty;
    // The instrument without data sits in the middle, so the test also shows that a skipped
    // instrument does not move the later ones to another index.
    b.instruments = {a, empty, wide};
    b.pattern(0).at(0, 0) = {0x40, 1, 0x20, cmd('A'), 3};
    // Last channel of the last row: offset 63 * 60 + 11 * 5 = 3835, the final five bytes of a
    // 3840-byte pattern. An error in row or cell size would miss it.
    b.pattern(0).at(63, 11) = {0x52, 3, 0xFF, 0xFF, 0xFF};
    b.pattern(1).at(5, 2) = {0xFE, 0, 0xFF, 0xFF, 0xFF};
    b.pattern(2); // 64 empty rows: length word 66, not stored
    b.pattern(3).at(1, 1).volume = 7;
    b.pattern(4).at(2, 2).volume = 9;
    return b;
}

} // namespace

class S3mLoaderLayout : public S3mFixture, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        // Must be set before the base SetUp runs, because configure() reads it to decide whether
        // the simulated machine gets an EMS board.
        withEms_ = GetParam();
        S3mFixture::SetUp();
    }
};

TEST_P(S3mLoaderLayout, BuiltModuleInMemory) {
    const uint16_t count16Before = drv.count16;
    ASSERT_EQ(load(mixedModule()), 0);
    EXPECT_TRUE(drv.songLoaded.load());
    EXPECT_EQ(song.channelCount, 12);
    // Follows from the 12 channels: 12 cells of 5 bytes make a 60-byte row, and 64 rows make 3840
    // bytes.
    EXPECT_EQ(song.rowBytes, 60);
    EXPECT_EQ(song.patternBytes, 3840);
    EXPECT_EQ(drv.songChannelCount, 12);
    EXPECT_EQ(song.orderCount, 4);
    // Five entries are compared although orderCount is 4, so that the closing 0xFF is checked too.
    // Order 7 has become 0xFD, the mark for a pattern that is not stored.
    EXPECT_EQ(std::vector<uint8_t>(song.orderList.begin(), song.orderList.begin() + 5),
              (std::vector<uint8_t>{0, 1, 0xFE, 0xFD, 0xFF}));

    // Patterns: 2 (66-byte packing) not stored; the others unpacked into cells.
    EXPECT_EQ(song.patternRefs[2].dataRef, 0);
    for (int p : {0, 1, 3, 4}) EXPECT_NE(song.patternRefs[p].dataRef, 0) << p;
    EXPECT_EQ(cellOf(song.patternRefs[0], 0, 0), (std::vector<uint8_t>{0x40, 1, 0x20, 1, 3}));
    EXPECT_EQ(cellOf(song.patternRefs[0], 63, 11), (std::vector<uint8_t>{0x52, 3, 0xFF, 0xFF, 0xFF}));
    // Channel 5 lies in the disabled gap but still has a cell in every row. Cells the file does
    // not fill read as 0xFF, except the instrument byte, which is 0.
    EXPECT_EQ(cellOf(song.patternRefs[0], 0, 5), (std::vector<uint8_t>{0xFF, 0, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(cellOf(song.patternRefs[1], 5, 2)[0], 0xFE);
    EXPECT_EQ(cellOf(song.patternRefs[3], 1, 1)[2], 7);
    EXPECT_EQ(cellOf(song.patternRefs[4], 2, 2)[2], 9);
    if (GetParam()) {
        // Four 3840-byte patterns share 16 KB EMS pages: 0, 3840, 7680, 11520 on one page.
        EXPECT_GE(song.patternRefs[0].dataRef, 0xF000);
        EXPECT_EQ(song.patternRefs[1].dataRef, song.patternRefs[0].dataRef);
        EXPECT_EQ(song.patternRefs[1].offset, 3840);
        // Pattern 2 takes no space, so pattern 4 is the fourth one stored: 3 * 3840 = 11520. It
        // ends at 15360, still inside the 16384-byte page.
        EXPECT_EQ(song.patternRefs[4].offset, 11520);
    } else {
        // The reference serves both kinds of memory: values from 0xF000 up stand for EMS, lower
        // ones are conventional segments. Here pattern 1 has a segment of its own and so starts at
        // offset 0.
        EXPECT_LT(song.patternRefs[0].dataRef, 0xF000);
        EXPECT_EQ(song.patternRefs[1].offset, 0);
    }

    // Instruments: record fields, the empty one has none.
    ASSERT_NE(song.instruments[0], 0);
    EXPECT_EQ(song.instruments[1], 0);
    ASSERT_NE(song.instruments[2], 0);
    const VoiceRecord a = VoiceRecord::at(song.instruments[0]);
    EXPECT_TRUE(a.hasTag("SCRS"));
    EXPECT_EQ(a.format(), 1);
    EXPECT_EQ(a.bits(), 8);
    EXPECT_EQ(a.length(), 1000u);
    EXPECT_EQ(a.loop(), 1);
    EXPECT_EQ(a.loopStart(), 100u);
    EXPECT_EQ(a.loopEnd(), 900u);
    EXPECT_EQ(a.loopLength(), 800u);
    EXPECT_EQ(a.defaultVolume(), 64);
    EXPECT_EQ(a.chanVolume(), 64);
    EXPECT_EQ(a.c2spd(), 16);
    EXPECT_EQ(a.dataInEms(), GetParam());
    const VoiceRecord w = VoiceRecord::at(song.instruments[2]);
    EXPECT_EQ(w.bits(), 16);
    EXPECT_EQ(w.stereo(), 1);
    EXPECT_EQ(w.shift(), 2);
    EXPECT_EQ(w.length(), 200u);
    EXPECT_EQ(w.loopStart(), 10u);
    EXPECT_EQ(w.loopEnd(), 100u);
    // Only one of the three instruments is 16-bit, so the count rises by exactly one. It must fall
    // back on unload, as checked at the end.
    EXPECT_EQ(drv.count16, count16Before + 1);
    if (!GetParam()) {
        // Data stored unchanged.
        const uint8_t* d = RealPtr(a.dataRef(), 0);
        EXPECT_EQ(d[0], 0);
        EXPECT_EQ(d[999], static_cast<uint8_t>(999));
    }

    // Channel records and panning: stereo, no pan bytes.
    for (int c = 0; c < 12; ++c) EXPECT_NE(song.channels[c], 0) << c;
    EXPECT_EQ(song.channels[12], 0);
    EXPECT_TRUE(song.songStereo);
    EXPECT_EQ(song.channelPan[0], 14);
    EXPECT_EQ(song.channelPan[8], 52);

    ASSERT_FALSE(unload_S3m().failed);
    EXPECT_EQ(drv.count16, count16Before);
    EXPECT_EQ(drv.pagesHeld, 0);
}

INSTANTIATE_TEST_SUITE_P(EmsAndConventional, S3mLoaderLayout, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Ems" : "Conventional"; });

// Keeps the fixture's default withEms_ = true, so each test on this class runs with 2048 KB of
// EMS.
class S3mLoader : public S3mFixture {};

TEST_F(S3mLoader, MonoSongPansEveryChannelToTheCentre) {
    S3mBuilder b(4);
    b.masterVolume = 0x30;
    b.defaultPan = 0xFC;
    // In a stereo song the byte 0x20 selects pan 0, as the next test shows. Finding 32 on all
    // channels therefore proves that the mono setting overrides the pan bytes.
    b.panBytes.fill(0x20);
    b.orders = {0xFF};
    ASSERT_EQ(load(b), 0);
    EXPECT_FALSE(song.songStereo);
    for (int c = 0; c < 32; ++c) EXPECT_EQ(song.channelPan[c], 32) << c;
}

TEST_F(S3mLoader, PanBytesWithBit5SelectThePanTable) {
    S3mBuilder b(3);
    b.defaultPan = 0xFC;
    b.panBytes[0] = 0x20;        // 0
    b.panBytes[1] = 0x2A;        // 10 -> 44
    b.panBytes[2] = 0x0A;        // bit 5 clear: default for a right-hand setting
    b.orders = {0xFF};
    ASSERT_EQ(load(b), 0);
    // With bit 5 set, the low four bits are the table index. Channel 2 has index 10 as well but
    // bit 5 clear, so it gets the default 14 instead of 44.
    EXPECT_EQ(song.channelPan[0], 0);
    EXPECT_EQ(song.channelPan[1], 44);
    EXPECT_EQ(song.channelPan[2], 14); // setting 1 is left-hand
}

TEST_F(S3mLoader, FailuresReportTheirCodeAndReleaseEverything) {
    const std::vector<uint8_t> good = mixedModule().build();
    // The baselines are taken once, before all the cases. A block or page leaked by one failed
    // load therefore also shows up in the cases after it.
    const uint16_t freeBefore = freeParagraphs();
    const uint16_t count16Before = drv.count16;
    const uint16_t pagesBefore = drv.pagesHeld;

    struct Case { const char* what; std::vector<uint8_t> file; uint16_t code; };
    std::vector<Case> cases;
    std::vector<uint8_t> text(200, 'x');
    cases.push_back({"text file", text, errNoS3m});
    cases.push_back({"short file without SCRM", {1, 2, 3}, errNoS3m});
    // 96 bytes is exactly the fixed header, signature included. The file is recognised as a module
    // and the load fails only when it goes on to the order list.
    cases.push_back({"header only", {good.begin(), good.begin() + 96}, errFileRead});
    // The 96-byte header and 5 orders leave 3 bytes, one and a half of the eight pointers (three
    // instruments, five patterns).
    cases.push_back({"cut in the parapointers", {good.begin(), good.begin() + 104}, errFileRead});
    // Cut inside the instrument data of the last instrument.
    cases.push_back({"cut in sample data", {good.begin(), good.end() - 300}, errFileRead});
    // Cut inside the packed data of pattern 4 (its data lies before the samples).
    const uint16_t pat4Para = static_cast<uint16_t>(good[0x60 + 5 + 2 * (3 + 4)] | (good[0x60 + 5 + 2 * (3 + 4) + 1] << 8));
    // The pointer to pattern 4 follows 5 orders and 7 earlier pointers, at 0x60 + 5 + 14 = 115,
    // and counts 16-byte units. Four bytes past the pattern's start keep its length word and only
    // two bytes of packed data.
    cases.push_back({"cut in a pattern", {good.begin(), good.begin() + pat4Para * 16 + 4}, errFileRead});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(load(c.file), c.code);
        EXPECT_FALSE(drv.songLoaded.load());
        EXPECT_EQ(freeParagraphs(), freeBefore);
        EXPECT_EQ(drv.count16, count16Before);
        EXPECT_EQ(drv.pagesHeld, pagesBefore);
    }
    EXPECT_EQ(load_S3m("missing.s3m").value, errSongNotFound);
}

TEST_F(S3mLoader, FailedLoadUnloadsThePreviousSong) {
    ASSERT_EQ(load(mixedModule()), 0);
    // Long enough for a full header but without the signature. The earlier song must be gone even
    // though the new file is rejected, so the unload below finds nothing to release.
    EXPECT_EQ(load(std::vector<uint8_t>(300, 0)), errNoS3m);
    EXPECT_FALSE(drv.songLoaded.load());
    EXPECT_EQ(drv.pagesHeld, 0);
    EXPECT_EQ(unload_S3m().value, errNoSong);
}

TEST_F(S3mLoader, RunningOutOfMemoryFailsAndReleases) {
    // Hold all but a little conventional memory (no EMS in use for the sample: too big).
    S3mBuilder b = mixedModule();
    // 60000 bytes need 3750 paragraphs, far more than the roughly 1200 left free below, and more
    // than the single 16 KB EMS page allowed.
    b.instruments.push_back(sample8(60000));
    const std::vector<uint8_t> file = b.build();
    writeFile("big.s3m", bytes(file));
    uint16_t hog = 0, largest = 0;
    // Asking for 0xFFFF paragraphs cannot succeed; the call is made only to learn the size of the
    // largest free block, which the next call takes except for 1200 paragraphs.
    DosAllocate(0xFFFF, hog, largest);
    ASSERT_EQ(DosAllocate(static_cast<uint16_t>(largest - 1200), hog, largest), 0);
    // EMS is present, so the out-of-memory code is 15 (EMS pages run out first: limit 1).
    drv.emsPageLimit = 1;
    const uint16_t freeBefore = freeParagraphs();
    const DrvResult r = load_S3m("big.s3m");
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(r.value, errNoMemory);
    EXPECT_EQ(freeParagraphs(), freeBefore);
    EXPECT_EQ(drv.pagesHeld, 0);
    DosFree(hog);
}

TEST_F(S3mLoader, TableLimitsCutTheFile) {
    // 300 orders, 120 instruments (only 99 kept), 3 patterns whose parapointers follow all
    // 120 instrument pointers.
    S3mBuilder b(2);
    for (int i = 0; i < 300; ++i) b.orders.push_back(static_cast<uint8_t>(i % 3));
    for (int i = 0; i < 120; ++i) b.instruments.push_back(sample8(16));
    // Index 98 is the last instrument kept. Its length of 32 differs from the 16 of its neighbours
    // and the 48 of the last one in the file, so a wrong cut or a shifted table would show.
    b.instruments[98].data.assign(32, 0x80);
    b.instruments[119].data.assign(48, 0x80);
    // Each pattern gets its own volume in its own row. Had the loader looked for pattern pointers
    // right after the 99th instrument pointer, it would have used instrument pointers and these
    // marks would not match.
    for (int p = 0; p < 3; ++p) b.pattern(p).at(p, 1).volume = static_cast<uint8_t>(10 + p);
    ASSERT_EQ(load(b), 0);
    EXPECT_EQ(song.orderCount, 256);
    EXPECT_EQ(song.orderList[255], 255 % 3);
    EXPECT_EQ(song.orderList[256], 0xFF);
    EXPECT_EQ(song.header.insNum, 99);
    EXPECT_EQ(VoiceRecord::at(song.instruments[98]).length(), 32u);
    for (int p = 0; p < 3; ++p) EXPECT_EQ(cellOf(song.patternRefs[p], static_cast<uint8_t>(p), 1)[2], 10 + p);
}

TEST_F(S3mLoader, PatternNumbersAbove99AreNotStored) {
    S3mBuilder b(1);
    // Patterns 0..101 each get one volume, so none is dropped for being empty. Only the limit of
    // 100 can then turn orders 100 and 101 into 0xFD, while 99 stays valid.
    for (int p = 0; p < 102; ++p) b.pattern(p).at(0, 0).volume = static_cast<uint8_t>(p % 64);
    b.orders = {99, 100, 101, 0xFF};
    ASSERT_EQ(load(b), 0);
    EXPECT_EQ(song.header.patNum, 100);
    EXPECT_EQ(song.orderList[0], 99);
    EXPECT_EQ(song.orderList[1], 0xFD);
    EXPECT_EQ(song.orderList[2], 0xFD);
}

TEST_F(S3mLoader, OverlongPackedDataIsCutAtTheBuffer) {
    // 64 rows of 32 channels with every field: 64 * (32 * 6 + 1) = 12352 bytes packed.
    S3mBuilder b(32);
    for (int r = 0; r < 64; ++r) {
        for (int c = 0; c < 32; ++c) b.pattern(0).at(r, c) = {0x40, 0, static_cast<uint8_t>(r), cmd('D'), 1};
    }
    b.orders = {0, 0xFF};
    const std::vector<uint8_t> file = b.build();
    ASSERT_EQ(load(file), 0);
    // 10240 bytes hold 53 full rows (193 bytes each) and part of row 53.
    EXPECT_EQ(cellOf(song.patternRefs[0], 52, 31)[2], 52);
    // 53 rows take 53 * 193 = 10229 bytes. The 11 left over still hold the whole 6-byte first cell
    // of row 53; rows past the cut keep empty cells.
    EXPECT_EQ(cellOf(song.patternRefs[0], 53, 0)[2], 53);
    EXPECT_EQ(cellOf(song.patternRefs[0], 63, 31), (std::vector<uint8_t>{0xFF, 0, 0xFF, 0xFF, 0xFF}));
}

TEST_F(S3mLoader, LengthsAbove65535AndLoopsPastTheEndAreCut) {
    S3mBuilder b(1);
    Instrument big = sample8(70000, 1);
    big.loopBegin = 66000;
    // The length is cut to 65535 first and both loop points are then limited to it. Start and end
    // become equal, so the loop flag is cleared.
    big.loopEnd = 69000; // both past the cut: no loop left
    Instrument loopPast = sample8(500, 1);
    loopPast.loopBegin = 100;
    // Only the end lies outside, so it moves to 500 and the loop survives with 500 - 100 = 400
    // frames.
    loopPast.loopEnd = 4000;
    b.instruments = {big, loopPast};
    b.orders = {0xFF};
    ASSERT_EQ(load(b), 0);
    const VoiceRecord v = VoiceRecord::at(song.instruments[0]);
    EXPECT_EQ(v.length(), 65535u);
    EXPECT_EQ(v.loop(), 0);
    EXPECT_EQ(v.loopEnd(), 65535u);
    const VoiceRecord w = VoiceRecord::at(song.instruments[1]);
    EXPECT_EQ(w.loop(), 1);
    EXPECT_EQ(w.loopStart(), 100u);
    EXPECT_EQ(w.loopEnd(), 500u);
    EXPECT_EQ(w.loopLength(), 400u);
}

TEST_F(S3mLoader, AdLibInstrumentStaysEmptyAndTheSampledOnesLoad) {
    S3mBuilder b(2);
    Instrument adlib;
    adlib.type = 2;
    adlib.length = 0x31F0A2E3; // FM register bytes where a sample's length would be
    adlib.loopBegin = 0x0F0F0000;
    adlib.loopEnd = 0x00002131;
    Instrument sampled = sample8(300);
    b.instruments = {adlib, sampled};
    b.orders = {0, 0xFF};
    // The pattern plays both instruments, so a cell that names one without a record must not make
    // the load fail.
    b.pattern(0).at(0, 0) = {0x40, 1, 0xFF, 0xFF, 0xFF};
    b.pattern(0).at(0, 1) = {0x40, 2, 0xFF, 0xFF, 0xFF};
    ASSERT_EQ(load(b), 0);
    EXPECT_EQ(song.instruments[0], 0);
    ASSERT_NE(song.instruments[1], 0);
    EXPECT_EQ(VoiceRecord::at(song.instruments[1]).length(), 300u);
}

TEST_F(S3mLoader, WrapperAppendsTheExtensionOnlyWithoutADot) {
    S3mBuilder b(1);
    b.orders = {0xFF};
    writeFile("snd/tales06.s3m", bytes(b.build()));
    loadS3m("snd\\tales06");
    EXPECT_EQ(SSSresult, 0);
    EXPECT_TRUE(drv.songLoaded.load());
    // The dot means the name is used as it stands. No such file exists, so the error arrives
    // through SSSresult.
    loadS3m("snd\\tales06.mod");
    EXPECT_EQ(SSSresult, errSongNotFound);
}

// ---- every module of the shared test data ----

namespace {

struct RawModule {
    std::vector<uint8_t> bytes;
    uint16_t ordNum = 0, insNum = 0, patNum = 0;
    uint16_t le16(std::size_t at) const {
        // Yields 0 when either byte lies outside the file: at the last byte, at + 1 equals the
        // size and nothing is read.
        return at + 1 < bytes.size() ? static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8)) : 0;
    }
};

RawModule readRaw(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    RawModule m;
    m.bytes.assign(std::istreambuf_iterator<char>(in), {});
    m.ordNum = m.le16(0x20);
    m.insNum = m.le16(0x22);
    m.patNum = m.le16(0x24);
    return m;
}

} // namespace

// Works out the expected values from the raw file bytes and compares them with the loaded song, so
// the loader is not checked against its own results.
TEST_F(S3mLoader, EveryTestModuleLoadsAsItsHeaderSays) {
    const std::filesystem::path dirPath = testsupport::SharedTestData("s3m");
    if (dirPath.empty()) GTEST_SKIP() << testsupport::MissingSharedTestData("s3m");
    int loaded = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dirPath)) {
        const std::string name = entry.path().filename().string();
        if (name == "SOURCE.txt") continue;
        SCOPED_TRACE(name);
        const RawModule raw = readRaw(entry.path());
        // Every module is written under the same short name, since names in the test data can be
        // longer than DOS 8.3 names allow.
        const uint16_t code = load(raw.bytes, "mod.s3m");
        if (std::memcmp(raw.bytes.data() + 0x2C, "SCRM", 4) != 0) {
            EXPECT_EQ(code, errNoS3m);
            continue;
        }
        // Sample data running past the end of the file: the truncated sample of mm2flash
        // and the broken size of the fuzzer input.
        static const std::set<std::string> truncated = {"mm2flash.s3m", "load_s3m_invalid_sample_size.s3m"};
        if (truncated.count(name)) {
            EXPECT_EQ(code, errFileRead);
            EXPECT_FALSE(drv.songLoaded.load());
            EXPECT_EQ(drv.pagesHeld, 0);
            continue;
        }
        ASSERT_EQ(code, 0);
        ++loaded;
        std::array<uint8_t, 32> settings{};
        std::copy_n(raw.bytes.begin() + 0x40, 32, settings.begin());
        EXPECT_EQ(song.channelCount, channelCountOf(settings));
        // Orders: as in the file up to the first 0xFF, except those naming no stored pattern.
        for (uint16_t i = 0; i < song.orderCount; ++i) {
            const uint8_t o = raw.bytes[0x60 + i];
            const uint8_t got = song.orderList[i];
            if (o == 0xFE || (o < raw.patNum && song.patternRefs[o].dataRef != 0)) {
                EXPECT_EQ(got, o) << "order " << i;
            } else {
                EXPECT_EQ(got, 0xFD) << "order " << i;
            }
        }
        // The list may end early only at an 0xFF in the file; otherwise it must hold all orders,
        // up to 256.
        EXPECT_TRUE(song.orderCount == std::min<uint16_t>(raw.ordNum, 256) || raw.bytes[0x60 + song.orderCount] == 0xFF);
        // Instruments: header block at the first parapointer.
        const std::size_t paras = 0x60 + raw.ordNum;
        const std::size_t block = std::size_t{raw.le16(paras)} * 16;
        for (uint16_t i = 0; i < std::min<uint16_t>(raw.insNum, 99); ++i) {
            // Only the first pointer is followed; the other headers are taken to lie directly
            // behind it, 80 bytes apart.
            const std::size_t h = block + 80 * i;
            const uint32_t len = std::min<uint32_t>(raw.le16(h + 0x10) | (uint32_t{raw.le16(h + 0x12)} << 16), 0xFFFF);
            if (len == 0 || raw.bytes[h] != 1) {
                EXPECT_EQ(song.instruments[i], 0) << "instrument " << i;
                continue;
            }
            ASSERT_NE(song.instruments[i], 0) << "instrument " << i;
            const VoiceRecord v = VoiceRecord::at(song.instruments[i]);
            const uint8_t flags = raw.bytes[h + 0x1F];
            EXPECT_EQ(v.bits(), (flags & 4) ? 16 : 8);
            // The cut to 65535 is made in bytes, before the shift to frames, so a 16-bit stereo
            // sample ends up with at most 16383 frames.
            EXPECT_EQ(v.length(), len >> v.shift());
            EXPECT_EQ(v.defaultVolume(), std::min<uint8_t>(raw.bytes[h + 0x1C], 64));
            EXPECT_EQ(v.c2spd(), std::max<uint16_t>(raw.le16(h + 0x20), 16));
            EXPECT_LE(v.loopEnd(), v.length());
        }
        ASSERT_FALSE(unload_S3m().failed);
        EXPECT_EQ(drv.pagesHeld, 0);
    }
    // Guards against a loop that checked too little, for example because modules are absent from
    // the directory.
    EXPECT_EQ(loaded, 27);
}
