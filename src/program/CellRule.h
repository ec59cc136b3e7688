#pragma once
// The rule a cell of the program table holds its text to: at most four characters;
// while it is typed only digits after optional leading blanks, or blanks only (the
// column's validator on CellTestForm); when the focus leaves it, a value within the
// column's range. The columns are told apart by the cells' left edges in the dialog.
#include <cstdint>
#include <string_view>

inline constexpr int kCellLeftEdge[4] = {8, 19, 30, 41}; // Sockel, Unterarm, Oberarm, Zange
inline constexpr int32_t kColumnMax[4] = {3600, 1210, 1160, 100};

enum class CellFault { None, TooLong, NotDigits, OutOfRange };

// Whether a cell of `column` (0..3) could hold `text`, asked of the column's own validator.
CellFault CheckCellText(std::string_view text, int column);

// What teach-in writes for a position below the reference, a minus and one to three
// digits, also right-aligned as the table stores such a line back (at most four characters).
bool TeachInNegative(std::string_view text);
