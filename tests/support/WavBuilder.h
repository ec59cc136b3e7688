#pragma once
// WAV file bytes made in code, for the tests and the benchmarks: little-endian writers and
// a RIFF/WAVE builder (fmt chunk, optional chunks, data chunk). Every header field can be
// set, so deliberately malformed files (odd fmt sizes, wrong data sizes) can be made too.
// Header-only; needs nothing but the standard library.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace wavtest {

inline void putLe16(std::string& s, uint32_t v) {
    s.push_back(static_cast<char>(v & 0xFF));
    s.push_back(static_cast<char>((v >> 8) & 0xFF));
}
inline void putLe32(std::string& s, uint32_t v) {
    putLe16(s, v & 0xFFFF);
    putLe16(s, v >> 16);
}

// A WAV file: the fmt fields, the data bytes and the fields a test may want wrong. Block
// align is channels * (bits / 8), byte rate is rate * block align.
struct WavSpec {
    uint16_t formatTag = 1;
    uint16_t channels = 1;
    uint32_t rate = 22050;
    uint16_t bits = 8;
    std::string data;
    uint32_t fmtSize = 16;            // above 16 zeros follow; below 16 the fields stop there
    std::string between;              // whole chunks between "fmt " and "data"
    std::optional<uint32_t> dataSize; // the data chunk's size field (default data.size())
};

inline WavSpec pcm(std::string data, uint16_t bits = 8, uint16_t channels = 1, uint32_t rate = 22050) {
    WavSpec w;
    w.data = std::move(data);
    w.bits = bits;
    w.channels = channels;
    w.rate = rate;
    return w;
}

// "WAVE", the fmt chunk, the chunks between and the data chunk's header (without its bytes).
inline std::string wavChunksBeforeData(const WavSpec& w) {
    std::string fmt;
    putLe16(fmt, w.formatTag);
    putLe16(fmt, w.channels);
    putLe32(fmt, w.rate);
    uint16_t align = static_cast<uint16_t>(w.channels * (w.bits / 8));
    putLe32(fmt, w.rate * align);
    putLe16(fmt, align);
    putLe16(fmt, w.bits);
    fmt.resize(w.fmtSize, '\0');
    std::string body = "WAVEfmt ";
    putLe32(body, w.fmtSize);
    body += fmt;
    body += w.between;
    body += "data";
    putLe32(body, w.dataSize.value_or(static_cast<uint32_t>(w.data.size())));
    return body;
}

// The whole file; the RIFF size is the file's length less 8.
inline std::string makeWav(const WavSpec& w) {
    std::string body = wavChunksBeforeData(w) + w.data;
    std::string s = "RIFF";
    putLe32(s, static_cast<uint32_t>(body.size()));
    return s + body;
}

// Only the header, as a writer puts it in front of the data: the RIFF size counts the data
// chunk's size field (dataSize, default data.size()) in place of bytes that follow.
inline std::string wavHeader(const WavSpec& w) {
    std::string body = wavChunksBeforeData(w);
    std::string s = "RIFF";
    putLe32(s, static_cast<uint32_t>(body.size()) + w.dataSize.value_or(static_cast<uint32_t>(w.data.size())));
    return s + body;
}

} // namespace wavtest
