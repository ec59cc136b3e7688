/*
 * Takes the three readings a calibration needs and turns them into a usable range.
 * TJoyCalibrate::HandleEvent polls the stick on each call, publishes the reading in joystick::x
 * and joystick::y and redraws the two views, which read these globals instead of being handed
 * values. It then moves zustand from 0 to 5 by the state of the buttons. The corner readings go
 * straight into minx, miny, maxx and maxy, and KalibrierungAbschliessen orders and spaces them at
 * the end. Because the buttons are polled, the steps advance only while HandleEvent keeps being
 * called, idle time included.
 */
#include "control/JoyCalibrate.h"

#include <cstdio>
#include <utility>

#include "control/Joystick.h"
#include "text/Cp437.h"
#include "platform/Bios.h"
#include "shared/Commands.h"
#include "shared/FarbTxt.h"

namespace {

constexpr uint16_t kDebounceMs = 10;

constexpr auto kLinksOben =
    "Bewegen Sie den Joystick in die linke obere Ecke und drücken Sie einen der beiden Knöpfe."_cp;
constexpr auto kRechtsUnten =
    "Bewegen Sie den Joystick in die rechte untere Ecke und drücken Sie einen der beiden Knöpfe."_cp;
constexpr auto kMitte = "Zentrieren Sie den Joystick und drücken Sie einen der beiden Knöpfe."_cp;

// Asks the BIOS again on each call and leaves the result in j1but and j2but. The callers test
// zustand first, so && skips the read for steps that are not due.
bool Gedrueckt() {
    using namespace joystick;
    GetJoyBut(j1but[1], j2but[1], j1but[2], j2but[2]);
    const int k = ActiveStick();
    return j1but[k] == 1 || j2but[k] == 1;
}

} // namespace

namespace joystick {

void KalibrierungAbschliessen() {
    x0 = x;
    y0 = y;
    if (minx > maxx) std::swap(minx, maxx);
    if (miny > maxy) std::swap(miny, maxy);
    // The lower side comes first because it may move the centre, and maxx must then be checked
    // against the moved centre. With minx 50, maxx 60 and x 55, 35 <= 50 moves x0 to 71, then 91
    // >= 60 moves maxx to 92.
    if (x0 - DeadBand <= minx) x0 = static_cast<int16_t>(minx + DeadBand + 1);
    if (x0 + DeadBand >= maxx) maxx = static_cast<int16_t>(x0 + DeadBand + 1);
    if (y0 - DeadBand <= miny) y0 = static_cast<int16_t>(miny + DeadBand + 1);
    if (y0 + DeadBand >= maxy) maxy = static_cast<int16_t>(y0 + DeadBand + 1);
}

} // namespace joystick

void TJoyPos::Draw() {
    // The longest possible text, (-32768,-32768), has 15 characters and with its terminator fills
    // the buffer exactly.
    char text[16];
    std::snprintf(text, sizeof text, "(%3d,%3d)", joystick::x, joystick::y);
    ui::TDrawBuffer b;
    b.MoveChar(0, ' ', 0x37, Size.X);
    b.MoveStr(0, text, 0x1B);
    WriteLine(0, 0, Size.X, 1, b);
}

void TFadenkreuz::Draw() {
    constexpr uint8_t kLit = 0x1F, kDark = 0x17;
    using joystick::DeadBand;
    const int x = joystick::x, y = joystick::y, x0 = joystick::x0, y0 = joystick::y0;
    // The comparisons are strict, so the edge of the dead band stays dark: with x0 = 55, readings
    // 35 to 75 light neither side and 76 lights the right.
    const bool links = x < x0 - DeadBand, rechts = x > x0 + DeadBand;
    const bool oben = y < y0 - DeadBand, unten = y > y0 + DeadBand;
    auto attr = [](bool lit) { return lit ? kLit : kDark; };
    struct Symbol {
        int row, column;
        const char* text;
        bool lit;
    };
    const Symbol symbols[] = {
        {0, 5, "\x1E", oben},
        {1, 3, "\\", links && oben},
        {1, 5, "\xBA", oben},
        {1, 7, "/", rechts && oben},
        {2, 0, "\x11\xCD\xCD\xCD", links},
        {2, 7, "\xCD\xCD\xCD\x10", rechts},
        {3, 3, "/", links && unten},
        {3, 5, "\xBA", unten},
        {3, 7, "\\", rechts && unten},
        {4, 5, "\x1F", unten},
    };
    for (int row = 0; row < 5; ++row) {
        ui::TDrawBuffer b;
        b.MoveChar(0, ' ', kDark, Size.X);
        for (const Symbol& s : symbols)
            if (s.row == row) b.MoveStr(s.column, s.text, attr(s.lit));
        WriteLine(0, row, Size.X, 1, b);
    }
}

TJoyCalibrate::TJoyCalibrate() : ui::TDialog(ui::TRect(1, 1, 53, 15), "Joystick kalibrieren"_cp) {
    Options |= ui::ofCentered;
    GrowMode = 0;
    Flags = ui::wfMove | ui::wfClose;
    Palette = ui::dpBlueDialog;
    HelpCtx = hcJoyCalibrate;

    Insert(new ui::TStaticText(ui::TRect(3, 2, 50, 5), kLinksOben));
    Insert(new TFarbText(ui::TRect(24, 5, 28, 6), "oben"_cp, 0x1A));
    Insert(new TFarbText(ui::TRect(14, 8, 38, 9), "links             rechts"_cp, 0x1A));
    Insert(new TFarbText(ui::TRect(23, 11, 28, 12), "unten"_cp, 0x1A));
    JoyPos = new TJoyPos(ui::TRect(37, 11, 46, 12));
    Insert(JoyPos);
    Fadenkreuz = new TFadenkreuz(ui::TRect(20, 6, 31, 11));
    Insert(Fadenkreuz);
    zustand = 0;
}

void TJoyCalibrate::HandleEvent(ui::TEvent& ev) {
    ui::TDialog::HandleEvent(ev);
    using namespace joystick;
    GetJoyPos(jsp[1], jsp[2]);
    joystick::x = jsp[ActiveStick()].x;
    joystick::y = jsp[ActiveStick()].y;
    JoyPos->DrawView();
    Fadenkreuz->DrawView();

    // Looked at from the last step down, each with its own button read, so one call
    // takes one step at most and every step waits for a change of the buttons.
    if (zustand == 5 && !Gedrueckt()) {
        KalibrierungAbschliessen();
        Delay(kDebounceMs);
        EndModal(ui::cmOK);
        return;
    }
    if (zustand == 4 && Gedrueckt()) {
        Delay(kDebounceMs);
        zustand = 5;
    }
    if (zustand == 3 && !Gedrueckt()) {
        Insert(new ui::TStaticText(ui::TRect(3, 2, 50, 5), kMitte));
        zustand = 4;
        // Stored raw: maxx may still be smaller than minx here, until KalibrierungAbschliessen
        // swaps them.
        maxx = joystick::x;
        maxy = joystick::y;
        Delay(kDebounceMs);
    }
    if (zustand == 2 && Gedrueckt()) {
        zustand = 3;
        Delay(kDebounceMs);
    }
    if (zustand == 1 && !Gedrueckt()) {
        Insert(new ui::TStaticText(ui::TRect(3, 2, 50, 5), kRechtsUnten));
        zustand = 2;
        minx = joystick::x;
        miny = joystick::y;
        Delay(kDebounceMs);
    }
    if (zustand == 0 && Gedrueckt()) {
        zustand = 1;
        Delay(kDebounceMs);
    }
}
