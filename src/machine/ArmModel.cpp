#include "machine/ArmModel.h"

#include <algorithm>
#include <cmath>

#include "machine/ArmGeometry.h"

namespace machine {

// Speeds are chosen for the driver's 256 Hz sampling: at speed value 300 (drive 0.301) the
// arm motors make about 140 counts a second, well under one level change per tick; the
// gripper at its fixed speed value 220 makes about the 28.4 counts a second that the
// driver's time count (one count per 9 ticks) assumes.
// The hard stops lie a little past both ends of each joint's travel.
const std::array<MotorParams, ArmModel::kMotors> ArmModel::kParams = {{
    {500.0, 0.02, 0.08, -30.0, ArmGeometry::kJoint[0].travelCounts() + 40.0}, // base
    {500.0, 0.02, 0.08, -30.0, ArmGeometry::kJoint[1].travelCounts() + 40.0}, // lower arm
    {500.0, 0.02, 0.08, -30.0, ArmGeometry::kJoint[2].travelCounts() + 40.0}, // upper arm
    {141.5, 0.02, 0.05, -10.0, ArmGeometry::kJoint[3].travelCounts() + 15.0}, // gripper
}};

ArmModel::ArmModel() { setHome(); }

void ArmModel::setHome() {
    for (int m = 0; m < kMotors; ++m) place(m, kHomeCounts);
}

void ArmModel::place(int m, double counts) {
    pos_[m] = std::clamp(counts, kParams[m].hardStopLinks, kParams[m].hardStopRechts);
    vel_[m] = 0.0;
}

void ArmModel::setDrive(int m, int direction, double level) {
    dir_[m] = direction;
    level_[m] = std::clamp(level, 0.0, 1.0);
}

void ArmModel::advanceNs(uint64_t ns) {
    // Steps of at most 1 ms keep the hard stops exact enough when the speed changes sign
    // within one interval.
    constexpr uint64_t kStepNs = 1'000'000;
    // An arm at rest and unpowered stays as it is: the steps below would change nothing.
    bool still = true;
    for (int m = 0; m < kMotors && still; ++m) still = vel_[m] == 0.0 && targetSpeed(m) == 0.0;
    if (still) return;
    while (ns > 0) {
        const uint64_t d = std::min(ns, kStepNs);
        for (int m = 0; m < kMotors; ++m) step(m, static_cast<double>(d) * 1e-9);
        ns -= d;
    }
}

void ArmModel::step(int m, double dtS) {
    const MotorParams& p = kParams[m];
    const double target = targetSpeed(m);
    const double v0 = vel_[m];
    if (v0 == 0.0 && target == 0.0) return;
    // Exact solution of v' = (target - v) / lag over the step.
    const double k = std::exp(-dtS / p.lagS);
    double x = pos_[m] + target * dtS + (v0 - target) * p.lagS * (1.0 - k);
    double v = target + (v0 - target) * k;
    // Friction holds an unpowered motor once it has almost stopped.
    if (target == 0.0 && std::fabs(v) < 0.5) v = 0.0;
    if (x <= p.hardStopLinks) {
        x = p.hardStopLinks;
        v = 0.0;
    } else if (x >= p.hardStopRechts) {
        x = p.hardStopRechts;
        v = 0.0;
    }
    pos_[m] = x;
    vel_[m] = v;
}

double ArmModel::targetSpeed(int m) const {
    const MotorParams& p = kParams[m];
    return dir_[m] * p.countsPerSecond * std::max(0.0, level_[m] - p.deadBand);
}

bool ArmModel::encoderLevel(int m) const {
    return (static_cast<int64_t>(std::floor(pos_[m])) & 1) != 0;
}

uint8_t ArmModel::portB() const {
    uint8_t b = 0;
    for (int m = 0; m < kMotors; ++m)
        if (switchActive(m)) b |= static_cast<uint8_t>(1u << m);
    for (int m = 0; m < 3; ++m)
        if (encoderLevel(m)) b |= static_cast<uint8_t>(0x10u << m);
    return b;
}

} // namespace machine
