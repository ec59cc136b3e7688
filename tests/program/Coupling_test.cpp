// The coupling bands of lower and upper arm.
#include <gtest/gtest.h>

#include "program/Coupling.h"

namespace {

using namespace coupling;

TEST(Coupling, BandsAtAGlance) {
    struct Case {
        int32_t given;
        Band band;
    };
    // U allowed for O.
    for (Case c : {Case{0, {0, 370}}, Case{500, {0, 870}}, Case{940, {0, 1210}}, Case{1000, {109, 1210}},
                   Case{1160, {400, 1210}}}) {
        EXPECT_EQ(UBand(c.given).low, c.band.low) << "O = " << c.given;
        EXPECT_EQ(UBand(c.given).high, c.band.high) << "O = " << c.given;
    }
    // O allowed for U.
    for (Case c : {Case{0, {0, 940}}, Case{370, {0, 1144}}, Case{500, {130, 1160}}, Case{1000, {630, 1160}},
                   Case{1210, {840, 1160}}}) {
        EXPECT_EQ(OBand(c.given).low, c.band.low) << "U = " << c.given;
        EXPECT_EQ(OBand(c.given).high, c.band.high) << "U = " << c.given;
    }
}

TEST(Coupling, EdgesOfTheBandsAreInclusive) {
    struct Case {
        int32_t U, O;
        bool uAllowed, oAllowed;
    };
    for (Case c : {Case{371, 0, false, false}, Case{370, 0, true, true}, Case{399, 1160, false, false},
                   Case{400, 1160, true, true}, Case{1210, 839, false, false}, Case{1210, 840, true, true},
                   Case{108, 1000, false, false}, Case{109, 1000, true, true}}) {
        EXPECT_EQ(UAllowed(c.U, c.O), c.uAllowed) << "U = " << c.U << ", O = " << c.O;
        EXPECT_EQ(OAllowed(c.U, c.O), c.oAllowed) << "U = " << c.U << ", O = " << c.O;
    }
}

TEST(Coupling, HalfwayProductsRoundUp) {
    EXPECT_EQ(HighO(30), 957);           // 0.55 * 30 = 16.5
    EXPECT_EQ(LowU(250), 455 - 1709);    // 1.818 * 250 = 454.5, which binary floating point puts below .5
    EXPECT_EQ(LowU(1000), 109);          // 1818 exactly
    EXPECT_EQ(RoundHalfUp(-33, 2), -16); // -16.5 upward
    EXPECT_EQ(RoundHalfUp(-34, 2), -17);
    // Where the two roundings part, one check passes and the other fails.
    EXPECT_TRUE(OAllowed(30, 957));
    EXPECT_FALSE(UAllowed(30, 957));
}

} // namespace
