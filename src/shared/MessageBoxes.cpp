/*
 * Builds modal dialogs that live for one call: each function creates the dialog, inserts its text
 * and buttons, runs BeforeMessageBox before ExecView, and deletes the dialog afterwards. MeldeBox
 * drops the result, while AbfrageOK hands it to the caller.
 */
#include "shared/MessageBoxes.h"

#include "text/Cp437.h"
#include "ui/App.h"
#include "ui/Dialogs.h"
#include "ui/MsgBox.h"

void MeldeBox(const ui::TRect& R, std::string_view title, std::string_view format,
              std::initializer_list<ui::FormatArg> params) {
    auto* d = new ui::TDialog(R, title);
    d->Options |= ui::ofCentered;
    d->DragMode = ui::dmLimitAll;
    std::string text = ui::FormatStr(format, params);
    d->Insert(new ui::TStaticText(ui::TRect(3, 2, R.B.X - 2, R.B.Y - 3), text));
    // The button is 10 columns wide and centred on the box: R from (1,1) to (40,9) gives W = 39
    // and columns 14 to 24.
    const int W = R.B.X - R.A.X;
    d->Insert(new ui::TButton(ui::TRect(W / 2 - 5, R.B.Y - 4, W / 2 + 5, R.B.Y - 2), "OK", ui::cmCancel,
                              ui::bfNormal));
    d->SelectNext(false);
    ui::BeforeMessageBox();
    ui::DeskTop->ExecView(d);
    delete d;
}

uint16_t AbfrageOK(std::string_view Titel, std::string_view Format, std::initializer_list<ui::FormatArg> Params) {
    auto* d = new ui::TDialog(ui::TRect(1, 1, 40, 9), Titel);
    d->Options |= ui::ofCentered;
    d->DragMode = ui::dmLimitAll;
    d->Flags = ui::wfMove | ui::wfClose;
    d->Palette = ui::dpGrayDialog;
    std::string text = ui::FormatStr(Format, Params);
    d->Insert(new ui::TStaticText(ui::TRect(2, 2, 37, 4), text));
    const int H = d->Size.Y;
    d->Insert(new ui::TButton(ui::TRect(7, H - 3, 17, H - 1), "~J~a"_cp, ui::cmYes, ui::bfNormal));
    d->Insert(new ui::TButton(ui::TRect(21, H - 3, 31, H - 1), "~N~ein"_cp, ui::cmNo, ui::bfNormal));
    d->SelectNext(false);
    ui::BeforeMessageBox();
    // The closing command is kept in r because the dialog is gone before the return.
    uint16_t r = ui::DeskTop->ExecView(d);
    delete d;
    return r;
}
