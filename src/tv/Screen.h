#pragma once
// The text screen as the framework sees it, and the one place that picks a screen driver.
//
// The screen is the machine's 80 x 25 text buffer at B800:0000: one 16-bit cell per
// character, CP437 code in the low byte, attribute in the high byte (high nibble
// background, low nibble foreground). Views draw into it through the framework; the
// driver shows it. Drivers: ncursesw for terminals, headless for tests and scripts.
#include <cstdint>
#include <string>

namespace tv {

inline constexpr int ScreenWidth = 80;
inline constexpr int ScreenHeight = 25;

uint16_t* ScreenCells(); // ScreenWidth * ScreenHeight cells, row after row

// Hardware cursor.
void SetHardwareCursor(int x, int y, bool visible, bool insertShape);

// Pushes changed cells and the cursor to the driver.
void FlushScreen();

enum class DriverKind { Terminal, Headless };
// Starts the driver (the terminal is taken over: raw mode, alternate screen, mouse) and
// hooks its input into the BIOS keyboard buffer. StopScreenDriver restores the terminal;
// it also runs on exit and on fatal signals.
void StartScreenDriver(DriverKind kind);
void StopScreenDriver();
bool ScreenDriverRunning();

// Mouse state as the driver reports it (positions in cells).
struct MouseReport {
    int x = 0, y = 0;
    uint8_t buttons = 0; // bit 0 left, bit 1 right, bit 2 middle
    int wheel = 0;       // +1 up, -1 down, 0 none
};
// Next queued mouse change; false when none.
bool PollMouse(MouseReport& report);
// Scripts and tests feed the queue directly.
void PushMouse(const MouseReport& report);

// The headless screen as text: 25 lines of 80 characters, UTF-8, '\n' after each.
std::string ScreenText();
// Attribute and CP437 character of one cell.
uint8_t ScreenAttr(int x, int y);
uint8_t ScreenChar(int x, int y);

} // namespace tv
