#pragma once
// The program table as text (CP437): its two heading rows, and one line of the program
// as its row shows it: the line number right-aligned in four characters, then each cell's
// text from the sixth column of its ten (PageCellText), between the frame's bars.
#include <cstdint>
#include <string>

#include "program/CellText.h"
#include "shared/Records.h"
#include "text/Cp437.h"

inline constexpr auto kTableHeading = "  Nr.    Sockel    Unterarm    Oberarm     Zange  │"_cp;
inline constexpr auto kTableRule = "──────┬──────────┬──────────┬──────────┬──────────┤"_cp;

inline std::string TableRowText(int32_t lineNumber, const TRecord& line) {
    static constexpr auto bar = "│"_cp;
    const std::string n = std::to_string(lineNumber);
    std::string row = std::string(n.size() < 4 ? 4 - n.size() : 0, ' ') + n + "  " + std::string(bar);
    for (const auto& m : line.M) {
        std::string t = PageCellText(m.View());
        t.resize(4, ' ');
        row += "     " + t + " " + std::string(bar);
    }
    return row;
}
