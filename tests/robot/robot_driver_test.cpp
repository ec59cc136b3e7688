// The driver against a scripted card: port sequences, direction and speed operations,
// counted-move records, and the tick handler's counting, limits and ramp.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>

#include "RobotFixtures.h"

namespace {

using machine::IoBus;
using robottest::ScriptedCardTest;

struct Io {
    bool write;
    uint16_t port;
    uint8_t value;
    bool operator==(const Io&) const = default;
};

std::vector<Io> Accesses(const std::vector<IoBus::Access>& log) {
    std::vector<Io> out;
    for (const auto& a : log) out.push_back({a.write, a.port, a.value});
    return out;
}

std::string Show(const std::vector<Io>& v) {
    std::string s;
    char buf[32];
    for (const auto& a : v) {
        std::snprintf(buf, sizeof buf, "%c%03X=%02X ", a.write ? 'W' : 'R', a.port, a.value);
        s += buf;
    }
    return s;
}

constexpr bool W = true, R = false;

// ---- chip set-up --------------------------------------------------------------------

TEST_F(ScriptedCardTest, Init82C55AProgramsTheChipAndSeedsThePulseLevels) {
    portA = 0x5A;
    portB = 0x50; // pulse inputs of motors 1 and 3 high
    M4_Links_alt = false;
    Init_82C55A();
    const std::vector<Io> want = {{W, 0x303, 0x8B}, {W, 0x300, 0x00}, {R, 0x301, 0x50}};
    EXPECT_EQ(Show(Accesses(log)), Show(want));
    EXPECT_TRUE(Geber1alt);
    EXPECT_FALSE(Geber2alt);
    EXPECT_TRUE(Geber3alt);
    EXPECT_TRUE(M4_Links_alt);
}

TEST_F(ScriptedCardTest, Init8253LoadsEveryCounterLowByteFirst) {
    Init_8253();
    const std::vector<Io> want = {
        {W, 0x307, 0x36}, {W, 0x307, 0x76}, {W, 0x307, 0xB2}, {W, 0x30B, 0x32}, {W, 0x30B, 0x72},
        {W, 0x30B, 0xB2}, {W, 0x304, 0x14}, {W, 0x304, 0x00}, {W, 0x305, 0xE8}, {W, 0x305, 0x03},
        {W, 0x306, 0x01}, {W, 0x306, 0x00}, {W, 0x308, 0x01}, {W, 0x308, 0x00}, {W, 0x309, 0x01},
        {W, 0x309, 0x00}, {W, 0x30A, 0x01}, {W, 0x30A, 0x00}};
    EXPECT_EQ(Show(Accesses(log)), Show(want));
}

// The PIC mask and the clock registers are scripted too, so the sequence is exact.
class RtcScriptTest : public ScriptedCardTest {
protected:
    void SetUp() override {
        ScriptedCardTest::SetUp();
        pic_ = machine_->bus().registerPorts(
            0xA1, 1, [this](uint16_t) { return mask; }, [this](uint16_t, uint8_t v) { mask = v; });
        rtc_ = machine_->bus().registerPorts(
            0x70, 2, [this](uint16_t p) -> uint8_t { return p == 0x71 ? reg[index] : 0xFF; },
            [this](uint16_t p, uint8_t v) {
                if (p == 0x70) index = v & 0x0F;
                else reg[index] = v;
            });
    }
    void TearDown() override {
        machine_->bus().unregisterPorts(rtc_);
        machine_->bus().unregisterPorts(pic_);
        ScriptedCardTest::TearDown();
    }
    static void Previous() { ++previousCalls; }

    uint8_t mask = 0xB9;
    uint8_t index = 0;
    uint8_t reg[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x26, 0x02};
    static inline int previousCalls = 0;

private:
    int pic_ = 0, rtc_ = 0;
};

TEST_F(RtcScriptTest, InitRoutineStartsTheClockAndChainsTheVector) {
    SetVector(0x70, &RtcScriptTest::Previous);
    log.clear();
    Init_Routine();
    const std::vector<Io> want = {{R, 0xA1, 0xB9}, {W, 0xA1, 0xB8}, {W, 0x70, 0x0A}, {R, 0x71, 0x26},
                                  {W, 0x71, 0x28}, {W, 0x70, 0x0B}, {R, 0x71, 0x02}, {W, 0x71, 0x42}};
    EXPECT_EQ(Show(Accesses(log)), Show(want));
    EXPECT_EQ(GetVector(0x70), &Routine);
    EXPECT_EQ(AlterVektor70.load(), &RtcScriptTest::Previous);

    previousCalls = 0;
    Routine();
    EXPECT_EQ(previousCalls, 1);

    log.clear();
    DeInit_Routine();
    const std::vector<Io> back = {{R, 0xA1, 0xB8}, {W, 0xA1, 0xB9}, {W, 0x70, 0x0A}, {R, 0x71, 0x28},
                                  {W, 0x71, 0x26}, {W, 0x70, 0x0B}, {R, 0x71, 0x42}, {W, 0x71, 0x02}};
    EXPECT_EQ(Show(Accesses(log)), Show(back));
    EXPECT_EQ(GetVector(0x70), &RtcScriptTest::Previous);
}

// ---- speed counts -------------------------------------------------------------------

TEST_F(ScriptedCardTest, SpeedCountIsValuePlusOneLimitedToPeriode) {
    struct Case {
        void (*set)(uint16_t);
        uint16_t v;
        uint16_t port;
        uint8_t low, high;
    } cases[] = {{Set_V1, 0, 0x306, 0x01, 0x00},   {Set_V1, 999, 0x306, 0xE8, 0x03},
                 {Set_V1, 5000, 0x306, 0xE8, 0x03}, {Set_V1, 65535, 0x306, 0xE8, 0x03},
                 {Set_V2, 300, 0x308, 0x2D, 0x01},
                 {Set_V3, 998, 0x309, 0xE7, 0x03},  {Set_V4, 220, 0x30A, 0xDD, 0x00}};
    for (const Case& c : cases) {
        log.clear();
        c.set(c.v);
        const std::vector<Io> want = {{W, c.port, c.low}, {W, c.port, c.high}};
        EXPECT_EQ(Show(Accesses(log)), Show(want)) << "v=" << c.v;
    }
}

// ---- direction operations -----------------------------------------------------------

TEST_F(ScriptedCardTest, LinksAndRechtsFollowTheEnablesAndTheOppositeLine) {
    struct Case {
        const char* name;
        void (*op)(uint16_t);
        uint16_t n;
        uint8_t before;
        std::atomic<bool>* disabled; // enable switched off for this case, or null
        uint8_t error;
        uint8_t after;
    } cases[] = {
        {"Links(1) while Rechts runs", Links, 1, 0x02, nullptr, 1, 0x02},
        {"Links(2) without its enable", Links, 2, 0x00, &M2_Links, 1, 0x00},
        {"Rechts(4) while Links runs", Rechts, 4, 0x40, nullptr, 1, 0x40},
        {"Rechts(3) without its enable", Rechts, 3, 0x01, &M3_Rechts, 1, 0x01},
        {"Links(3) keeps the other lines", Links, 3, 0x81, nullptr, 0, 0x91},
        {"Rechts(1)", Rechts, 1, 0x00, nullptr, 0, 0x02},
        {"Links(4) again changes nothing", Links, 4, 0x40, nullptr, 0, 0x40},
        {"Rechts(2) next to motor 3 Links", Rechts, 2, 0x10, nullptr, 0, 0x18},
    };
    for (const Case& c : cases) {
        robottest::ResetRobotGlobals();
        if (c.disabled) *c.disabled = false;
        portA = c.before;
        Error = 9;
        log.clear();
        c.op(c.n);
        EXPECT_EQ(Error, c.error) << c.name;
        EXPECT_EQ(portA, c.after) << c.name;
        if (c.error != 0) {
            EXPECT_TRUE(writes().empty()) << c.name;
        }
    }
}

TEST_F(ScriptedCardTest, MotorNumberOutOfRangeGivesError2AndTouchesNoPort) {
    const std::pair<void (*)(uint16_t), uint16_t> calls[] = {{Links, 5}, {Rechts, 0}, {Links, 65535}};
    for (auto [op, n] : calls) {
        Error = 0;
        log.clear();
        op(n);
        EXPECT_EQ(Error, 2) << n;
        EXPECT_TRUE(log.empty()) << n;
    }
    const std::pair<void (*)(uint16_t, uint16_t), uint16_t> steps[] = {{StepLinks, 0}, {StepRechts, 5}};
    for (auto [op, n] : steps) {
        Error = 0;
        log.clear();
        op(n, 10);
        EXPECT_EQ(Error, 2) << n;
        EXPECT_TRUE(log.empty()) << n;
    }
    log.clear();
    Stop(0);
    Stop(9);
    EXPECT_TRUE(log.empty());
}

TEST_F(ScriptedCardTest, StopClearsOnlyItsMotorsLinesAndLeavesErrorAndFlags) {
    const std::pair<uint16_t, uint8_t> cases[] = {{1, 0xFC}, {2, 0xF3}, {3, 0xCF}, {4, 0x3F}};
    for (auto [n, after] : cases) {
        portA = 0xFF;
        Error = 7;
        M3_Step = true;
        Stop(n);
        EXPECT_EQ(portA, after) << n;
        EXPECT_EQ(Error, 7);
        EXPECT_TRUE(M3_Step);
    }
}

TEST_F(ScriptedCardTest, NotausSwitchesAllOffEndsMovesAndLinksWorksAtOnceAgain) {
    portA = 0x99;
    M1_Step = M2_Step = M3_Step = M4_Step = true;
    Error = 1;
    log.clear();
    Notaus();
    EXPECT_EQ(Show(Accesses(log)), Show({{W, 0x300, 0x00}}));
    EXPECT_FALSE(M1_Step || M2_Step || M3_Step || M4_Step);
    EXPECT_EQ(Error, 1);
    Links(1);
    EXPECT_EQ(Error, 0);
    EXPECT_EQ(portA, 0x01);
}

// ---- counted moves ------------------------------------------------------------------

TEST_F(ScriptedCardTest, StepWritesTheMoveRecordThenSwitchesTheLine) {
    struct Case {
        const char* name;
        bool links;
        uint16_t n, s, a;
        uint16_t endpos, half;
        uint8_t after;
    } cases[] = {
        {"StepRechts(1, 200) from 1000", false, 1, 1000, 200, 1200, 1100, 0x02},
        {"StepLinks(1, 200) from 1500", true, 1, 1500, 200, 1300, 1401, 0x01},
        {"StepLinks(2, 7) from 1100", true, 2, 1100, 7, 1093, 1097, 0x04},
        {"StepRechts(3, 1) from 2000", false, 3, 2000, 1, 2001, 2000, 0x20},
        {"StepLinks(1, 1200) from 1000 wraps", true, 1, 1000, 1200, 65336, 401, 0x01},
    };
    std::atomic<uint16_t>* S[] = {&S1, &S2, &S3};
    std::atomic<uint16_t>* anf[] = {&anfposS1, &anfposS2, &anfposS3};
    std::atomic<uint16_t>* end[] = {&endposS1, &endposS2, &endposS3};
    std::atomic<uint16_t>* half[] = {&halfS1, &halfS2, &halfS3};
    std::atomic<uint16_t>* v[] = {&V1soll, &V2soll, &V3soll};
    std::atomic<uint16_t>* r[] = {&R1takt, &R2takt, &R3takt};
    std::atomic<bool>* flag[] = {&M1_Step, &M2_Step, &M3_Step};
    for (const Case& c : cases) {
        robottest::ResetRobotGlobals();
        portA = 0;
        const int m = c.n - 1;
        *S[m] = c.s;
        *v[m] = 250;
        *r[m] = 9;
        (c.links ? StepLinks : StepRechts)(c.n, c.a);
        EXPECT_EQ(Error, 0) << c.name;
        EXPECT_EQ(*anf[m], c.s) << c.name;
        EXPECT_EQ(*end[m], c.endpos) << c.name;
        EXPECT_EQ(*half[m], c.half) << c.name;
        EXPECT_EQ(*v[m], 100) << c.name;
        EXPECT_EQ(*r[m], 0) << c.name;
        EXPECT_TRUE(*flag[m]) << c.name;
        EXPECT_EQ(portA, c.after) << c.name;
    }
}

TEST_F(ScriptedCardTest, GripperStepHasNoRamp) {
    S4 = 1080;
    StepLinks(4, 50);
    EXPECT_EQ(anfposS4, 1080);
    EXPECT_EQ(endposS4, 1030);
    EXPECT_TRUE(M4_Step);
    EXPECT_EQ(portA, 0x40);
}

TEST_F(ScriptedCardTest, StepRefusals) {
    // A forbidden direction starts nothing and touches no port.
    M1_Links = false;
    StepLinks(1, 10);
    EXPECT_EQ(Error, 1);
    EXPECT_FALSE(M1_Step);
    EXPECT_TRUE(log.empty());
    StepRechts(1, 10);
    EXPECT_EQ(Error, 0);
    EXPECT_TRUE(M1_Step);
    EXPECT_EQ(portA, 0x02);

    // The opposite line refuses the line but the record stays: the motor keeps running.
    portA = 0x08;
    S2 = 1500;
    StepLinks(2, 100);
    EXPECT_EQ(Error, 1);
    EXPECT_TRUE(M2_Step);
    EXPECT_EQ(endposS2, 1400);
    EXPECT_EQ(portA, 0x08);

    // The same the other way round.
    portA = 0x10;
    S3 = 1500;
    StepRechts(3, 100);
    EXPECT_EQ(Error, 1);
    EXPECT_TRUE(M3_Step);
    EXPECT_EQ(endposS3, 1600);
    EXPECT_EQ(portA, 0x10);
}

TEST_F(ScriptedCardTest, PositionStartsOnlyMotorsAwayFromTheirTarget) {
    Error = 5;
    Position(0, 0, 0, 0);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(Error, 5);
    EXPECT_FALSE(M1_Step || M2_Step || M3_Step || M4_Step);

    S2 = 1300;
    S4 = 1080;
    Position(100, 50, 1100, 0);
    EXPECT_EQ(endposS1, 1100);
    EXPECT_EQ(endposS2, 1050);
    EXPECT_EQ(endposS3, 2100);
    EXPECT_EQ(endposS4, 1000);
    EXPECT_TRUE(M1_Step && M2_Step && M3_Step && M4_Step);
    EXPECT_EQ(portA, 0x02 | 0x04 | 0x20 | 0x40);

    // The direction comes from the sign of the 16-bit difference, not from comparing the
    // counts: 1000 - 40000 is +26536, a Rechts move that wraps round to the target.
    robottest::ResetRobotGlobals();
    portA = 0;
    S1 = 40000;
    Position(0, 0, 0, 0);
    EXPECT_EQ(portA, 0x02);
    EXPECT_EQ(endposS1, 1000);
    EXPECT_EQ(halfS1, 53268);
}

// ---- the tick -----------------------------------------------------------------------

TEST_F(ScriptedCardTest, PulseEdgesCountByTheLinksLineAlone) {
    // Level changes on motor 1's input: down while Links is on, up otherwise, also while
    // the motor is switched off and coasts.
    struct Case {
        uint8_t a;
        int delta;
    } cases[] = {{0x01, -1}, {0x02, +1}, {0x00, +1}};
    for (const Case& c : cases) {
        S1 = 1500;
        portA = c.a;
        for (int i = 0; i < 4; ++i) {
            portB = (i % 2) ? 0x00 : 0x10;
            Routine();
        }
        EXPECT_EQ(S1, 1500 + 4 * c.delta) << int(c.a);
    }
    // Motors 2 and 3 on bits 5 and 6; a steady level counts nothing.
    portA = 0x04;
    portB = 0x60;
    Routine();
    EXPECT_EQ(S2, 999);
    EXPECT_EQ(S3, 1001);
    Routine();
    EXPECT_EQ(S2, 999);
    EXPECT_EQ(S3, 1001);

    // Counts wrap at 16 bits.
    S1 = 1;
    portA = 0x01;
    portB = 0x10;
    Routine();
    portB = 0x00;
    Routine();
    EXPECT_EQ(S1, 65535);
}

TEST_F(ScriptedCardTest, GripperCountsEveryNinthTickAndReReferencesOnItsSwitch) {
    S4 = 1050;
    portA = 0x80;
    for (int i = 0; i < 8; ++i) Routine();
    EXPECT_EQ(S4, 1050);
    Routine();
    EXPECT_EQ(S4, 1051);

    // Opening onto E4: the tick that sees the switch takes the enable away and clears the
    // line; the next tick sets the count to the reference.
    portA = 0x40;
    portB = 0x08;
    Routine();
    EXPECT_FALSE(M4_Links);
    EXPECT_EQ(portA, 0x00);
    EXPECT_NE(S4, 1000);
    Routine();
    EXPECT_EQ(S4, 1000);
    S4 = 1003; // no further re-reference while the switch stays active
    Routine();
    EXPECT_EQ(S4, 1003);
}

TEST_F(ScriptedCardTest, LimitsTakeEnablesAndLinesInTheSameTick) {
    struct Case {
        const char* name;
        uint16_t s1, s2, s3, s4;
        uint8_t portB;
        uint8_t after; // port A written by the tick, from 0xFF
        const char* enables; // M1_Links M1_Rechts M2_Links ... M4_Rechts as 0/1
    } cases[] = {
        {"nothing active", 1000, 1200, 1100, 1050, 0x00, 0xFF, "11111111"},
        {"E1", 1000, 1200, 1100, 1050, 0x01, 0xFE, "01111111"},
        {"S1 at 4600", 4600, 1200, 1100, 1050, 0x00, 0xFD, "10111111"},
        {"E4", 1000, 1200, 1100, 1050, 0x08, 0xBF, "11111101"},
        {"S4 at 1100", 1000, 1200, 1100, 1100, 0x00, 0x7F, "11111110"},
        {"coupling A", 1000, 1500, 1140, 1050, 0x00, 0xE7, "11100111"},
        {"just short of coupling A", 1000, 1500, 1141, 1050, 0x00, 0xFF, "11111111"},
        {"coupling B", 1000, 1000, 1940, 1050, 0x00, 0xDB, "11011011"},
        {"just short of coupling B", 1000, 1000, 1939, 1050, 0x00, 0xFF, "11111111"},
        {"S3 below 0: both couplings in 16 bits", 1000, 1000, 65300, 1050, 0x00, 0xC3, "11000011"},
        {"S2 at 2100", 1000, 2100, 1800, 1050, 0x00, 0xF7, "11101111"},
        {"S3 at 2100", 1000, 1800, 2100, 1050, 0x00, 0xDF, "11111011"},
        {"E2 keeps M2_Rechts", 1000, 1200, 1100, 1050, 0x02, 0xFB, "11001111"},
        {"E3 keeps M3_Rechts", 1000, 1200, 1100, 1050, 0x04, 0xEF, "11110011"},
    };
    for (const Case& c : cases) {
        robottest::ResetRobotGlobals();
        S1 = c.s1;
        S2 = c.s2;
        S3 = c.s3;
        S4 = c.s4;
        // E2 and E3 leave the far-end enables as they were: start them false to see it.
        if (c.portB & 0x02) M2_Rechts = false;
        if (c.portB & 0x04) M3_Rechts = false;
        portA = 0xFF;
        portB = c.portB;
        Routine();
        EXPECT_EQ(portA, c.after) << c.name;
        const std::atomic<bool>* e[] = {&M1_Links, &M1_Rechts, &M2_Links, &M2_Rechts,
                                        &M3_Links, &M3_Rechts, &M4_Links, &M4_Rechts};
        std::string got;
        for (auto* x : e) got += *x ? '1' : '0';
        EXPECT_EQ(got, c.enables) << c.name;
        EXPECT_EQ(E1, (c.portB & 1) != 0);
        EXPECT_EQ(E4, (c.portB & 8) != 0);
    }
}

TEST_F(ScriptedCardTest, MoveEndsInTheTickThatReachesItsTargetOrLosesItsLine) {
    // A move of 0 counts switches the line on; the next tick switches it off.
    StepRechts(2, 0);
    EXPECT_EQ(portA, 0x08);
    Routine();
    EXPECT_EQ(portA, 0x00);
    EXPECT_FALSE(M2_Step);

    // The software limit ends a Rechts move in the tick that reaches it.
    S1 = 4599;
    StepRechts(1, 100);
    portB = 0x10;
    Routine();
    EXPECT_EQ(S1, 4600);
    EXPECT_FALSE(M1_Rechts);
    EXPECT_FALSE(M1_Step);
    EXPECT_EQ(portA & 0x03, 0);

    // Stop ends a counted move on the next tick.
    StepLinks(3, 50);
    Stop(3);
    EXPECT_TRUE(M3_Step);
    Routine();
    EXPECT_FALSE(M3_Step);

    // The gripper ends at its target count, speed 220 every tick.
    S4 = 1002;
    StepLinks(4, 1);
    log.clear();
    Routine();
    EXPECT_TRUE(M4_Step);
    bool speed = false;
    for (size_t i = 0; i + 1 < log.size(); ++i)
        speed |= log[i].write && log[i].port == 0x30A && log[i].value == 221 && log[i + 1].value == 0;
    EXPECT_TRUE(speed);
    while (Takt4 != 8) Routine();
    Routine();
    EXPECT_EQ(S4, 1001);
    EXPECT_FALSE(M4_Step);
    EXPECT_EQ(portA & 0xC0, 0);
}

TEST_F(ScriptedCardTest, RampStepComparesMeasuredAndWantedIntervals) {
    // Standing motor: T1ist stays 11; after 15 ticks without a level change the first ramp
    // step raises the speed from 100 to 101 (11 against the wanted 10).
    StepRechts(1, 300);
    for (int i = 0; i < 14; ++i) Routine();
    EXPECT_EQ(T1ist, 11);
    EXPECT_EQ(V1soll, 100);
    Routine();
    EXPECT_EQ(V1soll, 101);
    EXPECT_EQ(R1takt, 0);

    // Braking half: a level change every 2 ticks near the target is far too fast for the
    // wanted 10 ticks, so the speed drops by 8.
    robottest::ResetRobotGlobals();
    portA = 0;
    StepRechts(1, 100);
    S1 = 1090;
    for (int i = 1; i <= 15; ++i) {
        if (i % 2 == 0) portB ^= 0x10;
        Routine();
    }
    EXPECT_EQ(T1ist, 2);
    EXPECT_EQ(T1soll, 10);
    EXPECT_EQ(V1soll, 92);

    // Accelerating half beyond 80 counts: wanted 0, so the speed grows by the interval,
    // held at 300.
    robottest::ResetRobotGlobals();
    portA = 0;
    portB = 0;
    StepRechts(1, 1000);
    S1 = 1100;
    V1soll = 299;
    for (int i = 1; i <= 15; ++i) {
        if (i % 3 == 0) portB ^= 0x10;
        Routine();
    }
    EXPECT_EQ(T1soll, 0);
    EXPECT_EQ(V1soll, 300);
}

TEST(RampTables, ValuesByIndexRange) {
    struct Range {
        int from, to;
        uint8_t value;
    };
    const Range anfahrt[] = {{0, 3, 10},  {4, 6, 9},   {7, 13, 8},  {14, 24, 7},
                             {25, 39, 6}, {40, 58, 5}, {59, 64, 4}, {65, 69, 3},
                             {70, 74, 2}, {75, 79, 1}, {80, 200, 0}};
    const Range brems[] = {{0, 34, 10},   {35, 58, 9},   {59, 80, 8},    {81, 95, 7}, {96, 115, 6},
                           {116, 139, 5}, {140, 169, 4}, {170, 199, 3}, {200, 200, 2}};
    for (const Range& r : anfahrt)
        for (int i = r.from; i <= r.to; ++i) EXPECT_EQ(Anfahrtabelle[i], r.value) << "Anfahrtabelle " << i;
    for (const Range& r : brems)
        for (int i = r.from; i <= r.to; ++i) EXPECT_EQ(Bremstabelle[i], r.value) << "Bremstabelle " << i;
}

TEST_F(ScriptedCardTest, RampStepChoosesHalfAndTableAndLoadsTheNewSpeedAtOnce) {
    // Motor 1, one tick with the ramp step due; the count and the measured interval stand.
    struct Case {
        const char* name;
        bool links;
        uint16_t from, a; // the move
        uint16_t s;       // count at the ramp step
        uint16_t ist, vBefore;
        uint16_t soll, vAfter;
    } cases[] = {
        {"Rechts at its start", false, 1000, 200, 1000, 11, 100, 10, 101},
        {"Rechts 3 counts on", false, 1000, 200, 1003, 11, 100, 10, 101},
        {"Rechts 4 counts on", false, 1000, 200, 1004, 11, 100, 9, 102},
        {"Rechts on halfS is still accelerating", false, 1000, 200, 1100, 5, 100, 0, 105},
        {"Rechts past halfS brakes", false, 1000, 200, 1101, 5, 100, 6, 99},
        {"Links on halfS (+1) is still accelerating", true, 1500, 200, 1401, 5, 100, 0, 105},
        {"Links past halfS brakes", true, 1500, 200, 1400, 5, 100, 6, 99},
        {"Links 35 to go", true, 1500, 200, 1335, 9, 100, 9, 100},
        {"Links 34 to go", true, 1500, 200, 1334, 9, 100, 10, 99},
        {"held at 0", false, 1000, 200, 1199, 0, 3, 10, 0},
        {"held at 300", false, 1000, 200, 1100, 11, 295, 0, 300},
        {"far from the target counts as 200 to go", false, 1000, 1000, 1600, 1, 100, 2, 99},
    };
    for (const Case& c : cases) {
        robottest::ResetRobotGlobals();
        portA = 0;
        portB = 0;
        S1 = c.from;
        (c.links ? StepLinks : StepRechts)(1, c.a);
        S1 = c.s;
        V1soll = c.vBefore;
        R1takt = 14;
        T1zaehl = 0;
        T1ist = c.ist;
        log.clear();
        Routine();
        EXPECT_EQ(R1takt, 0) << c.name;
        EXPECT_EQ(T1soll, c.soll) << c.name;
        EXPECT_EQ(V1soll, c.vAfter) << c.name;
        // The speed written in this tick is the one the ramp step just chose.
        const std::vector<IoBus::Access> w = writes();
        ASSERT_GE(w.size(), 2u) << c.name;
        const uint16_t count = static_cast<uint16_t>(c.vAfter + 1);
        const std::vector<Io> want = {{W, 0x306, static_cast<uint8_t>(count & 0xFF)},
                                      {W, 0x306, static_cast<uint8_t>(count >> 8)}};
        EXPECT_EQ(Show(Accesses({w[0], w[1]})), Show(want)) << c.name;
    }
}

// The previous handler on vector 0x70 sees how far the tick has come when it is called.
std::vector<IoBus::Access>* gTickLog = nullptr;
size_t gSeenByPrevious = 0;
void PreviousHandler() { gSeenByPrevious = gTickLog ? gTickLog->size() : 0; }

TEST_F(ScriptedCardTest, OneTickReadsDrivesWritesPortAMeasuresThenChains) {
    StepRechts(1, 100);
    S4 = 1050;
    StepLinks(4, 5);
    ASSERT_EQ(portA, 0x42);
    AlterVektor70 = &PreviousHandler;
    gTickLog = &log;
    gSeenByPrevious = 0;
    log.clear();
    Routine();
    gTickLog = nullptr;
    const std::vector<Io> head = {{R, 0x300, 0x42}, {R, 0x301, 0x00}, {W, 0x306, 0x65}, {W, 0x306, 0x00},
                                  {W, 0x30A, 0xDD}, {W, 0x30A, 0x00}, {W, 0x300, 0x42}};
    ASSERT_GE(log.size(), head.size());
    EXPECT_EQ(Show(Accesses({log.begin(), log.begin() + static_cast<long>(head.size())})), Show(head));
    // Port C low throughout: each measurement reads once in its first phase and 255 times
    // in its second.
    size_t portC = 0;
    for (size_t i = head.size(); i < log.size(); ++i) portC += !log[i].write && log[i].port == 0x302;
    EXPECT_EQ(portC, 2u * 256u);
    EXPECT_EQ(log.size(), head.size() + portC);
    EXPECT_EQ(gSeenByPrevious, log.size());
}

TEST_F(ScriptedCardTest, PulseMeasurementBudgetIs255ReadsAPhase) {
    // Bit 0 is high for h1 reads, low for l, high for h2, then low; bit 1 never goes low,
    // so EY gives up after 255 reads of its first phase.
    struct Case {
        const char* name;
        uint32_t h1, l, h2;
        uint8_t ex;
        size_t exReads;
    } cases[] = {
        {"every phase ends on its last read", 254, 255, 255, 1, 765},
        {"still high after 255 reads", 255, 255, 255, 0, 255},
        {"still low after 255 reads", 254, 256, 255, 0, 510},
        {"still high after 255 reads past the edge", 254, 255, 256, 0, 765},
        {"shortest pulse", 0, 1, 1, 255, 3},
    };
    for (const Case& c : cases) {
        uint32_t r = 0;
        portC = [&]() -> uint8_t {
            const uint32_t i = r++;
            const bool high = i < c.h1 || (i >= c.h1 + c.l && i < c.h1 + c.l + c.h2);
            return static_cast<uint8_t>(0x02 | (high ? 0x01 : 0x00));
        };
        log.clear();
        Routine();
        size_t reads = 0;
        for (const auto& a : log) reads += !a.write && a.port == 0x302;
        EXPECT_EQ(EX, c.ex) << c.name;
        EXPECT_EQ(EY, 0) << c.name;
        EXPECT_EQ(reads, c.exReads + 255) << c.name;
    }
}

TEST_F(ScriptedCardTest, PulseMeasurementOnPortC) {
    // A repeating pulse on bit 0: low for 20 reads, high for N.
    struct Case {
        uint32_t high;
        uint8_t ex;
    } cases[] = {{0, 0}, {1, 255}, {10, 246}, {200, 56}, {255, 1}, {256, 0}, {1000, 0}};
    for (const Case& c : cases) {
        uint64_t reads = 0;
        portC = [&]() -> uint8_t {
            if (c.high == 0) return 0;
            const uint64_t phase = reads++ % (20 + c.high);
            return phase >= 20 ? 0x01 : 0x00;
        };
        Routine();
        EXPECT_EQ(EX, c.ex) << c.high;
        EXPECT_EQ(EY, 0) << c.high;
    }
    // A line that never goes low gives 0 too.
    portC = [] { return uint8_t{0x03}; };
    Routine();
    EXPECT_EQ(EX, 0);
    EXPECT_EQ(EY, 0);
}

} // namespace
