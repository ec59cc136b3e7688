// Lines in no file at the end of a run: what the run hands over as its recovery copy
// (the ".PRG" bytes), after teach-in, deletions, the editor, loads and saves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/ProgramFiles.h"
#include "machine/EndRequest.h"
#include "scenarios/AppScenario.h"
#include "shared/Globals.h"
#include "support/PrgBuilder.h"

namespace {

using prgtest::File;

class RecoveryScenario : public scenariotest::AppScenario {
protected:
    // The program's cells as they stand, for the file they make.
    static std::vector<prgtest::Cells> Lines() {
        std::vector<prgtest::Cells> lines;
        for (int16_t i = 0; i < RecCollection->Count; ++i) {
            prgtest::Cells c;
            for (const auto& m : RecCollection->Line(i)->TransferRecord.M) c.emplace_back(m.View());
            lines.push_back(c);
        }
        return lines;
    }
};

TEST_F(RecoveryScenario, TaughtInKeyboardControlAndNeverSaved) {
    std::string expected;
    auto r = Run("key F6\nuntil \"Tastatur-Steuerung\" 2\nkey Left\nwait 3\nkey F9\nkey Up\nwait 3\nkey F9\n"
                 "key Esc\nwait 0.1\nscreen\nkey F10\n",
                 [&](int) {
                     ASSERT_EQ(RecCollection->Count, 2);
                     EXPECT_EQ(Lines()[1][3], "0");
                     expected = File(Lines());
                 });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(unsaved_, expected);
    EXPECT_EQ(unsaved_.size(), 8u + 2 * 22);
}

TEST_F(RecoveryScenario, ItsBytesAreThoseSavePrgWritesAndASaveClearsTheMark) {
    auto r = Run("key F6\nuntil \"Tastatur-Steuerung\" 2\nkey Left\nwait 3\nkey F9\nkey Esc\nwait 0.1\nscreen\n"
                 "key F10\n",
                 [&](int) {
                     const std::string copy = UngesichertesProgramm();
                     ASSERT_FALSE(copy.empty());
                     ASSERT_TRUE(SavePrg("C:\\SAVED.PRG", false));
                     EXPECT_EQ(readFile("SAVED.PRG"), copy);
                     EXPECT_FALSE(ZeilenUngesichert());
                 });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(unsaved_, "");
}

TEST_F(RecoveryScenario, TypedIntoANewProgramAndNeverSaved) {
    auto r = Run("key Alt-T\nkey Enter\nuntil \"Programmstart\" 2\ntype 123\nkey Alt-B\nwait 0.2\nkey F10\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(unsaved_, File({{" 123", "", "", ""}}));
}

TEST_F(RecoveryScenario, ADeletionInAControlDialogLeavesTheRestAsACopy) {
    writeFile("TEST.PRG", File({{"100", "", "", ""}, {"", "50", "", ""}}));
    std::string expected;
    auto r = Run("key F1\nuntil \"Programm laden\" 2\ntype TEST\nkey Enter\nuntil \"Programmstart\" 2\nkey Alt-B\n"
                 "wait 0.2\nkey F6\nuntil \"sichern ?\" 2\nkey n\nuntil \"bernehmen ?\" 2\nkey j\n"
                 "until \"Tastatur-Steuerung\" 2\nkey F10\nkey Esc\nwait 0.1\nscreen\nkey F10\n",
                 [&](int) {
                     ASSERT_EQ(RecCollection->Count, 1);
                     expected = File(Lines());
                 });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(unsaved_, expected);
}

// A signal or a lost terminal ends the run wherever it is: what was taught in an open
// control dialog or typed into the open editor is in the copy all the same.
TEST_F(RecoveryScenario, AnEndRequestInsideADialogKeepsWhatItHolds) {
    struct Case {
        const char* where;
        const char* script;
        prgtest::Cells first;
    };
    const Case cases[] = {
        {"keyboard control", "key F6\nuntil \"Tastatur-Steuerung\" 2\nkey F9\nuntil \"gespeichert\" 2\nscreen\n",
         {"0", "0", "0", "0"}},
        {"editor", "key Alt-T\nkey Enter\nuntil \"Programmstart\" 2\ntype 45\nwait 0.1\nscreen\n",
         {"45", "", "", ""}}, // as typed: the cell had no time to align it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        for (int n = 1; n <= 4; ++n) Card().placeMotor(n, 0);
        auto r = Run(
            c.script, [&](int) { machine::requestEnd(143); },
            [](ScriptRunner& runner) { runner.SetQuitStep([] {}); });
        machine::withdrawEndRequestForTests();
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(unsaved_, File({c.first}));
    }
}

TEST_F(RecoveryScenario, NothingWhenTheProgramIsInAFile) {
    writeFile("TEST.PRG", File({{"100", "", "", ""}, {"", "50", "", ""}}));
    const std::vector<std::string> runs = {
        // Loaded, looked at in the editor (which stores " 100" for "100"), left.
        "key F1\nuntil \"Programm laden\" 2\ntype TEST\nkey Enter\nuntil \"Programmstart\" 2\nkey Alt-B\n"
        "wait 0.2\nkey F10\n",
        // Taught, then saved under a new name.
        "key F6\nuntil \"Tastatur-Steuerung\" 2\nkey Left\nwait 3\nkey F9\nkey Esc\nwait 0.1\n"
        "key F2\nuntil \"Programm speichern\" 2\ntype NEU\nkey Enter\nwait 0.2\nkey F10\n",
        // A new program left empty.
        "key Alt-T\nkey Enter\nuntil \"Programmstart\" 2\nkey Alt-B\nwait 0.2\nkey F10\n",
    };
    for (const std::string& script : runs) {
        auto r = Run(script);
        EXPECT_EQ(r.status, 0) << script << r.err;
        EXPECT_EQ(unsaved_, "") << script;
    }
}

TEST_F(RecoveryScenario, TheSaveQuestionsSaveClearsTheMarkToo) {
    // Taught and saved, edited in the editor, then saved by the question before a load.
    std::string edited;
    auto r = Run("key F6\nuntil \"Tastatur-Steuerung\" 2\nkey Left\nwait 3\nkey F9\nkey Esc\nwait 0.1\n"
                 "key F2\nuntil \"Programm speichern\" 2\ntype FRAGE\nkey Enter\nwait 0.2\n"
                 "key Alt-T\nkey t\nuntil \"Programmstart\" 2\ntype 7\nkey Alt-B\nwait 0.2\nscreen\n"
                 "key F1\nuntil \"sichern ?\" 2\nkey j\nuntil \"existiert\" 2\nkey j\nuntil \"Programm laden\" 2\n"
                 "key Esc\nwait 0.2\nscreen\nkey F10\n",
                 [&](int k) {
                     if (k == 0) {
                         EXPECT_EQ(Lines()[0][0], "   7");
                         EXPECT_TRUE(ZeilenUngesichert());
                         edited = File(Lines());
                     } else {
                         EXPECT_FALSE(ZeilenUngesichert());
                     }
                 });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile("FRAGE.PRG"), edited);
    EXPECT_EQ(unsaved_, "");
}

} // namespace
