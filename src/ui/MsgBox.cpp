// Message boxes with the framework's German titles and buttons.
#include "ui/MsgBox.h"

#include <algorithm>
#include <string>
#include <vector>

#include "text/Cp437.h"
#include "ui/App.h"
#include "ui/Dialogs.h"

namespace ui {

namespace {

// Builds a modal dialog with a text and up to four centred buttons, runs it and returns the chosen
// command. Guards form a stack through previous_, and the innermost one's callback runs just
// before the dialog is shown.
TMessageBoxGuard* gInnermostGuard = nullptr; // main thread only, as every view

} // namespace

TMessageBoxGuard::TMessageBoxGuard(void (*before)()) : before_(before), previous_(gInnermostGuard) {
    gInnermostGuard = this;
}

TMessageBoxGuard::~TMessageBoxGuard() {
    // Guards end in the reverse order of their start (they belong to nested views).
    if (gInnermostGuard == this) gInnermostGuard = previous_;
}

void BeforeMessageBox() {
    // Outer guards are not called, even when the innermost has a null callback.
    if (gInnermostGuard != nullptr && gInnermostGuard->before_ != nullptr) gInnermostGuard->before_();
}

uint16_t MessageBoxRect(const TRect& r, std::string_view msg, std::span<const FormatArg> params,
                        uint16_t options) {
    static const std::string titles[] = {"Warnung"_cp, "Fehler"_cp, "Information"_cp, "Bestätigung"_cp};
    static const std::string buttonNames[] = {"~J~a"_cp, "~N~ein"_cp, "O~K~"_cp, "Abbrechen"_cp};
    static const uint16_t commands[] = {cmYes, cmNo, cmOK, cmCancel};

    // The low two bits pick the title, the bits from 0x0100 the buttons: 0x0303 gives
    // "Bestätigung" with Ja and Nein.
    auto* dialog = new TDialog(r, titles[options & 0x3]);
    std::string text;
    FormatStr(text, msg, params);
    dialog->Insert(new TStaticText(TRect(3, 2, dialog->Size.X - 2, dialog->Size.Y - 3), text));

    std::vector<TButton*> buttons;
    // Starts at -2 because each button adds a gap of 2 but the last needs none. Two buttons of 10
    // make 22, so in a width of 40 they start at 9 and 21.
    int x = -2;
    for (int i = 0; i < 4; ++i) {
        if (options & (0x0100 << i)) {
            // Ten columns as usual; wider when the German text needs it ("Abbrechen").
            int w = std::max(10, CStrLen(buttonNames[i]) + 3);
            auto* b = new TButton(TRect(0, 0, w, 2), buttonNames[i], commands[i], bfNormal);
            x += b->Size.X + 2;
            buttons.push_back(b);
        }
    }
    x = (dialog->Size.X - x) / 2;
    for (TButton* b : buttons) {
        dialog->Insert(b);
        b->MoveTo(x, dialog->Size.Y - 3);
        x += b->Size.X + 2;
    }
    dialog->SelectNext(false);

    // Stays the answer when there is no host to run the dialog.
    uint16_t result = cmCancel;
    BeforeMessageBox();
    TGroup* host = (options & mfInsertInApp) ? static_cast<TGroup*>(Application) : static_cast<TGroup*>(DeskTop);
    if (host != nullptr) result = host->ExecView(dialog);
    delete dialog;
    return result;
}

uint16_t MessageBox(std::string_view msg, std::span<const FormatArg> params, uint16_t options) {
    TRect r(0, 0, 40, 9);
    TGroup* host = (options & mfInsertInApp) ? static_cast<TGroup*>(Application) : static_cast<TGroup*>(DeskTop);
    // Centres the box: a host of 80 by 23 puts it at 20, 7.
    if (host != nullptr) r.Move((host->Size.X - r.B.X) / 2, (host->Size.Y - r.B.Y) / 2);
    return MessageBoxRect(r, msg, params, options);
}

} // namespace ui
