// The cells of the program table: typing under the column's validator, the reduced
// keys, the normalising check when the focus leaves, and the mouse.
#include <gtest/gtest.h>

#include <memory>

#include "PrgFixture.h"
#include "shared/RangeValidator.h"

using namespace prgtest;

namespace {

// Tests a single table cell in three stages: what may be typed, what is checked and normalised
// when the focus leaves, and when the text reaches the program record. Cell(n)->Data is the text
// in the dialog and M(line, column) the stored value; the two can differ while the dialog is open.
// Keys, typed text, clicks and checks are queued in order and take effect in Run(), so a check
// placed between two inputs sees the state between them.
class TabCell : public PrgDialogTest {};

TEST(TabCellColumns, TheLeftEdgePicksTheRange) {
    struct Case {
        int x;
        int32_t max; // -1: no validator
    };
    // Only the exact left edges 8, 19, 30 and 41 have a range. Column 9, one beside an edge, gives
    // no validator, so moving a column in the dialog also means changing this lookup.
    for (Case c : {Case{8, 3600}, Case{19, 1210}, Case{30, 1160}, Case{41, 100}, Case{9, -1}, Case{0, -1}}) {
        // ColumnValidator hands over a raw pointer that the caller must free.
        std::unique_ptr<ui::TValidator> v(TTabInputLine::ColumnValidator(c.x));
        auto* range = dynamic_cast<TMyRangeValidator*>(v.get());
        if (c.max < 0) {
            EXPECT_EQ(v, nullptr) << c.x;
        } else {
            // This must be an ASSERT, since the next lines read through the pointer.
            ASSERT_NE(range, nullptr) << c.x;
            EXPECT_EQ(range->Min, 0);
            EXPECT_EQ(range->Max, c.max) << c.x;
        }
    }
}

TEST_F(TabCell, TypingReplacesTheSelectedTextAndLeavingRightAlignsIt) {
    AddLine({"12", "", "", ""});
    AddLine({"", "", "", ""});
    Type("5");
    Then([this] { EXPECT_EQ(Cell(0)->Data, "5"); });
    Keys({ui::kbEnter});
    Then([this] {
        EXPECT_EQ(Cell(0)->Data, "   5");
        EXPECT_EQ(M(0, 0), "12") << "the program takes the page when it is stored";
        ExpectAt(1, 0, 2, "Enter");
    });
    Run();
    // After Run the record holds the padded text, although it still held 12 right after Enter.
    EXPECT_EQ(M(0, 0), "   5");
}

TEST_F(TabCell, OnlyDigitsUpToFourAreTakenAndCtrlYEmpties) {
    AddLine({"", "", "", ""});
    struct Step {
        std::string_view typed;
        const char* want;
    };
    // The steps build on each other, each starting from the text the one before left. A fifth
    // digit, a letter, a minus and a space behind a digit are refused, while spaces in front are
    // taken. The character \x19 is Ctrl-Y.
    for (Step s : {Step{"1234", "1234"}, Step{"5", "1234"}, Step{"\x19", ""}, Step{"1a", "1"}, Step{" ", "1"},
                   Step{"\x19 7", " 7"}, Step{"-", " 7"}, Step{"\x19", ""}, Step{"  ", "  "}}) {
        Type(s.typed);
        // s is copied because the step runs in Run(), after the loop variable is gone.
        Then([this, s] { EXPECT_EQ(Cell(0)->Data, s.want) << "after typing \"" << s.typed << "\""; });
    }
    Run();
}

TEST_F(TabCell, AValueAboveTheRangeIsTypedButCannotLeaveTheCell) {
    AddLines(2, {"0", "0", "0", "0"});
    Keys({ui::kbRight});
    Type("1211");
    Then([this] { EXPECT_EQ(Cell(1)->Data, "1211"); });
    Keys({ui::kbRight});
    ExpectBox("beträgt 1210.");
    Then([this] { ExpectAt(1, 0, 2, "Right refused"); });
    Keys({ui::kbDown});
    ExpectBox("Der maximale Wert");
    Then([this] { ExpectAt(1, 0, 2, "Down refused"); });
    Click(31, 3);
    ExpectBox("beträgt 1210.");
    Then([this] { ExpectAt(1, 0, 2, "press on the next cell refused"); });
    // One Back turns 1211 into 121, which is within the column's 1210 and also within the 370 that
    // Oberarm 0 allows, so Down passes both checks.
    Keys({ui::kbBack});
    Keys({ui::kbDown});
    Then([this] {
        EXPECT_FALSE(Shows("Der maximale Wert"));
        ExpectAt(5, 0, 2, "121 may leave");
    });
    Run();
    EXPECT_EQ(M(0, 1), " 121");
}

TEST_F(TabCell, CtrlSAndCtrlDMoveTheCursorShiftExtendsHomeEndInsDoNothing) {
    AddLine({"", "", "", ""});
    Type("1234");
    Keys({0x1F13, 0x1F13}); // Ctrl-S twice
    Keys({ui::kbHome, ui::kbEnd, ui::kbIns});
    Then([this] {
        TTabInputLine* c = Cell(0);
        EXPECT_EQ(c->CurPos, 2);
        EXPECT_EQ(c->SelStart, c->SelEnd);
        EXPECT_FALSE(c->State & ui::sfCursorIns);
        ExpectAt(0, 0, 1, "Home, End and Ins");
    });
    Keys({0x2004}); // Ctrl-D
    Then([this] {
        EXPECT_EQ(Cell(0)->CurPos, 3);
        // Shift is set in a step of its own so that the Ctrl-D before it still moves without
        // selecting. The next two Ctrl-S then go from 3 to 1 and select positions 1 to 3.
        SetShiftState(0x02);
    });
    Keys({0x1F13, 0x1F13});
    Then([this] {
        // Shift is released again before the 9 is typed.
        SetShiftState(0);
        TTabInputLine* c = Cell(0);
        EXPECT_EQ(c->CurPos, 1);
        EXPECT_EQ(c->SelStart, 1);
        EXPECT_EQ(c->SelEnd, 3);
        // The selection is drawn black on grey from the text column on.
        ui::TPoint p = dlg->MakeGlobal({8, 3});
        // The text starts 5 columns into the cell, so offsets 5 to 8 are the digits 1 to 4, and
        // the selected 2 and 3 are at 6 and 7.
        EXPECT_EQ(ui::ScreenAttr(p.X + 5, p.Y), 0x5F);
        EXPECT_EQ(ui::ScreenAttr(p.X + 6, p.Y), 0x70);
        EXPECT_EQ(ui::ScreenAttr(p.X + 7, p.Y), 0x70);
        EXPECT_EQ(ui::ScreenAttr(p.X + 8, p.Y), 0x5F);
    });
    // The 9 replaces the selected 23, which turns 1234 into 194.
    Type("9");
    Then([this] { EXPECT_EQ(Cell(0)->Data, "194"); });
    Run();
}

TEST_F(TabCell, ValidEmptiesWhatIsNoNumber) {
    AddLine({"", "", "", ""});
    Then([this] {
        struct Case {
            const char* text;
            const char* want;
        };
        // Valid returns true even for text that is no number and empties the cell instead. Spaces
        // behind the digits count as no number, spaces in front do not matter, and leading zeros
        // are dropped before padding to four columns.
        for (Case c : {Case{"   ", ""}, Case{"12  ", ""}, Case{"0012", "  12"}, Case{" 7", "   7"}, Case{"", ""},
                       Case{"0", "   0"}}) {
            TTabInputLine* cell = Cell(2);
            cell->Data = c.text;
            EXPECT_TRUE(cell->Valid(ui::cmQuit)) << c.text;
            EXPECT_EQ(cell->Data, c.want) << "\"" << c.text << "\"";
            EXPECT_EQ(cell->CurPos, static_cast<int>(cell->Data.size()));
        }
    });
    Run();
}

TEST_F(TabCell, APressPlacesTheCursorAndADoubleClickSelectsAll) {
    AddLine({"1234", "", "", ""});
    Then([this] { Cell(0)->SelectAll(false); });
    // Column 8 is the cell's left edge and 13 its first character, so a press at 15 gives cursor
    // position 2.
    Click(15, 3); // the third character: the text starts 5 columns into the cell
    Then([this] {
        EXPECT_EQ(Cell(0)->CurPos, 2);
        EXPECT_EQ(Cell(0)->SelStart, Cell(0)->SelEnd);
    });
    Click(16, 3);
    // The second press on the same column makes the double click, which selects positions 0 to 4.
    Click(16, 3);
    Then([this] {
        EXPECT_EQ(Cell(0)->SelStart, 0);
        EXPECT_EQ(Cell(0)->SelEnd, 4);
        ExpectAt(0, 0, 1, "clicks in the focused cell");
    });
    Run();
}

} // namespace
