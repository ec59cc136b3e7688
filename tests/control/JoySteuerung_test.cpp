// Joystick control: the axis mapping, the moving average, and the control pass of the
// dialog on the simulated stick, one pass per idle event.
#include <string>

#include "control/JoySteuerung.h"
#include "control/ControlFixture.h"
#include "machine/RobotCard.h"
#include "text/Cp437.h"

namespace {

TEST(JoystickMapping, Ausschlag) {
    struct Case {
        int16_t d, s, m;
    };
    const Case cases[] = {
        {37, 37, 260}, // full deflection with the default calibration: above 255
        {1, 37, 5},    {0, 37, 0},  {4, 263, 0}, {5, 263, 5}, {9, 263, 5},
        {200, 37, 1420}, // 263 * 200 overflows 16 bits; the product must not
        {3, 0, 785},   {3, -12, 785}, // spans of 0 or less count as 1
    };
    for (const Case& c : cases) EXPECT_EQ(Ausschlag(c.d, c.s), c.m) << c.d << "/" << c.s;
}

TEST(JoystickMapping, MittelwertOverFifteenPasses) {
    joystick::koefftyp h{};
    joystick::KoeffLoeschen(h, 15);
    EXPECT_EQ(joystick::Mittelwert(h, 255, 15), 17); // one pass after rest
    for (int i = 0; i < 13; ++i) joystick::Mittelwert(h, 255, 15);
    EXPECT_EQ(joystick::Mittelwert(h, 255, 15), 255);
    EXPECT_EQ(h[15], 0); // the 16th slot is never used

    joystick::KoeffLoeschen(h, 15);
    joystick::Mittelwert(h, -8, 15);
    EXPECT_EQ(joystick::Mittelwert(h, -15, 15), -2); // -23 / 15 = -1.53
    EXPECT_EQ(joystick::Mittelwert(h, 1, 15), -1);   // -22 / 15 = -1.47
}

class JoySteuerungTest : public ControlTest {
protected:
    TJoySteuerung& d() { return *static_cast<TJoySteuerung*>(dialog_); }
    std::string Meldung() { return std::string(d().Meldefenster->Meldung.View()); }
    void Passes(int n) {
        for (int i = 0; i < n; ++i) Pass();
    }
    // The speed count motor n was last given (Set_Vn(v) loads v + 1).
    int Speed(int n) { return machine::findRobotCard(m())->state().driveCount[static_cast<std::size_t>(n - 1)] - 1; }
};

TEST_F(JoySteuerungTest, FullyRightTurnsTheBaseAtFullSpeedAfterFifteenPasses) {
    Open(new TJoySteuerung());
    Stick(112, 66);
    Pass();
    EXPECT_EQ(d().V1, 17);
    EXPECT_EQ(Direction(1), -1); // Links: the arm turns right
    EXPECT_EQ(Speed(1), 13);
    EXPECT_EQ(Meldung(), "Roboter schwenkt rechts.");
    Passes(14);
    EXPECT_EQ(d().V1, 255);
    EXPECT_EQ(Speed(1), 200);
    EXPECT_EQ(d().Verstaerkung->m1str.View(), " 255");
    // Let go: the average decays and the motor stops once below 10.
    Stick(55, 66);
    Passes(14);
    EXPECT_EQ(d().V1, 17);
    Pass();
    EXPECT_EQ(d().V1, 0);
    EXPECT_EQ(Direction(1), 0);
    EXPECT_EQ(Meldung(), "Roboter steht.");
}

TEST_F(JoySteuerungTest, DeflectionsInsideTheDeadBandOrJustBeyondNeverStartAMotor) {
    Open(new TJoySteuerung());
    for (int xReading : {75, 76, 35, 34}) {
        SCOPED_TRACE(xReading);
        Stick(xReading, 66);
        Passes(30);
        EXPECT_LT(d().V1 < 0 ? -d().V1 : d().V1, 10);
        EXPECT_EQ(Direction(1), 0);
    }
}

TEST_F(JoySteuerungTest, EachAxisDrivesItsMotorTheRightWay) {
    struct Case {
        int x, y, buttons;
        int motor, direction;
        const char* message;
    };
    const Case cases[] = {
        {3, 66, 0, 1, +1, "Roboter schwenkt links."}, {55, 124, 0, 2, -1, "Unterarm anheben."},
        {55, 3, 0, 2, +1, "Unterarm absenken."},      {55, 124, 2, 3, -1, "Oberarm anheben."},
        {55, 3, 1, 3, +1, "Oberarm absenken."},       {15, 66, 1, 4, +1, "Zange schließen."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        delete dialog_;
        Open(new TJoySteuerung());
        Stick(c.x, c.y, c.buttons);
        Passes(15);
        EXPECT_EQ(Direction(c.motor), c.direction);
        EXPECT_EQ(Meldung(), cp437::FromUtf8(c.message));
    }
}

TEST_F(JoySteuerungTest, ALimitTakesTheDirectionAway) {
    Open(new TJoySteuerung());
    M1_Rechts = false;
    Stick(3, 66);
    Passes(15);
    EXPECT_EQ(d().V1, 0);
    EXPECT_EQ(Direction(1), 0);
}

TEST_F(JoySteuerungTest, AButtonHandsTheStickFromBaseAndLowerArmToTheUpperArm) {
    Open(new TJoySteuerung());
    Stick(112, 124);
    Passes(15);
    EXPECT_EQ(Direction(1), -1);
    EXPECT_EQ(Direction(2), -1);
    Stick(112, 124, 1);
    Passes(15);
    EXPECT_EQ(d().V1, 0);
    EXPECT_EQ(d().V2, 0);
    EXPECT_EQ(Direction(1), 0);
    EXPECT_EQ(Direction(2), 0);
    EXPECT_EQ(d().V3, -255);
    EXPECT_EQ(Direction(3), -1);
    // x beyond the gripper's band with the button: opening.
    EXPECT_EQ(d().V4, 255);
    EXPECT_EQ(Direction(4), -1);
}

TEST_F(JoySteuerungTest, TheGripperOpensOnUntilItsSwitch) {
    Open(new TJoySteuerung());
    Stick(95, 66, 1); // x0 + 40
    Pass();
    EXPECT_TRUE(d().Zange_oeffnen);
    EXPECT_EQ(Meldung(), cp437::FromUtf8("Zange öffnen."));
    Stick(55, 66);
    Passes(20);
    EXPECT_EQ(Direction(4), -1);
    // Every drive value is 0 by now, yet the gripper still opens: the message stays.
    EXPECT_EQ(d().V4, 0);
    EXPECT_EQ(Meldung(), cp437::FromUtf8("Zange öffnen."));
    M4_Links = false; // the switch acts
    Stop(4);
    Pass();
    EXPECT_FALSE(d().Zange_oeffnen);
    EXPECT_EQ(Direction(4), 0);
    EXPECT_EQ(Meldung(), "Roboter steht.");
}

TEST_F(JoySteuerungTest, OppositeSmallDrivesStillCountAsMotion) {
    Open(new TJoySteuerung());
    // V1 = 34 and V2 = -34 add up to 0, yet the arm moves: not "Roboter steht.".
    Stick(112, 124);
    Pass();
    Pass();
    ASSERT_EQ(d().V1, 34);
    ASSERT_EQ(d().V2, -34);
    EXPECT_EQ(Meldung(), "Unterarm anheben.");
}

TEST_F(JoySteuerungTest, NotAusFreezesControlForFiftyTicksThenResumes) {
    Open(new TJoySteuerung());
    Stick(112, 66);
    Passes(15);
    Command(cmNotaus);
    EXPECT_EQ(Direction(1), 0);
    EXPECT_EQ(d().V1, 0);
    EXPECT_EQ(Meldung(), "Alle Motoren angehalten.");
    Ticks(50);
    Passes(3);
    EXPECT_EQ(Direction(1), 0);
    Ticks(1);
    Pass(); // the message times out; control resumes on the next pass
    EXPECT_EQ(Meldung(), "Roboter steht.");
    Pass();
    EXPECT_EQ(Direction(1), -1); // the history from before NOT-AUS is still in the average
    EXPECT_EQ(Meldung(), "Roboter schwenkt rechts.");
}

TEST_F(JoySteuerungTest, AStickThatVanishesCountsAsLetGo) {
    Open(new TJoySteuerung());
    Stick(112, 124, 0);
    Passes(15);
    ASSERT_EQ(Direction(1), -1);
    m().joystick().setNone();
    Passes(15);
    for (int n = 1; n <= 4; ++n) EXPECT_EQ(Direction(n), 0) << n;
    EXPECT_EQ(Meldung(), "Roboter steht.");
}

TEST_F(JoySteuerungTest, CalibrationWithoutSpansNeverDividesByZero) {
    joystick::minx = joystick::maxx = joystick::x0 = 50;
    joystick::miny = 90;
    joystick::maxy = 10;
    joystick::aktstick = 0; // never calibrated: stick 1 is used
    Open(new TJoySteuerung());
    Stick(100, 128);
    Passes(15);
    EXPECT_EQ(d().V1, 255);
    EXPECT_EQ(d().V2, -255);
}

TEST_F(JoySteuerungTest, TeachInIntoAFullProgramStopsTheMotorsWhileItsBoxIsOpen) {
    for (int i = 0; i < ui::MaxCollectionSize; ++i) NeueZeile(TRecord{});
    ASSERT_EQ(RecCollection->Count, ui::MaxCollectionSize);
    Open(new TJoySteuerung());
    Stick(112, 3); // base and lower arm deflected
    Passes(15);
    ASSERT_NE(PortIn(0x300), 0);
    int portA = -1;
    WhileBox([&] {
        // The application's broadcasts still reach the dialog below the box.
        Send(ui::evBroadcast, ui::cmCommandSetChanged);
        portA = PortIn(0x300);
    });
    Command(cmPosSpeichern);
    EXPECT_EQ(portA, 0);
    EXPECT_EQ(RecCollection->Count, ui::MaxCollectionSize);
    Pass(); // the stick still deflected: control goes on
    EXPECT_EQ(Direction(1), -1);
}

TEST_F(JoySteuerungTest, TeachInAndDeletionAsInTheKeyboardDialog) {
    Open(new TJoySteuerung());
    S1 = 1100;
    Command(cmPosSpeichern);
    EXPECT_EQ(Meldung(), "Aktuelle Position gespeichert.");
    EXPECT_EQ(RecCollection->Count, 1);
    Command(cmPosSpeichern);
    EXPECT_EQ(Meldung(), "Position ist schon gespeichert.");
    Command(cmPosLoeschen);
    EXPECT_EQ(RecCollection->Count, 0);
    // A command message stays while the stick moves the arm.
    Stick(112, 66);
    Passes(3);
    EXPECT_EQ(Meldung(), cp437::FromUtf8("Letzte Position gelöscht."));
    Command(cmPosTaster);
    EXPECT_TRUE(d().TasterStatus->GetState(ui::sfVisible));
}

} // namespace
