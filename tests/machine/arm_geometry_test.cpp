// The arm's geometry: the documented angles at both ends of every joint, and the arm
// model's hard stops just past the travel the geometry gives.
#include <gtest/gtest.h>

#include "machine/ArmGeometry.h"
#include "machine/ArmModel.h"

namespace {

using machine::ArmGeometry;
using machine::ArmModel;

struct JointCase {
    const char* name;
    double countsPerDegree;
    double referenceDeg;
    double farEndCounts;
    double farEndDeg;
};

// The table of the folder's README.
constexpr JointCase kCases[] = {
    {"Sockel", 12, -150, 3600, 150},
    {"Unterarm", 11, 100, 1100, 0},
    {"Oberarm", 10, 40, 1100, -70},
    {"Zange", 2, 50, 100, 0},
};

TEST(ArmGeometry, ReferencePoseAndFarEndGiveTheDocumentedAngles) {
    for (int j = 0; j < ArmGeometry::kJoints; ++j) {
        const auto& g = ArmGeometry::kJoint[j];
        const JointCase& c = kCases[j];
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(g.name, c.name);
        EXPECT_DOUBLE_EQ(g.countsPerDegree, c.countsPerDegree);
        EXPECT_DOUBLE_EQ(g.angleDeg(0), c.referenceDeg);
        EXPECT_DOUBLE_EQ(g.travelCounts(), c.farEndCounts);
        EXPECT_DOUBLE_EQ(g.angleDeg(c.farEndCounts), c.farEndDeg);
        // One degree further along the travel is countsPerDegree counts on.
        const double step = c.farEndDeg > c.referenceDeg ? 1.0 : -1.0;
        EXPECT_DOUBLE_EQ(g.angleDeg(c.countsPerDegree), c.referenceDeg + step);
        // Past the switch point the angle goes on beyond the reference.
        EXPECT_DOUBLE_EQ(g.angleDeg(-c.countsPerDegree), c.referenceDeg - step);
    }
}

TEST(ArmGeometry, HardStopsLieJustPastBothEndsOfTheTravel) {
    for (int j = 0; j < ArmGeometry::kJoints; ++j) {
        SCOPED_TRACE(ArmGeometry::kJoint[j].name);
        const auto& p = ArmModel::kParams[j];
        const double travel = ArmGeometry::kJoint[j].travelCounts();
        EXPECT_LT(p.hardStopLinks, 0.0);
        EXPECT_GT(p.hardStopRechts, travel);
        EXPECT_LT(p.hardStopRechts, travel + 50.0);
    }
}

} // namespace
