#pragma once
// The recovery copy: a program whose lines are in no file when the run ends is not lost.
// Its ".PRG" form (the program side hands over the bytes) goes to "ungesichert.PRG" in the
// folder of the arm-state file, and one line on standard error (the terminal is restored
// by then) names the file.
#include <string>
#include <string_view>

#include "machine/MachineConfig.h"

namespace host {

inline constexpr std::string_view kRecoveryCopyName = "ungesichert.PRG";

// The recovery copy's path: beside the arm-state file (the folder of --arm-state FILE,
// else $XDG_STATE_HOME/velmora/, else ~/.local/state/velmora/), absolute. Empty for a
// headless run without --arm-state: scripted runs keep their hands off the user's state.
std::string RecoveryCopyPath(const machine::MachineConfig& config, bool headless);

// Replaces the file at path with bytes, atomically (a reader, or another run ending at the
// same moment, never finds a mix), creating its folder when missing. Returns the German
// line that tells the user where the program is, or that it could not be written.
std::string WriteRecoveryCopy(const std::string& path, std::string_view bytes);

// At the end of a run: with bytes (a program in no file) and a path for this run, writes
// the copy and prints its line on standard error; otherwise nothing.
void LeaveRecoveryCopy(const machine::MachineConfig& config, bool headless, std::string_view bytes);

} // namespace host
