#pragma once
// The text of a program cell: empty (the value of the nearest line above that has one)
// or an integer, right-aligned in four characters by the editor and without blanks from
// teach-in. Every reader accepts both forms.
#include <cstdint>
#include <string>
#include <string_view>

#include "ui/Validate.h"

// The cell's integer (leading blanks allowed, nothing after the digits).
inline bool ReadCellNumber(std::string_view s, int32_t& value) {
    int code = 0;
    ui::Val(s, value, code);
    return code == 0;
}

// The number's value, 0 when the text is not one.
inline int32_t CellNumberOr0(std::string_view s) {
    int32_t v = 0;
    return ReadCellNumber(s, v) ? v : 0;
}

// The last four characters of four blanks followed by s.
inline std::string RightAligned(std::string_view s) {
    std::string t = "    ";
    t += s;
    return t.substr(t.size() - 4);
}

// Empty, or blanks only.
inline bool BlankCell(std::string_view s) { return s.find_first_not_of(' ') == std::string_view::npos; }

// What a cell of the table shows for a stored text: blanks as nothing, anything else
// right-aligned.
inline std::string PageCellText(std::string_view m) { return BlankCell(m) ? std::string() : RightAligned(m); }

// What the column's validator is asked about a cell's text while it is typed: a number in
// its plain decimal form, blanks as that many zeros, anything else as it stands.
inline std::string CellTestForm(std::string_view text) {
    int32_t v = 0;
    if (ReadCellNumber(text, v)) return std::to_string(v);
    if (!text.empty() && text.size() <= 4 && BlankCell(text)) return std::string(text.size(), '0');
    return std::string(text);
}
