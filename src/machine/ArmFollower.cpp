/*
 * Turns the card's port traffic into counts, directions and drive values per motor. Writes only
 * store the latest state; portBRead does the counting, comparing each byte with the one before and
 * taking the direction from the last port A byte, so calls must arrive in port order. One mutex
 * makes state() a consistent snapshot.
 */
#include "machine/ArmFollower.h"

namespace machine {

namespace {
constexpr int kGripperReadsPerCount = 9;
bool linksOn(uint8_t a, int m) { return (a >> (2 * m)) & 1; }
bool rechtsOn(uint8_t a, int m) { return (a >> (2 * m + 1)) & 1; }
} // namespace

void ArmFollower::portAWritten(uint8_t value) {
    std::lock_guard lock(mutex_);
    portA_ = value;
}

void ArmFollower::timerWritten(uint16_t offset, uint8_t value) {
    std::lock_guard lock(mutex_);
    timers_.write(offset, value);
}

void ArmFollower::portBRead(uint8_t b) {
    std::lock_guard lock(mutex_);
    // The first read has nothing to compare with and only sets the baseline.
    if (havePortB_) {
        for (int m = 0; m < 3; ++m) {
            const uint8_t level = static_cast<uint8_t>(0x10u << m);
            if ((b ^ portB_) & level) counts_[m] += linksOn(portA_, m) ? -1 : 1;
        }
        const bool gripperLinks = linksOn(portA_, 3), gripperRechts = rechtsOn(portA_, 3);
        if (gripperLinks != gripperRechts && ++gripperReads_ >= kGripperReadsPerCount) {
            gripperReads_ = 0;
            counts_[3] += gripperLinks ? -1 : 1;
        }
        // Runs after the counting, so a switch change wins over a pulse in the same read.
        for (int m = 0; m < 4; ++m)
            if ((b ^ portB_) & (1u << m)) counts_[m] = 0;
    }
    portB_ = b;
    havePortB_ = true;
}

RobotCardState ArmFollower::state() const {
    std::lock_guard lock(mutex_);
    RobotCardState s;
    for (int m = 0; m < 4; ++m) {
        s.positionCounts[m] = counts_[m];
        s.switches[m] = (portB_ >> m) & 1;
        const bool l = linksOn(portA_, m), r = rechtsOn(portA_, m);
        s.direction[m] = l && !r ? -1 : r && !l ? 1 : 0;
        s.driveCount[m] = timers_.driveCount(m);
        s.driveLevel[m] = timers_.driveLevel(m);
    }
    s.portA = portA_;
    s.portB = portB_;
    return s;
}

} // namespace machine
