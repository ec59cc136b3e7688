/*
 * Shows the robot's switches and position counts in modal dialogs and runs the homing drive. The
 * two dialogs copy the robot's globals into their view after each pass. HeimPosition has no event
 * loop: it puts up a message window, blocks in DriveHome and takes the window down again.
 */
#include "app/StatusDialogs.h"

#include "app/MyApp.h"
#include "platform/Bios.h"
#include "text/Cp437.h"
#include "robot/Drive.h"
#include "robot/Robot.h"
#include "shared/FarbTxt.h"
#include "shared/Globals.h"
#include "sound/S3mSound.h"
#include "ui/MsgBox.h"

namespace {

constexpr uint16_t kHomeSpeed = 200; // base and both arms, the whole way

// Flags is assigned, not added to, so the dialogs can be moved and closed but not resized or
// zoomed.
void SetDialogStyle(ui::TDialog& d) {
    d.Options |= ui::ofCentered;
    d.Flags = ui::wfMove | ui::wfClose;
    d.Palette = ui::dpBlueDialog;
}

} // namespace

TStatusDialog::TStatusDialog(const ui::TRect& bounds, std::string_view title) : ui::TDialog(bounds, title) {
    SetDialogStyle(*this);
    Tasterstatus = new TTasterStatus(ui::TRect(4, 1, 35, 6));
    Tasterstatus->SetValue(E1, E2, E3, E4, EX, EY);
    Insert(Tasterstatus);
    Insert(new ui::TButton(ui::TRect(13, 6, 25, 8), "~O~k"_cp, ui::cmOK, ui::bfDefault));
}

void TStatusDialog::HandleEvent(ui::TEvent& ev) {
    ui::TDialog::HandleEvent(ev);
    // The view still exists here: ExecuteDialog runs the dialog modally, so closing it ends the
    // loop and does not delete it inside the base call.
    Tasterstatus->SetValue(E1, E2, E3, E4, EX, EY);
}

TPositionDialog::TPositionDialog(const ui::TRect& bounds, std::string_view title) : ui::TDialog(bounds, title) {
    SetDialogStyle(*this);
    PosStatus = new TPosStatus(ui::TRect(6, 1, 30, 7));
    PosStatus->SetValue(S1, S2, S3, S4);
    Insert(PosStatus);
    Insert(new ui::TButton(ui::TRect(12, 7, 24, 9), "~O~k"_cp, ui::cmOK, ui::bfDefault));
}

void TPositionDialog::HandleEvent(ui::TEvent& ev) {
    ui::TDialog::HandleEvent(ev);
    PosStatus->SetValue(S1, S2, S3, S4);
}

void TMyApp::Taster() {
    // Column 84 lies past an 80-column screen, but ofCentered replaces the position, and only the
    // size, 39 by 9, counts.
    ExecuteDialog(new TStatusDialog(ui::TRect(45, 2, 84, 11), "Taster-Status"_cp), nullptr);
}

void TMyApp::Position() {
    ExecuteDialog(new TPositionDialog(ui::TRect(4, 2, 40, 12), "Roboterposition"_cp), nullptr);
}

void TMyApp::HeimPosition() {
    auto* window = new ui::TWindow(ui::TRect(1, 1, 39, 9), "Meldung"_cp, ui::wnNoNumber);
    window->Options |= ui::ofCentered;
    window->Flags = ui::wfMove;
    window->Insert(new TFarbText(ui::TRect(1, 3, 37, 4), "\x03Heim-Position wird angefahren."_cp, 0x1A));
    while (KeyPressed()) ReadKey();
    ui::DeskTop->Insert(window);
    // No events are processed until the run ends: show the window now.
    ui::FlushChangedScreen();

    // One speed the whole way; the restart timer starts with the first restart.
    HomingProfile profile;
    profile.speed = [](int) { return kHomeSpeed; };
    profile.started = [] {
        if (Sound) startSample(sampleAint, 255, 0, NOLOOP);
    };
    DriveHome(profile);
    if (Sound) stopSample(sampleAint, 2000);
    // Old keys were read away before the run, so one waiting now was pressed during it, and
    // TakeHomeCounts is skipped.
    if (!KeyPressed()) TakeHomeCounts();
    Notaus();
    delete window; // removes it from the desktop
}

void TMyApp::InfoBox() {
    // \x03 centres a line and \x0d ends it. A hex escape swallows hex digits that follow, so text
    // starting with one needs a split literal; 'V' and '(' do not.
    ui::MessageBox("\x03Velmora\x0d\x03(C) Velmora Lehrmittel\x0d\x0d\x03Version 2.0"_cp, {}, ui::mfInformation);
}
