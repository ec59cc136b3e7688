#pragma once
// The simulated arm's geometry: how far each joint travels and how many encoder counts
// make one degree. Counts are measured from the reference end, the point where the
// joint's limit switch lets go (the switch sits at the Links end, so 0 is the reference
// pose and travelCounts the far end of the travel the driver allows).
//
//   joint      counts/degree  reference  far end   travel
//   base       12             -150 deg   +150 deg  3600 counts  turn seen from above,
//                                                               counter-clockwise positive
//   lower arm  11             +100 deg     0 deg   1100 counts  against the horizontal
//   upper arm  10              +40 deg   -70 deg   1100 counts  against the horizontal
//   gripper     2              50 deg      0 deg    100 counts  opening of the jaws
//
// Links turns the base clockwise (the arm swings right), raises the lower and the upper
// arm and opens the gripper, so every reference end is the folded, open pose. The upper
// arm keeps its angle to the horizontal when the lower arm moves (parallel linkage).
// Pure data and arithmetic, shared by the arm model and the arm view.
#include <array>

namespace machine {

struct JointGeometry {
    const char* name;       // German name, as the program calls the joint
    double countsPerDegree; // encoder counts per degree of joint angle (> 0)
    double referenceDeg;    // angle at count 0 (the switch point)
    double farEndDeg;       // angle at the far end of the travel

    // Counts from the reference end to the far end.
    constexpr double travelCounts() const {
        const double span = farEndDeg - referenceDeg;
        return (span < 0 ? -span : span) * countsPerDegree;
    }
    // Angle of the joint at a count from its reference end (linear, also past the ends).
    constexpr double angleDeg(double counts) const {
        const double towardsFarEnd = farEndDeg >= referenceDeg ? 1.0 : -1.0;
        return referenceDeg + towardsFarEnd * counts / countsPerDegree;
    }
};

struct ArmGeometry {
    static constexpr int kJoints = 4;
    static constexpr std::array<JointGeometry, kJoints> kJoint = {{
        {"Sockel", 12.0, -150.0, 150.0},
        {"Unterarm", 11.0, 100.0, 0.0},
        {"Oberarm", 10.0, 40.0, -70.0},
        {"Zange", 2.0, 50.0, 0.0},
    }};
    // Segment lengths for drawings, in millimetres.
    static constexpr double kLowerArmMm = 180.0;
    static constexpr double kUpperArmMm = 160.0;
    static constexpr double kGripperMm = 50.0;
    static constexpr double kJawOpenMm = 60.0; // jaw gap at the gripper's reference end
};

} // namespace machine
