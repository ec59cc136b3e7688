#pragma once
// One cell of the program table: a four-character numeric input line with fixed colours
// (0x5F focused, 0x17 otherwise, 0x70 for the selection), reduced key handling and the
// range validator of its column, chosen by the left edge of its bounds (the columns and
// their ranges: program/CellRule.h).
//
// Typing inserts (a fifth character is refused); Ctrl-S/Ctrl-D move the cursor, with Shift
// they extend the selection; Ctrl-Y empties the cell; Backspace and Del delete. Other
// keys are left to the owner. A keystroke whose result the validator refuses is undone.
// Valid normalises the text (a number right-aligned in four characters, anything else
// empty) before the range check.
#include <cstdint>

#include "ui/Dialogs.h"

class TTabInputLine : public ui::TInputLine {
public:
    TTabInputLine(const ui::TRect& bounds, int aMaxLen);
    // Stream form: the view's, then MaxLen, CurPos, FirstPos, SelStart, SelEnd and the
    // text; the validator follows again from the left edge.
    explicit TTabInputLine(ui::TStream& s);
    void Store(ui::TStream& s) const override;

    void Draw() override;
    void HandleEvent(ui::TEvent& ev) override;
    bool Valid(uint16_t command) override;

    // The column's validator for a cell whose left edge is x, or nullptr.
    static ui::TValidator* ColumnValidator(int x);

private:
    // Column where the text starts: 9 - MaxLen.
    int textColumn() const { return 9 - MaxLen; }
    void handleMouse(ui::TEvent& ev);
    // Runs the edited text (as a number, where it reads as one) through the validator;
    // undoes the keystroke when refused.
    bool checkEdit(bool noAutoFill);
    // The input line's saved state, and whether the cursor stood at the end of the text.
    void saveEdit();
    void undoEdit();

    bool savedAtEnd_ = false;
    bool undone_ = false;
};
using PTabInputLine = TTabInputLine*;

inline constexpr uint16_t otTabInputLine = 1204;
extern const ui::TStreamRec RTabInputLine;
