#pragma once
// What the keyboard and the joystick control dialogs share: Teach-In and deleting the
// last program line, the command messages with their time-out, and the message frame.
#include <cstdint>
#include <string>
#include <string_view>

#include "shared/Globals.h"
#include "ui/Dialogs.h"
#include "ui/MsgBox.h"

// Teach-In: fills the four texts with the arm's positions (count - 1000, at most four
// characters) and appends them to RecCollection as a new line unless the last line
// holds exactly these texts. Returns the message to report.
std::string_view PositionSpeichern(ShortString<4>& M1str, ShortString<4>& M2str, ShortString<4>& M3str,
                                   ShortString<4>& M4str);

// Frees the last program line, if there is one. Returns the message to report.
std::string_view LetztePositionLoeschen();

// A command message: the text goes to the message view, LastTT := TT, timerflag := true.
void Melden(TMeldefenster& meldefenster, std::string_view text, int32_t& LastTT, bool& timerflag);

// Shows the view when it is hidden and hides it when it shows; `sichtbar` follows.
void Umschalten(ui::TView& view, bool& sichtbar);

// Ticks since `since`, as a signed 32-bit difference (the tick count wraps at midnight
// on the PC; the difference stays right across it).
int32_t TicksSince(int32_t since);

// The three rows of the light-cyan message frame at rows 16..18, columns 3..39, into
// which both dialogs put their message line.
void InsertMeldeRahmen(ui::TDialog& d);

// Stops every motor (Notaus) before a message box opens over a control dialog: the box's
// modal loop does not call the dialog's control pass, so nothing would steer the motors.
// Each control dialog holds one of these for its lifetime.
class TBoxHalt : public ui::TMessageBoxGuard {
public:
    TBoxHalt();
};

// False while a modal view (a message box) runs above the dialog. Some events still reach
// the dialog then (the application's broadcasts); they must not drive the motors.
bool Zuoberst(const ui::TView& dialog);

// A rule of n horizontal line characters.
std::string Linie(int n);
// A coloured text on the given bounds of a control dialog's layout.
void Farbe(ui::TDialog& d, int ax, int ay, int bx, int by, std::string_view text, uint8_t attr);
// One row of a box: left, n times fill, right.
std::string Rahmenzeile(char left, char fill, int n, char right);
