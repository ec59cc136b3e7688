#pragma once
// The program table: a scroller over the program's lines that draws the column of line
// numbers at the left of the 16 x 4 cells and tells its owner when the first visible line
// changes (broadcast cmTabScroll with a pointer to Delta.Y). It never takes the focus.
//
// Delta.Y is the index of the line in row 0, Limit.Y the number of lines. Scrolling by
// one line moves the other rows' numbers inside the owner's buffer and draws one number.
//
// Stream form (1200): the scroller's, then DDelta.X, DDelta.Y (16 bit each), InBuffer
// (1 byte) and a 4-byte field for the program (always written as 0; a loaded table
// shows the program in memory, RecCollection).
#include <cstdint>

#include "shared/Records.h"
#include "ui/Scrollers.h"

class TTabelle : public ui::TScroller {
public:
    PRecCollection RecordColl = nullptr; // the program; not owned
    ui::TPoint DDelta{};                 // Delta at the end of the last Draw
    ui::TPoint DSize{};                  // Size at the end of the last Draw
    bool InBuffer = false;               // the owner had a buffer at the end of the last Draw

    TTabelle(const ui::TRect& bounds, ui::TScrollBar* aVScrollBar, PRecCollection aRecordColl);
    explicit TTabelle(ui::TStream& s);
    void Store(ui::TStream& s) const override;

    void Draw() override;
    // The line number of one row (0 = first row), white on blue.
    void DrawRecord(int row);
    // The plain view's: the scroll bar stays visible although the table is never selected.
    void SetState(uint16_t aState, bool enable) override;
};
using PTabelle = TTabelle*;

extern const ui::TStreamRec RTabelle;
