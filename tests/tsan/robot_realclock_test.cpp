// The robot tick on the real clock's dispatcher thread while the main program starts
// moves, switches motors and reads the counts: run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "machine/Machine.h"
#include "machine/RobotCard.h"
#include "platform/Bios.h"
#include "robot/Robot.h"

namespace {

TEST(RobotRealClock, TickAndMainProgramShareTheDriverState) {
    auto m = std::make_unique<machine::Machine>(machine::MachineConfig::bare(machine::ClockKind::Real));
    machine::RobotCard* card = machine::findRobotCard(*m);
    ASSERT_NE(card, nullptr);

    Init_82C55A();
    Init_8253();
    Init_Routine();
    Set_V1(0);
    Set_V2(0);
    Set_V3(0);
    Set_V4(0);
    M1_Step = M2_Step = M3_Step = M4_Step = false;
    for (auto* e : {&M1_Links, &M1_Rechts, &M2_Links, &M2_Rechts, &M3_Links, &M3_Rechts, &M4_Links,
                    &M4_Rechts})
        *e = true;

    const uint64_t start = MachineMillis();
    int moves = 0;
    uint32_t seen = 0;
    uint16_t furthest = 0;
    bool rechts = true;
    while (MachineMillis() - start < 1500) {
        if (!M1_Step && !M2_Step && !M3_Step) {
            // Alternate out and back; each start writes a move record under the tick.
            if (rechts) {
                StepRechts(1, 12);
                StepRechts(2, 8);
                StepRechts(3, 8);
            } else {
                Position(0, 0, 0, 0);
            }
            rechts = !rechts;
            ++moves;
        }
        Set_V4(220);
        if (!M4_Step) (S4 < 1020) ? Rechts(4) : Links(4);
        seen += S1 + S2 + S3 + S4 + E1 + E2 + E3 + E4 + EX + EY + Error;
        furthest = std::max<uint16_t>(furthest, S1);
        (void)card->state();
        Delay(2);
    }
    Notaus();
    DeInit_Routine();
    m.reset();
    EXPECT_GE(furthest, 1012); // the tick counted the pulses of a move
    EXPECT_GE(moves, 3);
    EXPECT_GT(seen, 0u);
}

} // namespace
