// Pure pieces of the S3M song: header, unpacking, orders, panning, pitch and wave tables.
#include <gtest/gtest.h>

#include <vector>

#include "sound/S3mFormat.h"
#include "support/S3mBuilder.h"

using namespace s3m;

namespace {

// Checks the pure steps that turn S3M file bytes into song values, with inputs built by hand or by
// S3mBuilder and the expected numbers written out. The unpacking tests share these helpers:
// rowsOfEndMarks completes a packed stream to 64 rows, unpack runs unpackPattern on it, and cellAt
// picks out one cell to compare. The target is filled with 0xAA first, so a cell that
// unpackPattern left untouched can't pass for an empty one. The other tests call the function
// under test directly and share no state.
std::vector<uint8_t> unpack(const std::vector<uint8_t>& packed, uint8_t channels) {
    std::vector<uint8_t> cells(kRows * channels * kCellBytes, 0xAA);
    unpackPattern(packed, channels, cells.data());
    return cells;
}

// Cells lie row by row, so with 3 channels row 1, channel 0 starts at (1 * 3 + 0) * 5 = byte 15.
// The channel count must be the one given to unpack().
std::vector<uint8_t> cellAt(const std::vector<uint8_t>& cells, uint8_t channels, int row, int ch) {
    const auto* p = cells.data() + (row * channels + ch) * kCellBytes;
    return {p, p + kCellBytes};
}

// The bytes are note, instrument, volume, command and parameter; the instrument uses 0 for none,
// the others 0xFF.
const std::vector<uint8_t> kEmpty = {0xFF, 0x00, 0xFF, 0xFF, 0xFF};

// A zero byte ends a row, so rowsGiven must equal the rows already ended in firstRows for the
// total to be 64.
std::vector<uint8_t> rowsOfEndMarks(std::vector<uint8_t> firstRows, int rowsGiven) {
    for (int r = rowsGiven; r < 64; ++r) firstRows.push_back(0);
    return firstRows;
}

} // namespace

TEST(S3mFormat, HeaderNeedsScrmAndReadsFields) {
    s3mtest::S3mBuilder b;
    b.orders = {0, 0xFF};
    b.pattern(0);
    b.speed = 3;
    b.tempo = 150;
    b.globalVolume = 48;
    b.masterVolume = 0x30;
    auto file = b.build();
    S3mHeader h;
    ASSERT_TRUE(parseHeader(std::span<const uint8_t, kHeaderBytes>(file.data(), kHeaderBytes), h));
    EXPECT_EQ(h.ordNum, 2);
    EXPECT_EQ(h.insNum, 0);
    EXPECT_EQ(h.patNum, 1);
    EXPECT_EQ(h.initialSpeed, 3);
    EXPECT_EQ(h.initialTempo, 150);
    EXPECT_EQ(h.globalVolume, 48);
    EXPECT_EQ(h.masterVolume, 0x30);
    // The tag's last letter sits at 0x2F; spoiling it alone must be enough for a refusal.
    file[0x2F] = 'X';
    EXPECT_FALSE(parseHeader(std::span<const uint8_t, kHeaderBytes>(file.data(), kHeaderBytes), h));
}

TEST(S3mFormat, ChannelCountIsHighestEnabledPlusOne) {
    std::array<uint8_t, 32> s{};
    s.fill(0xFF);
    EXPECT_EQ(channelCountOf(s), 0);
    for (int c : {0, 1, 2, 3}) s[c] = static_cast<uint8_t>(c);
    for (int c : {8, 9, 10, 11}) s[c] = static_cast<uint8_t>(c);
    // The gap at 4..7 is counted too: the highest enabled index 11 gives 12, not the 8 enabled
    // channels.
    EXPECT_EQ(channelCountOf(s), 12);
    s[31] = 0x7F; // bit 7 clear counts, whatever the rest
    EXPECT_EQ(channelCountOf(s), 32);
}

TEST(S3mFormat, UnpackWritesCellsAndEmptiesTheRest) {
    // row 0: ch1 note+ins, vol, cmd; row 1: ch0 vol only; rest end marks
    const std::vector<uint8_t> packed = rowsOfEndMarks({0xE1, 0x40, 0x03, 0x20, 0x01, 0x05, 0, 0x40, 0x30, 0}, 2);
    // 0xE1 is channel 1 plus 0x20 (note and instrument), 0x40 (volume) and 0x80 (command and
    // parameter), so five data bytes follow.
    const auto cells = unpack(packed, 3);
    EXPECT_EQ(cellAt(cells, 3, 0, 0), kEmpty);
    EXPECT_EQ(cellAt(cells, 3, 0, 1), (std::vector<uint8_t>{0x40, 0x03, 0x20, 0x01, 0x05}));
    EXPECT_EQ(cellAt(cells, 3, 0, 2), kEmpty);
    EXPECT_EQ(cellAt(cells, 3, 1, 0), (std::vector<uint8_t>{0xFF, 0x00, 0x30, 0xFF, 0xFF}));
    EXPECT_EQ(cellAt(cells, 3, 63, 2), kEmpty);
}

TEST(S3mFormat, UnpackSkipsDataOfChannelsAtOrAboveTheCount) {
    // Every flag combination for channel 5 of a 2-channel song, then a cell for channel 1.
    struct Case { uint8_t flag; std::vector<uint8_t> data; };
    const Case cases[] = {
        {0x25, {0x11, 0x22}}, {0x45, {0x33}}, {0x65, {1, 2, 3}}, {0x85, {4, 5}},
        {0xA5, {1, 2, 3, 4}}, {0xC5, {1, 2, 3}}, {0xE5, {1, 2, 3, 4, 5}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> row = {c.flag};
        row.insert(row.end(), c.data.begin(), c.data.end());
        // 0x41 0x2A sets volume 0x2A on channel 1. A skip one byte short or long would misread it,
        // and a skipped channel 5 that moved the write position would cause it to be dropped.
        row.insert(row.end(), {0x41, 0x2A, 0});
        const auto cells = unpack(rowsOfEndMarks(row, 1), 2);
        EXPECT_EQ(cellAt(cells, 2, 0, 1), (std::vector<uint8_t>{0xFF, 0x00, 0x2A, 0xFF, 0xFF})) << int(c.flag);
        EXPECT_EQ(cellAt(cells, 2, 1, 0), kEmpty) << int(c.flag);
    }
}

TEST(S3mFormat, UnpackNeverMovesTheWritePositionBack) {
    // ch 2 then ch 0 (backwards, dropped with its data) then ch 3.
    const std::vector<uint8_t> packed = rowsOfEndMarks({0x42, 0x10, 0x40, 0x20, 0x43, 0x30, 0, 0x40, 0x05, 0}, 2);
    const auto cells = unpack(packed, 4);
    EXPECT_EQ(cellAt(cells, 4, 0, 0), kEmpty);
    EXPECT_EQ(cellAt(cells, 4, 0, 2)[2], 0x10);
    EXPECT_EQ(cellAt(cells, 4, 0, 3)[2], 0x30);
    EXPECT_EQ(cellAt(cells, 4, 1, 0)[2], 0x05); // the dropped entry did not eat the row end
}

TEST(S3mFormat, UnpackOfTruncatedDataLeavesTheRestEmpty) {
    const auto cells = unpack({0x40, 0x11, 0, 0xE0, 0x40}, 1); // row 1 cut inside its cell
    EXPECT_EQ(cellAt(cells, 1, 0, 0)[2], 0x11);
    EXPECT_EQ(cellAt(cells, 1, 1, 0), (std::vector<uint8_t>{0x40, 0x00, 0xFF, 0xFF, 0xFF}));
    for (int r = 2; r < 64; ++r) EXPECT_EQ(cellAt(cells, 1, r, 0), kEmpty) << r;
}

TEST(S3mFormat, OrdersNamingNoStoredPatternBecomeFD) {
    bool stored[kMaxPatterns] = {true, true, true, true, true};
    std::array<uint8_t, 6> orders = {0, 1, 0xFE, 7, 0xFF, 3};
    // The scan stops at the 0xFF at index 4, which is the count returned. Entry 7 is not below the
    // 5 patterns and becomes 0xFD, while 0xFE passes through.
    EXPECT_EQ(rewriteOrders(orders, 6, 5, stored), 4);
    EXPECT_EQ(orders, (std::array<uint8_t, 6>{0, 1, 0xFE, 0xFD, 0xFF, 3}));

    stored[1] = false; // e.g. a pattern of 64 bare end marks
    std::array<uint8_t, 3> noEnd = {1, 0, 2};
    EXPECT_EQ(rewriteOrders(noEnd, 3, 5, stored), 3);
    EXPECT_EQ(noEnd, (std::array<uint8_t, 3>{0xFD, 0, 2}));
}

TEST(S3mFormat, ChannelPanning) {
    S3mHeader h;
    for (int c = 0; c < 32; ++c) h.channelSettings[c] = static_cast<uint8_t>(c < 16 ? c : 0xFF);
    std::array<uint8_t, 32> pan{};
    pan[0] = 0x20 | 0x0F; // bit 5: use 15 -> 64
    pan[1] = 0x0F;        // bit 5 clear: default
    h.defaultPan = 0xFC;

    h.masterVolume = 0x30; // mono: 32 whatever the pan bytes say
    for (uint8_t p : channelPans(h, &pan)) EXPECT_EQ(p, 32);

    // Bit 7 of the master volume selects stereo: 0xB0 is 0x30 with that bit set.
    h.masterVolume = 0xB0;
    const auto withBytes = channelPans(h, &pan);
    EXPECT_EQ(withBytes[0], 64);
    EXPECT_EQ(withBytes[1], 14);

    h.defaultPan = 0;
    const auto plain = channelPans(h, nullptr);
    EXPECT_EQ(plain[0], 14);  // left-hand setting 0..7
    EXPECT_EQ(plain[7], 14);
    EXPECT_EQ(plain[8], 52);  // right-hand setting 8..15
    EXPECT_EQ(plain[15], 52);
}

TEST(S3mFormat, PeriodAndArpeggioNotes) {
    EXPECT_EQ(periodOf(0x40, 8363), 1712u);   // C-4 at 8363 Hz
    EXPECT_EQ(periodOf(0x50, 8363), 856u);    // an octave up halves the period
    EXPECT_EQ(periodOf(0x4B, 8363), 907u);
    // 133808 is 8363 * 16. The product 229079296 still fits in 32 bits, and the resulting period
    // of 894841 needs more than 16.
    EXPECT_EQ(periodOf(0x40, 16), 1712u * 133808u / 16u >> 4);
    EXPECT_EQ(periodOf(0x4C, 8363), periodOf(0x50, 8363)); // semitone 12 carries

    struct Case { uint8_t last, t, expect; };
    // The high nibble is the octave, the low one the semitone 0..11: 0x4A + 3 is semitone 13,
    // hence 0x51, and 0x4B + 13 is 24, which carries two octaves.
    for (const Case c : {Case{0x40, 0, 0x40}, Case{0x40, 4, 0x44}, Case{0x4A, 3, 0x51},
                         Case{0x40, 12, 0x50}, Case{0x4B, 13, 0x60}}) {
        EXPECT_EQ(arpeggioNote(c.last, c.t), c.expect) << std::hex << int(c.last) << " + " << int(c.t);
    }
}

TEST(S3mFormat, VibratoAndTremoloWaves) {
    struct Case { uint8_t wave, pos, depth, r; int32_t vib, trem; };
    // Sine and random waves take their sign after the shift: 255 * 15 = 3825 gives 119 and -119,
    // whereas shifting -3825 would give -120. The ramp shifts the signed value itself. Tremolo
    // shifts two bits further than vibrato.
    const Case cases[] = {
        {0, 0, 15, 0, 0, 0},
        {0, 64, 15, 0, (255 * 15) >> 5, (255 * 15) >> 7},      // sine peak
        {0, 192, 15, 0, -((255 * 15) >> 5), -((255 * 15) >> 7)}, // negated half
        {1, 0, 8, 0, (-128 * 8) >> 4, (-128 * 8) >> 6},        // ramp starts low
        {1, 255, 8, 0, (127 * 8) >> 4, (127 * 8) >> 6},
        {2, 10, 5, 0, 40, 10},
        {2, 200, 5, 0, 0, 0},
        {3, 0, 4, 0x83, (0x83 * 4) >> 5, (0x83 * 4) >> 7},
        {3, 0, 4, 0x84, -((0x84 * 4) >> 5), -((0x84 * 4) >> 7)}, // bit 2 negates
    };
    for (const Case& c : cases) {
        EXPECT_EQ(vibratoDelta(c.wave, c.pos, c.depth, c.r), c.vib) << int(c.wave) << "/" << int(c.pos);
        EXPECT_EQ(tremoloDelta(c.wave, c.pos, c.depth, c.r), c.trem) << int(c.wave) << "/" << int(c.pos);
    }
}

TEST(S3mFormat, RetriggerVolume) {
    struct Case { uint8_t x, v, expect; };
    // The scaling entries give multiples of 4 unless capped: 48 becomes 28 under 6, and 40 under
    // 15 would be 80 but stops at 64.
    const Case cases[] = {
        {0, 40, 40}, {8, 40, 40}, {2, 40, 38}, {5, 10, 0},  // below 0 wraps to >= 0xF0 -> 0
        {13, 60, 64},                                         // +16 capped
        {6, 48, 28}, {7, 48, 24}, {14, 40, 60}, {15, 40, 64}, // (a*v >> 8) * 4
    };
    for (const Case& c : cases) EXPECT_EQ(retrigVolume(c.x, c.v), c.expect) << int(c.x) << "/" << int(c.v);
}
