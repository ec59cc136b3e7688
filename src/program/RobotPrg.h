#pragma once
// Unit RobotPrg: the robot program editor and runner: the program table (Tabelle.h), its
// cells (TabInputLine.h), the program dialog with its checks and runs (PrgDialog.h), and
// the registration of the unit's stream types.
#include "program/PrgDialog.h"
#include "program/TabInputLine.h"
#include "program/Tabelle.h"

// Registers the program collection (1202), the table (1200), the dialog (1201), the
// program line (1203) in this order, then the table cell (1204).
void RegisterRobotPrg();
