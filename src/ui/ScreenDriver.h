#pragma once
// The interface of the screen drivers behind Screen.h (the drivers themselves live in the
// host layer). Screen.cpp owns the one running driver and calls it from the main
// program's thread only (flushes and input pumps).
#include <cstdint>
#include <memory>

namespace ui {

struct CursorState {
    int x = 0, y = 0;
    bool visible = false;
    bool insertShape = false;
    bool operator==(const CursorState&) const = default;
};

class ScreenDriver {
public:
    virtual ~ScreenDriver() = default; // restores whatever the driver took over
    // Shows the 80 x 25 cells (CP437 low byte, attribute high byte) and the cursor.
    virtual void Show(const uint16_t* cells, const CursorState& cursor) = 0;
    // Reads waiting input into the BIOS keyboard buffer and the mouse queue.
    virtual void PumpInput() {}
    // File descriptor the machine's event wait may sleep on; -1 for none.
    virtual int InputFd() const { return -1; }
};

} // namespace ui
