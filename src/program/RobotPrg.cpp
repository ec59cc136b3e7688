#include "program/RobotPrg.h"

#include "shared/Records.h"

void RegisterRobotPrg() {
    ui::RegisterType(RRecCollection);
    ui::RegisterType(RTabelle);
    ui::RegisterType(RPrgDialog);
    ui::RegisterType(RRecObj);
    // Not a type of its own in any file; registered so that a stored dialog keeps its cells.
    ui::RegisterType(RTabInputLine);
}
