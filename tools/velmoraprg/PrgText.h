#pragma once
// The program as text for the terminal (UTF-8): the editor's table, and the lines in
// which two programs differ.
#include <string>
#include <vector>

#include "program/CouplingCheck.h"

#include "shared/Records.h"

namespace prgtool {

// "N Zeilen, Limit L, Delta D", the table's heading and one row per line.
std::string ShowProgram(const TRecCollection& prg);

// Every line the editor's coupling rule rejects, walking the whole program as the check
// before a run does: "Fehler in Zeile N: " and the message, without the box's layout
// characters.
std::vector<std::string> CheckProgram(const TRecCollection& prg);

// Whether two programs hold the same lines (cell texts; the bytes past a text do not
// count), limit and delta.
bool SamePrograms(const TRecCollection& a, const TRecCollection& b);

// The differences as table rows: "-" rows of a, "+" rows of b, each with its own line
// number, lines in both in their order (a shortest edit where the changed middle part is
// small enough, else line by line); limit and delta first when they differ. Empty when
// SamePrograms.
std::string DiffPrograms(const TRecCollection& a, const TRecCollection& b, const std::string& nameA,
                         const std::string& nameB);

} // namespace prgtool
