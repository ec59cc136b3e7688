// The driver with its tick on the machine's clock against the simulated arm: counted moves
// with their ramp, the limits that end them, the gripper reference and coasting.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "RobotFixtures.h"

namespace {

using robottest::SimulatedArmTest;

TEST_F(SimulatedArmTest, StartsAtHomeWithEverySwitchActive) {
    EXPECT_TRUE(E1 && E2 && E3 && E4);
    EXPECT_FALSE(M1_Links || M2_Links || M3_Links || M4_Links);
    EXPECT_TRUE(M1_Rechts && M2_Rechts && M3_Rechts && M4_Rechts);
    EXPECT_EQ(EX, 0);
    EXPECT_EQ(EY, 0);
}

TEST_F(SimulatedArmTest, CountedMoveRampsUpBrakesAndEndsAtItsTarget) {
    StepRechts(1, 400);
    ASSERT_EQ(Error, 0);
    uint16_t vmax = 0, vAtHalf = 0;
    int moveTicks = 0;
    while (M1_Step && moveTicks < 256 * 30) {
        ticks(1);
        ++moveTicks;
        vmax = std::max<uint16_t>(vmax, V1soll);
        if (S1 <= 1200) vAtHalf = V1soll;
    }
    ASSERT_FALSE(M1_Step) << "move did not end";
    EXPECT_EQ(S1, 1400);
    EXPECT_EQ(PortIn(0x300) & 0x03, 0);
    EXPECT_GT(vmax, 150); // pushed up once past the first 80 counts
    EXPECT_GE(vAtHalf, vmax - 30);
    EXPECT_LT(V1soll, vmax - 50); // braked towards the target
    // A few hundred counts take a few seconds.
    EXPECT_GT(moveTicks, 256 * 1);
    EXPECT_LT(moveTicks, 256 * 10);

    // It coasts a little after the tick switched it off, and the count follows.
    ticks(256);
    EXPECT_GE(S1, 1400);
    EXPECT_LE(S1, 1404);
    EXPECT_NEAR(armPos(1), S1 - 1001, 1.0);
}

TEST_F(SimulatedArmTest, PositionMovesAllFourMotors) {
    Position(300, 200, 150, 60);
    ASSERT_TRUE(M1_Step && M2_Step && M3_Step && M4_Step);
    ASSERT_TRUE(ticksUntil([] { return !(M1_Step || M2_Step || M3_Step || M4_Step); }, 256 * 30));
    // Each move ended at its target; the earlier ones have coasted (counting on) since.
    EXPECT_EQ(endposS1, 1300);
    EXPECT_EQ(S4, 1060);
    EXPECT_LE(S1 - 1300u, 4u);
    EXPECT_LE(S2 - 1200u, 4u);
    EXPECT_LE(S3 - 1150u, 4u);
    EXPECT_EQ(PortIn(0x300), 0);
    ticks(256);
    EXPECT_NEAR(armPos(1), 300, 5);
    EXPECT_NEAR(armPos(2), 200, 5);
    EXPECT_NEAR(armPos(3), 150, 5);
    EXPECT_NEAR(armPos(4), 60, 3);
    EXPECT_FALSE(E1 || E2 || E3 || E4);

    // Back home on the switches: the moves end there, before their target counts.
    Position(0, 0, 0, 0);
    ASSERT_TRUE(ticksUntil([] { return !(M1_Step || M2_Step || M3_Step || M4_Step); }, 256 * 30));
    ticks(256);
    EXPECT_TRUE(E1 && E2 && E3);
    EXPECT_NEAR(armPos(4), 0, 3); // the gripper is counted by time only
}

TEST_F(SimulatedArmTest, MovesStopAtTheirLimits) {
    struct Case {
        const char* name;
        int motor;
        double start;       // physical position of the motor
        int other;          // a second motor placed first (0: none)
        double otherStart;
        bool links;
        uint16_t a;
        uint16_t stopCount; // the count at which the limit takes the direction away
        std::atomic<bool>* enable;
    } cases[] = {
        {"switch E2", 2, 150.5, 0, 0, true, 500, 1000, &M2_Links},
        {"software limit S1", 1, 3550.5, 0, 0, false, 200, 4600, &M1_Rechts},
        {"coupling A", 2, 400.5, 3, 50.5, false, 100, 1411, &M2_Rechts},
        {"coupling A (upper arm)", 3, 100.5, 2, 450.5, true, 100, 1091, &M3_Links},
        {"coupling B", 3, 950.5, 2, 100.5, false, 200, 1996, &M3_Rechts},
        {"coupling B (lower arm)", 2, 150.5, 3, 990.5, true, 200, 1092, &M2_Links},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Notaus();
        if (c.other) placeAt(c.other, c.otherStart);
        placeAt(c.motor, c.start);
        ticks(2);
        (c.links ? StepLinks : StepRechts)(static_cast<uint16_t>(c.motor), c.a);
        ASSERT_EQ(Error, 0);
        std::atomic<bool>* flag[] = {&M1_Step, &M2_Step, &M3_Step, &M4_Step};
        std::atomic<uint16_t>* s[] = {&S1, &S2, &S3, &S4};
        ASSERT_TRUE(ticksUntil([&] { return !*flag[c.motor - 1]; }, 256 * 30));
        EXPECT_EQ(*s[c.motor - 1], c.stopCount);
        EXPECT_FALSE(*c.enable);
        const uint8_t bits = static_cast<uint8_t>(3u << (2 * (c.motor - 1)));
        EXPECT_EQ(PortIn(0x300) & bits, 0);
        // It stops within a few counts of the limit.
        ticks(256);
        EXPECT_LE(std::abs(int(*s[c.motor - 1]) - int(c.stopCount)), 12);
    }
}

TEST_F(SimulatedArmTest, GripperIsReReferencedOneTickAfterItsSwitch) {
    placeAt(4, 40.0);
    S4 = 1055; // the time count has drifted from the gripper's real opening
    ticks(2);
    Set_V4(220);
    Links(4);
    ASSERT_EQ(Error, 0);
    ASSERT_TRUE(ticksUntil([] { return E4.load(); }, 256 * 5));
    EXPECT_FALSE(M4_Links);
    EXPECT_EQ(PortIn(0x300) & 0x40, 0);
    EXPECT_NE(S4, 1000);
    ticks(1);
    EXPECT_EQ(S4, 1000);
}

TEST_F(SimulatedArmTest, CoastingAfterSwitchOffCountsUp) {
    placeAt(1, 1000.5);
    Set_V1(300);
    Links(1);
    ticks(256);
    const double before = armPos(1);
    Stop(1);
    ticks(1);
    const uint16_t atStop = S1;
    ticks(256);
    EXPECT_LT(armPos(1), before - 3); // still turned Links a few counts
    EXPECT_GE(S1, atStop + 3);        // and every one of them counted up
}

TEST_F(SimulatedArmTest, StalledMotorIsDrivenHarderAndItsMoveDoesNotEnd) {
    // The lower arm stands on its far hard stop while its count says 1500.
    placeAt(2, 1140.0);
    S2 = 1500;
    S3 = 1900; // keeps both couplings open
    ticks(1);
    StepRechts(2, 50);
    ASSERT_EQ(Error, 0);
    ticks(256 * 15);
    EXPECT_TRUE(M2_Step);
    EXPECT_EQ(S2, 1500);
    EXPECT_EQ(V2soll, 300);
    Stop(2);
    ticks(1);
    EXPECT_FALSE(M2_Step);
}

// A clock interrupt requested while the main program reads port A for a read-modify-write
// must wait until the write is done.
class TickDuringPortATest : public SimulatedArmTest {
protected:
    void SetUp() override {
        SimulatedArmTest::SetUp();
        token_ = machine_->bus().addObserver([this](const machine::IoBus::Access& a) {
            if (armed && !a.write && a.port == 0x300) {
                armed = false;
                machine_->raiseIrq(8);
            }
        });
    }
    void TearDown() override {
        machine_->bus().removeObserver(token_);
        SimulatedArmTest::TearDown();
    }
    bool armed = false;

private:
    int token_ = 0;
};

TEST_F(TickDuringPortATest, MoveStartIsNotSplit) {
    armed = true;
    StepRechts(1, 40);
    ASSERT_FALSE(armed);
    // A tick between the read and the write would have found the flag without a line,
    // ended the move, and the motor would run on without a target.
    EXPECT_TRUE(M1_Step);
    EXPECT_EQ(PortIn(0x300) & 0x03, 0x02);
    ASSERT_TRUE(ticksUntil([] { return !M1_Step; }, 256 * 10));
    EXPECT_EQ(S1, 1040);
    EXPECT_EQ(PortIn(0x300) & 0x03, 0);
}

TEST_F(TickDuringPortATest, LimitClearedByTheTickIsNotWrittenBack) {
    // Motor 1 runs Rechts past its software limit; the tick that comes during the other
    // operation's read of port A takes that line away, and the operation's write must not
    // bring it back.
    placeAt(2, 100.5); // lower arm off its switch, so that it may move Links
    struct Case {
        const char* name;
        void (*op)();
        uint8_t before, after;
        uint8_t error; // Error afterwards, from 9
    } cases[] = {
        {"Links(2)", [] { Links(2); }, 0x02, 0x04, 0},
        {"Rechts(2)", [] { Rechts(2); }, 0x02, 0x08, 0},
        {"Stop(3)", [] { Stop(3); }, 0x22, 0x00, 9},
        {"StepLinks(2, 20)", [] { StepLinks(2, 20); }, 0x02, 0x04, 0},
        {"StepRechts(3, 20)", [] { StepRechts(3, 20); }, 0x02, 0x20, 0},
    };
    for (const Case& c : cases) {
        Notaus();
        S1 = 4600;
        PortOut(0x300, c.before);
        Error = 9;
        armed = true;
        c.op();
        ASSERT_FALSE(armed) << c.name;
        EXPECT_EQ(Error, c.error) << c.name;
        EXPECT_EQ(PortIn(0x300), c.after) << c.name;
    }
}

} // namespace
