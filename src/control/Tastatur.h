#pragma once
// Unit Tastatur: "Tastatur-Steuerung", jogging the arm with the keyboard by counted
// moves and recording positions as program lines (Teach-In).
//
// The arrow and page keys start a counted move of one motor by the step width, the gray
// minus key opens the gripper until its switch, gray plus closes it by the gripper's
// step width, F1..F8 set the step widths. The dialog's HandleEvent is also its polling
// loop: the modal loop calls it for the idle event too. It never stops the motors when it
// closes; its launcher does.
#include <cstdint>

#include "control/TeachIn.h"
#include "shared/Globals.h"
#include "ui/Dialogs.h"

extern int16_t Schrittweite; // step width of motors 1..3 in counts; 100 at every opening
extern int16_t Zangenweite;  // step width of the gripper in counts; 10 at every opening

class TTastenSteuerung : public ui::TDialog {
public:
    TMeldefenster* Meldefenster = nullptr;
    TPosStatus* Status = nullptr;            // hidden at start
    TTasterStatus* TasterStatus = nullptr;   // hidden at start
    ShortString<4> M1str, M2str, M3str, M4str;
    bool flip = false;      // Status is visible
    bool flip2 = false;     // TasterStatus is visible
    bool timerflag = false; // a command message shows and will give way to "Roboter steht."
    int32_t LastTT = 0;     // TT when the current command message was shown
    int32_t LastUpdate = 0; // TT at the last refresh of the status views

    // Builds the dialog (fixed bounds) and stops every motor.
    TTastenSteuerung();
    void HandleEvent(ui::TEvent& ev) override;
    void Update();

private:
    TBoxHalt boxHalt_; // every motor off before a box opens over the dialog

    void Melde(ui::TEvent& ev, std::string_view text);
    void SetzeSchrittweite(ui::TEvent& ev, int16_t value);
    void SetzeZangenweite(ui::TEvent& ev, int16_t value);
    // A counted move unless that motor's move still runs (then the key is swallowed).
    void Schritt(ui::TEvent& ev, uint16_t motor, bool rechts, int16_t weite, std::string_view text);
    void HandleCommand(ui::TEvent& ev);
    void HandleKey(ui::TEvent& ev);
};
