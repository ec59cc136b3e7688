// The coupling checks in the program dialog: what stops a move, the messages with their
// bands and titles, where the focus goes, and the check of the whole program.
#include <gtest/gtest.h>

#include <string>

#include "PrgFixture.h"

using namespace prgtest;

namespace {

// Drives the program dialog through a queue of keys, clicks and check steps and tests how the
// values of Unterarm and Oberarm limit each other. Each test fills RecCollection first, queues its
// input and its checks in turn, and then lets Run() work through them. A cell number is row * 4 +
// column, with the columns Sockel, Unterarm, Oberarm and Zange, so cell 5 is the Unterarm of the
// second visible row. ExpectAt takes the focused cell, the index of the top line and the number of
// lines.
const Line kZero = {"0", "0", "0", "0"};
const char* kUBand0 = "0  und  370"; // Oberarm 0: Unterarm only up to 370

class PrgVerify : public PrgDialogTest {};

TEST_F(PrgVerify, AFaultyLineCannotBeLeftNorApproachedNorRun) {
    struct Case {
        const char* name;
        Line faulty;     // line 2 of three; lines 1 and 3 are zeros
        int cell;        // focus on line 2's cell
        uint16_t key;    // 0: the click below
        int clickX, clickY;
        const char* box; // text of the message
        int wantCell;    // focus afterwards
    };
    // The faulty values lie one step outside their band: Unterarm 371 against 370 for Oberarm 0,
    // Oberarm 839 against 840 for Unterarm 1210, and Oberarm 1160 against 1159 for Unterarm 399.
    const Case cases[] = {
        {"Down from Unterarm", {"", "371", "0", ""}, 5, ui::kbDown, 0, 0, kUBand0, 5},
        {"Up from Unterarm", {"", "371", "0", ""}, 5, ui::kbUp, 0, 0, kUBand0, 5},
        {"Left from Sockel moves to Unterarm", {"", "371", "0", ""}, 4, ui::kbLeft, 0, 0, kUBand0, 5},
        {"Enter from Zange moves to Oberarm", {"", "1210", "839", ""}, 7, ui::kbEnter, 0, 0, "840  und  1160", 6},
        {"Right from Zange", {"", "1210", "839", ""}, 7, ui::kbRight, 0, 0, "840  und  1160", 6},
        {"Down from Oberarm", {"", "399", "1160", ""}, 6, ui::kbDown, 0, 0, "29  und  1159", 6},
        {"Esc", {"", "371", "0", ""}, 5, ui::kbEsc, 0, 0, kUBand0, 5},
        {"Position anfahren", {"", "371", "0", ""}, 5, ui::kbAltA, 0, 0, kUBand0, 5},
        {"Programmstart", {"", "371", "0", ""}, 5, ui::kbAltP, 0, 0, kUBand0, 5},
        {"press on another row", {"", "371", "0", ""}, 5, 0, 10, 3, kUBand0, 5},
        {"press on the scroll bar", {"", "371", "0", ""}, 5, 0, 52, 12, kUBand0, 5},
        {"the close icon", {"", "371", "0", ""}, 5, 0, 3, 0, kUBand0, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        delete RecCollection;
        RecCollection = new TRecCollection(10, 5);
        AddLine(kZero);
        AddLine(c.faulty);
        AddLine(kZero);
        Open();
        Then([&] { Place(0, c.cell); });
        if (c.key != 0) Keys({c.key});
        else Click(c.clickX, c.clickY);
        Then([&] {
            EXPECT_TRUE(Shows(c.box)) << ui::ScreenText();
            EXPECT_TRUE(Shows("Fehler"));
            BiosPushKey(ui::kbEsc);
        });
        Then([&] {
            // Esc, the close icon and Programmstart could each end the modal state, so the focus
            // alone would not prove that they were refused.
            EXPECT_TRUE(dlg->State & ui::sfModal) << "the dialog stays open";
            ExpectAt(c.wantCell, 0, 3, c.name);
        });
        // Run belongs inside the loop because the queued steps hold c by reference and the next
        // case replaces RecCollection.
        Run();
    }
}

TEST_F(PrgVerify, TheMessageNamesTheBandAndACorrectedLineMayBeLeft) {
    AddLine({"", "371", "0", ""});
    AddLine(kZero);
    Then([this] { Place(0, 1); });
    Keys({ui::kbDown});
    Then([] {
        EXPECT_TRUE(Shows("Für Oberarm = 0 sind für den"));
        EXPECT_TRUE(Shows("Unterarm nur Werte zwischen"));
        EXPECT_TRUE(Shows(" 0  und  370  möglich."));
        BiosPushKey(ui::kbEsc);
    });
    // Three Backs take out the digits of 371, so that 370, the last value the band allows, can be
    // typed.
    Keys({ui::kbBack, ui::kbBack, ui::kbBack});
    Type("370");
    Keys({ui::kbDown});
    Then([this] {
        EXPECT_FALSE(Shows("möglich"));
        ExpectAt(5, 0, 2, "after correcting to 370");
        // Going down to another line has already written the cell to the record, padded to four
        // columns, while the dialog is still open.
        EXPECT_EQ(M(0, 1), " 370");
    });
    Run();
}

TEST_F(PrgVerify, AnEmptyOberarmTakesTheValueOfTheLineAbove) {
    AddLine({"", "200", "1000", ""});
    AddLine({"", "50", "", ""});
    Keys({ui::kbAltP});
    Then([] {
        EXPECT_TRUE(Shows("Fehler in Zeile 2"));
        EXPECT_TRUE(Shows("Für Oberarm = 1000 sind für den"));
        EXPECT_TRUE(Shows(" 109  und  1210  möglich."));
        BiosPushKey(ui::kbEsc);
    });
    Then([this] { ExpectAt(5, 0, 2, "focus on line 2, Unterarm"); });
    Run();
}

TEST_F(PrgVerify, VerifyPrgScrollsAFaultBelowThePageIntoTheLastRow) {
    AddLines(45, kZero);
    RecCollection->Line(39)->TransferRecord.M[1] = "371"; // line 40 without its own Oberarm
    RecCollection->Line(39)->TransferRecord.M[2] = "";
    Then([this] { Place(0, 11); }); // line 3, Zange
    Keys({ui::kbAltP});
    Then([] {
        EXPECT_TRUE(Shows("Fehler in Zeile 40")) << ui::ScreenText();
        EXPECT_TRUE(Shows(kUBand0));
        BiosPushKey(ui::kbEsc);
    });
    Then([this] {
        ExpectAt(61, 24, 45, "line 40 in the last row, Unterarm");
        EXPECT_EQ(TableRow(0).substr(0, 4), "  25");
        EXPECT_EQ(TableRow(15).substr(0, 4), "  40");
        EXPECT_EQ(Cell(61)->Data, " 371");
    });
    Run();
}

// A fault above the page scrolls the other way and puts its line in the first row. The page starts
// at index 10, so it moves up by one to index 9, and the focus changes from Sockel to Oberarm.
TEST_F(PrgVerify, VerifyPrgMovesWithinTheRowThenScrollsUpToAFaultAbove) {
    AddLines(40, kZero);
    RecCollection->Line(9)->TransferRecord.M[1] = "1210"; // line 10: Oberarm below its band
    RecCollection->Line(9)->TransferRecord.M[2] = "839";
    RecCollection->Line(10)->TransferRecord.M[1] = "0";   // the page starts at line 11
    Then([this] { Place(10, 0); });
    Keys({ui::kbAltP});
    Then([] {
        EXPECT_TRUE(Shows("Fehler in Zeile 10")) << ui::ScreenText();
        EXPECT_TRUE(Shows("840  und  1160"));
        BiosPushKey(ui::kbEsc);
    });
    Then([this] { ExpectAt(2, 9, 40, "line 10 in row 0, Oberarm"); });
    Run();
}

TEST_F(PrgVerify, AFaultInTheFocusedLineItselfIsReportedWithoutMovingTheFocus) {
    // U = 30, O = 957 lies inside the Oberarm band but outside the Unterarm band, so the
    // focused Oberarm cell passes its own check and only the whole-program check finds it.
    AddLine(kZero);
    AddLine({"", "30", "957", ""});
    Then([this] { Place(0, 6); });
    Keys({ui::kbAltP});
    Then([] {
        EXPECT_TRUE(Shows("Fehler in Zeile 2")) << ui::ScreenText();
        EXPECT_TRUE(Shows("Für Oberarm = 957"));
        BiosPushKey(ui::kbEsc);
    });
    // The message gives the band of the Unterarm, yet the focus stays on cell 6, the Oberarm,
    // instead of going to cell 5.
    Then([this] { ExpectAt(6, 0, 2, "focus unchanged"); });
    Run();
}

TEST_F(PrgVerify, FiveDigitLineNumbersAreNamedInFull) {
    AddLines(10001, kZero);
    RecCollection->Line(10000)->TransferRecord.M[1] = "371";
    RecCollection->Line(10000)->TransferRecord.M[2] = "";
    Keys({ui::kbAltP});
    Then([] {
        EXPECT_TRUE(Shows("Fehler in Zeile 10001")) << ui::ScreenText();
        BiosPushKey(ui::kbEsc);
    });
    Then([this] { ExpectAt(61, 10001 - 16, 10001, "last line in the last row"); });
    Run();
}

} // namespace
