#include <gtest/gtest.h>

#include "machine/Machine.h"
#include "platform/Bios.h"
#include "platform/Ports.h"
#include "support/SimMachineFixture.h"

namespace {

class ClockTest : public SimMachineFixture {};

TEST_F(ClockTest, BiosTickRunsAt18Point2Hz) {
    advanceMs(10000);
    // 10 s at 1193180 / 65536 Hz = 182.06 ticks
    EXPECT_EQ(TT(), 182u);
}

} // namespace
