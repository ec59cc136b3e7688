// The arm trace on the real clock: rows written by the dispatcher thread's robot tick while
// the main program moves the arm and reads its state as the arm view does; the file is
// complete when the machine goes. Run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "machine/ArmWatch.h"
#include "machine/Machine.h"
#include "platform/Bios.h"
#include "robot/Robot.h"

namespace {

TEST(ArmTraceRealClock, TickWritesRowsWhileTheMainProgramReadsTheArm) {
    char tmpl[] = "/tmp/velmora-trace-rt-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::filesystem::path dir = tmpl;
    machine::MachineConfig config = machine::MachineConfig::bare(machine::ClockKind::Real);
    config.traceFile = (dir / "run.csv").string();
    auto m = std::make_unique<machine::Machine>(config);
    machine::ArmWatch* arm = machine::findArmWatch(*m);
    ASSERT_NE(arm, nullptr);

    Init_82C55A();
    Init_8253();
    Init_Routine();
    for (auto* e : {&M1_Links, &M1_Rechts, &M2_Links, &M2_Rechts, &M3_Links, &M3_Rechts, &M4_Links,
                    &M4_Rechts})
        *e = true;
    M1_Step = false;
    StepRechts(1, 30);
    const uint64_t start = MachineMillis();
    double furthest = 0;
    while (MachineMillis() - start < 400) {
        furthest = std::max(furthest, arm->state().positionCounts[0]);
        Delay(5);
    }
    Notaus();
    DeInit_Routine();
    m.reset();
    EXPECT_GT(furthest, 0.0);

    std::ifstream in(dir / "run.csv");
    int rows = -1; // the header
    std::string line, last;
    while (std::getline(in, line)) {
        ++rows;
        last = line;
    }
    EXPECT_GE(rows, 256 * 300 / 1000); // most of 400 ms at 256 Hz
    EXPECT_EQ(std::count(last.begin(), last.end(), ','), 13);
    std::filesystem::remove_all(dir);
}

} // namespace
