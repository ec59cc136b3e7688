#pragma once
// What the fuzz targets of the program's files need around the machine: the headless
// screen, an application for the message boxes, and every type the program registers, so
// that a stream may start with any of them.
#include "host/ScreenHost.h"
#include "program/RobotPrg.h"
#include "shared/FarbTxt.h"
#include "ui/App.h"
#include "ui/Objects.h"
#include "ui/Validate.h"

namespace fuzzsupport {

struct FuzzApp : ui::TApplication {
    FuzzApp() { Init(); }
};

// The screen and the registrations; call once the machine exists.
inline void StartProgramWorld() {
    host::StartScreenDriver(host::DriverKind::Headless);
    ui::RegisterApp();
    ui::RegisterObjects();
    ui::RegisterValidate();
    RegisterFarbTxt();
    RegisterRobotPrg();
}

} // namespace fuzzsupport
