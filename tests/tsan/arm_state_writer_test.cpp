// The arm-state writer: the robot tick hands poses to it without waiting on the file
// system, and the latest pose wins; the simulated card's periodic saves on the real clock.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "machine/ArmStateWriter.h"
#include "machine/Machine.h"
#include "machine/RobotCard.h"
#include "platform/Bios.h"
#include "robot/Robot.h"

namespace {

using machine::ArmPose;
using machine::ArmStateWriter;

ArmPose Pose(double base) { return {base, 1.0, 2.0, 3.0}; }

// A write that blocks until released: the file system of a loaded machine.
struct SlowDisk {
    std::mutex mutex;
    std::vector<double> written;
    std::atomic<int> started{0};
    std::atomic<bool> released{false};
    void write(const ArmPose& p) {
        started.fetch_add(1);
        started.notify_all();
        released.wait(false);
        std::lock_guard lock(mutex);
        written.push_back(p[0]);
    }
    void waitStarted(int n) {
        for (int s = started.load(); s < n; s = started.load()) started.wait(s);
    }
};

TEST(ArmStateWriter, PostsNeverWaitForTheDiskAndTheLatestPoseWins) {
    SlowDisk disk;
    {
        ArmStateWriter writer([&](const ArmPose& p) { disk.write(p); });
        writer.post(Pose(10));
        disk.waitStarted(1);
        // The first write hangs; these return at once, each replacing the one before.
        for (double b : {20.0, 30.0, 40.0}) writer.post(Pose(b));
        disk.released = true;
        disk.released.notify_all();
        writer.settle();
        std::lock_guard lock(disk.mutex);
        EXPECT_EQ(disk.written, (std::vector<double>{10, 40}));
    }
}

TEST(ArmStateWriter, SettleWithNothingPostedReturnsAndAnIdleWriterStopsAtOnce) {
    int writes = 0;
    ArmStateWriter writer([&](const ArmPose&) { ++writes; });
    writer.settle();
    writer.post(Pose(1));
    writer.settle();
    writer.post(Pose(2));
    writer.settle();
    EXPECT_EQ(writes, 2);
}

TEST(ArmStateWriter, TextIsTheHeaderAndFourCounts) {
    EXPECT_EQ(machine::armStateText({1234.25, -0.5, 1100, 55.5}),
              "velmora-arm-state 1\n1234.250000 -0.500000 1100.000000 55.500000\n");
}

std::string ReadFile(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The robot tick on the real clock's dispatcher moves the arm for longer than the save
// period: the pose goes to the file through the writer, and the end writes the last one.
TEST(ArmStateRealClock, PeriodicSavesLeaveTheTickAndTheEndWritesLast) {
    const auto dir = std::filesystem::temp_directory_path() / ("velmora-armwriter-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    machine::MachineConfig c = machine::MachineConfig::bare(machine::ClockKind::Real);
    c.armStatePersistent = true;
    c.armStateFile = (dir / "sub" / "arm-state").string();
    testing::internal::CaptureStderr();
    auto m = std::make_unique<machine::Machine>(c);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("fehlt"), std::string::npos) << err;
    machine::RobotCard* card = machine::findRobotCard(*m);
    ASSERT_NE(card, nullptr);

    Init_82C55A();
    Init_8253();
    Init_Routine();
    Set_V1(0);
    Set_V4(0);
    const uint64_t start = MachineMillis();
    bool rechts = true;
    while (MachineMillis() - start < 3300) {
        if (!M1_Step) {
            rechts ? StepRechts(1, 300) : Position(0, 0, 0, 0);
            rechts = !rechts;
        }
        (void)card->state();
        Delay(5);
    }
    card->waitForSaves();
    const std::string periodic = ReadFile(c.armStateFile);
    EXPECT_EQ(periodic.rfind("velmora-arm-state 1\n", 0), 0u) << periodic;
    Notaus();
    Delay(300); // the motors coast to rest
    const machine::RobotCardState atRest = card->state();
    DeInit_Routine();
    m.reset();

    const std::string last = ReadFile(c.armStateFile);
    ArmPose pose{};
    ASSERT_EQ(machine::RobotCard::parseArmState(last, pose), machine::ArmStateParse::Ok) << last;
    for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(pose[i], atRest.positionCounts[i], 0.5) << i;
    int entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir / "sub")) ++entries;
    EXPECT_EQ(entries, 1); // no temporary left
    std::filesystem::remove_all(dir);
}

} // namespace
