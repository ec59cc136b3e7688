// Whole-program runs of the menus, status dialogs, homing run and sound toggle.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/MyApp.h"
#include "host/ScreenHost.h"
#include "host/Script.h"
#include "host/ScriptRunner.h"
#include "machine/EndRequest.h"
#include "platform/Bios.h"
#include "machine/Joystick.h"
#include "machine/RobotCard.h"
#include "robot/Robot.h"
#include "scenarios/AppScenario.h"
#include "support/CapturedFailures.h"
#include "shared/Globals.h"
#include "sound/SSSdrv.h"
#include "support/S3mBuilder.h"
#include "support/SimMachineFixture.h"
#include "support/WavBuilder.h"
#include "text/Cp437.h"
#include "ui/Screen.h"

namespace {

using scenariotest::AppScenario;

TEST_F(AppScenario, StartScreenCellByCell) {
    bool probed = false;
    auto r = Run("until \"F10 Beenden\" 5\nscreen\nkey F10\n", [&](int) {
        probed = true;
        // Menu bar: cyan on blue with light red hot keys, the maker's notice on the right.
        EXPECT_EQ(Row(0).find("Teach-In"), 2u) << Row(0);
        for (auto title : {"~T~each-In", "   ~H~and   ", " ~Ü~berwachung ", "  ~I~nfo  "}) {
            std::string cp = cp437::FromUtf8(title);
            std::string shown;
            for (char c : cp)
                if (c != '~') shown += c;
            int x = Find(0, shown);
            ASSERT_GE(x, 0) << title;
            int hot = x + static_cast<int>(cp.find('~'));
            EXPECT_EQ(Attr(hot, 0), 0x1C) << title;
            EXPECT_EQ(Attr(hot + 1, 0), 0x13) << title;
        }
        EXPECT_EQ(Find(0, "(C) Velmora Lehrmittel"), 56);
        for (int x = 56; x < 78; ++x) EXPECT_EQ(Attr(x, 0), 0x1F) << x;
        // Desktop: white on blue pattern on every row between the bars.
        for (int y = 1; y < 24; ++y)
            for (int x = 0; x < 80; ++x) {
                ASSERT_EQ(Attr(x, y), 0x1F) << x << "," << y;
                ASSERT_EQ(Char(x, y), Char(0, 1)) << x << "," << y;
            }
        // Status line: "~F10~ Beenden" and the title text from column 35.
        int f10 = Find(24, "F10 Beenden");
        ASSERT_GE(f10, 0);
        EXPECT_EQ(Attr(f10, 24), 0x1C);
        EXPECT_EQ(Attr(f10 + 4, 24), 0x13);
        EXPECT_EQ(Find(24, "Velmora      Version 2.0"), 35);
        for (int x = 35; x < 79; ++x) EXPECT_EQ(Attr(x, 24), 0x1F) << x;
    });
    EXPECT_TRUE(probed);
    EXPECT_EQ(r.status, 0) << r.err;
}

TEST_F(AppScenario, EveryMenuWithItemsKeyLabelsAndGreyedItems) {
    struct Item {
        const char* text;
        const char* key; // "" for none
        bool greyed;
    };
    const std::vector<std::vector<Item>> menus = {
        {{"Programm neu", "", false}, {"Programm laden", "F1", false}, {"Programm speichern", "", true},
         {"Speichern unter...", "F2", true}, {" Teach-In ", "", true}, {"Beenden", "F10", false}},
        {{"Joystick-Steuerung", "F5", false}, {"Tastatur-Steuerung", "F6", false},
         {"Joystick kalibrieren", "", false}},
        {{"Taster-Status", "F7", false}, {"aktuelle Roboterposition", "F8", false},
         {"Heimposition anfahren", "F9", false}},
        {{"√ Sound", "", false}, {"Über...", "", false}},
    };
    auto r = Run("key Alt-T\nscreen\nkey Right\nscreen\nkey Right\nscreen\nkey Right\nscreen\nkey Esc\nkey F10\n",
                 [&](int k) {
                     for (const Item& it : menus[static_cast<std::size_t>(k)]) {
                         std::string cp = cp437::FromUtf8(it.text);
                         int y = FindRow(cp, 1);
                         ASSERT_GT(y, 0) << it.text;
                         int x = Find(y, cp);
                         uint8_t a = Attr(x + 1, y);
                         if (it.greyed)
                             EXPECT_EQ(a, 0x17) << it.text;
                         else
                             EXPECT_TRUE(a == 0x13 || a == 0x1C || a == 0x31 || a == 0x34) << it.text << " " << int(a);
                         std::string row = Row(y);
                         if (*it.key) {
                             auto after = row.substr(row.find(it.text) + std::string(it.text).size());
                             EXPECT_NE(after.find(it.key), std::string::npos) << row;
                         }
                     }
                 });
    EXPECT_EQ(r.status, 0) << r.err;
}

TEST_F(AppScenario, AltWithUmlautOrPlainLetterOpensUeberwachung) {
    for (const char* key : {"Alt-Ü", "Alt-ü", "Alt-U"}) {
        SCOPED_TRACE(key);
        bool open = false;
        auto r = Run(std::string("key ") + key + "\nscreen\nkey Esc\nkey F10\n",
                     [&](int) { open = FindRow(cp437::FromUtf8("aktuelle Roboterposition"), 1) > 0; });
        EXPECT_TRUE(open) << "the box of \" Überwachung \" is shown";
        EXPECT_EQ(r.status, 0) << r.err;
    }
}

TEST_F(AppScenario, ProgramNeuEnablesTheProgramCommands) {
    auto r = Run("key Alt-T\nkey Enter\nuntil \"Programmstart\" 2\nkey Alt-B\nwait 0.1\nkey Alt-T\nscreen\nkey Esc\nkey F10\n", [&](int) {
        for (auto text : {"Programm speichern", "Speichern unter...", " Teach-In "}) {
            int y = FindRow(text, 1);
            ASSERT_GT(y, 0) << text;
            EXPECT_NE(Attr(Find(y, text) + 1, y), 0x17) << text;
        }
        ASSERT_NE(RecCollection, nullptr);
        EXPECT_EQ(RecCollection->Count, 1);
        EXPECT_EQ(app_->Filename, "NONAME.PRG");
    });
    EXPECT_EQ(r.status, 0) << r.err;
}

TEST_F(AppScenario, SoundToggleWithoutCardChangesNothing) {
    auto r = Run("key Alt-I\nkey Enter\nwait 0.1\nkey Alt-I\nscreen\nkey Esc\nkey F10\n", [&](int) {
        EXPECT_GT(FindRow(cp437::FromUtf8("√ Sound")), 0);
        EXPECT_FALSE(Sound);
        EXPECT_FALSE(merkSound);
    });
    EXPECT_EQ(r.status, 0) << r.err;
}

using scenariotest::AppScenarioWithCard;

TEST_F(AppScenarioWithCard, SoundToggleSwapsTextAndSound) {
    std::vector<std::pair<bool, bool>> seen; // (check mark shown, Sound)
    auto r = Run("key Alt-I\nscreen\nkey Enter\nwait 0.1\nkey Alt-I\nscreen\nkey Enter\nwait 0.1\nkey Alt-I\nscreen\n"
                 "key Esc\nkey F10\n",
                 [&](int) { seen.emplace_back(FindRow(cp437::FromUtf8("√ Sound")) > 0, Sound); });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(merkSound);
    EXPECT_EQ(seen, (std::vector<std::pair<bool, bool>>{{true, true}, {false, false}, {true, true}}));
}

TEST_F(AppScenarioWithCard, MissingEffectSampleLeavesTheProgramSilentForGood) {
    // The failed load shuts the sound system down; the toggle then does nothing.
    std::filesystem::remove(dir() / "snd" / "jump.wav");
    std::vector<std::pair<bool, bool>> seen; // (check mark shown, Sound)
    auto r = Run("key Alt-I\nscreen\nkey Enter\nwait 0.1\nkey Alt-I\nscreen\nkey Esc\nkey F10\n",
                 [&](int) { seen.emplace_back(FindRow(cp437::FromUtf8("√ Sound")) > 0, Sound); });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(merkSound);
    EXPECT_EQ(seen, (std::vector<std::pair<bool, bool>>{{true, false}, {true, false}}));
}

TEST_F(AppScenarioWithCard, HomingPlaysTheEffectSampleOnlyWhileSoundIsOn) {
    // The 2000-sample WAV is short: a position that moved while the homing window was up
    // shows it was started; with sound switched off in the menu it must stay silent.
    for (bool soundOn : {true, false}) {
        for (int n = 1; n <= 4; ++n) Card().placeMotor(n, 80);
        bool started = false;
        int token = m().addInputPump([&] {
            if (sampleAint == 0) return;
            DrvResult pos = getPosition_Sample(sampleAint);
            if (!pos.failed && pos.value > 0) started = true;
        });
        // The first wait lets the tick handler read the switches of this arm.
        auto r = Run(std::string(soundOn ? "wait 0.1\n" : "key Alt-I\nkey Enter\nwait 0.1\n") +
                     "key F9\nuntil \"Heim-Position\" 2\nwait 20\nkey F10\n");
        m().removeInputPump(token);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(started, soundOn);
    }
}

TEST_F(AppScenario, AboutBoxClosesWithEsc) {
    auto r = Run("key Alt-I\nkey Down\nkey Enter\nuntil \"Information\" 2\nscreen\nkey Esc\nwait 0.1\nscreen\nkey F10\n",
                 [&](int k) {
                     bool open = FindRow("Version 2.0") > 0 && FindRow("Version 2.0") < 24;
                     EXPECT_EQ(open, k == 0);
                     if (k == 0) {
                         EXPECT_GT(FindRow("(C) Velmora Lehrmittel", 1), 0);
                     }
                 });
    EXPECT_EQ(r.status, 0) << r.err;
}

TEST_F(AppScenario, StatusDialogsFollowTheArmWhileOpen) {
    // Motor 1 runs while the position dialog is open; no key is pressed meanwhile.
    std::string first, second;
    auto r = Run("key F8\nuntil \"Roboterposition\" 2\nscreen\nwait 1.5\nscreen\nkey Esc\n"
                 "key F7\nuntil \"Taster-Status\" 2\nscreen\nwait 3\nscreen\nkey Esc\nkey F10\n",
                 [&](int k) {
                     int y = FindRow("Sockel");
                     if (k == 0) {
                         ASSERT_GT(y, 0);
                         first = Row(y);
                         Set_V1(300);
                         Rechts(1);
                     } else if (k == 1) {
                         ASSERT_GT(y, 0);
                         second = Row(y);
                         Notaus();
                     } else if (k == 2) {
                         // The base stands off its switch; drive it onto it.
                         int ey = FindRow(cp437::FromUtf8("│ E1 │"));
                         ASSERT_GT(ey, 0);
                         int x = Find(ey, cp437::FromUtf8("│ E1 │"));
                         EXPECT_EQ(Char(x + 3, ey + 2), '0');
                         Set_V1(300);
                         Links(1);
                     } else {
                         int ey = FindRow(cp437::FromUtf8("│ E1 │"));
                         int x = Find(ey, cp437::FromUtf8("│ E1 │"));
                         EXPECT_EQ(Char(x + 3, ey + 2), '1');
                         Notaus();
                     }
                 });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(first, second);
    EXPECT_NE(first.find("0"), std::string::npos);
}

TEST_F(AppScenario, HomingFromADisplacedArmEndsAtTheReference) {
    for (int n = 1; n <= 4; ++n) Card().placeMotor(n, 150);
    auto r = Run("wait 0.1\nscreen\nkey F9\nuntil \"Heim-Position wird angefahren.\" 2\n"
                 "wait 40\nstate\nkey F10\n",
                 [&](int) {
                     S1 = 1150;
                     S2 = 1150;
                     S3 = 1150;
                     S4 = 1150;
                 });
    EXPECT_EQ(r.status, 0) << r.err;
    // The state line is exactly these nine fields.
    EXPECT_NE(("\n" + r.out).find("\nS1=1000 S2=1000 S3=1000 S4=1000 E1=1 E2=1 E3=1 E4=1 A=0x00\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(StateValue(r.out, "S1"), 1000) << r.out;
    EXPECT_EQ(StateValue(r.out, "S2"), 1000);
    EXPECT_EQ(StateValue(r.out, "S3"), 1000);
    EXPECT_EQ(StateValue(r.out, "S4"), 1000);
    EXPECT_EQ(StateValue(r.out, "E1") + StateValue(r.out, "E2") + StateValue(r.out, "E3") + StateValue(r.out, "E4"), 4);
    EXPECT_EQ(StateValue(r.out, "A"), 0);
}

TEST_F(AppScenario, HomingAbortedByAKeyKeepsCountsAndTheKeyQuits) {
    for (int n = 1; n <= 4; ++n) Card().placeMotor(n, 400);
    auto r = Run("wait 0.1\nscreen\nkey F9\nuntil \"Heim-Position wird angefahren.\" 2\nwait 0.5\nkey F10\n",
                 [&](int) {
                     S1 = 1400;
                     S2 = 1400;
                     S3 = 1400;
                     S4 = 1400;
                 });
    // F10 ended the run and stayed in the keyboard buffer: it then quit the program.
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(S1, 1000);
    EXPECT_GT(S1, 1100);
    EXPECT_EQ(machine::findRobotCard(m())->state().portA, 0); // every motor off
    std::string dat = readFile("POSITION.DAT");
    ASSERT_EQ(dat.size(), 21u);
    EXPECT_EQ(static_cast<uint8_t>(dat[0]) | static_cast<uint8_t>(dat[1]) << 8, S1.load());
}

TEST_F(AppScenario, HomingWithEverySwitchActiveStillSetsTheSpeedsOnce) {
    // The loop tests its end after a pass: an arm standing on all four switches still
    // gets the three homing speeds, then the reset.
    for (int n = 1; n <= 4; ++n) Card().placeMotor(n, 0);
    auto r = Run("wait 0.1\nscreen\nkey F9\nwait 2\nstate\nkey F10\n", [&](int) { S1 = 1234; });
    EXPECT_EQ(r.status, 0) << r.err;
    auto st = Card().state();
    EXPECT_EQ(st.driveCount[0], 201);
    EXPECT_EQ(st.driveCount[1], 201);
    EXPECT_EQ(st.driveCount[2], 201);
    EXPECT_EQ(st.driveCount[3], 221);
    EXPECT_EQ(StateValue(r.out, "S1"), 1000) << r.out;
}

TEST_F(AppScenario, HomingWaitsHalfASecondAtTheSwitchesBeforeTheReset) {
    for (int n = 1; n <= 4; ++n) Card().placeMotor(n, 100);
    // Counts far from 1000, so that only the reset can make them 1000.
    uint64_t allActiveNs = 0, resetNs = 0;
    int token = m().addInputPump([&] {
        if (allActiveNs == 0 && E1 && E2 && E3 && E4 && S2 > 3000) allActiveNs = m().nowNs();
        if (allActiveNs != 0 && resetNs == 0 && S1 == 1000 && S2 == 1000) resetNs = m().nowNs();
    });
    auto r = Run("wait 0.1\nscreen\nkey F9\nwait 30\nkey F10\n", [&](int) {
        S1 = 5100;
        S2 = 5100;
        S3 = 5100;
        S4 = 5100;
    });
    m().removeInputPump(token);
    EXPECT_EQ(r.status, 0) << r.err;
    ASSERT_GT(allActiveNs, 0u);
    ASSERT_GT(resetNs, allActiveNs);
    EXPECT_NEAR(static_cast<double>(resetNs - allActiveNs) / 1e6, 500.0, 10.0);
}

TEST_F(AppScenario, HomingDrivesTheUpperArmAgain50TicksAfterTheCouplingLetGo) {
    // Lower arm far down against a raised upper arm: the coupling keeps the upper arm
    // from moving until the lower arm has come up; then the re-drive starts it.
    Card().placeMotor(1, 0);
    Card().placeMotor(2, 700);
    Card().placeMotor(3, 100);
    Card().placeMotor(4, 0);
    scenariotest::UpperArmRedrive redrive;
    int token = m().addInputPump([&] { redrive.Sample(m(), Card()); });
    auto r = Run("wait 0.1\nscreen\nkey F9\nwait 40\nstate\nkey F10\n", [&](int) {
        S1 = 1000;
        S2 = 1700;
        S3 = 1100;
        S4 = 1000;
    });
    m().removeInputPump(token);
    EXPECT_EQ(r.status, 0) << r.err;
    redrive.ExpectFiftyTicks();
    EXPECT_EQ(StateValue(r.out, "S3"), 1000) << r.out; // and the run still ended at home
}

TEST_F(AppScenario, ProgramNeuAsksBeforeAnEditedProgramIsDropped) {
    // An edited program of one line: Esc keeps it; "Ja" saves it under its name and then
    // replaces it; "Nein" replaces it without writing. Each new program opens the editor.
    std::vector<std::string> seen;
    auto line0 = [] { return std::string(RecCollection->Line(0)->TransferRecord.M[0].View()); };
    auto edited = [&](const char* name) {
        app_->saveabfrage = true;
        app_->Filename = name;
        RecCollection->FreeAll();
        TRecord rec;
        rec.M[0] = "12";
        NeueZeile(rec);
    };
    auto r = Run("screen\n"
                 "key Alt-T\nkey Enter\nuntil \"sichern ?\" 2\nscreen\nkey Esc\nwait 0.1\nscreen\n"
                 "key Alt-T\nkey Enter\nuntil \"sichern ?\" 2\nkey Enter\nuntil \"Programmstart\" 2\nkey Alt-B\n"
                 "wait 0.1\nscreen\n"
                 "key Alt-T\nkey Enter\nuntil \"sichern ?\" 2\nkey n\nuntil \"Programmstart\" 2\nkey Alt-B\n"
                 "wait 0.1\nscreen\nkey F10\n",
                 [&](int k) {
                     if (k == 0) return edited("ALT.PRG");
                     if (k == 1) {
                         EXPECT_GT(FindRow("Das Programm ALT.PRG", 1), 0);
                         EXPECT_GT(FindRow("Warnung", 1), 0);
                         return;
                     }
                     seen.push_back(line0() + "/" + app_->Filename + "/" + std::to_string(RecCollection->Count));
                     if (k == 3) edited("ALT2.PRG");
                 });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(seen, (std::vector<std::string>{"12/ALT.PRG/1", "/NONAME.PRG/1", "/NONAME.PRG/1"}));
    EXPECT_EQ(readFile("ALT.PRG").size(), 30u);
    EXPECT_FALSE(std::filesystem::exists(dir() / "ALT2.PRG"));
}

TEST_F(AppScenario, QuittingNeverAsksToSave) {
    for (const char* quit : {"key F10\n", "key Alt-T\nkey b\n"}) { // F10 and "~B~eenden"
        auto r = Run(std::string("screen\n") + quit, [&](int) {
            app_->saveabfrage = true;
            TRecord rec;
            rec.M[0] = "12";
            NeueZeile(rec);
        });
        EXPECT_EQ(r.status, 0) << quit << r.err;
        EXPECT_EQ(r.out.find("sichern"), std::string::npos) << quit;
    }
}

// A termination signal or a lost terminal asks for the end wherever the program is: every
// modal loop, the menu and the homing run wind down without a key, the program quits and
// its shutdown writes the counts of that moment.
TEST_F(AppScenario, AnEndRequestQuitsFromEveryLoopAndSavesTheCounts) {
    struct Case {
        const char* where;
        const char* script;
    };
    const Case cases[] = {
        {"main screen", "wait 0.1\nscreen\n"},
        {"status dialog", "key F7\nuntil \"Taster-Status\" 2\nscreen\n"},
        {"open menu", "key Alt-I\nuntil \"ber...\" 2\nscreen\n"},
        {"message box", "key Alt-I\nuntil \"ber...\" 2\nkey Down\nkey Enter\nuntil \"Version 2.0\" 2\nscreen\n"},
        {"homing run", "key F9\nuntil \"Heim-Position wird angefahren.\" 2\nwait 0.3\nscreen\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        for (int n = 1; n <= 4; ++n) Card().placeMotor(n, 400);
        uint64_t requestedMs = 0;
        uint16_t countsAtRequest = 0;
        auto r = Run(
            c.script,
            [&](int) {
                S1 = 1400; // what the run brought, somewhere away from the reference
                countsAtRequest = S1;
                requestedMs = MachineMillis();
                machine::requestEnd(143);
            },
            [](ScriptRunner& runner) {
                // No quit keys: the request alone must end the program (a broken one is
                // still stopped, by the hang step's Notaus and keys much later).
                runner.SetQuitStep([] {});
            });
        const uint64_t endedMs = MachineMillis();
        machine::withdrawEndRequestForTests();
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_LT(endedMs - requestedMs, 200u) << "took " << endedMs - requestedMs << " ms";
        EXPECT_EQ(Card().state().portA, 0); // every motor off
        const std::string dat = readFile("POSITION.DAT");
        ASSERT_EQ(dat.size(), 21u);
        const int saved = static_cast<uint8_t>(dat[0]) | static_cast<uint8_t>(dat[1]) << 8;
        EXPECT_EQ(saved, S1.load());
        if (std::string_view(c.where) != "homing run") EXPECT_EQ(saved, countsAtRequest);
        else EXPECT_NE(saved, 1000); // the run was cut short, not finished at the reference
    }
}

TEST_F(AppScenario, StartWithoutPositionFileShowsZeroAndWritesIt) {
    auto r = Run("key F8\nuntil \"Roboterposition\" 2\nscreen\nkey Esc\nkey F10\n", [&](int) {
        for (auto label : {"Sockel", "Unterarm", "Oberarm", "Zange"}) {
            std::string row = Row(FindRow(label));
            EXPECT_NE(row.find(":     0   │"), std::string::npos) << row;
        }
    });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile("POSITION.DAT").substr(0, 8), std::string("\xE8\x03\xE8\x03\xE8\x03\xE8\x03", 8));
}

TEST_F(AppScenario, ScriptClicksAndStickReachTheMachine) {
    bool probed = false;
    auto r = Run("joystick 10 120 1 0\nwait 0.1\nscreen\n", [&](int) {
        probed = true;
        auto st = m().joystick().read();
        EXPECT_EQ(st.axes[0], 10);
        EXPECT_EQ(st.axes[1], 120);
        EXPECT_EQ(st.buttons, 1);
    });
    EXPECT_TRUE(probed);
    EXPECT_EQ(r.status, 0) << r.err; // the runner quit the program after the last line

    // A click on the menu bar's "Info" opens its menu.
    int x = -1;
    r = Run("wait 0.1\nscreen\nclick 43 0\nwait 0.1\nscreen\nkey Esc\nkey F10\n", [&](int k) {
        if (k == 0) {
            x = Find(0, "Info");
            ASSERT_GT(x, 0);
        } else {
            EXPECT_GT(FindRow(cp437::FromUtf8("Über..."), 1), 0);
        }
    });
    EXPECT_TRUE(x <= 43 && 43 < x + 4) << x; // the click fell on the title
    EXPECT_EQ(r.status, 0) << r.err;
}

// A line the program never reached (it ended before) fails the run, also in a test that
// does not look at the status itself.
TEST_F(AppScenario, LinesThatNeverRanFailTheRun) {
    Result r;
    auto failures = CapturedFailures([&] { r = Run("wait 0.1\nkey F10\nwait 0.5\nuntil \"Heimposition\" 1\n"); });
    EXPECT_EQ(r.status, 1);
    ASSERT_EQ(failures.size(), 1);
    EXPECT_NE(failures[0].find("das Programm endete vor dem Skript"), std::string::npos) << failures[0];
}

TEST_F(AppScenario, ScriptFailuresGiveTheLine) {
    expectedStatus = 1;
    auto r = Run("wait 0.1\nuntil \"Gibt es nicht\" 0.5\nkey F7\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Zeile 2"), std::string::npos) << r.err;
}

} // namespace
