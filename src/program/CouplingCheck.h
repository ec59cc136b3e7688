#pragma once
// The coupling rule over a whole program, as the editor checks it before a run: walking
// down from line 0, each column's last non-empty value is carried forward (0 before the
// first; a cell that is not a number counts as 0). A line with an Oberarm value of its own
// is checked against the Oberarm band first; every line against the Unterarm band.
//
// The editor stops at the first finding and shows it in a box; the program tool lists
// them all. Both take the texts from here.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "program/Coupling.h"
#include "shared/Records.h"

struct CouplingFinding {
    int16_t line = 0;     // index from 0
    int column = 1;       // the cell the message is about: 1 Unterarm, 2 Oberarm
    int32_t given = 0;    // the other arm's value the band belongs to
    coupling::Band band;  // the allowed range, limited to the column's own
};

class CouplingWalk {
public:
    // Checks the next line (the first call is line 0); the finding when it fails.
    std::optional<CouplingFinding> Next(const TRecord& line);

private:
    int16_t line_ = 0;
    int32_t lastU_ = 0;
    int32_t lastO_ = 0;
};

// The box texts (CP437, with the centring and line-break characters of a message box):
// the format for the column 1 (Unterarm) or 2 (Oberarm) message, taking the given value
// and the band's ends.
std::string_view CouplingFormat(int column);
// The finding's text: CouplingFormat filled in.
std::string CouplingText(const CouplingFinding& f);
// "Fehler in Zeile N" with the line counted from 1.
std::string CouplingTitle(const CouplingFinding& f);
