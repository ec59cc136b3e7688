// uidemo: the framework on the terminal. Menu "Datei" with a dialog (an input line with a
// range validator, a label, a text and two buttons) and the file dialog on the working
// directory, "Hilfe" with a message box, and a status line with Alt-X to quit.
//
//   uidemo [--dialog]     --dialog opens the dialog at start (for measuring idle CPU)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "host/EndSignals.h"
#include "host/ScreenHost.h"
#include "machine/EndRequest.h"
#include "machine/Machine.h"
#include "machine/MachineConfig.h"
#include "text/Cp437.h"
#include "ui/App.h"
#include "ui/Dialogs.h"
#include "ui/FileDialog.h"
#include "ui/Menus.h"
#include "ui/MsgBox.h"
#include "ui/Validate.h"

using namespace ui;

namespace {

// These numbers link the menu items and status line keys to the cases in HandleEvent; a new
// command needs both ends.
constexpr uint16_t cmDialog = 100, cmAbout = 101, cmOpenFile = 102;

class DemoApp : public TApplication {
public:
    // Init runs in this constructor body because virtual calls made here reach the overrides
    // below; made from the TApplication constructor they would not.
    explicit DemoApp(bool openDialog) : openDialog_(openDialog) { Init(); }

    void InitMenuBar() override {
        TRect r = GetExtent();
        // B is exclusive, so the bar gets just the top row.
        r.B.Y = r.A.Y + 1;
        // The last argument of each NewItem and NewSubMenu is its successor, so the lists are
        // built from the inside out and nullptr ends each one.
        MenuBar = new TMenuBar(
            r, NewMenu(NewSubMenu(
                   "~D~atei", hcNoContext,
                   NewMenu(NewItem("~D~ialog...", "F2", kbF2, cmDialog, hcNoContext,
                                   NewItem("Datei ö~f~fnen..."_cp.view(), "F3", kbF3, cmOpenFile, hcNoContext,
                                   NewLine(NewItem("~B~eenden", "Alt-X", kbAltX, cmQuit, hcNoContext, nullptr))))),
                   NewSubMenu("~H~ilfe", hcNoContext,
                              NewMenu(NewItem("~I~nfo...", "", kbNoKey, cmAbout, hcNoContext, nullptr)), nullptr))));
    }

    void InitStatusLine() override {
        TRect r = GetExtent();
        // Moves the top edge down to leave the bottom row: with B.Y at 25 the line occupies row
        // 24.
        r.A.Y = r.B.Y - 1;
        StatusLine = new TStatusLine(
            r, NewStatusDef(0, 0xFFFF,
                            NewStatusKey("~Alt-X~ Exit", kbAltX, cmQuit,
                                         NewStatusKey("~F2~ Dialog", kbF2, cmDialog,
                                                      NewStatusKey("~F3~ Datei", kbF3, cmOpenFile, nullptr))),
                            nullptr));
    }

    void HandleEvent(TEvent& ev) override {
        // The base class goes first and may consume the event; the test of What after it lets only
        // commands still pending through.
        TApplication::HandleEvent(ev);
        if (ev.What != evCommand) return;
        switch (ev.Command) {
        case cmDialog:
            runDialog();
            ClearEvent(ev);
            break;
        case cmOpenFile:
            openFile();
            ClearEvent(ev);
            break;
        case cmAbout:
            MessageBox("\x03uidemo\x0d\x0d\x03Views, Dialoge, Menüs"_cp.view(), {}, mfInformation | mfOKButton);
            ClearEvent(ev);
            break;
        default:
            break;
        }
    }

    void Idle() override {
        TApplication::Idle();
        if (openDialog_) {
            // Cleared before posting, so the dialog opens once and not again on each idle pass.
            // The posted command then takes the same path as F2 or the menu.
            openDialog_ = false;
            TEvent ev;
            ev.What = evCommand;
            ev.Command = cmDialog;
            PutEvent(ev);
        }
    }

private:
    void runDialog() {
        auto* d = new TDialog(TRect(0, 0, 44, 12), "Position");
        // The rectangle above therefore only fixes the size, 44 by 12; centring sets the position.
        d->Options |= ofCentered;
        d->Palette = dpBlueDialog;
        // \x03 centres a line and \x0d ends it. The character after such an escape must not be a
        // hex digit, or the compiler reads it as part of the escape.
        d->Insert(new TStaticText(TRect(3, 2, 41, 4), "\x03Sockelposition eingeben\x0d\x03(0 bis 3600)"));
        // Four characters are enough for 3600, the validator's upper limit, and they fix the size
        // of the data buffer below.
        auto* input = new TInputLine(TRect(16, 5, 24, 6), 4);
        input->SetValidator(new TRangeValidator(0, 3600));
        d->Insert(input);
        d->Insert(new TLabel(TRect(3, 5, 15, 6), "~W~ert:", input));
        d->Insert(new TButton(TRect(8, 8, 20, 10), "O~K~", cmOK, bfDefault));
        d->Insert(new TButton(TRect(23, 8, 36, 10), "Abbrechen", cmCancel, bfNormal));
        // After the last Insert, this moves the focus on from the buttons to the input line.
        d->SelectNext(false);
        // A length byte followed by the text, so the field starts with "1000". The dialog writes
        // its result back in the same form, hence 4 + 1 bytes.
        uint8_t data[5] = {4, '1', '0', '0', '0'};
        if (ExecuteDialog(d, data) == cmOK) {
            std::string value(reinterpret_cast<char*>(data + 1), data[0]);
            MessageBox("\x03Neuer Wert: %s", {value}, mfInformation | mfOKButton);
        }
    }

    void openFile() {
        auto* d = new TFileDialog("*.*", "Datei öffnen"_cp.view(), "~N~ame", fdOpenButton);
        uint8_t name[FileNameMaxLen + 1] = {};
        // Tests against cmCancel, not for cmOK, so the dialog may close with another command for
        // its open button.
        if (ExecuteDialog(d, name) != cmCancel) {
            std::string chosen(reinterpret_cast<char*>(name + 1), name[0]);
            MessageBox("\x03Gewählt:\x0d\x03%s"_cp.view(), {chosen}, mfInformation | mfOKButton);
        }
    }

    bool openDialog_;
};

} // namespace

int main(int argc, char** argv) {
    bool openDialog = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--dialog") == 0) {
            openDialog = true;
        } else {
            std::fprintf(stderr, "Aufruf: %s [--dialog]\n", argv[0]);
            return 2;
        }
    }
    host::InstallEndSignals();
    auto m = std::make_unique<machine::Machine>(machine::MachineConfig::bare(machine::ClockKind::Real));
    if (!host::StartScreenDriver(host::DriverKind::Terminal)) {
        std::fprintf(stderr, "%s\n", host::TerminalUnusableMessage().c_str());
        return EXIT_FAILURE;
    }
    {
        // The inner block destroys the app before StopScreenDriver runs, so its views are gone
        // while the screen driver still exists. The machine, declared outside, outlives both.
        DemoApp app(openDialog);
        app.Run();
    }
    StopScreenDriver();
    // A termination signal ended it in order: 128 + the signal, as the shell expects.
    return machine::endRequested() ? machine::endExitStatus() : 0;
}
