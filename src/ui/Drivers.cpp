// Key helpers and the synthesis of mouse events from the driver's mouse reports.
#include "ui/Drivers.h"

#include <cstring>

#include "platform/Bios.h"
#include "ui/Screen.h"
#include "ui/Views.h"

namespace ui {

// Position and buttons as of the last event delivered. GetMouseEvent compares the next report with
// them to tell a press, a release and a move apart.
TPoint MouseWhere{};
uint8_t MouseButtons = 0;
uint32_t DoubleDelayMs = 440;
uint32_t RepeatDelayMs = 440;
uint32_t AutoDelayMs = 55;

namespace {

// The Alt letters by scan code, from 0x10. The German keys Ü, Ö and Ä (CP437) sit where
// the US layout has '[', ';' and '\'', so Alt+Ü is 0x1A00 and reaches a "~Ü~" hot key.
constexpr char kAltLetters[] = "QWERTYUIOP\x9A\0\0\0ASDFGHJKL\x99\x8E\0\0\0ZXCVBNM";
constexpr char kAltDigits[] = "1234567890-=";

struct MouseHistory {
    uint64_t lastDownMs = 0;
    uint8_t lastDownButtons = 0;
    TPoint lastDownWhere{-1, -1};
    bool haveDown = false;
    uint64_t lastEventMs = 0;
    bool autoRepeating = false;
};
MouseHistory history;

} // namespace

// Only the low byte is compared, so the scan code does not matter: 0x0013 and 0x1F13 both become
// kbLeft. kbBack (0x0E08) matches the last entry and maps to itself.
uint16_t CtrlToArrow(uint16_t keyCode) {
    static constexpr uint8_t ctrlCodes[] = {0x13, 0x04, 0x05, 0x18, 0x01, 0x06, 0x07, 0x16, 0x12, 0x03, 0x08};
    static constexpr uint16_t arrowCodes[] = {kbLeft, kbRight, kbUp, kbDown, kbHome, kbEnd,
                                              kbDel, kbIns, kbPgUp, kbPgDn, kbBack};
    uint8_t c = keyCode & 0xFF;
    for (std::size_t i = 0; i < sizeof ctrlCodes; ++i)
        if (c == ctrlCodes[i]) return arrowCodes[i];
    return keyCode;
}

uint16_t GetAltCode(char ch) {
    if (ch == 0) return 0;
    char up = UpCase(ch);
    // The index is the distance from scan code 0x10: 'A' is at 14, which gives 0x1E00, kbAltA. The
    // zero entries only keep later letters at their scan codes and must not match.
    for (int i = 0; i < static_cast<int>(sizeof kAltLetters - 1); ++i)
        if (kAltLetters[i] != 0 && kAltLetters[i] == up) return static_cast<uint16_t>((0x10 + i) << 8);
    for (int i = 0; i < 12; ++i)
        if (kAltDigits[i] == ch) return static_cast<uint16_t>((0x78 + i) << 8);
    return 0;
}

char GetAltChar(uint16_t keyCode) {
    if ((keyCode & 0xFF) != 0) return 0;
    unsigned scan = keyCode >> 8;
    if (scan == 0x02) return '\xF0'; // Alt-Space
    // A scan code in one of the gaps, such as 0x1B, reads a zero from the table, which is also the
    // answer for no letter.
    if (scan >= 0x10 && scan < 0x10 + sizeof kAltLetters - 1) return kAltLetters[scan - 0x10];
    if (scan >= 0x78 && scan <= 0x83) return kAltDigits[scan - 0x78];
    return 0;
}

char UpCaseAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

void GetKeyEvent(TEvent& ev) {
    ev = TEvent{};
    if (!BiosKeyAvailable()) return;
    ev.What = evKeyDown;
    ev.KeyCode = BiosReadKey();
}

void ResetMouseState() {
    history = MouseHistory{};
    MouseWhere = {};
    MouseButtons = 0;
}

void GetMouseEvent(TEvent& ev) {
    ev = TEvent{};
    uint64_t now = MachineMillis();
    MouseReport r;
    // Reports that change nothing are dropped. The first one that makes an event ends the call,
    // and later reports wait for the next call.
    while (PollMouse(r)) {
        TPoint where{r.x, r.y};
        uint8_t buttons = r.buttons & 0x03;
        if (r.wheel != 0 && buttons == MouseButtons && where == MouseWhere) continue;
        ev.Where = where;
        ev.Buttons = buttons;
        if (buttons != 0 && buttons != MouseButtons) {
            ev.What = evMouseDown;
            // A double click needs the same buttons in the same cell, at most DoubleDelayMs after
            // the first press.
            ev.Double = history.haveDown && buttons == history.lastDownButtons &&
                        where == history.lastDownWhere && now - history.lastDownMs <= DoubleDelayMs;
            // A third click starts a new pair.
            history.haveDown = !ev.Double;
            history.lastDownMs = now;
            history.lastDownButtons = buttons;
            history.lastDownWhere = where;
            history.autoRepeating = false;
        } else if (buttons == 0 && MouseButtons != 0) {
            ev.What = evMouseUp;
            // The report of a release has no buttons left, so the event carries those that were
            // held before.
            ev.Buttons = MouseButtons;
        } else if (!(where == MouseWhere)) {
            ev.What = evMouseMove;
        } else {
            continue;
        }
        MouseWhere = where;
        MouseButtons = buttons;
        history.lastEventMs = now;
        return;
    }
    if (MouseButtons != 0) {
        // With the default times, a button held still from 0 ms repeats at 440, 495 and 550 ms if
        // polled often enough. A move restarts the current wait, because it sets lastEventMs as
        // well.
        uint64_t wait = history.autoRepeating ? AutoDelayMs : RepeatDelayMs;
        if (now - history.lastEventMs >= wait) {
            ev.What = evMouseAuto;
            ev.Where = MouseWhere;
            ev.Buttons = MouseButtons;
            history.lastEventMs = now;
            history.autoRepeating = true;
        }
    }
}

} // namespace ui
