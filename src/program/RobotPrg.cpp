#include "program/RobotPrg.h"

#include "shared/Records.h"

void RegisterRobotPrg() {
    tv::RegisterType(RRecCollection);
    tv::RegisterType(RRecObj);
}
