// Whole-program runs of the program files and the program runs: the file dialog in both
// modes, the save questions, and driving the arm from the editor (one line, the whole
// program with its music, the home run), each with its emergency stop.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/Bios.h"
#include "program/PrgDialog.h"
#include "program/RobotPrg.h"
#include "robot/Robot.h"
#include "scenarios/AppScenario.h"
#include "shared/FarbTxt.h"
#include "shared/Globals.h"
#include "sound/S3mSong.h"
#include "sound/SSSdrv.h"
#include "support/ForeignPrg.h"
#include "support/PrgBuilder.h"
#include "ui/App.h"
#include "ui/Views.h"

namespace {

using prgtest::File;

class ProgramScenario : public scenariotest::AppScenario {
protected:
    static TPrgDialog* Editor() { return dynamic_cast<TPrgDialog*>(ui::TheTopView); }
    static std::string Cell(int16_t line, int c) {
        return std::string(RecCollection->Line(line)->TransferRecord.M[c].View());
    }
    // The arm stands at these counts, physically as well (positions = count - 1000).
    void PlaceArm(uint16_t s1, uint16_t s2, uint16_t s3, uint16_t s4) {
        const uint16_t s[4] = {s1, s2, s3, s4};
        for (int n = 0; n < 4; ++n) Card().placeMotor(n + 1, s[n] - 1000.0);
        armAt_ = {s1, s2, s3, s4};
    }
    // The first probe of every run: the counts match the placed arm.
    void SetCounts() {
        S1 = armAt_[0];
        S2 = armAt_[1];
        S3 = armAt_[2];
        S4 = armAt_[3];
    }
    std::array<uint16_t, 4> armAt_{1000, 1000, 1000, 1000};
};

// The motors coast a few counts past a target after they are switched off.
constexpr int kCoast = 8;
::testing::AssertionResult Near(const std::array<uint16_t, 4>& counts, const std::array<uint16_t, 4>& target) {
    for (int n = 0; n < 4; ++n)
        if (std::abs(counts[n] - target[n]) > kCoast)
            return ::testing::AssertionFailure() << "motor " << n + 1 << " at " << counts[n] << ", target " << target[n];
    return ::testing::AssertionSuccess();
}

TEST_F(ProgramScenario, LoadDialogTakesProgramFilesOnlyAndRelistsWildCards) {
    writeFile("TEST.PRG", File({{"100", "", "", ""}, {"", "50", "", ""}}));
    writeFile("TEST.TXT", "no program");
    auto r = Run("key F1\nuntil \"Programm laden\" 2\nscreen\n"
                 "type TEST.TXT\nkey Enter\nuntil \"Fehler beim Laden\" 2\nscreen\nkey Enter\nwait 0.2\nscreen\n"
                 "key Ctrl-Y\ntype TEST\nkey Enter\nuntil \"Programmstart\" 2\nscreen\nkey Alt-B\nwait 0.2\nscreen\n"
                 "key F1\nuntil \"sichern ?\" 2\nkey n\nuntil \"Programm laden\" 2\n"
                 "type *.*\nkey Enter\nwait 0.2\nscreen\nkey Esc\nwait 0.2\nkey F10\n",
                 [&](int k) {
                     switch (k) {
                     case 0: // the list holds the program file only
                         EXPECT_GT(FindRow("TEST.PRG", 1), 0);
                         EXPECT_LT(FindRow("TEST.TXT", 1), 0);
                         break;
                     case 1:
                         EXPECT_GT(FindRow("keine", 1), 0);
                         EXPECT_EQ(RecCollection->Count, 0);
                         break;
                     case 2: // the box is gone, the dialog stays
                         EXPECT_LT(FindRow("Fehler beim Laden", 1), 0);
                         EXPECT_GT(FindRow("Programm laden", 1), 0);
                         break;
                     case 3: // TEST became TEST.PRG, and the editor shows it
                         ASSERT_NE(Editor(), nullptr);
                         EXPECT_GT(FindRow("TEST.PRG", 1), 0);
                         EXPECT_EQ(app_->Filename, "TEST.PRG");
                         ASSERT_EQ(RecCollection->Count, 2);
                         EXPECT_EQ(Cell(0, 0), "100");
                         EXPECT_EQ(Cell(1, 1), "50");
                         break;
                     case 4:
                         EXPECT_EQ(Editor(), nullptr);
                         EXPECT_TRUE(app_->saveabfrage);
                         EXPECT_TRUE(ui::TView::CommandEnabled(cmSpeichern));
                         break;
                     default: // "*.*" re-listed and kept the dialog open
                         EXPECT_GT(FindRow("TEST.TXT", 1), 0);
                         EXPECT_GT(FindRow("Programm laden", 1), 0);
                         break;
                     }
                 });
    EXPECT_EQ(r.status, 0) << r.err;
}

TEST_F(ProgramScenario, FilesOfOtherTypesGiveTheReadErrorAndThePositionIsStillWritten) {
    // The registrations the program makes at start, so that the table names them all.
    ui::RegisterApp();
    ui::RegisterObjects();
    RegisterFarbTxt();
    RegisterRobotPrg();
    std::string script = "screen\n";
    int n = 0;
    for (const auto& [what, bytes] : prgtest::ForeignFiles()) {
        const std::string name = "F" + std::to_string(++n) + ".PRG";
        writeFile(name, bytes);
        script += "key F1\nuntil \"Programm laden\" 2\ntype " + name +
                  "\nkey Enter\nuntil \"Fehler beim Lesen der Programmdatei\" 2\nkey Enter\nwait 0.1\n";
    }
    script += "screen\nkey F10\n";
    auto r = Run(script, [&](int k) {
        if (k == 0) {
            S1 = 1234;
        } else { // every file refused: no program, no editor
            EXPECT_EQ(RecCollection->Count, 0);
            EXPECT_EQ(Editor(), nullptr);
        }
    });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_GE(n, 26);
    const std::string dat = readFile("POSITION.DAT");
    ASSERT_EQ(dat.size(), 21u);
    EXPECT_EQ(static_cast<uint8_t>(dat[0]) | static_cast<uint8_t>(dat[1]) << 8, 1234);
}

TEST_F(ProgramScenario, SaveQuestionsOfSaveAsAndOfSave) {
    // A typed program saved under an existing name: one question, in the dialog. Then
    // "Programm speichern" asks each time; "Nein" writes nothing and keeps saveabfrage.
    writeFile("OLD.PRG", "old bytes");
    const std::string typed = File({{" 123", "", "", ""}});
    std::vector<int> questions; // "existiert bereits" rows on screen, per probe
    auto r = Run("key Alt-T\nkey Enter\nuntil \"Programmstart\" 2\ntype 123\nkey Alt-B\nwait 0.2\n"
                 "key F2\nuntil \"Programm speichern\" 2\ntype OLD\nkey Enter\nuntil \"existiert\" 2\nscreen\n"
                 "key j\nwait 0.2\nscreen\n"
                 "key Alt-T\nkey s\nuntil \"existiert\" 2\nkey n\nwait 0.2\nscreen\n"
                 "key Alt-T\nkey s\nuntil \"existiert\" 2\nkey j\nwait 0.2\nscreen\nkey F10\n",
                 [&](int k) {
                     questions.push_back(FindRow("existiert", 1) > 0 ? 1 : 0);
                     if (k == 1) {
                         EXPECT_EQ(readFile("OLD.PRG"), typed);
                         EXPECT_EQ(app_->Filename, "OLD.PRG");
                         EXPECT_FALSE(app_->saveabfrage);
                         app_->saveabfrage = true;
                         RecCollection->Line(0)->TransferRecord.M[0] = " 999";
                     } else if (k == 2) {
                         EXPECT_EQ(readFile("OLD.PRG"), typed);
                         EXPECT_TRUE(app_->saveabfrage);
                     } else if (k == 3) {
                         EXPECT_EQ(readFile("OLD.PRG"), File({{" 999", "", "", ""}}));
                         EXPECT_FALSE(app_->saveabfrage);
                     }
                 });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(questions, (std::vector<int>{1, 0, 0, 0}));
}

TEST_F(ProgramScenario, SaveDialogRefusesANamePastTheDosLimitAndStaysOpen) {
    // C:\AAAAAAAA\...\AAAA\ is 71 characters: ABCD.PRG fits the 79 of a DOS path, ABCDE.PRG
    // does not, and must neither be cut to another name nor written at all.
    const std::string deep = "AAAAAAAA\\AAAAAAAA\\AAAAAAAA\\AAAAAAAA\\AAAAAAAA\\AAAAAAAA\\AAAAAAAA\\AAAA";
    std::filesystem::path folder = dir();
    for (int i = 0; i < 7; ++i) folder /= "AAAAAAAA";
    folder /= "AAAA";
    std::filesystem::create_directories(folder);
    auto entries = [&] {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
        return names;
    };
    auto r = Run("key Alt-T\nkey Enter\nuntil \"Programmstart\" 2\ntype 123\nkey Alt-B\nwait 0.2\n"
                 "key F2\nuntil \"Programm speichern\" 2\ntype " + deep + "\\\nkey Enter\nwait 0.2\n"
                 "type ABCDE\nkey Enter\nuntil \"Dateiname.\" 2\nscreen\nkey Enter\nwait 0.2\nscreen\n"
                 "type ABCD\nkey Enter\nwait 0.2\nscreen\nkey F10\n",
                 [&](int k) {
                     if (k == 0) {
                         EXPECT_GT(FindRow("ltiger Dateiname.", 1), 0);
                         EXPECT_TRUE(entries().empty());
                     } else if (k == 1) { // the box is gone, the dialog stays
                         EXPECT_LT(FindRow("ltiger Dateiname.", 1), 0);
                         EXPECT_GT(FindRow("Programm speichern", 1), 0);
                         EXPECT_TRUE(entries().empty());
                     } else {
                         EXPECT_EQ(entries(), (std::vector<std::string>{"ABCD.PRG"}));
                         EXPECT_EQ(app_->Filename, "ABCD.PRG");
                     }
                 });
    EXPECT_EQ(r.status, 0) << r.err;
}

TEST_F(ProgramScenario, RefusedLoadLeavesNoProgramToSaveOverTheFileBefore) {
    // A damaged file empties the program; "Programm speichern" must not be able to write
    // that empty program over the good file loaded before.
    const std::string good = File({{"100", "", "", ""}});
    writeFile("GOOD.PRG", good);
    writeFile("BAD.PRG", "damaged");
    auto r = Run("key F1\nuntil \"Programm laden\" 2\ntype GOOD\nkey Enter\nuntil \"Programmstart\" 2\n"
                 "key Alt-B\nwait 0.2\nscreen\n"
                 "key F1\nuntil \"sichern ?\" 2\nkey n\nuntil \"Programm laden\" 2\ntype BAD\nkey Enter\n"
                 "until \"Fehler beim Lesen\" 2\nkey Enter\nwait 0.2\nscreen\n"
                 "key Alt-T\nkey s\nwait 0.2\nscreen\nkey Esc\nwait 0.1\nkey F10\n",
                 [&](int k) {
                     if (k == 0) {
                         EXPECT_EQ(app_->Filename, "GOOD.PRG");
                         EXPECT_TRUE(ui::TView::CommandEnabled(cmSpeichern));
                     } else if (k == 1) {
                         EXPECT_EQ(RecCollection->Count, 0);
                         EXPECT_EQ(app_->Filename, "");
                         for (uint16_t c : {cmSpeichern, cmTeachIn, cmSpeichernUnter})
                             EXPECT_FALSE(ui::TView::CommandEnabled(c)) << c;
                     } else {
                         EXPECT_LT(FindRow("existiert", 1), 0);
                         EXPECT_LT(FindRow("sichern ?", 1), 0);
                     }
                 });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile("GOOD.PRG"), good);
}

TEST_F(ProgramScenario, LeavingTheEditorWithEscStopsTheMotorsAndDropsTrailingEmptyLines) {
    writeFile("TAIL.PRG", File({{"1", "", "", ""}, {"", "", "", ""}, {"", "2", "", ""}, {"", "", "", ""},
                                {"", "", "", ""}, {"", "", "", ""}}));
    auto r = Run("key F1\nuntil \"Programm laden\" 2\ntype TAIL\nkey Enter\nuntil \"Programmstart\" 2\nscreen\n"
                 "key Esc\nwait 0.2\nscreen\nkey F10\n",
                 [&](int k) {
                     if (k == 0) {
                         app_->saveabfrage = false;
                         Set_V1(300);
                         Rechts(1);
                         return;
                     }
                     EXPECT_EQ(Card().state().portA, 0);
                     ASSERT_EQ(RecCollection->Count, 3); // the empty line 2 stays, lines 4 to 6 go
                     EXPECT_EQ(Cell(2, 1), "   2"); // as the editor stores it
                     EXPECT_TRUE(app_->saveabfrage);
                 });
    EXPECT_EQ(r.status, 0) << r.err;
}

TEST_F(ProgramScenario, ProgramStartRunsFromLineOneWhateverLineHasTheFocus) {
    // Line 1 is empty (every motor to 0), later lines keep what they leave empty.
    std::vector<prgtest::Cells> lines(40, prgtest::Cells{"", "", "", ""});
    lines[1] = {"400", "", "", ""};
    lines[2] = {"", "300", "", ""};
    lines[39] = {"150", "", "120", "5"};
    writeFile("RUN.PRG", File(lines));
    PlaceArm(1100, 1100, 1100, 1100);
    // Each new set of targets: the page, the focused line and column, and where the arm
    // stood when it began (the previous line's targets reached).
    struct Start {
        int top, line, column;
        std::array<uint16_t, 4> target, counts;
    };
    std::vector<Start> starts;
    std::array<uint16_t, 4> last{};
    int token = m().addInputPump([&] {
        if (!(M1_Step || M2_Step || M3_Step || M4_Step) || Editor() == nullptr) return;
        std::array<uint16_t, 4> t{endposS1, endposS2, endposS3, endposS4};
        if (t == last) return;
        last = t;
        starts.push_back({Editor()->Tabelle->Delta.Y, Editor()->FocusedLine(), Editor()->CurrentRecord % 4, t,
                          {S1, S2, S3, S4}});
    });
    int focusedBefore = -1;
    auto r = Run("wait 0.1\nscreen\nkey F1\nuntil \"Programm laden\" 2\ntype RUN\nkey Enter\n"
                 "until \"Programmstart\" 2\nkey Right\nkey Down 29\nscreen\nkey Alt-P\nwait 60\nscreen\n"
                 "key Alt-B\nwait 0.2\nkey F10\n",
                 [&](int k) {
                     if (k == 0) return SetCounts();
                     ASSERT_NE(Editor(), nullptr);
                     if (k == 1) {
                         focusedBefore = Editor()->FocusedLine();
                         return;
                     }
                     EXPECT_EQ(Editor()->FocusedLine(), 39); // the last line
                     EXPECT_EQ(Editor()->CurrentRecord % 4, 1);
                 });
    m().removeInputPump(token);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(focusedBefore, 29);
    // Only lines that change a count start moves: lines 1, 2, 3 and 40. (Near 0 the
    // limit switches end a move early, so the targets keep away from them.)
    ASSERT_GE(starts.size(), 1u);
    EXPECT_EQ(starts[0].top, 0);
    EXPECT_EQ(starts[0].line, 0);
    EXPECT_EQ(starts[0].column, 1);
    std::vector<std::array<uint16_t, 4>> targets;
    for (const Start& s : starts) targets.push_back(s.target);
    const std::vector<std::array<uint16_t, 4>> expected = {
        {1000, 1000, 1000, 1000}, {1400, 1000, 1000, 1000}, {1400, 1300, 1000, 1000}, {1150, 1300, 1120, 1005}};
    ASSERT_EQ(targets.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(targets[i], expected[i]) << i;
        if (i > 0) {
            EXPECT_TRUE(Near(starts[i].counts, expected[i - 1])) << "line " << i << " began before the last ended";
        }
    }
    EXPECT_TRUE(Near({S1, S2, S3, S4}, expected.back()));
}

TEST_F(ProgramScenario, PositionAnfahrenTakesTheNearestValueAboveAndMovesTheFocusDown) {
    writeFile("POS.PRG", File({{"0", "0", "0", "0"}, {"1200", "", "", ""}, {"", "", "", ""}, {"", "", "", "5"},
                               {"0", "", "", ""}}));
    std::vector<std::pair<int, std::array<uint16_t, 4>>> seen; // focused line, counts
    auto r = Run("wait 0.1\nscreen\nkey F1\nuntil \"Programm laden\" 2\ntype POS\nkey Enter\n"
                 "until \"Programmstart\" 2\nkey Down 3\nkey Alt-A\nwait 30\nscreen\n"
                 "key Alt-A\nwait 30\nscreen\nkey Alt-B\nwait 0.2\nkey F10\n",
                 [&](int k) {
                     if (k == 0) return SetCounts();
                     ASSERT_NE(Editor(), nullptr);
                     seen.push_back({Editor()->FocusedLine(), {S1, S2, S3, S4}});
                 });
    EXPECT_EQ(r.status, 0) << r.err;
    // Line 4 drives the base to 1200 of line 2; on the last line the focus stays.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].first, 4);
    EXPECT_TRUE(Near(seen[0].second, {2200, 1000, 1000, 1005}));
    EXPECT_EQ(seen[1].first, 4);
    EXPECT_TRUE(Near(seen[1].second, {1000, 1000, 1000, 1005}));
}

TEST_F(ProgramScenario, KeyDuringAMoveStopsEveryMotorAndEmptiesTheKeyboardBuffer) {
    writeFile("FAR.PRG", File({{"3000", "", "", ""}}));
    bool boxUp = false;
    auto r = Run("wait 0.1\nscreen\nkey F1\nuntil \"Programm laden\" 2\ntype FAR\nkey Enter\n"
                 "until \"Programmstart\" 2\nkey Alt-A\nwait 1\nscreen\nuntil \"abgebrochen\" 2\nscreen\n"
                 "key Enter\nwait 0.2\nscreen\nkey Alt-B\nwait 0.2\nkey F10\n",
                 [&](int k) {
                     if (k == 0) return SetCounts();
                     if (k == 1) {
                         EXPECT_TRUE(M1_Step);
                         BiosPushKey('x');
                         BiosPushKey('y');
                         return;
                     }
                     if (k == 2) {
                         boxUp = FindRow("Anfahren der Position wurde", 1) > 0 && FindRow("Notaus", 1) > 0;
                         EXPECT_EQ(Card().state().portA, 0);
                         EXPECT_FALSE(M1_Step);
                         EXPECT_FALSE(BiosKeyAvailable());
                         EXPECT_GT(S1, 1000);
                         EXPECT_LT(S1, 4000);
                         return;
                     }
                     // The box closed with one key; the program and the focus are as they were.
                     ASSERT_NE(Editor(), nullptr);
                     EXPECT_EQ(Cell(0, 0), "3000");
                     EXPECT_EQ(Editor()->FocusedLine(), 0);
                 });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(boxUp);
}

TEST_F(ProgramScenario, HomeRunSpeedProfileAndResetOfTheCounts) {
    // The base starts 1000 counts out; the other motors stand on their switches.
    PlaceArm(2000, 1000, 1000, 1000);
    std::vector<std::pair<uint16_t, uint16_t>> profile; // base count, drive count
    int token = m().addInputPump([&] {
        if (Editor() != nullptr && (Card().state().portA & 0x03)) profile.push_back({S1, Card().state().driveCount[0]});
    });
    auto r = Run("wait 0.1\nscreen\nkey Alt-T\nkey Enter\nuntil \"Programmstart\" 2\nkey Alt-H\nwait 40\nscreen\n"
                 "key Alt-B\nwait 0.2\nkey F10\n",
                 [&](int k) {
                     if (k == 0) return SetCounts();
                     EXPECT_EQ((std::array<uint16_t, 4>{S1, S2, S3, S4}), (std::array<uint16_t, 4>{1000, 1000, 1000, 1000}));
                     EXPECT_EQ(Card().state().portA, 0);
                 });
    m().removeInputPump(token);
    EXPECT_EQ(r.status, 0) << r.err;
    ASSERT_GT(profile.size(), 100u);
    // Drive count = speed + 1. Rising by one per count from 150, then 200 down to 1300,
    // then falling linearly to 150 at 1000; a sample may lag its count by a few counts.
    auto speedAt = [](int s) {
        if (s > 1300) return std::min(2000 - s + 150, 200);
        if (s < 1000) return 150;
        return (s - 1000) * 50 / 300 + 150;
    };
    for (auto [s, drive] : profile) {
        const int v = drive - 1;
        EXPECT_LE(v, std::max(speedAt(s), speedAt(s + 3))) << "at count " << s;
        EXPECT_GE(v, std::min(speedAt(s), speedAt(s + 3))) << "at count " << s;
    }
}

TEST_F(ProgramScenario, HomeRunDrivesTheUpperArmAgain50TicksAfterTheCouplingLetGo) {
    // The lower arm far down against a raised upper arm: the coupling holds the upper arm
    // until the lower arm has come up; 50 ticks after the last hold it is driven again.
    PlaceArm(1000, 1700, 1100, 1000);
    scenariotest::UpperArmRedrive redrive;
    int token = m().addInputPump([&] {
        if (Editor() != nullptr) redrive.Sample(m(), Card());
    });
    auto r = Run("wait 0.1\nscreen\nkey Alt-T\nkey Enter\nuntil \"Programmstart\" 2\nkey Alt-H\nwait 40\nscreen\n"
                 "key Alt-B\nwait 0.2\nkey F10\n",
                 [&](int k) {
                     if (k == 0) return SetCounts();
                     EXPECT_EQ(S3, 1000); // and the run still ended at home
                 });
    m().removeInputPump(token);
    EXPECT_EQ(r.status, 0) << r.err;
    redrive.ExpectFiftyTicks();
}

TEST_F(ProgramScenario, HomeRunStoppedByAKeyKeepsTheCounts) {
    PlaceArm(1800, 1400, 1400, 1050);
    auto r = Run("wait 0.1\nscreen\nkey Alt-T\nkey Enter\nuntil \"Programmstart\" 2\nkey Alt-H\nwait 1\nkey x\n"
                 "until \"abgebrochen\" 2\nscreen\nkey Enter\nwait 0.2\nkey Alt-B\nwait 0.2\nkey F10\n",
                 [&](int k) {
                     if (k == 0) return SetCounts();
                     EXPECT_GT(FindRow("Heimposition wurde", 1), 0);
                     EXPECT_EQ(Card().state().portA, 0);
                     EXPECT_LT(S1, 1800);
                     EXPECT_GT(S1, 1000);
                     EXPECT_FALSE(E1 && E2 && E3 && E4);
                 });
    EXPECT_EQ(r.status, 0) << r.err;
}

// With a card, the effect samples and the three modules; each module has its own number
// of orders, so the loaded one can be told apart.
class ProgramScenarioWithCard : public scenariotest::AppScenarioWithCard {
protected:
    ProgramScenarioWithCard() { modules = {{"tales06", 3}, {"cronolog", 20}, {"space", 9}}; }
};

TEST_F(ProgramScenarioWithCard, RunsPlayTheThreePiecesInTurnAndAStoppedRunRepeatsItsPiece) {
    writeFile("MUSIK.PRG", File({{"100", "", "", ""}, {"200", "", "", ""}, {"300", "", "", ""}}));
    // Per run: the module's order count and the order it played when the arm first moved.
    std::vector<std::pair<int, int>> pieces;
    bool moving = false;
    bool stopThisRun = false;
    int token = m().addInputPump([&] {
        const bool now = M1_Step;
        if (now && !moving && endposS1 == 1200) { // the music has played a moment by now
            DrvResult pos = getPosition_S3m();
            pieces.push_back({s3m::song.orderCount, pos.failed ? -1 : static_cast<int>(pos.value >> 8)});
        }
        if (now && stopThisRun && endposS1 == 1300) {
            BiosPushKey('x');
            stopThisRun = false;
        }
        moving = now;
    });
    const std::string run = "key Alt-P\nwait 15\n";
    auto r = Run("wait 0.1\nscreen\nkey F1\nuntil \"Programm laden\" 2\ntype MUSIK\nkey Enter\n"
                 "until \"Programmstart\" 2\n" +
                     run + run + run + "screen\n" + run + "screen\nkey Enter\nwait 0.2\n" + run +
                     "key Alt-B\nwait 0.2\nkey F10\n",
                 [&](int k) {
                     if (k == 0) return;
                     if (k == 1) {
                         EXPECT_EQ(song, 6);
                         stopThisRun = true; // the fourth run is stopped during line 3
                         return;
                     }
                     EXPECT_GT(FindRow("Programmablauf wurde", 1), 0);
                     EXPECT_GT(FindRow("gestoppt.", 1), 0);
                     EXPECT_EQ(Card().state().portA, 0);
                     EXPECT_EQ(song, 6);
                 });
    m().removeInputPump(token);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(pieces, (std::vector<std::pair<int, int>>{{3, 0}, {20, 15}, {9, 5}, {3, 0}, {3, 0}}));
    EXPECT_EQ(song, 7);
}

} // namespace
