#pragma once
// Files that are no program: one for each registered stream type (its type number, then
// the rest of a good one-line program), and two stream forms that once crashed the
// loader (a program dialog whose table stood before the first line; an input line whose
// validator was a view with a link, which its dialog then set in freed memory).
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shared/Records.h"
#include "ui/Objects.h"

namespace prgtest {

inline constexpr std::string_view kCrashDialogWithoutLine =
    "sQSwBAEBAEQBAQEBRgABQwEBAQd5AQEBAQCwBLEB/////+7uAAFuBygBAbEEsAQAAAAPDw8PDw/u7gA1AQ8PD+7uAAAAAA/u7gA1AQ8P7u4ANQGEAAAAAAAAAAE=";
inline constexpr std::string_view kCrashValidatorWithLink =
    "sQSwBAZ/AAD/////////g+6OW/4EsAQABAC0BC8j5v//g///AAh5AAdvAAAAAAD//v5eMAREsQRfBAEBALAEBF8BsAABAAAAAQAAsAAEAbAAAQAAAAE=";

inline std::string FromBase64(std::string_view text) {
    static constexpr std::string_view kDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    uint32_t bits = 0;
    int have = 0;
    for (char c : text) {
        const std::size_t d = kDigits.find(c);
        if (d == std::string_view::npos) break; // '=' padding
        bits = bits << 6 | static_cast<uint32_t>(d);
        have += 6;
        if (have >= 8) {
            have -= 8;
            out.push_back(static_cast<char>(bits >> have));
        }
    }
    return out;
}

// Every type number registered now.
inline std::vector<uint16_t> RegisteredTypes() {
    std::vector<uint16_t> types;
    for (uint32_t t = 1; t <= 0xFFFF; ++t)
        if (ui::FindStreamRec(static_cast<uint16_t>(t)) != nullptr) types.push_back(static_cast<uint16_t>(t));
    return types;
}

// (what, bytes): a file for each registered type but the program's, then the two crash forms.
inline std::vector<std::pair<std::string, std::string>> ForeignFiles() {
    auto word = [](uint16_t w) { return std::string{static_cast<char>(w & 0xFF), static_cast<char>(w >> 8)}; };
    // Count 1, limit 10, delta 5, one line of "1" and three empty cells.
    const std::string rest = word(1) + word(10) + word(5) + word(otRecObj) + std::string("\x01" "1\0\0\0", 5) +
                             std::string(15, '\0');
    std::vector<std::pair<std::string, std::string>> files;
    for (uint16_t t : RegisteredTypes())
        if (t != otRecCollection) files.emplace_back("type " + std::to_string(t), word(t) + rest);
    files.emplace_back("dialog without its line", FromBase64(kCrashDialogWithoutLine));
    files.emplace_back("validator with a link", FromBase64(kCrashValidatorWithLink));
    return files;
}

} // namespace prgtest
