#include "program/RobotPrg.h"

#include "shared/Records.h"

void RegisterRobotPrg() {
    tv::RegisterType(RRecCollection);
    tv::RegisterType(RTabelle);
    tv::RegisterType(RPrgDialog);
    tv::RegisterType(RRecObj);
    // Not a type of its own in any file; registered so that a stored dialog keeps its cells.
    tv::RegisterType(RTabInputLine);
}
