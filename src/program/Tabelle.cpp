// TTabelle: line numbers beside the program cells, and the one-line scroll that moves
// the numbers inside the owner's buffer.
#include "program/Tabelle.h"

#include <cstdlib>
#include <string>

#include "program/PrgDialog.h"

namespace {
constexpr uint8_t kNumberAttr = 0x17; // white on blue
}

const ui::TStreamRec RTabelle = ui::StreamRecOf<TTabelle>(otTabelle);

TTabelle::TTabelle(const ui::TRect& bounds, ui::TScrollBar* aVScrollBar, PRecCollection aRecordColl)
    : ui::TScroller(bounds, nullptr, aVScrollBar), RecordColl(aRecordColl) {
    Options &= ~ui::ofSelectable;
    SetLimit(0, RecordColl != nullptr ? RecordColl->Count : 0);
}

TTabelle::TTabelle(ui::TStream& s) : ui::TScroller(s) {
    DDelta.X = s.ReadInt();
    DDelta.Y = s.ReadInt();
    InBuffer = s.ReadByte() != 0;
    s.ReadLong();
    // A table is never kept with its program: a loaded one shows the program in memory.
    RecordColl = RecCollection;
}

void TTabelle::Store(ui::TStream& s) const {
    ui::TScroller::Store(s);
    s.WriteInt(static_cast<int16_t>(DDelta.X));
    s.WriteInt(static_cast<int16_t>(DDelta.Y));
    s.WriteByte(InBuffer ? 1 : 0);
    s.WriteLong(0);
}

void TTabelle::SetState(uint16_t aState, bool enable) { ui::TView::SetState(aState, enable); }

void TTabelle::Draw() {
    HideCursor();
    int rows = Size.Y;
    int i = -1; // last row already drawn
    // Whatever moved the first line (keys, scroll bar, ScrollTo, SetLimit), the owner
    // reloads its cells from the new first line.
    if (Delta.Y != DDelta.Y) ui::Message(Owner, ui::evBroadcast, cmTabScroll, &Delta.Y);

    const uint16_t* buffer = Owner != nullptr ? Owner->Buffer : nullptr;
    if (buffer != nullptr && InBuffer && Delta.X == DDelta.X && std::abs(Delta.Y - DDelta.Y) == 1 && Size.Y > 1 &&
        Size == DSize) {
        // The owner's buffer holds its drawing row after row in its own width; our rows
        // lie in it at our origin. Move the numbers by one row and draw only the new one.
        const int width = Owner->Size.X;
        auto ownerRow = [&](int row) { return buffer + (Origin.Y + row) * width + Origin.X; };
        if (Delta.Y > DDelta.Y) {
            for (int row = 0; row <= Size.Y - 2; ++row) WriteBuf(0, row, Size.X, 1, ownerRow(row + 1));
            i = Size.Y - 2;
        } else {
            for (int row = Size.Y - 1; row >= 1; --row) WriteBuf(0, row, Size.X, 1, ownerRow(row - 1));
            rows = 1;
        }
    }
    while (i < rows - 1) DrawRecord(++i);
    DDelta = Delta;
    DSize = Size;
    InBuffer = Owner != nullptr && Owner->Buffer != nullptr;
}

void TTabelle::DrawRecord(int row) {
    ui::TDrawBuffer b;
    b.MoveChar(0, ' ', kNumberAttr, Size.X);
    std::string number = std::to_string(Delta.Y + row + 1);
    if (number.size() < 4) number.insert(0, 4 - number.size(), ' ');
    b.MoveStr(0, number, kNumberAttr);
    WriteLine(0, row, Size.X, 1, b);
}
