#pragma once
// Unit Joystick, control side: "Joystick-Steuerung", driving the arm continuously from
// the calibrated stick.
//
// Without a button x turns the base and y moves the lower arm; with a button held y
// moves the upper arm and x opens or closes the gripper. A deflection beyond the dead
// band becomes a signed drive value per motor (-255..255), smoothed over the last 15
// passes, and every pass turns the values into direction and speed. The dialog's
// HandleEvent is that pass: the modal loop calls it for every event, idle ones included.
// It never stops the motors when it closes; its launcher does.
#include <cstdint>

#include "control/TeachIn.h"
#include "shared/Globals.h"
#include "ui/Dialogs.h"

class TFadenkreuz;

// Four values in a column, each right-aligned in 4 columns, white on blue.
class TWerteSpalte : public ui::TView {
public:
    ShortString<4> m1str, m2str, m3str, m4str;

    using ui::TView::TView;
    void Draw() override;

protected:
    void Setze(int a, int b, int c, int d); // the four texts, then a redraw
};

// The arm's four positions, shown as count - 1000.
class TPosition : public TWerteSpalte {
public:
    using TWerteSpalte::TWerteSpalte;
    void SetValue(uint16_t a, uint16_t b, uint16_t c, uint16_t d);
};

// The four drive values, shown as they are.
class TVerstaerkung : public TWerteSpalte {
public:
    using TWerteSpalte::TWerteSpalte;
    void SetValue(int16_t a, int16_t b, int16_t c, int16_t d);
};

// The drive magnitude of a deflection d beyond the dead band on a side whose calibrated
// span is s: 263 * d / s, truncated, down to a multiple of 5. A span of 0 or less (only
// from values this program's calibration never writes) counts as 1.
int16_t Ausschlag(int16_t d, int16_t s);

class TJoySteuerung : public ui::TDialog {
public:
    int16_t V1 = 0, V2 = 0, V3 = 0, V4 = 0; // drive values; V4 is -255, 0 or 255
    TMeldefenster* Meldefenster = nullptr;
    TFadenkreuz* Fadenkreuz = nullptr;      // never created here
    TPosition* Position = nullptr;
    TVerstaerkung* Verstaerkung = nullptr;
    TTasterStatus* TasterStatus = nullptr;  // hidden at start
    ShortString<4> M1str, M2str, M3str, M4str;
    bool timerflag = false;     // a command message shows
    bool Not_Aus = false;       // NOT-AUS pressed: the stick is ignored until the message times out
    bool Zange_oeffnen = false; // the gripper opens until its Links enable goes away
    bool flip = false;          // TasterStatus is visible
    int32_t LastTT = 0;
    int32_t LastUpdate = 0;

    // Builds the dialog (fixed bounds), clears the histories and stops every motor.
    TJoySteuerung();
    void HandleEvent(ui::TEvent& ev) override;
    void Update();

private:
    TBoxHalt boxHalt_; // every motor off before a box opens over the dialog

    void Steuern();
    void Bewegung(std::string_view text);
    void HandleCommand(ui::TEvent& ev);
};
