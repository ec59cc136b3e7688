#pragma once
// The text screen as the framework sees it, and the slot of the running screen driver.
//
// The screen is the machine's 80 x 25 text buffer at B800:0000: one 16-bit cell per
// character, CP437 code in the low byte, attribute in the high byte (high nibble
// background, low nibble foreground). Views draw into it through the framework; the
// driver shows it. The host layer picks and starts the driver (host/ScreenHost.h).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace ui {

inline constexpr int ScreenWidth = 80;
inline constexpr int ScreenHeight = 25;

uint16_t* ScreenCells(); // ScreenWidth * ScreenHeight cells, row after row

// Hardware cursor.
void SetHardwareCursor(int x, int y, bool visible, bool insertShape);

// Pushes changed cells and the cursor to the driver.
void FlushScreen();

class ScreenDriver;
// Takes over a started driver (stopping the one before). onStop runs when the driver is
// stopped, before it is destroyed: whoever hooked the driver to input and refresh
// unhooks it there. StopScreenDriver restores what the driver took over (the terminal);
// stopping without a driver is harmless.
void InstallScreenDriver(std::unique_ptr<ScreenDriver> driver, std::function<void()> onStop = {});
void StopScreenDriver();
bool ScreenDriverRunning();
// Reads the running driver's waiting input (keys into the BIOS keyboard buffer, mouse
// reports into the queue below).
void PumpScreenInput();
// File descriptor an event wait may sleep on for the running driver; -1 for none.
int ScreenInputFd();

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

// The screen as text: 25 lines of 80 characters, UTF-8, '\n' after each; of the cells
// at B800:0000, or of a copy of them (80 x 25 cells).
std::string ScreenText();
std::string ScreenText(const uint16_t* cells);
// Attribute and CP437 character of one cell.
uint8_t ScreenAttr(int x, int y);
uint8_t ScreenChar(int x, int y);

} // namespace ui
