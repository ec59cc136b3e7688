#pragma once
// Unit Globals: what every part of the program shares: command numbers and help
// contexts, program lines (and whether they are in a file), message and question boxes,
// status views, the range validator, and the sound globals.
#include <cstdint>

#include "shared/Commands.h"
#include "shared/MessageBoxes.h"
#include "shared/RangeValidator.h"
#include "shared/Records.h"
#include "shared/StatusViews.h"
#include "shared/Ungesichert.h"

// Sounds wanted and possible: set at start-up, flipped by the menu toggle, cleared when
// a sound call fails. Read before every sound call.
extern bool Sound;
// Effect samples (0 = none); sampleAint sounds during the homing run.
extern uint16_t sampleAint;
extern uint16_t sampleJump;
// Music selector for program runs; 3 after start.
extern uint16_t song;

// Data record of the keyboard control dialog's two step-width input lines: the texts of
// the step width of motors 1..3 and of the gripper's.
struct TManRec {
    ShortString<3> schritte;
    ShortString<3> step;
};
static_assert(sizeof(TManRec) == 8, "the two input lines transfer 4 bytes each");
extern TManRec Man;
