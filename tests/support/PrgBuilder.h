#pragma once
// ".PRG" file bytes for tests: the collection header and 22-byte lines, little-endian.
//   prgtest::File({{"100", "", "", ""}, {"", "50", "", ""}})   // limit 10, delta 5
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace prgtest {

using Cells = std::vector<std::string>; // four cell texts, M[0]..M[3]

inline std::string Words(std::initializer_list<int> words) {
    std::string b;
    for (int w : words) {
        b += static_cast<char>(w & 0xFF);
        b += static_cast<char>((w >> 8) & 0xFF);
    }
    return b;
}

// One stored line: type 1203, then four strings of a length byte and 4 character bytes.
inline std::string Line(const Cells& cells) {
    std::string b = Words({1203});
    for (const std::string& c : cells) {
        std::string field(5, '\0');
        field[0] = static_cast<char>(c.size());
        field.replace(1, c.size(), c);
        b += field;
    }
    return b;
}

inline std::string File(const std::vector<Cells>& lines, int limit = -1, int delta = 5) {
    const int n = static_cast<int>(lines.size());
    std::string b = Words({1202, n, limit < 0 ? (n > 10 ? n : 10) : limit, delta});
    for (const Cells& l : lines) b += Line(l);
    return b;
}

} // namespace prgtest
