#pragma once
// Follows a real arm through what passes over its card's ports, for the arm view and the
// trace: the direction lines written to port A, the counts written to the timers, and the
// switches and encoder levels the driver reads from port B.
//
// Each change of an encoder level seen on a port B read counts one pulse, down while the
// motor's Links line is on and up otherwise (as the driver counts). The gripper, without
// encoder, counts one every 9 port B reads while one of its lines is on (the driver reads
// port B once per tick and counts the gripper every 9 ticks). A switch that turns on or
// off sets its joint's count to 0: the switch point is the reference end. Until the arm has
// touched a switch the counts are relative to where the program started.
#include <array>
#include <cstdint>
#include <mutex>

#include "machine/ArmWatch.h"
#include "machine/CardTimers.h"

namespace machine {

class ArmFollower {
public:
    void portAWritten(uint8_t value);
    void timerWritten(uint16_t offset, uint8_t value);
    void portBRead(uint8_t value);
    RobotCardState state() const;

private:
    mutable std::mutex mutex_;
    CardTimers timers_;
    uint8_t portA_ = 0;
    uint8_t portB_ = 0;
    bool havePortB_ = false;
    std::array<int32_t, 4> counts_{};
    int gripperReads_ = 0;
};

} // namespace machine
