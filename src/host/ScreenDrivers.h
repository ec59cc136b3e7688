#pragma once
// The screen drivers: ncursesw for terminals (TerminalDriver.cpp, the only file that
// includes curses) and headless for tests and scripts. Keys go to the BIOS keyboard
// buffer (platform/Bios.h), mouse reports to the framework's queue (ui/Screen.h).
#include <cstdio>
#include <memory>

#include "ui/ScreenDriver.h"

namespace machine {
class ArmWatch;
}

namespace host {

std::unique_ptr<ui::ScreenDriver> MakeHeadlessDriver();

struct TerminalOptions {
    FILE* out = stdout;
    FILE* in = stdin;
    const char* term = nullptr;     // terminfo name; nullptr: $TERM
    bool installSignalHandlers = true; // the process's end and crash handlers (host/EndSignals.h)
    machine::ArmWatch* arm = nullptr; // shown beside the screen where there is room (host/ArmView.h)
    bool armIsRealCard = false;
};
// Takes over the terminal (ncursesw). Returns nullptr when the terminal cannot be used.
std::unique_ptr<ui::ScreenDriver> MakeTerminalDriver(const TerminalOptions& options);

} // namespace host
