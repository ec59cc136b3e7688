// The launchers of the keyboard and joystick control dialogs and of the joystick
// calibration: what happens to the current program before teach-in, the sound system
// kept away from the joystick dialogs, the motors stopped after every control dialog.
#include "app/MyApp.h"

#include "control/JoyCalibrate.h"
#include "control/JoySteuerung.h"
#include "control/Joystick.h"
#include "control/Tastatur.h"
#include "control/TeachIn.h"
#include "text/Cp437.h"
#include "robot/Drive.h"
#include "robot/Robot.h"
#include "shared/Globals.h"
#include "sound/S3mSound.h"

namespace {

constexpr auto kAchtung = "Achtung"_cp;

void KeinJoystick() {
    MeldeBox(ui::TRect(1, 1, 41, 9), "Fehlermeldung"_cp, "\x03" "Es ist kein Joystick angeschlossen.");
}

bool KeinStick(const joystick::JSPOS& p) { return p.x == 0 && p.y == 0; }

// The mixing pass runs with interrupts off inside the timer interrupt; the joystick
// dialogs poll the stick on every pass and must not wait for it.
void SoundAus() {
    if (Sound) deactivateSoundSystem();
}

void SoundWieder() {
    if (Sound) activateSoundSystem(44100, STEREO, BIT16, 255, 128, 128, 1);
    errortest();
}

void ProgrammBefehleSetzen() {
    if (RecCollection->Count > 0) ui::TView::EnableCommands(kProgramCommands);
    else ui::TView::DisableCommands(kProgramCommands);
}

} // namespace

// Before teach-in: the save question, then whether new positions go onto the current
// program (cmYes) or an empty one (cmNo). False when the user abandoned.
bool TMyApp::ProgrammUebernehmen() {
    if (!SichernAbfrage(kAchtung)) return false;
    uint16_t r = ui::cmYes;
    if (RecCollection->Count > 0)
        r = AbfrageOK(kAchtung, "\x03" "Das Programm %s\x0d\x03übernehmen ?"_cp, {Filename});
    if (r == ui::cmCancel) return false;
    if (r == ui::cmNo) RecCollection->FreeAll(); // the file name and saveabfrage stay
    return true;
}

void TMyApp::Joystick() {
    if (!ProgrammUebernehmen()) return;
    joystick::GetJoyPos(joystick::jsp[1], joystick::jsp[2]);
    if (KeinStick(joystick::jsp[1]) && KeinStick(joystick::jsp[2])) {
        KeinJoystick();
        return;
    }
    SoundAus();
    auto* d = new TJoySteuerung();
    Logo->Hide(); // the dialog's status keys appear where it stands
    ExecuteDialog(d, nullptr);
    Notaus(); // whichever way the dialog ended
    Logo->Show();
    SoundWieder();
    ProgrammBefehleSetzen();
}

void TMyApp::Tastatur() {
    if (!ProgrammUebernehmen()) return;
    auto* d = new TTastenSteuerung();
    Logo->Hide();
    ExecuteDialog(d, nullptr);
    Notaus();
    SchrittMerkerLoeschen();
    Logo->Show();
    ProgrammBefehleSetzen();
}

void TMyApp::Calibrate() {
    using namespace joystick;
    GetJoyPos(jsp[1], jsp[2]);
    if (!KeinStick(jsp[1])) {
        aktstick = 1;
    } else if (!KeinStick(jsp[2])) {
        aktstick = 2;
    } else {
        KeinJoystick();
        aktstick = 0;
        return; // the centre keeps its calibrated value
    }
    joystick::x0 = jsp[aktstick].x;
    joystick::y0 = jsp[aktstick].y;
    SoundAus();
    ExecuteDialog(new TJoyCalibrate(), nullptr);
    SoundWieder();
}
