// The framework's text screen: the B800:0000 buffer, the running driver and the mouse
// queue. Everything here runs in the main program's thread, except PushMouse,
// which any thread may call.
#include "ui/Screen.h"

#include <deque>
#include <mutex>
#include <utility>

#include "platform/Memory.h"
#include "text/Cp437.h"
#include "ui/ScreenDriver.h"

namespace ui {

namespace {

// Holds the running screen driver, the cursor and the queued mouse reports behind free functions.
// Views write into the cells that ScreenCells returns; FlushScreen hands those cells and the last
// stored cursor to the driver, and PumpScreenInput lets the driver read its input. Driver, cursor
// and stop hook share one recursive mutex, while the mouse queue has its own, so PushMouse does
// not wait for a flush or a pump. Installing a driver first stops the one before it.
struct ScreenState {
    // Recursive because onStop and the driver's methods run with the lock held and may call back
    // into the functions below on the same thread.
    std::recursive_mutex mutex;
    std::unique_ptr<ScreenDriver> driver;
    CursorState cursor;
    std::function<void()> onStop;
};

ScreenState& state() {
    static ScreenState* s = new ScreenState; // never destroyed: atexit handlers still use it
    return *s;
}

struct MouseQueue {
    static constexpr std::size_t kCapacity = 1024;
    std::mutex mutex;
    std::deque<MouseReport> reports;
};

MouseQueue& mouseQueue() {
    static MouseQueue* q = new MouseQueue;
    return *q;
}

// Without a machine (unit tests of views) the screen is a buffer of its own.
uint16_t gDetachedCells[ScreenWidth * ScreenHeight];

// Example: U+2592 takes the three-byte branch and gives E2 96 92.
void appendUtf8(std::string& out, char32_t u) {
    if (u < 0x80) {
        out += static_cast<char>(u);
    } else if (u < 0x800) {
        out += static_cast<char>(0xC0 | (u >> 6));
        out += static_cast<char>(0x80 | (u & 0x3F));
    } else if (u < 0x10000) {
        out += static_cast<char>(0xE0 | (u >> 12));
        out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (u & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (u >> 18));
        out += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (u & 0x3F));
    }
}

// Coordinates off the screen read as cell 0, so ScreenAttr and ScreenChar return 0 there instead
// of reading past the buffer.
uint16_t cell(int x, int y) {
    if (x < 0 || x >= ScreenWidth || y < 0 || y >= ScreenHeight) return 0;
    return ScreenCells()[y * ScreenWidth + x];
}

} // namespace

uint16_t* ScreenCells() {
    // Asked anew on each call, so the machine's buffer takes over as soon as there is one.
    if (uint16_t* cells = TextBufferCells()) return cells;
    return gDetachedCells;
}

void SetHardwareCursor(int x, int y, bool visible, bool insertShape) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    // Stored only; the driver sees it at the next FlushScreen.
    s.cursor = CursorState{x, y, visible, insertShape};
}

void FlushScreen() {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    if (s.driver) s.driver->Show(ScreenCells(), s.cursor);
}

void InstallScreenDriver(std::unique_ptr<ScreenDriver> driver, std::function<void()> onStop) {
    StopScreenDriver();
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.driver = std::move(driver);
    s.onStop = std::move(onStop);
}

void StopScreenDriver() {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    // The slot is emptied before the hook runs, so a hook that calls StopScreenDriver again does
    // not run twice.
    if (auto onStop = std::exchange(s.onStop, nullptr)) onStop();
    s.driver.reset();
}

void PumpScreenInput() {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    if (s.driver) s.driver->PumpInput();
}

int ScreenInputFd() {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    return s.driver ? s.driver->InputFd() : -1;
}

bool ScreenDriverRunning() {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    return s.driver != nullptr;
}

bool PollMouse(MouseReport& report) {
    auto& q = mouseQueue();
    std::lock_guard lock(q.mutex);
    if (q.reports.empty()) return false;
    report = q.reports.front();
    q.reports.pop_front();
    return true;
}

void PushMouse(const MouseReport& report) {
    auto& q = mouseQueue();
    std::lock_guard lock(q.mutex);
    // A full queue drops the new report and keeps the 1024 older ones.
    if (q.reports.size() < MouseQueue::kCapacity) q.reports.push_back(report);
}

std::string ScreenText() { return ScreenText(ScreenCells()); }

std::string ScreenText(const uint16_t* cells) {
    std::string out;
    out.reserve(ScreenWidth * ScreenHeight * 2 + ScreenHeight);
    for (int y = 0; y < ScreenHeight; ++y) {
        for (int x = 0; x < ScreenWidth; ++x)
            appendUtf8(out, cp437::kToUnicode[cells[y * ScreenWidth + x] & 0xFF]);
        out += '\n';
    }
    return out;
}

uint8_t ScreenAttr(int x, int y) { return static_cast<uint8_t>(cell(x, y) >> 8); }

uint8_t ScreenChar(int x, int y) { return static_cast<uint8_t>(cell(x, y) & 0xFF); }

} // namespace ui
