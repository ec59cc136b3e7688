#pragma once
// Puts a screen driver between the machine and the framework: picks the driver, installs
// it as the framework's screen and hooks it to the current machine (display refresh,
// input pump, the descriptor the event wait sleeps on). ui::StopScreenDriver undoes all
// of it; it also runs at exit.
#include <string>

namespace host {

enum class DriverKind { Terminal, Headless };

// False when the terminal cannot be used (nothing is started then); the caller decides
// what to do about it (TerminalUnusableMessage says why). armView: the terminal driver
// shows the current machine's arm where the terminal has room beside the screen.
bool StartScreenDriver(DriverKind kind, bool armView = false);

// "Das Terminal "<TERM>" kann nicht benutzt werden (TERM prüfen)."
std::string TerminalUnusableMessage();

} // namespace host
