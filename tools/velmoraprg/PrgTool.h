#pragma once
// velmora-prg: shows, checks, converts and compares ".PRG" program files outside the
// program. Exit status: 0 done; 1 check found a fault, import refused the CSV file or
// diff found a difference; 2 a wrong command line or a file that could not be read or
// written (2 wins over 1).
#include <iosfwd>
#include <string>
#include <vector>

namespace prgtool {

inline constexpr const char* kVersion = "velmora-prg " VELMORA_VERSION;

// Runs the tool on the arguments (without the program name); results go to out,
// messages to err.
int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

} // namespace prgtool
