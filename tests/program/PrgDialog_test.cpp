// The program dialog on the headless screen: layout, walking and scrolling the page with
// the keys, the mouse and the scroll bar, inserting and deleting lines, and the programs
// that have no lines or cannot grow.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "machine/RobotCard.h"
#include "platform/Ports.h"
#include "program/CellText.h"
#include "robot/Robot.h"
#include "PrgFixture.h"
#include "support/CapturedFailures.h"

using namespace prgtest;

namespace {

// Zeros count as values: after such a last line Enter and Down append a new one, which they refuse
// to do after a blank line.
const Line kZero = {"0", "0", "0", "0"};


// The dialog tests are scripts. Keys, Type, Click, ExpectBox and Then queue steps, and Run plays
// them in order and closes the dialog; it opens the dialog first if Open was not called. Checks
// that need dlg while it is on screen therefore belong in a Then, and checks of what closing
// stored come after Run.
class PrgDialog : public PrgDialogTest {
protected:
    // Lines whose Sockel holds their own index, so every page shows which lines it holds.
    void AddNumbered(int n) {
        for (int i = 0; i < n; ++i) {
            std::string s = std::to_string(i);
            AddLine({s, "0", "0", "0"});
        }
    }
    // The 64 cells and the line numbers show the lines from Delta.Y on.
    void ExpectPageInStep(const char* where) {
        const int top = dlg->Tabelle->Delta.Y;
        for (int r = 0; r < 16; ++r) {
            const int line = top + r;
            std::string number = std::to_string(line + 1);
            // Numbers are right-aligned in four columns. The size test is needed because the
            // subtraction is unsigned and would wrap for five digits.
            number.insert(0, number.size() < 4 ? 4 - number.size() : 0, ' ');
            EXPECT_EQ(TableRow(r).substr(0, 4), number) << where << ", row " << r;
            for (int c = 0; c < 4; ++c) {
                // The count is tested first, so M is not asked for a line past the end; rows below
                // the program must have empty cells. Cells are numbered row by row, four to a row,
                // so cell 17 is row 4, column 1.
                std::string want = line < RecCollection->Count && !BlankCell(M(line, c)) ? RightAligned(M(line, c)) : "";
                EXPECT_EQ(Cell(4 * r + c)->Data, want) << where << ", row " << r << " column " << c;
            }
        }
    }
};

TEST_F(PrgDialog, LayoutNumbersEveryRowAndFocusesLineOneSockel) {
    AddLine({"12", "", "1160", "0"});
    AddLine({"   7", "1210", "", "100"});
    AddLine({"", "", "", ""});
    Then([this] {
        EXPECT_EQ(ScreenText(dlg->MakeGlobal({1, 1}).X, dlg->MakeGlobal({1, 1}).Y, 51),
                  "  Nr.    Sockel    Unterarm    Oberarm     Zange  │");
        ui::TPoint rule = dlg->MakeGlobal({1, 2});
        EXPECT_EQ(ScreenText(rule.X, rule.Y, 51), "──────┬──────────┬──────────┬──────────┬──────────┤");
        EXPECT_EQ(TableRow(0), "   1  │       12 │          │     1160 │        0 │");
        EXPECT_EQ(TableRow(1), "   2  │        7 │     1210 │          │      100 │");
        EXPECT_EQ(TableRow(2), "   3  │          │          │          │          │");
        EXPECT_EQ(TableRow(15), "  16  │          │          │          │          │");
        // The focused cell is magenta with its text selected; the others white on blue.
        ui::TPoint c0 = dlg->MakeGlobal({8, 3});
        EXPECT_EQ(ui::ScreenAttr(c0.X, c0.Y), 0x5F);
        EXPECT_EQ(ui::ScreenAttr(c0.X + 5, c0.Y), 0x70);
        EXPECT_EQ(ui::ScreenAttr(c0.X + 9, c0.Y), 0x5F);
        ui::TPoint c1 = dlg->MakeGlobal({19, 3});
        EXPECT_EQ(ui::ScreenAttr(c1.X, c1.Y), 0x17);
        ui::TPoint nr = dlg->MakeGlobal({1, 3});
        EXPECT_EQ(ui::ScreenAttr(nr.X, nr.Y), 0x17);
        // The scroll bar in column 52, the buttons to the right, the file name as title.
        ui::TPoint bar = dlg->MakeGlobal({52, 1});
        EXPECT_EQ(ui::ScreenChar(bar.X, bar.Y), 0x1E);
        EXPECT_EQ(ui::ScreenChar(bar.X, bar.Y + 17), 0x1F);
        for (const char* b : {"Zeile einfügen", "Zeile löschen", "Position anfahren", "Programmstart",
                              "Heimposition", "Beenden"})
            EXPECT_TRUE(Shows(b)) << b;
        EXPECT_TRUE(Shows("TEST.PRG"));
        ExpectAt(0, 0, 3, "after opening");
        EXPECT_EQ(dlg->HelpCtx, 1000);
    });
    EXPECT_EQ(Run(), ui::cmOK);
    // Closing stored the page: the shown lines are right-aligned now.
    EXPECT_EQ(M(0, 0), "  12");
    EXPECT_EQ(M(1, 0), "   7");
    EXPECT_EQ(M(0, 1), "");
}

TEST_F(PrgDialog, OpeningSwitchesTheMotorsOffAndSetsTheSpeeds) {
    Init_82C55A();
    Init_8253();
    Set_V1(300);
    Set_V3(300);
    M1_Step = true;
    PortOut(PortA, 0x55); // four motors running
    // Makes sure the motors really run, as the 0 expected after opening would otherwise prove
    // nothing. The speeds and M1_Step are likewise set beforehand to values that opening has to
    // change.
    ASSERT_EQ(machine::findRobotCard(m())->state().portA, 0x55);
    AddLines(1);
    Open();
    // Read between Open and Run, so the state shows what opening did and not what keys or closing
    // did.
    machine::RobotCardState st = machine::findRobotCard(m())->state();
    EXPECT_EQ(st.portA, 0);
    EXPECT_EQ(st.driveCount, (std::array<uint16_t, 4>{1, 1, 1, 221}));
    EXPECT_FALSE(M1_Step);
    Run();
}

// Esc closes the dialog before a queued check: the run drops only its own closing step,
// and the check that never ran fails the test.
TEST_F(PrgDialog, ACheckBehindAnEarlyCloseFailsTheTest) {
    AddLines(1);
    Keys({ui::kbEsc});
    Then([] { ADD_FAILURE() << "ran after the close"; });
    auto failures = CapturedFailures([this] {
        Run();
        app->ExpectScriptRan();
    });
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_NE(failures[0].find("1 scripted step(s) never ran"), std::string::npos) << failures[0];
}

TEST_F(PrgDialog, EnterWalksOneEmptyLineAndAppendsOnceItHoldsAValue) {
    AddLines(1);
    Keys({ui::kbEnter, ui::kbEnter, ui::kbEnter});
    Then([this] { ExpectAt(3, 0, 1, "three times Enter"); });
    Keys({ui::kbEnter});
    Then([this] { ExpectAt(3, 0, 1, "Enter on the empty line's Zange"); });
    Type("5");
    Keys({ui::kbEnter});
    Then([this] {
        ExpectAt(4, 0, 2, "Enter after a value");
        EXPECT_EQ(M(0, 3), "   5");
        EXPECT_EQ(Cell(3)->Data, "   5");
    });
    Run();
}

TEST_F(PrgDialog, KeysMoveTheFocusScrollAndAppendAsTheirSituationSays) {
    struct Case {
        const char* name;
        int lines;
        bool filled;
        int top, cell;
        uint16_t key;
        int wantCell, wantTop, wantCount;
    };
    const Case cases[] = {
        {"Enter within a line", 3, true, 0, 0, ui::kbEnter, 1, 0, 3},
        {"Enter from Zange to the next line", 3, true, 0, 3, ui::kbEnter, 4, 0, 3},
        {"Enter on a filled last line appends", 1, true, 0, 3, ui::kbEnter, 4, 0, 2},
        {"Enter on an empty last line does nothing", 1, false, 0, 3, ui::kbEnter, 3, 0, 1},
        {"Enter on line 16 appends line 17 in the last row", 16, true, 0, 63, ui::kbEnter, 60, 1, 17},
        {"Right at the end of the page scrolls", 20, true, 0, 63, ui::kbRight, 60, 1, 20},
        {"Right on the last line of a long program appends", 20, true, 4, 63, ui::kbRight, 60, 5, 21},
        {"Down within the page", 3, true, 0, 1, ui::kbDown, 5, 0, 3},
        {"Down in the last row scrolls, the column stays", 20, true, 0, 62, ui::kbDown, 62, 1, 20},
        {"Down on filled line 16 appends and scrolls", 16, true, 0, 61, ui::kbDown, 61, 1, 17},
        {"Down on a filled last line appends below", 3, true, 0, 9, ui::kbDown, 13, 0, 4},
        {"Down on an empty last line does nothing", 3, false, 0, 9, ui::kbDown, 9, 0, 3},
        {"Left within a line", 3, true, 0, 2, ui::kbLeft, 1, 0, 3},
        {"Left from Sockel to the line above", 3, true, 0, 4, ui::kbLeft, 3, 0, 3},
        {"Left in the first cell scrolls up to Zange", 40, true, 24, 0, ui::kbLeft, 3, 23, 40},
        {"Left in the first cell of line 1 does nothing", 3, true, 0, 0, ui::kbLeft, 0, 0, 3},
        {"Up within the page", 3, true, 0, 6, ui::kbUp, 2, 0, 3},
        {"Up in the first row scrolls up, the column stays", 40, true, 24, 2, ui::kbUp, 2, 23, 40},
        {"Up on line 1 does nothing", 3, true, 0, 2, ui::kbUp, 2, 0, 3},
        {"Tab does nothing", 3, true, 0, 1, ui::kbTab, 1, 0, 3},
        {"Shift-Tab does nothing", 3, true, 0, 1, ui::kbShiftTab, 1, 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        delete RecCollection;
        RecCollection = new TRecCollection(10, 5);
        if (c.filled) AddNumbered(c.lines);
        else AddLines(c.lines);
        Open();
        Then([&] { Place(c.top, c.cell); });
        Keys({c.key});
        Then([&] {
            ExpectAt(c.wantCell, c.wantTop, c.wantCount, c.name);
            ExpectPageInStep(c.name);
            EXPECT_FALSE(Shows("Fehler")) << c.name;
        });
        Run();
    }
}

TEST_F(PrgDialog, ScrollingStoresTheEditsOfThePageLeftBehind) {
    AddNumbered(40);
    Type("77");
    Keys({ui::kbDown});
    Type("8");
    // A click into the page area below the indicator: one page of 15 lines further.
    Click(52, 12);
    Then([this] {
        ExpectAt(4, 15, 40, "after the page click");
        EXPECT_EQ(M(0, 0), "  77");
        EXPECT_EQ(M(1, 0), "   8");
        ExpectPageInStep("after the page click");
    });
    // Thirty one-line scrolls down and back: numbers and cells stay in step both ways.
    for (int i = 0; i < 12; ++i) Keys({ui::kbDown});
    Then([this] { ExpectPageInStep("scrolled down by one line at a time"); });
    for (int i = 0; i < 30; ++i) Keys({ui::kbUp});
    Then([this] {
        ExpectAt(0, 0, 40, "back at the top");
        ExpectPageInStep("scrolled up by one line at a time");
        EXPECT_EQ(Cell(0)->Data, "  77");
    });
    Run();
}

TEST_F(PrgDialog, MousePressesFocusExistingCellsOnly) {
    AddNumbered(4);
    // Program rows start at y = 3 in the dialog, so y = 5 is row 2; with Oberarm as column 2 this
    // gives cell 2 * 4 + 2 = 10.
    Click(31, 5); // row 2, Oberarm
    Then([this] { ExpectAt(10, 0, 4, "press on a cell of line 3"); });
    Click(20, 9); // row 6: no such line
    Then([this] { ExpectAt(10, 0, 4, "press below the program"); });
    Click(18, 4); // the separator between Sockel and Unterarm of row 1
    Then([this] { ExpectAt(10, 0, 4, "press on a separator"); });
    Click(60, 2); // "Zeile einfügen": pressed, but the focus stays in the cell
    // The count rises to 5 while the focus stays in cell 10, which now belongs to the inserted
    // line.
    Then([this] { ExpectAt(10, 0, 5, "press on a button"); });
    Run();
}

TEST_F(PrgDialog, F1InsertsAboveAndF3DeletesAfterTheQuestion) {
    for (int i = 1; i <= 6; ++i) AddLine({std::to_string(i), "", "", ""});
    Then([this] { Place(0, 17); }); // line 5, Unterarm
    Keys({ui::kbF1});
    Then([this] {
        ExpectAt(17, 0, 7, "F1 on line 5");
        EXPECT_EQ(M(4, 0), "");
        EXPECT_EQ(M(5, 0), "   5");
        EXPECT_EQ(Cell(16)->Data, "");
        EXPECT_EQ(Cell(20)->Data, "   5");
    });
    Keys({ui::kbF3});
    ExpectBox("Zeile 5 löschen ?", 'n');
    Then([this] { ExpectAt(17, 0, 7, "\"Nein\" keeps the line"); });
    Keys({ui::kbF3});
    ExpectBox("Zeile 5 löschen ?", ui::kbEsc);
    Then([] { EXPECT_EQ(RecCollection->Count, 7) << "Esc keeps the line"; });
    Keys({ui::kbF3});
    ExpectBox("Zeile 5 löschen ?", 'j');
    Then([this] {
        ExpectAt(17, 0, 6, "\"Ja\" deletes it");
        EXPECT_EQ(M(4, 0), "   5");
        EXPECT_EQ(Cell(16)->Data, "   5");
        Place(0, 20); // the last line, 6
    });
    Keys({ui::kbF1, ui::kbF3});
    Then([this] {
        EXPECT_FALSE(Shows("löschen ?"));
        ExpectAt(20, 0, 6, "F1 and F3 on the last line");
    });
    Run();
}

TEST_F(PrgDialog, DeletingWhileTheLastSixteenLinesAreShownMovesThePageUp) {
    AddNumbered(20);
    Then([this] { Place(4, 0); });
    Keys({ui::kbF3});
    ExpectBox("Zeile 5 löschen ?", 'j');
    Then([this] {
        ExpectAt(0, 3, 19, "after deleting line 5");
        EXPECT_EQ(M(4, 0), "   5");
        ExpectPageInStep("after deleting line 5");
    });
    Run();
}

TEST_F(PrgDialog, AnEmptyProgramOpensWithOneEmptyLine) {
    Open();
    EXPECT_EQ(RecCollection->Count, 1);
    Keys({ui::kbDown, ui::kbEnter, ui::kbEnter, ui::kbEnter, ui::kbEnter, ui::kbRight, ui::kbF1, ui::kbF3});
    Then([this] {
        ExpectAt(3, 0, 1, "keys on the one empty line");
        EXPECT_FALSE(Shows("löschen ?"));
    });
    Run();
    EXPECT_EQ(RecCollection->Count, 1);
    EXPECT_EQ(M(0, 0), "");
}

TEST_F(PrgDialog, AFullProgramRefusesANewLineAndKeepsEveryLine) {
    AddLines(ui::MaxCollectionSize, kZero);
    Then([this] { Place(ui::MaxCollectionSize - 16, 63); });
    Keys({ui::kbEnter});
    ExpectBox("Zu wenig Speicher vorhanden.");
    Then([this] { ExpectAt(63, ui::MaxCollectionSize - 16, ui::MaxCollectionSize, "Enter"); });
    Keys({ui::kbDown});
    ExpectBox("Zu wenig Speicher vorhanden.");
    Then([this] { ExpectAt(63, ui::MaxCollectionSize - 16, ui::MaxCollectionSize, "Down"); });
    Run();
    EXPECT_EQ(M(ui::MaxCollectionSize - 1, 3), "   0");
}

TEST_F(PrgDialog, CellsThatHoldNoNumberAreShownAndCheckedWithoutHarm) {
    AddLine({"abc", "    ", "12 3", "$1F"});
    AddLine({"5 ", "x", "", "99"});
    Then([this] {
        EXPECT_EQ(TableRow(0), "   1  │      abc │          │     12 3 │      $1F │");
        EXPECT_EQ(TableRow(1), "   2  │       5  │        x │          │       99 │");
    });
    Keys({ui::kbAltP}); // checks every line: no number counts as 0
    Then([] { EXPECT_FALSE(Shows("Fehler")); });
    Run();
    // Closing checked every cell: what reads as a number is right-aligned, the rest emptied.
    for (auto [line, c, want] : {std::tuple{0, 0, ""}, {0, 1, ""}, {0, 2, ""}, {0, 3, "  31"}, {1, 0, ""},
                                 {1, 1, ""}, {1, 3, "  99"}})
        EXPECT_EQ(M(line, c), want) << line << "," << c;
}

TEST_F(PrgDialog, ARangeFaultFoundOnClosingMovesCurrentRecordWithTheFocus) {
    AddLines(2, kZero);
    Type("9999"); // above Sockel's 3600; F1 stores it and moves it to line 2, row 1
    Keys({ui::kbF1});
    Then([this] { ExpectAt(0, 0, 3, "after F1"); });
    Keys({ui::kbAltB}); // the closing check finds line 2's Sockel and focuses it
    ExpectBox("beträgt 3600.");
    Then([this] { ExpectAt(4, 0, 3, "after the refused closing"); });
    Keys({0x1519, ui::kbDown}); // Ctrl-Y, then down to line 3
    Then([this] { ExpectAt(8, 0, 3, "one line down"); });
    Run();
}

} // namespace
