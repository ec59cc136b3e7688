#pragma once
// A tiny in-code S3M module builder: header, orders, instruments with their sample data and
// patterns given as cells (packed here) or as raw packed bytes, so a test can describe
// exactly the file it needs. Also used by tools/s3mcompose to write the program's music.
//
// Layout written: header (96 bytes), orders, parapointers, optional pan bytes, then the
// instrument headers as one block, the patterns and the sample data, each on a paragraph.
// Lengths and loop points are written as the caller gives them (byte counts for the
// program's loader).
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace s3mtest {

// Commands as stored in a cell: A = 1 .. Z = 26; 0xFF = none.
constexpr uint8_t cmd(char letter) { return static_cast<uint8_t>(letter - 'A' + 1); }
// Note byte: octave in the high nibble, semitone 0..11 in the low nibble.
constexpr uint8_t note(int octave, int semitone) { return static_cast<uint8_t>(octave * 16 + semitone); }
constexpr uint8_t kNoteOff = 0xFE;

struct Cell {
    uint8_t note = 0xFF;
    uint8_t instrument = 0;
    uint8_t volume = 0xFF;
    uint8_t command = 0xFF;
    uint8_t info = 0xFF;
};

struct Instrument {
    std::vector<uint8_t> data;          // stored bytes (8-bit unsigned, 16-bit signed LE)
    std::optional<uint32_t> length;     // the header's length field; default data.size()
    uint32_t loopBegin = 0;
    uint32_t loopEnd = 0;
    uint8_t volume = 64;
    uint8_t flags = 0;                  // bit 0 loop, bit 1 stereo, bit 2 16-bit
    uint32_t c2spd = 8363;
    uint8_t type = 1;                   // 1 sampled; 2.. AdLib (register bytes at 0x10)
    std::string name;
};

struct Pattern {
    std::map<std::pair<int, int>, Cell> cells; // (row, channel) -> cell
    std::optional<std::vector<uint8_t>> raw;   // packed bytes after the length word
    std::optional<uint16_t> lengthWord;        // overrides the written length word
    bool stored = true;                        // false: parapointer 0

    Cell& at(int row, int channel) { return cells[{row, channel}]; }
};

class S3mBuilder {
public:
    std::string title = "test";
    uint8_t globalVolume = 64;
    uint8_t speed = 6;
    uint8_t tempo = 125;
    uint8_t masterVolume = 0xB0; // stereo, 48
    uint8_t defaultPan = 0;      // 0xFC: pan bytes follow
    std::array<uint8_t, 32> channelSettings{};
    std::array<uint8_t, 32> panBytes{};
    std::vector<uint8_t> orders;
    std::vector<Instrument> instruments;
    std::vector<Pattern> patterns;
    std::optional<uint16_t> ordNumOverride; // write another OrdNum than orders.size()
    std::optional<uint16_t> insNumOverride;
    std::optional<uint16_t> patNumOverride;

    // Channels 0..n-1 enabled, alternating left (0..7) and right (8..15) settings.
    explicit S3mBuilder(int channels = 4) {
        for (int c = 0; c < 32; ++c) {
            channelSettings[c] = c < channels ? static_cast<uint8_t>((c & 1) ? 8 + c / 2 : c / 2) : 0xFF;
        }
    }

    Pattern& pattern(std::size_t index) {
        if (patterns.size() <= index) patterns.resize(index + 1);
        return patterns[index];
    }

    // Packs one pattern's cells the way trackers store them.
    static std::vector<uint8_t> pack(const Pattern& p) {
        std::vector<uint8_t> out;
        for (int row = 0; row < 64; ++row) {
            for (auto it = p.cells.lower_bound({row, 0}); it != p.cells.end() && it->first.first == row; ++it) {
                const Cell& c = it->second;
                uint8_t flag = static_cast<uint8_t>(it->first.second & 0x1F);
                if (c.note != 0xFF || c.instrument != 0) flag |= 0x20;
                if (c.volume != 0xFF) flag |= 0x40;
                if (c.command != 0xFF || c.info != 0xFF) flag |= 0x80;
                if ((flag & 0xE0) == 0) continue;
                out.push_back(flag);
                if (flag & 0x20) { out.push_back(c.note); out.push_back(c.instrument); }
                if (flag & 0x40) out.push_back(c.volume);
                if (flag & 0x80) { out.push_back(c.command == 0xFF ? 0 : c.command); out.push_back(c.info == 0xFF ? 0 : c.info); }
            }
            out.push_back(0);
        }
        return out;
    }

    std::vector<uint8_t> build() const {
        std::vector<uint8_t> f(96, 0);
        for (std::size_t i = 0; i < title.size() && i < 27; ++i) f[i] = static_cast<uint8_t>(title[i]);
        f[0x1C] = 0x1A;
        f[0x1D] = 16;
        const uint16_t ordNum = ordNumOverride.value_or(static_cast<uint16_t>(orders.size()));
        const uint16_t insNum = insNumOverride.value_or(static_cast<uint16_t>(instruments.size()));
        const uint16_t patNum = patNumOverride.value_or(static_cast<uint16_t>(patterns.size()));
        put16(f, 0x20, ordNum);
        put16(f, 0x22, insNum);
        put16(f, 0x24, patNum);
        put16(f, 0x28, 0x1320);
        put16(f, 0x2A, 2);
        f[0x2C] = 'S'; f[0x2D] = 'C'; f[0x2E] = 'R'; f[0x2F] = 'M';
        f[0x30] = globalVolume;
        f[0x31] = speed;
        f[0x32] = tempo;
        f[0x33] = masterVolume;
        f[0x34] = 16;
        f[0x35] = defaultPan;
        for (int c = 0; c < 32; ++c) f[0x40 + c] = channelSettings[c];
        for (uint16_t i = 0; i < ordNum; ++i) f.push_back(i < orders.size() ? orders[i] : 0xFF);
        const std::size_t paraAt = f.size();
        f.resize(f.size() + 2 * (instruments.size() + patterns.size()), 0);
        if (defaultPan == 0xFC) f.insert(f.end(), panBytes.begin(), panBytes.end());

        // Instrument headers: one block of 80-byte headers.
        align(f);
        const std::size_t insAt = f.size();
        f.resize(f.size() + 80 * instruments.size(), 0);
        for (std::size_t i = 0; i < instruments.size(); ++i) {
            put16(f, paraAt + 2 * i, static_cast<uint16_t>((insAt + 80 * i) / 16));
        }
        for (std::size_t p = 0; p < patterns.size(); ++p) {
            const Pattern& pat = patterns[p];
            if (!pat.stored) continue;
            align(f);
            put16(f, paraAt + 2 * (instruments.size() + p), static_cast<uint16_t>(f.size() / 16));
            const std::vector<uint8_t> body = pat.raw ? *pat.raw : pack(pat);
            const uint16_t len = pat.lengthWord.value_or(static_cast<uint16_t>(body.size() + 2));
            f.push_back(static_cast<uint8_t>(len));
            f.push_back(static_cast<uint8_t>(len >> 8));
            f.insert(f.end(), body.begin(), body.end());
        }
        for (std::size_t i = 0; i < instruments.size(); ++i) {
            const Instrument& in = instruments[i];
            align(f);
            const std::size_t h = insAt + 80 * i;
            const uint32_t para = static_cast<uint32_t>(f.size() / 16);
            f[h] = in.type;
            for (std::size_t k = 0; k < in.name.size() && k < 12; ++k) f[h + 1 + k] = static_cast<uint8_t>(in.name[k]);
            f[h + 0x0D] = static_cast<uint8_t>(para >> 16);
            put16(f, h + 0x0E, static_cast<uint16_t>(para));
            put32(f, h + 0x10, in.length.value_or(static_cast<uint32_t>(in.data.size())));
            put32(f, h + 0x14, in.loopBegin);
            put32(f, h + 0x18, in.loopEnd);
            f[h + 0x1C] = in.volume;
            f[h + 0x1F] = in.flags;
            put32(f, h + 0x20, in.c2spd);
            for (std::size_t k = 0; k < in.name.size() && k < 27; ++k) f[h + 0x30 + k] = static_cast<uint8_t>(in.name[k]);
            f[h + 0x4C] = 'S'; f[h + 0x4D] = 'C'; f[h + 0x4E] = 'R'; f[h + 0x4F] = 'S';
            f.insert(f.end(), in.data.begin(), in.data.end());
        }
        align(f);
        return f;
    }

private:
    static void put16(std::vector<uint8_t>& f, std::size_t at, uint16_t v) {
        f[at] = static_cast<uint8_t>(v);
        f[at + 1] = static_cast<uint8_t>(v >> 8);
    }
    static void put32(std::vector<uint8_t>& f, std::size_t at, uint32_t v) {
        put16(f, at, static_cast<uint16_t>(v));
        put16(f, at + 2, static_cast<uint16_t>(v >> 16));
    }
    static void align(std::vector<uint8_t>& f) {
        while (f.size() % 16 != 0) f.push_back(0);
    }
};

} // namespace s3mtest
