/*
 * Moves the arm in steps, one key press per step, with widths the user can choose. HandleEvent
 * first refreshes the status views and takes over typed widths on Enter, then lets the base dialog
 * work, and passes on what is left to HandleCommand or HandleKey. Movement keys go through
 * Schritt, which refuses a motor that is still stepping; opening the gripper is the exception and
 * runs without a step count. The widths in force are the globals Schrittweite and Zangenweite,
 * while Man holds their texts for the input lines, so both have to change together.
 */
#include "control/Tastatur.h"

#include <charconv>
#include <string>

#include "control/TeachIn.h"
#include "platform/Bios.h"
#include "text/Cp437.h"
#include "robot/Drive.h"
#include "robot/Robot.h"
#include "shared/FarbTxt.h"

int16_t Schrittweite = 100;
int16_t Zangenweite = 10;

namespace {

constexpr uint8_t kLabel = 0x1A;   // light green on blue
constexpr uint8_t kKeyName = 0x17; // light grey on blue
constexpr int32_t kMessageTicks = 30; // about 1.6 s

constexpr auto kSteht = "Roboter steht."_cp;

// The value of a step-width text; 0 when it is no number.
int16_t Wert(std::string_view s) {
    int v = 0;
    // from_chars accepts neither leading blanks nor a plus sign, and it stops quietly at the first
    // foreign character. The check of end therefore turns "12a" into 0 instead of 12; an empty
    // text fails through ec.
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size()) return 0;
    return static_cast<int16_t>(v);
}

} // namespace

TTastenSteuerung::TTastenSteuerung() : ui::TDialog(ui::TRect(1, 1, 76, 21), "Tastatur-Steuerung"_cp) {
    // Text and number are set in pairs, so each opening of the dialog starts from 100 and 10
    // whatever was in force before.
    Man.schritte = "100";
    Schrittweite = 100;
    Man.step = "10";
    Zangenweite = 10;

    Options |= ui::ofCentered;
    GrowMode = 0;
    Flags = ui::wfClose;
    Palette = ui::dpBlueDialog;
    HelpCtx = hcTastenSteuerung;

    auto& d = *this;
    const std::string rule = Linie(30);
    Insert(new ui::TStaticText(ui::TRect(3, 2, 65, 3),
                               "Tastenfunktionen zur Steuerung :            Schrittweiten :"_cp));
    Farbe(d, 5, 4, 64, 5, "Links-Drehung  :                             200 Segmente :"_cp, kLabel);
    Farbe(d, 23, 4, 35, 5, "Pfeil links"_cp, kKeyName);
    Farbe(d, 66, 4, 68, 5, "F1"_cp, kKeyName);
    Farbe(d, 5, 5, 64, 6, "Rechts-Drehung :                             100 Segmente :"_cp, kLabel);
    Farbe(d, 23, 5, 35, 6, "Pfeil rechts"_cp, kKeyName);
    Farbe(d, 66, 5, 68, 6, "F2"_cp, kKeyName);
    Farbe(d, 5, 6, 64, 7, rule, kKeyName);
    Farbe(d, 51, 6, 67, 7, "20 Segmente :"_cp, kLabel);
    Farbe(d, 66, 6, 68, 7, "F3"_cp, kKeyName);
    Farbe(d, 5, 7, 64, 8, "Unterarm ab    :                               5 Segmente :"_cp, kLabel);
    Farbe(d, 23, 7, 35, 8, "Pfeil oben"_cp, kKeyName);
    Farbe(d, 66, 7, 68, 8, "F4"_cp, kKeyName);
    Farbe(d, 5, 8, 21, 9, "Unterarm auf   :"_cp, kLabel);
    Farbe(d, 23, 8, 35, 9, "Pfeil unten"_cp, kKeyName);
    Farbe(d, 5, 9, 64, 10, rule, kKeyName);
    Farbe(d, 50, 9, 67, 10, "Schrittweite :"_cp, kLabel);
    Farbe(d, 66, 9, 71, 10, "F5/F6"_cp, kKeyName);
    Farbe(d, 5, 10, 64, 11, "Oberarm vor    :                               Greifzange :"_cp, kLabel);
    Farbe(d, 23, 10, 35, 11, "Bild\x18", kKeyName);
    Farbe(d, 66, 10, 71, 11, "F7/F8"_cp, kKeyName);
    Farbe(d, 5, 11, 21, 12, "Oberarm zurück :"_cp, kLabel);
    Farbe(d, 23, 11, 35, 12, "Bild\x19", kKeyName);
    Farbe(d, 5, 12, 70, 13, rule, kKeyName);
    Farbe(d, 47, 12, 72, 13, Rahmenzeile('\xDA', '\xC4', 21, '\xBF'), kLabel);
    Farbe(d, 5, 13, 70, 14, "Zange auf      :                          │ Schrittweite :      │"_cp, kLabel);
    Farbe(d, 23, 13, 35, 14, "-", kKeyName);
    Farbe(d, 5, 14, 70, 15, "Zange zu       :                          │ Greifzange   :      │"_cp, kLabel);
    Farbe(d, 23, 14, 35, 15, "+", kKeyName);
    Farbe(d, 47, 15, 70, 16, Rahmenzeile('\xC0', '\xC4', 21, '\xD9'), kLabel);
    InsertMeldeRahmen(d);

    Meldefenster = new TMeldefenster(ui::TRect(5, 17, 39, 18));
    Meldefenster->SetValue(new std::string(kSteht));
    Insert(Meldefenster);
    Insert(new ui::TButton(ui::TRect(44, 17, 57, 19), "~N~OT-AUS"_cp, cmNotaus, ui::bfNormal));

    auto* schritte = new ui::TInputLine(ui::TRect(63, 13, 69, 14), 3);
    // The same upper limits, 999 here and 100 for the gripper, are kept by F6 and F8 in HandleKey;
    // change them together.
    schritte->SetValidator(new TMyRangeValidator(1, 999));
    schritte->Options |= ui::ofValidate;
    schritte->SetData(&Man.schritte);
    Insert(schritte);
    auto* step = new ui::TInputLine(ui::TRect(63, 14, 69, 15), 3);
    step->SetValidator(new TMyRangeValidator(1, 100));
    step->Options |= ui::ofValidate;
    step->SetData(&Man.step);
    Insert(step);

    Insert(new ui::TButton(ui::TRect(59, 17, 72, 19), "~B~eenden"_cp, ui::cmCancel, ui::bfDefault));
    flip = false;
    Status = new TPosStatus(ui::TRect(47, 6, 71, 12));
    Status->SetValue(S1, S2, S3, S4);
    Insert(Status);
    Status->Hide();
    TasterStatus = new TTasterStatus(ui::TRect(40, 1, 71, 6));
    Insert(TasterStatus);
    TasterStatus->Hide();

    timerflag = false;
    LastUpdate = 0;

    // No later code in this dialog sets the gripper's drive. The joystick dialog differs: it
    // passes 0 here and calls Set_V4 before each gripper move.
    AntriebGrundstellung(kGripperDrive);
}

// Runs when the tick count has moved on, not on every event, and also feeds the views while they
// are hidden, so they are current when switched on.
void TTastenSteuerung::Update() {
    Status->SetValue(S1, S2, S3, S4);
    TasterStatus->SetValue(E1, E2, E3, E4, EX, EY);
}

void TTastenSteuerung::Melde(ui::TEvent& ev, std::string_view text) {
    Melden(*Meldefenster, text, LastTT, timerflag);
    ClearEvent(ev);
}

void TTastenSteuerung::HandleEvent(ui::TEvent& ev) {
    if (TicksSince(LastUpdate) > 0) {
        Update();
        LastUpdate = static_cast<int32_t>(TT());
    }
    // Enter takes over typed step widths and moves on; it never presses the default button.
    if (ev.What == ui::evKeyDown && ev.KeyCode == ui::kbEnter) {
        // Copies the input lines into Man, which the two conversions below read. Until Enter is
        // pressed a typed number has no effect: with 50 typed over 100, a step still uses 100.
        GetData(&Man);
        Schrittweite = Wert(Man.schritte.View());
        Zangenweite = Wert(Man.step.View());
        FocusNext(false);
        ClearEvent(ev);
    }
    ui::TDialog::HandleEvent(ev);
    // A move that outlasts its message keeps the message until the arm really stands.
    if (timerflag && TicksSince(LastTT) > kMessageTicks && KeineBewegung()) {
        Meldefenster->SetValue(new std::string(kSteht));
        timerflag = false;
    }
    if (ev.What == ui::evCommand) HandleCommand(ev);
    else if (ev.What == ui::evKeyDown) HandleKey(ev);
}

void TTastenSteuerung::HandleCommand(ui::TEvent& ev) {
    switch (ev.Command) {
    case cmNotaus:
        Notaus();
        Melde(ev, "Alle Motoren angehalten."_cp);
        break;
    case cmPosSpeichern: Melde(ev, PositionSpeichern(M1str, M2str, M3str, M4str)); break;
    case cmPosLoeschen: Melde(ev, LetztePositionLoeschen()); break;
    case cmPosPosition:
        // Each status view has its own flag, so both can be open at the same time.
        Umschalten(*Status, flip);
        ClearEvent(ev);
        break;
    case cmPosTaster:
        Umschalten(*TasterStatus, flip2);
        ClearEvent(ev);
        break;
    default: break;
    }
}

void TTastenSteuerung::SetzeSchrittweite(ui::TEvent& ev, int16_t value) {
    // Number, text and input line are brought into step here. Man must be changed before SetData,
    // which writes the whole record back, so the gripper width's line is refilled from Man as
    // well.
    Schrittweite = value;
    Man.schritte = std::to_string(value);
    SetData(&Man);
    ClearEvent(ev);
}

void TTastenSteuerung::SetzeZangenweite(ui::TEvent& ev, int16_t value) {
    Zangenweite = value;
    Man.step = std::to_string(value);
    SetData(&Man);
    ClearEvent(ev);
}

void TTastenSteuerung::Schritt(ui::TEvent& ev, uint16_t motor, bool rechts, int16_t weite, std::string_view text) {
    static constexpr const std::atomic<bool>* kStep[5] = {nullptr, &M1_Step, &M2_Step, &M3_Step, &M4_Step};
    // A key pressed during a running step is swallowed, not queued, so holding a key down starts
    // the next step only after the last one has ended. Each motor is checked by itself, so another
    // one may start meanwhile. Slot 0 is null: motor must be 1 to 4.
    if (*kStep[motor]) {
        ClearEvent(ev);
        return;
    }
    const auto a = static_cast<uint16_t>(weite);
    if (rechts) StepRechts(motor, a);
    else StepLinks(motor, a);
    Melde(ev, text); // whatever Error the driver left
}

void TTastenSteuerung::HandleKey(ui::TEvent& ev) {
    switch (ev.KeyCode) {
    case ui::kbF1: SetzeSchrittweite(ev, 200); break;
    case ui::kbF2: SetzeSchrittweite(ev, 100); break;
    case ui::kbF3: SetzeSchrittweite(ev, 20); break;
    case ui::kbF4: SetzeSchrittweite(ev, 5); break;
    case ui::kbF5:
        // Keeps the width at 1 or more: 11 goes to 1, while 10 stays as it is. At the limit the
        // event is not cleared.
        if (Schrittweite > 10) SetzeSchrittweite(ev, static_cast<int16_t>(Schrittweite - 10));
        break;
    case ui::kbF6:
        // The largest result is 999, from 989; from 990 on the key changes nothing.
        if (Schrittweite < 990) SetzeSchrittweite(ev, static_cast<int16_t>(Schrittweite + 10));
        break;
    case ui::kbF7:
        if (Zangenweite > 10) SetzeZangenweite(ev, static_cast<int16_t>(Zangenweite - 10));
        break;
    case ui::kbF8:
        // 90 still goes up to 100, and 91 stays, because 101 would leave the range of the input
        // line.
        if (Zangenweite <= 90) SetzeZangenweite(ev, static_cast<int16_t>(Zangenweite + 10));
        break;
    // Motor 1 swings the arm left when it runs Rechts, the same assignment as in joystick control.
    case ui::kbLeft: Schritt(ev, 1, true, Schrittweite, "Roboter schwenkt links."_cp); break;
    case ui::kbRight: Schritt(ev, 1, false, Schrittweite, "Roboter schwenkt rechts."_cp); break;
    case ui::kbDown: Schritt(ev, 2, false, Schrittweite, "Unterarm anheben."_cp); break;
    case ui::kbUp: Schritt(ev, 2, true, Schrittweite, "Unterarm absenken."_cp); break;
    case ui::kbPgDn: Schritt(ev, 3, false, Schrittweite, "Oberarm anheben."_cp); break;
    case ui::kbPgUp: Schritt(ev, 3, true, Schrittweite, "Oberarm absenken."_cp); break;
    case ui::kbGrayPlus: Schritt(ev, 4, true, Zangenweite, "Zange schließen."_cp); break;
    case ui::kbGrayMinus:
        // Bypasses Schritt: Zangenweite applies to closing only, and no check for a running step
        // is made here.
        Links(4); // the gripper opens until its switch stops it
        Melde(ev, "Zange öffnen."_cp);
        break;
    default: break;
    }
}
