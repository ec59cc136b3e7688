// Manual control as a user meets it: the "Hand" menu's launchers, the keyboard and
// joystick control dialogs and the calibration, on the headless screen with the
// simulated clock, arm and stick.
#include <memory>
#include <string>

#include "control/Joystick.h"
#include "control/Tastatur.h"
#include "robot/Robot.h"
#include "shared/Globals.h"
#include "sound/SSSdrv.h"
#include "scenarios/AppScenario.h"

namespace {

using scenariotest::AppScenario;
using scenariotest::AppScenarioWithCard;

// Tests look for this text on row 24: its absence means the status keys have replaced it, and
// column 35 is where it must be once a control dialog has closed.
constexpr auto kTitle = "Velmora      Version 2.0";

// Gives the running app a named program of one line that counts as unsaved. With saveabfrage set,
// the launchers ask "sichern ?" first and then whether to take the program over; lines alone bring
// only the second question. Call it from a probe before the launcher's key, since it works on the
// live app and RecCollection.
void OneLineProgram(TMyApp& app) {
    app.saveabfrage = true;
    app.Filename = "ALT.PRG";
    TRecord rec;
    rec.M[0] = "12";
    NeueZeile(rec);
}

TEST_F(AppScenario, KeyboardControlJogsTeachesAndEnablesTheProgramCommands) {
    // Carried from probe 1 to the last probe, where the text stored in the taught line is checked
    // against the count read at that moment.
    uint16_t taught = 0;
    // Each `screen` line calls the probe with the next number, starting at 0, so adding or
    // removing one shifts all later cases. The second Left is sent without a wait and so arrives
    // while the first move is still running.
    auto r = Run("until \"F10 Beenden\" 5\nkey F6\nuntil \"Tastatur-Steuerung\" 2\n"
                 "key Left\nkey Left\nscreen\n" // k = 0
                 "wait 3\nkey F9\nscreen\n"     // k = 1: the move has ended
                 "key F9\nscreen\n"             // k = 2
                 "key F4 F6 F5 F5\nscreen\n"    // k = 3
                 "key Esc\nwait 0.2\nscreen\n"  // k = 4
                 "key F10\n",
                 [&](int k) {
                     switch (k) {
                     case 0:
                         // FindRow gives a negative number for text that is not on the screen, so
                         // the tests check for > 0 when it must show and < 0 when it must be gone.
                         EXPECT_GT(FindRow("Roboter schwenkt links."), 0);
                         EXPECT_LT(FindRow(kTitle), 0); // the title gave way to the status keys
                         EXPECT_FALSE(ui::TView::CommandEnabled(cmTeachIn));
                         break;
                     case 1:
                         EXPECT_GT(FindRow("Aktuelle Position gespeichert."), 0);
                         // One move of the step width; the second Left was swallowed.
                         EXPECT_GE(S1, 1100);
                         // The margin above 1100 is for the motor coasting after it is switched
                         // off. A second step would have brought the count to about 1200, well
                         // outside it.
                         EXPECT_LT(S1, 1110);
                         EXPECT_EQ(RecCollection->Count, 1);
                         taught = S1;
                         break;
                     case 2:
                         // F9 at an unchanged position only reports; the count below shows that no
                         // duplicate line was added.
                         EXPECT_GT(FindRow("Position ist schon gespeichert."), 0);
                         EXPECT_EQ(RecCollection->Count, 1);
                         break;
                     case 3: {
                         // The screen holds code page 437 bytes, so a search text with a frame
                         // character or umlaut has to be converted from UTF-8 first.
                         int y = FindRow(cp437::FromUtf8("│ Schrittweite :"));
                         // A failed ASSERT leaves only this lambda, not the test, and the script
                         // runs on. Here it keeps Row(y) from being called with a negative row.
                         ASSERT_GT(y, 0);
                         // The blank after the 5 matters: without it, a width of 50 would match as
                         // well.
                         EXPECT_NE(Row(y).find("Schrittweite : 5 "), std::string::npos) << Row(y);
                         EXPECT_EQ(Schrittweite, 5);
                         break;
                     }
                     default:
                         EXPECT_LT(FindRow("Tastatur-Steuerung"), 0);
                         EXPECT_EQ(Find(24, kTitle), 35);
                         // The command was off in probe 0 with an empty program; it must be on now
                         // that a line has been taught and the dialog has closed.
                         EXPECT_TRUE(ui::TView::CommandEnabled(cmTeachIn));
                         EXPECT_TRUE(ui::TView::CommandEnabled(cmSpeichernUnter));
                         ASSERT_EQ(RecCollection->Count, 1);
                         // Lines store positions relative to count 1000, as decimal text: a base
                         // taught at count 1103 is stored as "103".
                         EXPECT_EQ(RecCollection->Line(0)->TransferRecord.M[0].View(), std::to_string(taught - 1000));
                         EXPECT_EQ(Card().state().portA, 0);
                     }
                 });
    EXPECT_EQ(r.status, 0) << r.err;
}

TEST_F(AppScenario, CalibrationReachesPositionDat) {
    // The stick is set before the launcher opens the dialog. Each of the three positions is taken
    // by a button press followed by a release, and the `until` after a corner makes sure the
    // dialog has moved on before the next press. No x or y value is used twice among the three, so
    // swapped fields would show.
    auto r = Run("joystick 64 64\nkey Alt-H\nkey k\nuntil \"Joystick kalibrieren\" 2\n"
                 "joystick 10 12 1 0\nwait 0.1\njoystick 10 12 0 0\nwait 0.1\n"
                 "until \"rechte untere\" 1\n"
                 "joystick 120 125 0 1\nwait 0.1\njoystick 120 125 0 0\nwait 0.1\n"
                 "until \"Zentrieren\" 1\n"
                 "joystick 60 70 1 0\nwait 0.1\njoystick 60 70 0 0\nwait 0.2\nscreen\nkey F10\n",
                 [&](int) { EXPECT_LT(FindRow("Joystick kalibrieren"), 0); });
    EXPECT_EQ(r.status, 0) << r.err;
    // The explicit length is needed because the bytes contain zeros; without it the string would
    // end at the first one.
    const std::string calibration("\x3C\x00\x46\x00\x0A\x00\x0C\x00\x78\x00\x7D\x00\x01", 13);
    const std::string file = readFile("POSITION.DAT");
    // 21 is the 8 bytes before the calibration plus its 13. The ASSERT also protects substr(8),
    // which throws on a file shorter than 8 bytes.
    ASSERT_EQ(file.size(), 21u);
    EXPECT_EQ(file.substr(8), calibration);
}

TEST_F(AppScenario, CalibrationLeftWithEscKeepsWhatWasTaken) {
    // Only the first corner is taken before Esc. The x and y values differ both here and at the
    // start, so a mix-up of the axes would fail the checks.
    auto r = Run("joystick 64 60\nkey Alt-H\nkey k\nuntil \"Joystick kalibrieren\" 2\n"
                 "joystick 10 12 1 0\nwait 0.1\njoystick 10 12 0 0\nwait 0.1\nkey Esc\nwait 0.1\nscreen\nkey F10\n",
                 [&](int) {
                     EXPECT_LT(FindRow("Joystick kalibrieren"), 0);
                     EXPECT_EQ(joystick::minx, 10);
                     EXPECT_EQ(joystick::miny, 12);
                     EXPECT_EQ(joystick::maxx, 112); // not taken yet: as before
                     EXPECT_EQ(joystick::x0, 64);    // the centre the launcher read
                     EXPECT_EQ(joystick::y0, 60);
                     EXPECT_EQ(joystick::aktstick, 1);
                 });
    EXPECT_EQ(r.status, 0) << r.err;
}

// With the file below, the spans are x0 - minx = 0, maxx - x0 = 0, y0 - miny = -30 and maxy - y0 =
// -50, so none can serve as a divisor or range for scaling. The stick at 3 3 still lies below the
// centre 50 60 on both axes, and both motors must run.
TEST_F(AppScenario, ACalibrationFileWithoutSpansStillDrivesTheArm) {
    // x0 = minx = maxx = 50, y0 = 60 between miny 90 and maxy 10: every span is 0 or less.
    writeFile("POSITION.DAT", std::string("\xE8\x03\xE8\x03\xE8\x03\xE8\x03"
                                          "\x32\x00\x3C\x00\x32\x00\x5A\x00\x32\x00\x0A\x00\x01", 21));
    auto r = Run("key F5\nuntil \"Joystick-Steuerung\" 2\njoystick 3 3\nwait 0.5\nscreen\nkey Alt-B\nkey F10\n",
                 [&](int) { EXPECT_EQ(Card().state().portA & 0x0F, 0x0A); }); // base and lower arm Rechts
    EXPECT_EQ(r.status, 0) << r.err;
}

TEST_F(AppScenario, JoystickControlDrivesTheBaseAndStopsEveryMotorAtTheEnd) {
    uint16_t turned = 0;
    auto r = Run("key F5\nuntil \"Joystick-Steuerung\" 2\n"
                 "joystick 3 66\nwait 1\nscreen\n"    // k = 0: fully left
                 "joystick 55 66\nwait 0.5\nscreen\n" // k = 1: let go
                 "key F9\nscreen\n"                   // k = 2
                 "joystick 3 3\nwait 0.5\nscreen\n"   // k = 3
                 "key Alt-B\nwait 0.1\nscreen\nkey F10\n",
                 [&](int k) {
                     // Each motor has two bits of port A, motor 1 the lowest pair, and Rechts is
                     // the upper bit of a pair. Motors 1 and 2 both on Rechts therefore give
                     // binary 1010, or 0x0A.
                     const uint8_t a = Card().state().portA;
                     switch (k) {
                     case 0:
                         EXPECT_EQ(a & 0x03, 0x02); // motor 1 Rechts: the arm turns left
                         EXPECT_GT(S1, 1000);
                         EXPECT_GT(FindRow("Roboter schwenkt links."), 0);
                         EXPECT_LT(FindRow(kTitle), 0);
                         break;
                     case 1:
                         EXPECT_EQ(a, 0);
                         EXPECT_GT(FindRow("Roboter steht."), 0);
                         // Read half a second after the stick was let go and with the port at 0,
                         // so this is the resting count that F9 should store.
                         turned = S1;
                         break;
                     case 2:
                         EXPECT_GT(FindRow("Aktuelle Position gespeichert."), 0);
                         ASSERT_EQ(RecCollection->Count, 1);
                         EXPECT_EQ(RecCollection->Line(0)->TransferRecord.M[0].View(), std::to_string(turned - 1000));
                         break;
                     case 3: EXPECT_EQ(a & 0x0F, 0x0A); break; // base and lower arm, both Rechts
                     default:
                         EXPECT_LT(FindRow("Joystick-Steuerung"), 0);
                         // The stick is still held at 3 3 when Alt-B closes the dialog, so the
                         // zero proves that leaving stops the motors, not that the stick was
                         // released.
                         EXPECT_EQ(a, 0);
                         EXPECT_EQ(Find(24, kTitle), 35);
                         EXPECT_TRUE(ui::TView::CommandEnabled(cmTeachIn));
                     }
                 });
    EXPECT_EQ(r.status, 0) << r.err;
}

TEST_F(AppScenario, TakingOverAProgramKeepsOrAppends) {
    // "Ja" keeps the lines and teach-in appends to them; Esc abandons before the dialog.
    auto r = Run("screen\nkey F6\nuntil \"sichern ?\" 2\nkey n\nuntil \"bernehmen ?\" 2\nkey j\n"
                 "until \"Tastatur-Steuerung\" 2\nkey Right\nwait 3\nkey F9\nkey Esc\nwait 0.1\n"
                 "key F6\nuntil \"sichern ?\" 2\nkey n\nuntil \"bernehmen ?\" 2\nkey Esc\nwait 0.1\nscreen\nkey F10\n",
                 [&](int k) {
                     // The program has to exist before F6 is sent, because the launcher's
                     // questions depend on it.
                     if (k == 0) {
                         OneLineProgram(*app_);
                         S1 = 1500;
                         return;
                     }
                     EXPECT_LT(FindRow("Tastatur-Steuerung"), 0);
                     // One line from the start and one taught with F9. The second F6, left with
                     // Esc at the takeover question, has neither emptied the program nor added to
                     // it.
                     ASSERT_EQ(RecCollection->Count, 2);
                     EXPECT_EQ(RecCollection->Line(0)->TransferRecord.M[0].View(), "12");
                 });
    EXPECT_EQ(r.status, 0) << r.err;
}

// Samples the screen and the arm on every input poll: whether "Roboter steht." ever
// showed while a line of port A was on or a counted move was pending, after `after`
// first showed.
struct StehtWatch {
    std::string after;
    // Latches: once `after` has been seen, sampling goes on even when that message has left the
    // screen.
    bool armed = false;
    bool stehtWhileMoving = false;
    // Zero means "not yet" in both. They are set once each, so movedNs is the length of the first
    // move only, and stays 0 if that move never ended.
    uint64_t movingSinceNs = 0, movedNs = 0;

    // A template because FindRow is reached through the concrete scenario class, which has to make
    // it public for this call.
    template <class Scenario> void Sample(Scenario& s, machine::Machine& m, machine::RobotCard& card) {
        if (!armed) armed = s.FindRow(after) > 0;
        if (!armed) return;
        // A pending step counts as moving even in samples where no port line is on, so such a gap
        // does not end the measured move.
        const bool moving = card.state().portA != 0 || M1_Step || M2_Step || M3_Step || M4_Step;
        if (moving && s.FindRow("Roboter steht.") > 0) stehtWhileMoving = true;
        if (moving && movingSinceNs == 0) movingSinceNs = m.nowNs();
        if (!moving && movingSinceNs != 0 && movedNs == 0) movedNs = m.nowNs() - movingSinceNs;
    }
};

class StehtScenario : public AppScenario {
public:
    using AppScenario::FindRow;

protected:
    // The pump goes first: its callback uses this fixture's machine and card, which must not be
    // sampled once the base class has started to take them down.
    void TearDown() override {
        if (pump_ >= 0) m().removeInputPump(pump_);
        AppScenario::TearDown();
    }
    // The callback holds its own share of the watch. It stays registered until TearDown, after the
    // test body's own pointer is gone. Call this before Run, so that the move is sampled from its
    // start, and once per test, since pump_ remembers one pump only.
    void Watch(std::shared_ptr<StehtWatch> w) {
        pump_ = m().addInputPump([this, w] { w->Sample(*this, m(), Card()); });
    }
    int pump_ = -1;
};

// One tick of the PC timer in nanoseconds: 65536 / 1193180 s is about 54.9 ms.
constexpr double kTickNs = 65536.0 / 1193180.0 * 1e9;

TEST_F(StehtScenario, ALongStepKeepsItsMessageUntilTheMoveHasEnded) {
    auto w = std::make_shared<StehtWatch>();
    w->after = "Roboter schwenkt links.";
    Watch(w);
    auto r = Run("key F6\nuntil \"Tastatur-Steuerung\" 2\nkey F1 Left\nuntil \"Roboter steht.\" 10\nscreen\n"
                 "key Esc\nwait 0.1\nkey F10\n",
                 [&](int) {
                     EXPECT_GE(S1, 1195);
                     EXPECT_FALSE(M1_Step);
                 });
    EXPECT_EQ(r.status, 0) << r.err;
    // 31 ticks are about 1.70 s. Without this check a shorter move could pass the next one without
    // testing anything.
    EXPECT_GT(static_cast<double>(w->movedNs), 31 * kTickNs); // the move outlasted the 30 ticks
    EXPECT_FALSE(w->stehtWhileMoving);
}

TEST_F(StehtScenario, TheOpeningGripperIsNoStandingRobot) {
    auto w = std::make_shared<StehtWatch>();
    w->after = cp437::FromUtf8("Zange öffnen.");
    Watch(w);
    // The gripper well away from its switch; a short push with a button opens it for good.
    auto r = Run("screen\nkey F5\nuntil \"Joystick-Steuerung\" 2\njoystick 120 66 1 0\nwait 0.1\n"
                 "joystick 55 66 0 0\nuntil \"Roboter steht.\" 20\nscreen\nkey Alt-B\nwait 0.1\nkey F10\n",
                 [&](int k) {
                     // placeMotor counts motors from 1 and takes a position, which is a count less
                     // 1000; the switches array counts from 0, so index 3 is motor 4's switch.
                     if (k == 0) Card().placeMotor(4, 80.0);
                     else EXPECT_TRUE(Card().state().switches[3]);
                 });
    EXPECT_EQ(r.status, 0) << r.err;
    // 51 ticks are about 2.80 s.
    EXPECT_GT(static_cast<double>(w->movedNs), 51 * kTickNs);
    EXPECT_FALSE(w->stehtWhileMoving);
}

TEST_F(AppScenario, TeachInIntoAFullProgramStopsTheDeflectedArmWhileTheBoxIsOpen) {
    uint16_t s1 = 0;
    auto r = Run("screen\nkey F5\nuntil \"bernehmen ?\" 2\nkey j\nuntil \"Joystick-Steuerung\" 2\n"
                 "joystick 3 66\nwait 1\nkey F9\nuntil \"Zu wenig Speicher vorhanden.\" 2\nwait 1\nscreen\n"
                 "wait 2\nstate\nscreen\nkey Enter\nwait 0.5\nscreen\njoystick 55 66\nwait 1\nkey Alt-B\nwait 0.1\n"
                 "key F10\n",
                 [&](int k) {
                     switch (k) {
                     case 0:
                         // Fills the program to its limit without setting saveabfrage, which is
                         // why the script meets only the takeover question.
                         for (int i = 0; i < ui::MaxCollectionSize; ++i) NeueZeile(TRecord{});
                         break;
                     case 1:
                         EXPECT_EQ(Card().state().portA, 0);
                         s1 = S1;
                         EXPECT_GT(s1, 1000);
                         break;
                     case 2:
                         EXPECT_EQ(Card().state().portA, 0);
                         // The stick stays at 3 66 through the two seconds between the probes, so
                         // an unchanged count means that the deflection was ignored, not that it
                         // was missing.
                         EXPECT_EQ(S1, s1); // nothing moved while the box was open
                         break;
                     default:
                         EXPECT_LT(FindRow("Zu wenig Speicher"), 0);
                         // The stick was not centred in between: closing the box is enough for the
                         // held deflection to take effect again.
                         EXPECT_EQ(Card().state().portA & 0x03, 0x02); // the stick drives again
                         EXPECT_EQ(RecCollection->Count, ui::MaxCollectionSize);
                     }
                 });
    EXPECT_EQ(r.status, 0) << r.err;
    // The script's `state` line prints port A while the box is open, a second witness beside the
    // probe.
    EXPECT_NE(r.out.find("A=0x00"), std::string::npos) << r.out;
}

class NoStickScenario : public AppScenario {
protected:
    void configure(machine::MachineConfig& c) override {
        // The base set-up has to come first, or it could overwrite the joystick setting below.
        AppScenario::configure(c);
        c.joystick = machine::JoystickKind::None;
    }
};

TEST_F(NoStickScenario, NeinEmptiesTheProgramEvenWithoutAStick) {
    auto r = Run("screen\nkey F5\nuntil \"sichern ?\" 2\nscreen\nkey n\nuntil \"bernehmen ?\" 2\nscreen\nkey n\n"
                 "until \"Es ist kein Joystick angeschlossen.\" 2\nscreen\nkey Enter\nwait 0.1\n"
                 "key Alt-H\nkey k\nuntil \"Es ist kein Joystick angeschlossen.\" 2\nkey Enter\nwait 0.1\nscreen\n"
                 "key F10\n",
                 [&](int k) {
                     switch (k) {
                     case 0:
                         OneLineProgram(*app_);
                         // Set to a value other than the expected 0, so that the last probe can
                         // tell a reset from a variable nobody touched.
                         joystick::aktstick = 1;
                         break;
                     // The save question and the takeover question share the heading and the
                     // program's name, so both probes check the same rows.
                     case 1:
                     case 2:
                         EXPECT_GT(FindRow("Achtung", 1), 0);
                         EXPECT_GT(FindRow("Das Programm ALT.PRG", 1), 0);
                         break;
                     case 3:
                         EXPECT_GT(FindRow("Fehlermeldung", 1), 0);
                         // The answer "Nein" takes effect before the missing stick is reported.
                         // Only the lines go; the name and the unsaved mark stay.
                         EXPECT_EQ(RecCollection->Count, 0);
                         EXPECT_EQ(app_->Filename, "ALT.PRG");
                         EXPECT_TRUE(app_->saveabfrage);
                         break;
                     default:
                         EXPECT_LT(FindRow("Fehlermeldung", 1), 0);
                         EXPECT_EQ(joystick::aktstick, 0);
                     }
                 });
    EXPECT_EQ(r.status, 0) << r.err;
}

TEST_F(AppScenarioWithCard, TheSoundSystemRestsWhileAJoystickDialogIsOpen) {
    // One entry per probe: before, in and after the control dialog, then in and after the
    // calibration. Comparing the whole list at the end also catches a missing probe.
    std::vector<bool> active;
    auto r = Run("wait 0.1\nscreen\nkey F5\nuntil \"Joystick-Steuerung\" 2\nscreen\nkey Esc\nwait 0.1\nscreen\n"
                 "key Alt-H\nkey k\nuntil \"Joystick kalibrieren\" 2\nscreen\nkey Esc\nwait 0.1\nscreen\nkey F10\n",
                 [&](int) { active.push_back(drv.active); });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(active, (std::vector<bool>{true, false, true, false, true}));
    EXPECT_TRUE(Sound); // reactivated without error
}

} // namespace
