// TTabInputLine: one cell of the program table.
#include "program/TabInputLine.h"

#include <algorithm>

#include "program/CellRule.h"
#include "program/CellText.h"
#include "shared/RangeValidator.h"
#include "shared/Records.h"

namespace {
// Edits one number in a table cell: typed and deleted characters are tried on the text, tested by
// the column's validator and taken back whole if refused. HandleEvent saves the state, changes the
// text and calls checkEdit, which goes back through undoEdit and sets undone_ so that the
// selection is left as it was. Valid puts the text into its final right-aligned form before the
// base class checks it. The cell's left edge decides its range, both when built and when loaded.
constexpr uint8_t kFocusedAttr = 0x5F; // bright white on magenta
constexpr uint8_t kNormalAttr = 0x17;  // white on blue
constexpr uint8_t kSelectAttr = 0x70;  // black on light grey
constexpr char kCtrlY = 0x19;
} // namespace

const ui::TStreamRec RTabInputLine = ui::StreamRecOf<TTabInputLine>(otTabInputLine);

ui::TValidator* TTabInputLine::ColumnValidator(int x) {
    for (int c = 0; c < 4; ++c)
        if (x == kCellLeftEdge[c]) return new TMyRangeValidator(0, kColumnMax[c]);
    return nullptr;
}

TTabInputLine::TTabInputLine(const ui::TRect& bounds, int aMaxLen) : ui::TInputLine(bounds, aMaxLen) {
    State |= ui::sfCursorVis;
    // Makes the cell run Valid before it gives up the focus, which is how a focus step in the
    // dialog can fail.
    Options |= ui::ofValidate;
    SetValidator(ColumnValidator(bounds.A.X));
}

TTabInputLine::TTabInputLine(ui::TStream& s) : ui::TInputLine(s) {
    SetValidator(ColumnValidator(Origin.X));
}

void TTabInputLine::Store(ui::TStream& s) const {
    // The input line's form with a nil validator: the column gives it back on loading.
    ui::TView::Store(s);
    // TInputLine's own Store is bypassed, so these fields must keep the order its stream
    // constructor reads.
    for (int v : {MaxLen, CurPos, FirstPos, SelStart, SelEnd}) s.WriteInt(static_cast<int16_t>(v));
    s.WriteStr(Data);
    s.Put(nullptr);
}

void TTabInputLine::Draw() {
    const bool focused = (State & ui::sfFocused) != 0;
    const uint8_t color = focused ? kFocusedAttr : kNormalAttr;
    const int col = textColumn();
    ui::TDrawBuffer b;
    b.MoveChar(0, ' ', color, Size.X);
    if (FirstPos < static_cast<int>(Data.size()))
        b.MoveStr(col,
                  std::string_view(Data).substr(static_cast<std::size_t>(FirstPos),
                                                static_cast<std::size_t>(std::max(0, Size.X - 2))),
                  color);
    if (focused) {
        int l = std::max(0, SelStart - FirstPos);
        int r = std::min(Size.X - 2, SelEnd - FirstPos);
        // Character 0 changes only the colour and leaves the text. Both ends are clipped to the
        // visible part, Size.X - 2 columns, which is 8 in a cell of width 10.
        if (l < r) b.MoveChar(l + col, 0, kSelectAttr, r - l);
    }
    WriteLine(0, 0, Size.X, Size.Y, b);
    SetCursor(CurPos - FirstPos + col, 0);
}

void TTabInputLine::saveEdit() {
    saveState();
    savedAtEnd_ = CurPos == static_cast<int>(Data.size());
}

void TTabInputLine::undoEdit() {
    restoreState();
    undone_ = true;
}

bool TTabInputLine::checkEdit(bool noAutoFill) {
    if (Validator == nullptr) return true;
    // The validator gets a copy, so anything it changes there does not reach Data.
    std::string probe = CellTestForm(Data);
    if (!Validator->IsValidInput(probe, noAutoFill)) {
        undoEdit();
        return false;
    }
    if (savedAtEnd_ && Data.size() > oldData_.size()) CurPos = static_cast<int>(Data.size());
    return true;
}

void TTabInputLine::handleMouse(ui::TEvent& ev) {
    if (ev.Double) {
        SelectAll(true);
    } else {
        auto posUnder = [&] {
            int x = std::max(MakeLocal(ev.Where).X, textColumn());
            return std::clamp(x - textColumn() + FirstPos, 0, static_cast<int>(Data.size()));
        };
        const int anchor = posUnder();
        do {
            CurPos = posUnder();
            adjustSelectBlock(anchor);
            DrawView();
        } while (MouseEvent(ev, ui::evMouseMove | ui::evMouseAuto));
    }
    ClearEvent(ev);
}

void TTabInputLine::HandleEvent(ui::TEvent& ev) {
    ui::TView::HandleEvent(ev);
    if (!(State & ui::sfSelected)) return;
    if (ev.What == ui::evMouseDown) {
        handleMouse(ev);
        return;
    }
    if (ev.What != ui::evKeyDown) return;

    saveEdit();
    undone_ = false;
    ev.KeyCode = ui::CtrlToArrow(ev.KeyCode);
    const uint8_t scan = ev.ScanCode;
    const bool padKey = scan == (ui::kbHome >> 8) || scan == (ui::kbLeft >> 8) || scan == (ui::kbRight >> 8) ||
                        scan == (ui::kbEnd >> 8) || scan == (ui::kbCtrlLeft >> 8) || scan == (ui::kbCtrlRight >> 8);
    int anchor = 0;
    bool extend = false;
    if (padKey && (ui::GetShiftState() & 0x03) != 0) {
        // Drops the digit a shifted keypad key can carry, so it moves the cursor instead of
        // typing.
        ev.CharCode = 0;
        // The end of the selection away from the cursor stays fixed: with 1 to 3 selected and the
        // cursor at 3, the anchor is 1.
        anchor = CurPos == SelEnd ? SelStart : SelEnd;
        extend = true;
    }
    const int len = static_cast<int>(Data.size());
    switch (ev.KeyCode) {
    case ui::kbLeft:
        if (CurPos > 0) --CurPos;
        break;
    case ui::kbRight:
        if (CurPos < len) {
            ++CurPos;
            checkEdit(true);
        }
        break;
    case ui::kbBack:
        if (CurPos > 0) {
            Data.erase(static_cast<std::size_t>(CurPos - 1), 1);
            --CurPos;
            if (FirstPos > 0) --FirstPos;
            checkEdit(true);
        }
        break;
    case ui::kbDel:
        // Without a selection the character at the cursor is selected first, so deleteSelect
        // serves both cases; at the end of the text nothing is removed.
        if (SelStart == SelEnd && CurPos < len) {
            SelStart = CurPos;
            SelEnd = CurPos + 1;
        }
        deleteSelect();
        checkEdit(true);
        break;
    default:
        if (ev.CharCode >= ' ') {
            if (State & ui::sfCursorIns) {
                // Overwriting removes the character under the cursor first, so a full cell of 4
                // has room for the new one.
                if (CurPos < static_cast<int>(Data.size())) Data.erase(static_cast<std::size_t>(CurPos), 1);
            } else {
                deleteSelect();
            }
            // Tested twice, after the removal and after the insertion. If the first test fails,
            // the state is already restored and nothing is inserted.
            if (checkEdit(true)) {
                if (static_cast<int>(Data.size()) < MaxLen) {
                    if (FirstPos > CurPos) FirstPos = CurPos;
                    Data.insert(Data.begin() + CurPos, static_cast<char>(ev.CharCode));
                    ++CurPos;
                }
                checkEdit(false);
            }
        } else if (ev.CharCode == kCtrlY) {
            Data.clear();
            CurPos = 0;
        } else {
            return; // Tab, Enter, Home, End, Ins, function and Alt keys: the owner's
        }
        break;
    }
    // A refused keystroke is undone completely, selection included.
    if (!undone_) {
        if (extend) {
            adjustSelectBlock(anchor);
        } else {
            SelStart = SelEnd = CurPos;
        }
    }
    if (FirstPos > CurPos) FirstPos = CurPos;
    // Keeps the cursor within reach of the visible text: at width 10, CurPos 9 gives FirstPos 1.
    if (FirstPos < CurPos - Size.X + 2) FirstPos = CurPos - Size.X + 2;
    DrawView();
    ClearEvent(ev);
}

bool TTabInputLine::Valid(uint16_t command) {
    int32_t v = 0;
    // A text that is not a number is emptied, and a number is written anew without leading zeros.
    // This happens before the range check, so even a refused cell has been rewritten.
    if (ReadCellNumber(Data, v)) Data = RightAligned(std::to_string(v));
    else Data.clear();
    CurPos = static_cast<int>(Data.size());
    DrawView();
    return ui::TInputLine::Valid(command);
}
