/*
 * Both functions build a dialog on the heap, run it modally and delete it afterwards, which also
 * frees the inserted controls. MeldeBox drops the result of ExecView, while AbfrageOK hands it to
 * the caller.
 */
#include "shared/MessageBoxes.h"

#include "text/Cp437.h"
#include "tv/App.h"
#include "tv/Dialogs.h"

void MeldeBox(const tv::TRect& R, std::string_view title, std::string_view format,
              std::initializer_list<tv::FormatArg> params) {
    auto* d = new tv::TDialog(R, title);
    d->Options |= tv::ofCentered;
    d->DragMode = tv::dmLimitAll;
    std::string text = tv::FormatStr(format, params);
    d->Insert(new tv::TStaticText(tv::TRect(3, 2, R.B.X - 2, R.B.Y - 3), text));
    const int W = R.B.X - R.A.X;
    // The button sends cmCancel, so OK ends the box just as Esc does. For R = (0,0)-(32,9) it
    // spans columns 11 to 21 and rows 5 to 7.
    d->Insert(new tv::TButton(tv::TRect(W / 2 - 5, R.B.Y - 4, W / 2 + 5, R.B.Y - 2), "OK", tv::cmCancel,
                              tv::bfNormal));
    d->SelectNext(false);
    tv::DeskTop->ExecView(d);
    delete d;
}

uint16_t AbfrageOK(std::string_view Titel, std::string_view Format, std::initializer_list<tv::FormatArg> Params) {
    auto* d = new tv::TDialog(tv::TRect(1, 1, 40, 9), Titel);
    d->Options |= tv::ofCentered;
    d->DragMode = tv::dmLimitAll;
    d->Flags = tv::wfMove | tv::wfClose;
    d->Palette = tv::dpGrayDialog;
    std::string text = tv::FormatStr(Format, Params);
    d->Insert(new tv::TStaticText(tv::TRect(2, 2, 37, 4), text));
    const int H = d->Size.Y;
    d->Insert(new tv::TButton(tv::TRect(7, H - 3, 17, H - 1), "~J~a"_cp, tv::cmYes, tv::bfNormal));
    d->Insert(new tv::TButton(tv::TRect(21, H - 3, 31, H - 1), "~N~ein"_cp, tv::cmNo, tv::bfNormal));
    // Must follow the inserts, since it moves the focus among controls already present.
    d->SelectNext(false);
    uint16_t r = tv::DeskTop->ExecView(d);
    delete d;
    return r;
}
