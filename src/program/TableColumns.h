#pragma once
// The four columns of the program table (Sockel, Unterarm, Oberarm, Zange): the dialog
// column of each cell's left edge and the largest value the column takes (every column
// starts at 0).
#include <array>
#include <cstdint>

inline constexpr std::array<int, 4> kCellX = {8, 19, 30, 41};
inline constexpr std::array<int32_t, 4> kColumnMax = {3600, 1210, 1160, 100};
