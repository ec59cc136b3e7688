/*
 * Turns raw S3M bytes into the form the player works on, and computes pitches and effect offsets
 * from tables. While loading, parseHeader comes first, since the channel count, the pans and the
 * order rewrite use its fields; unpackPattern needs the channel count, and rewriteOrders needs to
 * know which patterns were stored. The functions from periodOf on serve playback and keep no
 * state, so the caller passes in wave position, depth and random byte each time.
 */
#include "sound/S3mFormat.h"

#include <algorithm>
#include <cstring>

namespace s3m {

namespace {
uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

constexpr uint8_t kEmptyCell[kCellBytes] = {0xFF, 0x00, 0xFF, 0xFF, 0xFF};

void emptyCells(uint8_t* rowStart, unsigned from, unsigned to) {
    for (unsigned c = from; c < to; ++c) std::memcpy(rowStart + c * kCellBytes, kEmptyCell, kCellBytes);
}
} // namespace

const std::array<uint8_t, 16> panTable = {0, 5, 9, 14, 18, 23, 27, 32, 36, 40, 44, 48, 52, 56, 60, 64};
const std::array<uint16_t, 12> periodTable = {1712, 1616, 1524, 1440, 1356, 1280, 1208, 1140, 1076, 1016, 960, 907};
const std::array<uint8_t, 32> sineTable = {0,   25,  50,  74,  98,  120, 142, 162, 180, 197, 212,
                                           225, 236, 244, 250, 254, 255, 254, 250, 244, 236, 225,
                                           212, 197, 180, 162, 142, 120, 98,  74,  50,  25};
// Entries 6, 7, 14 and 15 are factors for retrigVolume; the others are added to the volume.
const std::array<int16_t, 16> retrigTable = {0, -1, -2, -4, -8, -16, 42, 32, 0, 1, 2, 4, 8, 16, 96, 128};
const std::array<uint16_t, 16> finetuneTable = {7895, 7941, 7985, 8046, 8107, 8169, 8232, 8280,
                                                8363, 8413, 8463, 8529, 8581, 8651, 8723, 8757};

bool parseHeader(std::span<const uint8_t, kHeaderBytes> raw, S3mHeader& out) {
    const uint8_t* p = raw.data();
    if (std::memcmp(p + 0x2C, "SCRM", 4) != 0) return false;
    out.ordNum = le16(p + 0x20);
    out.insNum = le16(p + 0x22);
    out.patNum = le16(p + 0x24);
    out.globalVolume = p[0x30];
    out.initialSpeed = p[0x31];
    out.initialTempo = p[0x32];
    out.masterVolume = p[0x33];
    out.defaultPan = p[0x35];
    std::memcpy(out.channelSettings.data(), p + 0x40, 32);
    return true;
}

uint8_t channelCountOf(const std::array<uint8_t, 32>& settings) {
    // Disabled channels below the highest enabled one still count: with only 0 and 5 enabled the
    // result is 6.
    for (int c = 31; c >= 0; --c) {
        if ((settings[c] & 0x80) == 0) return static_cast<uint8_t>(c + 1);
    }
    return 0;
}

std::array<uint8_t, 32> channelPans(const S3mHeader& h, const std::array<uint8_t, 32>* panBytes) {
    std::array<uint8_t, 32> pans{};
    const bool stereo = (h.masterVolume & 0x80) != 0;
    for (int c = 0; c < 32; ++c) {
        if (!stereo) {
            pans[c] = 32;
        } else if (h.defaultPan == 0xFC && panBytes != nullptr && ((*panBytes)[c] & 0x20) != 0) {
            // Bit 5 marks a pan byte as valid, and the low nibble picks the step: 0x2C gives
            // panTable[12], which is 52.
            pans[c] = panTable[(*panBytes)[c] & 0x0F];
        } else {
            pans[c] = (h.channelSettings[c] & 0x08) ? panTable[12] : panTable[3];
        }
    }
    return pans;
}

uint16_t rewriteOrders(std::span<uint8_t> orders, uint16_t ordNum, uint16_t patNum, const bool* patternStored) {
    const std::size_t n = std::min<std::size_t>(ordNum, orders.size());
    std::size_t i = 0;
    for (; i < n; ++i) {
        const uint8_t o = orders[i];
        if (o == kOrderEnd) break;
        if (o == kOrderMarker) continue;
        // The range tests must come first, as they keep patternStored[o] within its entries. With
        // patNum 5, the orders 0, 0xFE, 7, 0xFF become 0, 0xFE, 0xFD, 0xFF and the result is 3.
        if (o >= patNum || o >= kMaxPatterns || !patternStored[o]) orders[i] = kOrderNoPattern;
    }
    return static_cast<uint16_t>(i);
}

void unpackPattern(std::span<const uint8_t> packed, uint8_t channels, uint8_t* cells) {
    // Number of bytes that follow an entry, by its top three bits: 0x20 brings two, 0x40 one and
    // 0x80 two, so 0xE0 brings five.
    static constexpr uint8_t kSkip[8] = {0, 2, 1, 3, 2, 4, 3, 5};
    const std::size_t rowBytes = std::size_t{channels} * kCellBytes;
    std::size_t at = 0;
    for (std::size_t row = 0; row < kRows; ++row) {
        uint8_t* rowStart = cells + row * rowBytes;
        unsigned col = 0;
        for (;;) {
            if (at >= packed.size()) {
                // Data ended inside the pattern: this row and every later one stay empty
                // from the current column on.
                emptyCells(rowStart, col, channels);
                for (std::size_t r = row + 1; r < kRows; ++r) emptyCells(cells + r * rowBytes, 0, channels);
                return;
            }
            const uint8_t b = packed[at++];
            if (b == 0) {
                emptyCells(rowStart, col, channels);
                break;
            }
            const unsigned ch = b & 0x1F;
            if (ch >= channels || ch < col) {
                // The entry's data must still be passed over, or its bytes would be read as new
                // entries. This can move the read position past the end, which the size test above
                // catches.
                at += kSkip[b >> 5];
                continue;
            }
            emptyCells(rowStart, col, ch);
            uint8_t cell[kCellBytes] = {0xFF, 0x00, 0xFF, 0xFF, 0xFF};
            // A cell cut off by the end of the data keeps the empty values it lacks.
            auto take = [&](uint8_t& into) { if (at < packed.size()) into = packed[at++]; };
            if (b & 0x20) { take(cell[0]); take(cell[1]); }
            if (b & 0x40) take(cell[2]);
            if (b & 0x80) { take(cell[3]); take(cell[4]); }
            std::memcpy(rowStart + ch * kCellBytes, cell, kCellBytes);
            col = ch + 1;
        }
    }
}

uint32_t periodOf(uint8_t note, uint16_t c2spd) {
    unsigned semitone = note & 15;
    unsigned octave = note >> 4;
    if (semitone >= 12) {
        semitone -= 12;
        ++octave;
    }
    // The product fits in 32 bits (at most 1712 * 133808). Note 0x40 at c2spd 8363 gives 27392,
    // which the shift by octave 4 brings to 1712.
    const uint32_t scaled = static_cast<uint32_t>(periodTable[semitone]) * 133808u / (c2spd == 0 ? 1u : c2spd);
    return octave >= 32 ? 0 : scaled >> octave;
}

uint8_t arpeggioNote(uint8_t lastNote, uint8_t t) {
    unsigned n = lastNote;
    if (t >= 12) {
        t = static_cast<uint8_t>(t - 12);
        n += 0x10;
    }
    n += t;
    // A low digit of 12..15 is no semitone, so adding 4 carries it on: 0x4A raised by 3 is 0x4D
    // and becomes 0x51.
    if ((n & 15) >= 12) n += 4;
    return static_cast<uint8_t>(n);
}

int32_t vibratoDelta(uint8_t wave, uint8_t pos, uint8_t depth, uint8_t r) {
    switch (wave & 3) {
    case 0: {
        // 256 positions make one cycle, four to a table entry: position 64 at depth 4 gives 255 *
        // 4 >> 5 = 31, and position 192 gives -31.
        const int32_t d = (sineTable[(pos >> 2) & 31] * depth) >> 5;
        return pos >= 128 ? -d : d;
    }
    case 1: return (static_cast<int8_t>(pos ^ 0x80) * depth) >> 4;
    case 2: return pos < 128 ? 8 * depth : 0;
    default: {
        const int32_t d = (r * depth) >> 5;
        return (r & 4) ? -d : d;
    }
    }
}

int32_t tremoloDelta(uint8_t wave, uint8_t pos, uint8_t depth, uint8_t r) {
    switch (wave & 3) {
    case 0: {
        const int32_t d = (sineTable[(pos >> 2) & 31] * depth) >> 7;
        return pos >= 128 ? -d : d;
    }
    case 1: return (static_cast<int8_t>(pos ^ 0x80) * depth) >> 6;
    case 2: return pos < 128 ? 2 * depth : 0;
    default: {
        const int32_t d = (r * depth) >> 7;
        return (r & 4) ? -d : d;
    }
    }
}

uint8_t retrigVolume(uint8_t x, uint8_t volume) {
    const int a = retrigTable[x & 15];
    unsigned v;
    if ((x & 7) < 6) {
        // A negative sum wraps to 0xF0 or more and is turned into 0 below: volume 5 with x = 5 is
        // -11, or 0xF5.
        v = static_cast<unsigned>(volume + a) & 0xFF;
    } else {
        // Volume 64 with x = 6 gives 42 * 64 >> 8 = 10, and times 4 that is 40.
        v = static_cast<unsigned>(((a * volume) >> 8) * 4) & 0xFF;
    }
    if (v >= 0xF0) return 0;
    if (v > 64) return 64;
    return static_cast<uint8_t>(v);
}

} // namespace s3m
