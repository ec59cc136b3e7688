#pragma once
// The arm view: a live panel beside or below the program's 80 x 25 screen that shows the
// emulated machine's arm. A side view of the lower and upper arm with the gripper (braille
// dots), a top view of the base's turn, the gripper's opening, the four limit switches as
// lamps and each motor's direction and drive level (a motor with its lines off reads
// "aus"), and a two-line legend for the lamps and motor rows.
//
// Pure: it turns an arm state into cells (a character and a PC colour attribute on black,
// which reads on dark and light terminals alike); the terminal driver places and shows
// them. Angles come from the machine's arm geometry.
#include <cstdint>
#include <vector>

#include "machine/ArmWatch.h"

namespace host {

struct PanelCell {
    char32_t ch = U' ';
    uint8_t attr = 0x07;
    bool operator==(const PanelCell&) const = default;
};

struct PanelPlace {
    bool shown = false;
    int x = 0, y = 0, width = 0, height = 0;
};

// Where the panel goes in a terminal of cols x rows beside the program's screen at the
// top left: to the right when at least 40 columns are free, else below when at least 12
// rows are free, else nowhere.
PanelPlace PlaceArmView(int cols, int rows);

// What the panel shows changes only with this: the whole pulses of each joint, the
// switches, the direction lines and the drive counts (a coasting fraction of a count
// redraws nothing).
struct ArmViewKey {
    std::array<int32_t, 4> pulses{};
    std::array<bool, 4> switches{};
    std::array<uint16_t, 4> driveCount{};
    uint8_t portA = 0;
    bool operator==(const ArmViewKey&) const = default;
};
ArmViewKey KeyOf(const machine::RobotCardState& s);

// The panel's cells, row by row (width x height). realCard names the source in the title.
std::vector<PanelCell> RenderArmView(const machine::RobotCardState& s, int width, int height, bool realCard);

} // namespace host
