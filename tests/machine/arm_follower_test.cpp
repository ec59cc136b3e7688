// Following a real arm through its card's ports: encoder edges counted by the Links line,
// the gripper by port B reads, switch edges as the reference, drive levels from the timers.
#include <gtest/gtest.h>

#include "machine/ArmFollower.h"

namespace {

using machine::ArmFollower;

TEST(ArmFollower, CountsEncoderEdgesByTheLinksLine) {
    ArmFollower f;
    f.portBRead(0x00);
    f.portAWritten(0x02); // motor 1 Rechts
    for (uint8_t b : {0x10, 0x10, 0x00, 0x10}) f.portBRead(b); // three edges, one repeat
    EXPECT_EQ(f.state().positionCounts[0], 3);
    f.portAWritten(0x01); // Links
    f.portBRead(0x00);
    EXPECT_EQ(f.state().positionCounts[0], 2);
    f.portAWritten(0x00); // switched off: a coasting edge counts up
    f.portBRead(0x10);
    EXPECT_EQ(f.state().positionCounts[0], 3);
    // Motors 2 and 3 on their own bits; motor 2 Links (0x04), motor 3 Rechts (0x20).
    f.portAWritten(0x24);
    f.portBRead(0x70);
    const auto s = f.state();
    EXPECT_EQ(s.positionCounts[1], -1);
    EXPECT_EQ(s.positionCounts[2], 1);
    EXPECT_EQ(s.direction[1], -1);
    EXPECT_EQ(s.direction[2], 1);
    EXPECT_EQ(s.portA, 0x24);
}

TEST(ArmFollower, SwitchEdgesAreTheReferenceEnd) {
    ArmFollower f;
    f.portBRead(0x00);
    f.portAWritten(0x01);
    f.portBRead(0x10); // -1
    f.portBRead(0x00); // -2
    EXPECT_EQ(f.state().positionCounts[0], -2);
    f.portBRead(0x01); // switch 1 on: the arm is at its switch point
    EXPECT_EQ(f.state().positionCounts[0], 0);
    EXPECT_TRUE(f.state().switches[0]);
    f.portAWritten(0x02);
    f.portBRead(0x11); // +1 on the switch
    f.portBRead(0x10); // the switch lets go: 0 again
    EXPECT_EQ(f.state().positionCounts[0], 0);
    EXPECT_FALSE(f.state().switches[0]);
}

TEST(ArmFollower, GripperCountsOneEveryNineReadsWhileDriven) {
    ArmFollower f;
    f.portBRead(0x00);
    f.portAWritten(0x80); // gripper Rechts (closing)
    for (int i = 0; i < 27; ++i) f.portBRead(0x00);
    EXPECT_EQ(f.state().positionCounts[3], 3);
    f.portAWritten(0xC0); // both lines: not driven
    for (int i = 0; i < 20; ++i) f.portBRead(0x00);
    EXPECT_EQ(f.state().positionCounts[3], 3);
    f.portAWritten(0x40);
    for (int i = 0; i < 9; ++i) f.portBRead(0x00);
    EXPECT_EQ(f.state().positionCounts[3], 2);
}

TEST(ArmFollower, DriveLevelsFollowTheTimers) {
    ArmFollower f;
    EXPECT_EQ(f.state().driveLevel[0], 0.0);
    auto load = [&](uint16_t offset, uint16_t count) {
        f.timerWritten(offset, static_cast<uint8_t>(count & 0xFF));
        f.timerWritten(offset, static_cast<uint8_t>(count >> 8));
    };
    for (uint8_t w : {0x36, 0x76, 0xB2}) f.timerWritten(7, w);
    for (uint8_t w : {0x32, 0x72, 0xB2}) f.timerWritten(11, w);
    load(4, 20);
    load(5, 1000);
    load(6, 301);
    load(10, 221);
    const auto s = f.state();
    EXPECT_DOUBLE_EQ(s.driveLevel[0], 0.301);
    EXPECT_EQ(s.driveCount[3], 221);
    EXPECT_DOUBLE_EQ(s.driveLevel[3], 0.221);
    EXPECT_EQ(s.driveLevel[1], 0.0); // its one-shot never loaded
}

} // namespace
