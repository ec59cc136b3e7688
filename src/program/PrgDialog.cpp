// TPrgDialog: layout, the page of 64 cells, navigation and line editing.
#include "program/PrgDialog.h"

#include <algorithm>

#include "text/Cp437.h"
#include "program/CellText.h"
#include "program/TabInputLine.h"
#include "program/TableText.h"
#include "robot/Robot.h"
#include "shared/FarbTxt.h"
#include "shared/MessageBoxes.h"

namespace {

// Shows 16 program lines at a time as 64 input cells and turns keys, clicks and commands into
// focus moves, scrolling and line edits. Records reach the cells through Scroll and return through
// DataUpdate, with TabelleRec as the buffer between. Both need to agree on the line in row 0, so
// the page is stored before the table moves or a line is inserted or deleted. HandleEvent does its
// checks and key handling before the base dialog sees an event, and follows the focus or runs
// commands afterwards.
constexpr uint8_t kFrameAttr = 0x17;
constexpr int kRows = 16;
constexpr int kCells = 64;
constexpr int kFirstRowY = 3;
constexpr int kCellX[4] = {8, 19, 30, 41};

// The cell column (0..3) of a dialog column, -1 on a separator or outside the cells.
int cellColumnAt(int x) {
    for (int c = 0; c < 4; ++c)
        if (x >= kCellX[c] && x < kCellX[c] + 10) return c;
    return -1;
}

// Page index (4 * row + column) of a cell, from its place in the dialog; -1 for others.
int cellIndexOf(const ui::TView* v) {
    // The cast also turns a null view into -1, so Current can be passed unchecked. A cell with
    // origin (30, 5) is row 2, column 2, index 10.
    if (dynamic_cast<const TTabInputLine*>(v) == nullptr) return -1;
    int row = v->Origin.Y - kFirstRowY;
    int col = cellColumnAt(v->Origin.X);
    if (row < 0 || row >= kRows || col < 0) return -1;
    return 4 * row + col;
}

} // namespace

const ui::TStreamRec RPrgDialog = ui::StreamRecOf<TPrgDialog>(otPrgDialog);

TPrgDialog::TPrgDialog(const ui::TRect& bounds, std::string_view aTitle, PRecCollection aRecordColl)
    : ui::TDialog(bounds, aTitle) {
    EventMask |= ui::evBroadcast;
    Options |= ui::ofCentered | ui::ofPreProcess;
    Flags = ui::wfMove | ui::wfClose;
    Palette = ui::dpBlueDialog;
    HelpCtx = hcPrgDialog;
    // The editor always works on at least one line; a program file may hold none.
    if (aRecordColl->Count == 0) NeueZeile(*aRecordColl, TRecord{}, 0);

    const int W = Size.X;
    auto* bar = new ui::TScrollBar(ui::TRect(W - 25, 1, W - 24, 19));
    Insert(bar);
    Tabelle = new TTabelle(ui::TRect(1, 3, 7, 19), bar, aRecordColl);
    Insert(Tabelle);
    Insert(new TFarbText(ui::TRect(1, 1, 52, 2), kTableHeading, kFrameAttr));
    Insert(new TFarbText(ui::TRect(1, 2, 52, 3), kTableRule, kFrameAttr));
    for (int y = kFirstRowY; y < kFirstRowY + kRows; ++y)
        Insert(new TFarbText(ui::TRect(7, y, 52, y + 1), "│          │          │          │          │"_cp, kFrameAttr));
    // Row by row, left to right: this order gives the cells their places in TabelleRec and lets
    // one focus step mean a column and four steps a row.
    for (int y = kFirstRowY; y < kFirstRowY + kRows; ++y)
        for (int x : kCellX) Insert(new TTabInputLine(ui::TRect(x, y, x + 10, y + 1), 4));
    struct ButtonDef {
        int top;
        std::string_view title;
        uint16_t command;
    };
    static const auto einfuegen = "Zeile ~e~infügen"_cp;
    static const auto loeschen = "Zeile ~l~öschen "_cp;
    const ButtonDef buttons[] = {
        {2, einfuegen.view(), cmZeileEinfuegen}, {4, loeschen.view(), cmZeileLoeschen},
        {8, "Position ~a~nfahren", cmPosAnfahren}, {10, "~P~rogrammstart", cmPrgStart},
        {14, "~H~eimposition", cmPrgHeimPos},      {17, "~B~eenden", ui::cmOK},
    };
    for (const auto& b : buttons) {
        auto* button = new ui::TButton(ui::TRect(54, b.top, 75, b.top + 2), b.title, b.command, ui::bfNormal);
        // A click presses a button without taking the focus from the cell: the focused
        // cell is the one CurrentRecord names, which the checks and runs rely on.
        button->Options &= ~ui::ofSelectable;
        Insert(button);
    }

    SelectNext(false); // the first cell: line 1, Sockel
    Scroll(0);
    CurrentRecord = 0;

    Set_V1(0);
    Set_V2(0);
    Set_V3(0);
    Set_V4(220);
    Notaus();
}

TPrgDialog::TPrgDialog(ui::TStream& s) : ui::TDialog(s) {
    CurrentRecord = s.ReadInt();
    GetSubViewPtr(s, Tabelle);
    // The destructor stores the page through the table into the program: a dialog without
    // its table, a cell outside the page, a table above the first line or cells that are
    // not the 64 of the transfer record fail the stream and keep their hands off it.
    if (s.Status != ui::stOk) {
        Tabelle = nullptr;
    } else if (Tabelle == nullptr || CurrentRecord < 0 || CurrentRecord >= kCells || Tabelle->Delta.Y < 0 ||
               DataSize() != sizeof(TTabelleRec)) {
        Tabelle = nullptr;
        s.Error(ui::stReadError, 0);
    }
}

TPrgDialog::~TPrgDialog() {
    if (Tabelle != nullptr && Tabelle->RecordColl != nullptr) DataUpdate();
}

void TPrgDialog::Store(ui::TStream& s) const {
    ui::TDialog::Store(s);
    s.WriteInt(CurrentRecord);
    PutSubViewPtr(s, Tabelle);
}

int16_t TPrgDialog::LineCount() const { return Tabelle->RecordColl->Count; }

int16_t TPrgDialog::FocusedLine() const { return static_cast<int16_t>(CurrentRecord / 4 + Tabelle->Delta.Y); }

int32_t TPrgDialog::LineValue(int16_t line, int c) const {
    PRecCollection coll = Tabelle->RecordColl;
    // A line past the end starts at the last one. The search reads the stored records, not the
    // cells, so edits on the page count only after DataUpdate.
    for (int16_t l = std::min<int16_t>(line, static_cast<int16_t>(coll->Count - 1)); l >= 0; --l) {
        const auto& m = coll->Line(l)->TransferRecord.M[c];
        if (!m.Empty()) return CellNumberOr0(m.View());
    }
    return 0;
}

void TPrgDialog::Scroll(int16_t top) {
    PRecCollection coll = Tabelle->RecordColl;
    for (int r = 0; r < kRows; ++r) {
        const int line = top + r;
        for (int c = 0; c < 4; ++c) {
            auto& entry = TabelleRec.R[4 * r + c];
            entry = std::string_view();
            if (line >= 0 && line < coll->Count) {
                entry = PageCellText(coll->Line(static_cast<int16_t>(line))->TransferRecord.M[c].View());
            }
        }
    }
    SetData(&TabelleRec);
}

void TPrgDialog::DataUpdate() {
    GetData(&TabelleRec);
    PRecCollection coll = Tabelle->RecordColl;
    for (int r = 0; r < kRows && Tabelle->Delta.Y + r < coll->Count; ++r) {
        auto& line = coll->Line(static_cast<int16_t>(Tabelle->Delta.Y + r))->TransferRecord;
        for (int c = 0; c < 4; ++c) line.M[c] = TabelleRec.R[4 * r + c].View();
    }
}

ui::TView* TPrgDialog::FindNext(bool back, uint8_t n) {
    if (Current == nullptr) return nullptr;
    ui::TView* p = Current;
    // Moves in whole strides of n and tests only the view it lands on, so four steps reach the
    // same column in the neighbouring row. A landing place that is hidden, disabled or not
    // selectable costs another stride. The views form a ring, so the loop comes back to Current at
    // the latest; n = 0 ends there at once and gives nullptr.
    do {
        for (int k = 0; k < n; ++k) p = back ? p->Next : p->Prev();
    } while (!(((p->State & (ui::sfVisible | ui::sfDisabled)) == ui::sfVisible) && (p->Options & ui::ofSelectable)) &&
             p != Current);
    return p != Current ? p : nullptr;
}

bool TPrgDialog::FocusNext(bool back, uint8_t n) {
    ui::TView* p = FindNext(back, n);
    // Having no other view to go to counts as success: Prgstart with the focus in row 0 asks for 0
    // steps, gets true and subtracts 0.
    return p == nullptr || p->Focus();
}

bool TPrgDialog::appendEmptyLine() {
    PRecCollection coll = Tabelle->RecordColl;
    const int16_t before = coll->Count;
    NeueZeile(*coll, TRecord{}, before);
    Tabelle->SetLimit(0, coll->Count);
    // The count shows whether the line was taken; the key handlers go on only if it was, so the
    // focus does not reach a row without a line.
    return coll->Count != before;
}

bool TPrgDialog::lastRowInUse() const {
    // Reads TabelleRec, so DataUpdate has to run first. With 3 lines last is 11 and cells 8 to 11
    // are tested; without any line the index would be negative.
    const int last = std::min(kCells - 1, 4 * LineCount() - 1);
    for (int i = last - 3; i <= last; ++i)
        if (!TabelleRec.R[i].Empty()) return true;
    return false;
}

void TPrgDialog::scrollBy(int lines) { Tabelle->ScrollTo(0, Tabelle->Delta.Y + lines); }

void TPrgDialog::ZeileEinfuegen() {
    const int16_t L = FocusedLine();
    if (L >= LineCount() - 1) return;
    // Stored before the insertion, since afterwards the lower rows would belong to lines that have
    // moved down by one. The focus keeps its cell, which then shows the new empty line.
    DataUpdate();
    NeueZeile(*Tabelle->RecordColl, TRecord{}, L);
    Tabelle->SetLimit(0, LineCount());
    Scroll(static_cast<int16_t>(Tabelle->Delta.Y));
}

void TPrgDialog::ZeileLoeschen() {
    const int16_t L = FocusedLine();
    // Refusing the last line also keeps the program from becoming empty, and guarantees that a
    // following line moves up to index L.
    if (L >= LineCount() - 1) return;
    if (AbfrageOK("Warnung", "\x03Zeile %d löschen ?"_cp, {int32_t{L} + 1}) != ui::cmYes) return;
    DataUpdate();
    Tabelle->RecordColl->AtFree(L);
    // Reloaded before SetLimit: if the smaller limit moves the scroll bar, HandleEvent stores the
    // cells, and they must already show the shortened program.
    Scroll(static_cast<int16_t>(Tabelle->Delta.Y));
    Tabelle->SetLimit(0, LineCount());
}

// ---- events --------------------------------------------------------------------------

bool TPrgDialog::Valid(uint16_t command) {
    const bool ok = ui::TDialog::Valid(command);
    if (const int i = cellIndexOf(Current); i >= 0) CurrentRecord = static_cast<int16_t>(i);
    return ok;
}

bool TPrgDialog::handleMouse(ui::TEvent& ev) {
    const ui::TPoint p = MakeLocal(ev.Where);
    if (p.X == 52 && p.Y >= 1 && p.Y <= 18) { // the scroll bar
        if (!LineVerify()) ClearEvent(ev);
        return ev.What == ui::evNothing;
    }
    if (p.X < 8 || p.X > 50 || p.Y < kFirstRowY || p.Y > kFirstRowY + kRows - 1) return false;
    const int r = p.Y - kFirstRowY;
    // A click in the focused row passes without the coupling check. In a program of 3 lines a
    // click on row 5 is swallowed, since no line stands there.
    if (r >= LineCount() || (r != CurrentRecord / 4 && !LineVerify())) {
        ClearEvent(ev);
        return true;
    }
    return false;
}

void TPrgDialog::keyForward() {
    const int count = LineCount();
    const int last = std::min(kCells - 1, 4 * count - 1);
    const bool moreBelow = Tabelle->Delta.Y + kRows < count;
    auto nextLineFromLastRow = [&] {
        // The focus goes back from cell 63 to 60 and the page then moves by a line, so cell 60
        // shows the first column of the next line.
        if (LineVerify() && FocusNext(true, 3)) {
            scrollBy(1);
            CurrentRecord -= 3;
        }
    };
    if (CurrentRecord < last) {
        if (CurrentRecord % 4 == 3 && !LineVerify()) return;
        if (FocusNext(false, 1)) CurrentRecord += 1;
    } else if (moreBelow) {
        DataUpdate();
        nextLineFromLastRow();
    } else {
        DataUpdate();
        // An empty last line stops here, so repeated Enter does not pile up blank lines.
        if (!lastRowInUse() || !appendEmptyLine()) return;
        // last still describes the page before the append: 63 means it was full and has to scroll,
        // 11 means the new line is row 3 and cell 12 is next.
        if (last == kCells - 1) nextLineFromLastRow();
        else if (LineVerify() && FocusNext(false, 1)) CurrentRecord += 1;
    }
}

void TPrgDialog::keyLeft() {
    if (CurrentRecord > 0) {
        if (CurrentRecord % 4 == 0 && !LineVerify()) return;
        if (FocusNext(true, 1)) CurrentRecord -= 1;
    } else if (Tabelle->Delta.Y > 0) {
        if (LineVerify() && FocusNext(false, 3)) {
            DataUpdate();
            scrollBy(-1);
            CurrentRecord += 3;
        }
    }
}

void TPrgDialog::keyDown() {
    const int count = LineCount();
    const int last = std::min(kCells - 1, 4 * count - 1);
    // First cell of the last line on the page: with 3 lines it is 8, so cells 0 to 7 can go down
    // one row.
    const int lim = std::min(kCells - 4, 4 * count - 4);
    if (CurrentRecord < lim) {
        if (LineVerify() && FocusNext(false, 4)) CurrentRecord += 4;
    } else if (Tabelle->Delta.Y + kRows < count) {
        DataUpdate();
        if (LineVerify()) scrollBy(1);
    } else {
        DataUpdate();
        if (!LineVerify() || !lastRowInUse() || !appendEmptyLine()) return;
        if (last == kCells - 1) scrollBy(1);
        else if (FocusNext(false, 4)) CurrentRecord += 4;
    }
}

void TPrgDialog::keyUp() {
    if (CurrentRecord > 3) {
        if (LineVerify() && FocusNext(true, 4)) CurrentRecord -= 4;
    } else if (Tabelle->Delta.Y > 0) {
        DataUpdate();
        if (LineVerify()) scrollBy(-1);
    }
}

bool TPrgDialog::handleKey(ui::TEvent& ev) {
    switch (ev.KeyCode) {
    // Swallowed, because the base dialog would move the focus on Tab without changing
    // CurrentRecord.
    case ui::kbTab:
    case ui::kbShiftTab: break;
    case ui::kbEnter:
    case ui::kbRight: keyForward(); break;
    case ui::kbLeft: keyLeft(); break;
    case ui::kbDown: keyDown(); break;
    case ui::kbUp: keyUp(); break;
    case ui::kbF1: ZeileEinfuegen(); break;
    case ui::kbF3: ZeileLoeschen(); break;
    default: return false;
    }
    ClearEvent(ev);
    return true;
}

void TPrgDialog::HandleEvent(ui::TEvent& ev) {
    int pressedCell = -1;
    if (ev.What == ui::evMouseDown) {
        if (handleMouse(ev)) return;
        const ui::TPoint p = MakeLocal(ev.Where);
        const int c = cellColumnAt(p.X);
        if (c >= 0 && p.Y >= kFirstRowY && p.Y < kFirstRowY + kRows) pressedCell = 4 * (p.Y - kFirstRowY) + c;
    }
    if (ev.What == ui::evKeyDown && handleKey(ev)) return;
    if (ev.What == ui::evBroadcast && ev.Command == ui::cmScrollBarChanged && ev.InfoPtr == Tabelle->VScrollBar)
        DataUpdate(); // store the page while Delta.Y still names it
    // A faulty line keeps the dialog open: the cancel command is cleared before the base class can
    // act on it.
    if (ev.What == ui::evCommand && ev.Command == ui::cmCancel && !LineVerify()) {
        ClearEvent(ev);
        return;
    }

    ui::TDialog::HandleEvent(ev);

    // The old cell may have refused to release the focus, so the clicked index is taken over only
    // if Current really is that cell.
    if (pressedCell >= 0 && cellIndexOf(Current) == pressedCell) CurrentRecord = static_cast<int16_t>(pressedCell);
    if (ev.What == ui::evBroadcast && ev.Command == cmTabScroll) {
        Scroll(static_cast<int16_t>(*static_cast<const int*>(ev.InfoPtr)));
        ClearEvent(ev);
    } else if (ev.What == ui::evCommand) {
        switch (ev.Command) {
        case cmPosAnfahren:
            if (LineVerify()) Position_anfahren();
            break;
        case cmZeileEinfuegen: ZeileEinfuegen(); break;
        case cmZeileLoeschen: ZeileLoeschen(); break;
        case cmPrgStart:
            if (VerifyPrg()) Prgstart();
            break;
        case cmPrgHeimPos: Heimposition(); break;
        default: return;
        }
        ClearEvent(ev);
    }
}
