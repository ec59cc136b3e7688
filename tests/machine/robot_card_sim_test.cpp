// The simulated robot card: 82C55A and 8253 registers, the arm's motors, encoders,
// switches and hard stops, port C pulse sources, and the arm-state file.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

#include "machine/FatalStop.h"
#include "machine/Machine.h"
#include "machine/RobotCard.h"

namespace {

using machine::Machine;
using machine::MachineConfig;
using machine::RobotCard;

constexpr uint64_t kMs = 1'000'000;

MachineConfig CardConfig() { return MachineConfig::bare(machine::ClockKind::Simulated); }

class RobotCardTest : public ::testing::Test {
protected:
    void SetUp() override {
        m = std::make_unique<Machine>(CardConfig());
        card = machine::findRobotCard(*m);
        ASSERT_NE(card, nullptr);
    }
    void out(uint16_t port, uint8_t v) { m->bus().write(port, v); }
    uint8_t in(uint16_t port) { return m->bus().read(port); }
    // The chips set up as the driver does: port A out, prescaler 20, period 1000.
    void program() {
        out(0x303, 0x8B);
        for (uint8_t w : {0x36, 0x76, 0xB2}) out(0x307, w);
        for (uint8_t w : {0x32, 0x72, 0xB2}) out(0x30B, w);
        load(0x304, 20);
        load(0x305, 1000);
        for (uint16_t p : {0x306, 0x308, 0x309, 0x30A}) load(p, 1);
    }
    void load(uint16_t port, uint16_t count) {
        out(port, static_cast<uint8_t>(count & 0xFF));
        out(port, static_cast<uint8_t>(count >> 8));
    }
    // Level changes of one port B bit while time passes in 1 ms steps.
    int changes(uint8_t bit, uint64_t ms) {
        int n = 0;
        bool level = in(0x301) & bit;
        for (uint64_t i = 0; i < ms; ++i) {
            m->waitNs(kMs);
            const bool now = in(0x301) & bit;
            n += now != level;
            level = now;
        }
        return n;
    }
    double pos(int motor) { return card->state().positionCounts[motor - 1]; }

    std::unique_ptr<Machine> m;
    RobotCard* card = nullptr;
};

TEST_F(RobotCardTest, PpiModeWordMakesPortAAnOutputLatch) {
    EXPECT_EQ(in(0x300), 0xFF); // after reset every port is an input
    out(0x300, 0x02);
    EXPECT_EQ(card->state().direction[0], 0);
    out(0x303, 0x8B);
    EXPECT_EQ(in(0x300), 0x00); // the mode word clears the latch
    out(0x300, 0xA5);
    EXPECT_EQ(in(0x300), 0xA5);
    out(0x303, 0x0F); // a port C bit set/reset word changes nothing
    EXPECT_EQ(in(0x300), 0xA5);
    EXPECT_EQ(in(0x302), 0x00);
    out(0x303, 0x8B);
    EXPECT_EQ(in(0x300), 0x00);
    // At home every switch is active.
    EXPECT_EQ(in(0x301) & 0x0F, 0x0F);
    EXPECT_EQ(in(0x301) & 0x80, 0);
}

TEST_F(RobotCardTest, CounterLoadsFollowTheirModeWord) {
    program();
    load(0x306, 301);
    load(0x30A, 0x1234);
    EXPECT_EQ(card->state().driveCount[0], 301);
    EXPECT_EQ(card->state().driveCount[3], 0x1234);
    out(0x30B, 0x50); // counter 1, low byte only
    out(0x309, 0x77);
    EXPECT_EQ(card->state().driveCount[2], 0x77);
    out(0x30B, 0x20); // counter 0, high byte only
    out(0x308, 0x02);
    EXPECT_EQ(card->state().driveCount[1], 0x200);
    out(0x307, 0x80); // latch command of counter 2: the count stays
    EXPECT_EQ(card->state().driveCount[0], 301);
}

TEST_F(RobotCardTest, MotorSpeedFollowsTheDriveLevel) {
    program();
    out(0x300, 0x02); // motor 1 Rechts at the weakest drive: stands
    m->waitNs(500 * kMs);
    EXPECT_NEAR(pos(1), -0.5, 1e-9);

    // Speed value 300 (count 301): clearly under one level change per tick (256/s).
    load(0x306, 301);
    m->waitNs(500 * kMs);
    const int atSpeed300 = changes(0x10, 1000);
    EXPECT_GT(atSpeed300, 80);
    EXPECT_LT(atSpeed300, 200);
    // Full drive is faster.
    load(0x306, 1000);
    m->waitNs(500 * kMs);
    EXPECT_GT(changes(0x10, 500), atSpeed300);

    // Both lines on leave the motor unpowered.
    out(0x300, 0x03);
    m->waitNs(1000 * kMs);
    EXPECT_EQ(card->state().direction[0], 0);
    EXPECT_EQ(card->state().speedCountsPerS[0], 0.0);
}

TEST_F(RobotCardTest, MotorCoastsAfterSwitchOff) {
    program();
    load(0x308, 301);
    out(0x300, 0x08); // motor 2 Rechts
    m->waitNs(1000 * kMs);
    out(0x300, 0x00);
    const double off = pos(2);
    m->waitNs(1000 * kMs);
    const double coast = pos(2) - off;
    EXPECT_GT(coast, 3.0);
    EXPECT_LT(coast, 20.0);
    EXPECT_EQ(card->state().speedCountsPerS[1], 0.0);
    EXPECT_EQ(in(0x301) & 0x02, 0); // off its switch
}

// A termination signal's handler switches the simulated motors off as it does a real
// card's: the arm coasts to rest as after a switch-off by the program.
TEST_F(RobotCardTest, FatalStopHookSwitchesTheMotorsOff) {
    program();
    load(0x308, 301);
    out(0x300, 0x08); // motor 2 Rechts
    m->waitNs(1000 * kMs);
    machine::runFatalStopHooks();
    EXPECT_EQ(in(0x300), 0);
    in(0x301); // the next tick reads the encoders
    m->waitNs(1000 * kMs);
    EXPECT_EQ(card->state().speedCountsPerS[1], 0.0);
}

TEST_F(RobotCardTest, HardStopsStallTheMotorWithoutPulses) {
    program();
    load(0x309, 1000);
    out(0x300, 0x10); // motor 3 Links from home: past its switch onto the stop
    m->waitNs(1000 * kMs);
    EXPECT_EQ(changes(0x40, 500), 0);
    EXPECT_LT(pos(3), -10.0);
    EXPECT_NE(in(0x301) & 0x04, 0);

    card->placeMotor(3, 1100.0);
    out(0x300, 0x20); // Rechts onto the far stop
    m->waitNs(1000 * kMs);
    EXPECT_EQ(changes(0x40, 500), 0);
    EXPECT_GT(pos(3), 1100.0);
}

TEST_F(RobotCardTest, GripperHasASwitchButNoEncoder) {
    program();
    load(0x30A, 221);
    out(0x300, 0x80);
    m->waitNs(1000 * kMs);
    // About 28 counts a second, the rate the driver's time count assumes.
    EXPECT_NEAR(pos(4), 28.4 - 1.9, 1.5);
    EXPECT_EQ(in(0x301) & 0x08, 0);
    EXPECT_EQ(in(0x301) & 0x80, 0);
    out(0x300, 0x40);
    m->waitNs(2000 * kMs);
    EXPECT_NE(in(0x301) & 0x08, 0);
}

TEST_F(RobotCardTest, PulseSourcesOnPortCCountPortReads) {
    out(0x303, 0x8B);
    EXPECT_EQ(in(0x302), 0);
    card->attachPulseSource(0, 3, 2);
    card->attachPulseSource(1, 1, 1);
    std::string got;
    for (int i = 0; i < 10; ++i) got += char('0' + in(0x302));
    EXPECT_EQ(got, "0203120213"); // bit 0: 00011 00011, bit 1: 01010 10101
    card->attachPulseSource(0, 0, 0);
    card->attachPulseSource(1, 0, 0);
    EXPECT_EQ(in(0x302), 0);
}

// ---- arm-state file -----------------------------------------------------------------

class ArmStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("velmora-arm-" + std::to_string(getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        file = (dir / "sub" / "arm-state").string();
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    MachineConfig config() {
        MachineConfig c = CardConfig();
        c.armStatePersistent = true;
        c.armStateFile = file;
        return c;
    }
    // Starts a machine and returns what it printed on standard error.
    std::string start(std::unique_ptr<Machine>& m) {
        ::testing::internal::CaptureStderr();
        m = std::make_unique<Machine>(config());
        return ::testing::internal::GetCapturedStderr();
    }
    void writeFile(const std::string& text) {
        std::filesystem::create_directories(std::filesystem::path(file).parent_path());
        std::ofstream(file, std::ios::binary) << text;
    }
    static bool AtHome(RobotCard& card) {
        const auto s = card.state();
        for (int i = 0; i < 4; ++i)
            if (!s.switches[i] || s.positionCounts[i] != -0.5) return false;
        return true;
    }

    std::filesystem::path dir;
    std::string file;
};

int Lines(const std::string& s) { return static_cast<int>(std::count(s.begin(), s.end(), '\n')); }

TEST_F(ArmStateTest, NextStartFindsTheArmWhereTheLastRunLeftIt) {
    std::unique_ptr<Machine> m;
    const std::string first = start(m);
    EXPECT_EQ(Lines(first), 1) << first; // missing: home, one warning
    EXPECT_TRUE(AtHome(*machine::findRobotCard(*m)));
    machine::findRobotCard(*m)->placeMotor(1, 1234.25);
    machine::findRobotCard(*m)->placeMotor(4, 55.5);
    m.reset();
    // Written by rename: no temporary is left beside it.
    int entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(file).parent_path()))
        entries += e.path().filename() != "arm-state";
    EXPECT_EQ(entries, 0);

    EXPECT_EQ(start(m), "");
    const auto s = machine::findRobotCard(*m)->state();
    EXPECT_DOUBLE_EQ(s.positionCounts[0], 1234.25);
    EXPECT_DOUBLE_EQ(s.positionCounts[1], -0.5);
    EXPECT_DOUBLE_EQ(s.positionCounts[3], 55.5);
    EXPECT_FALSE(s.switches[0]);
    EXPECT_TRUE(s.switches[1]);
}

TEST_F(ArmStateTest, DamagedFileGivesTheHomePoseAndOneWarning) {
    const std::string bad[] = {
        "",
        "garbage\n",
        "velmora-arm-state 1\n1 2 3\n",
        "velmora-arm-state 1\n1 2 3 4 5\n",
        "velmora-arm-state 1\n1 2 x 4\n",
        "velmora-arm-state 1\nnan 2 3 4\n",
        "velmora-arm-state 1\n99999 2 3 4\n",
        "velmora-arm-state 2\n1 2 3 4\n",
        std::string("\xff\xfe\x00\x01", 4),
        "velmora-arm-state 1\n1 2 3 4\n" + std::string(5000, ' '), // oversized
    };
    for (const std::string& text : bad) {
        writeFile(text);
        std::unique_ptr<Machine> m;
        const std::string err = start(m);
        EXPECT_EQ(Lines(err), 1) << text << err;
        EXPECT_NE(err.find(file), std::string::npos);
        EXPECT_TRUE(AtHome(*machine::findRobotCard(*m))) << text;
    }
}

TEST_F(ArmStateTest, PoseIsSavedPeriodicallyWhileItChanges) {
    std::unique_ptr<Machine> m;
    start(m);
    std::filesystem::remove(file);
    RobotCard& card = *machine::findRobotCard(*m);
    m->bus().write(0x303, 0x8B);
    card.placeMotor(2, 300.0);
    m->waitNs(4000 * kMs);
    m->bus().read(0x301);
    card.waitForSaves(); // written off the tick, by the card's writer
    ASSERT_TRUE(std::filesystem::exists(file));
    std::ifstream f(file);
    std::string header;
    double p[4];
    std::getline(f, header);
    f >> p[0] >> p[1] >> p[2] >> p[3];
    EXPECT_EQ(header, "velmora-arm-state 1");
    EXPECT_DOUBLE_EQ(p[1], 300.0);
}

TEST_F(ArmStateTest, UnwritableStateFileIsReportedOnceAndNothingElseHappens) {
    writeFile("");
    file = (std::filesystem::path(file) / "arm-state").string(); // below a plain file
    std::unique_ptr<Machine> m;
    start(m);
    ::testing::internal::CaptureStderr();
    machine::findRobotCard(*m)->saveState();
    machine::findRobotCard(*m)->saveState();
    m.reset();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(Lines(err), 1) << err;
    EXPECT_NE(err.find("nicht geschrieben"), std::string::npos) << err;
}

TEST_F(ArmStateTest, KilledRunsLeaveNoTemporaryAndALinkedFileStaysLinked) {
    // A run killed between writing its temporary and the rename, and one still running.
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    const auto sub = std::filesystem::path(file).parent_path();
    std::filesystem::create_directories(dir / "real");
    std::ofstream(dir / "real" / "pose") << "velmora-arm-state 1\n1 2 3 4\n";
    std::filesystem::create_directories(sub);
    std::filesystem::create_symlink(dir / "real" / "pose", file);
    const std::string stale = ".pose.velmora-" + std::to_string(child) + "-0.tmp";
    const std::string running = ".pose.velmora-1-0.tmp";
    for (const std::string& n : {stale, running}) std::ofstream(dir / "real" / n) << "half";

    std::unique_ptr<Machine> m;
    EXPECT_EQ(start(m), "");
    machine::findRobotCard(*m)->placeMotor(1, 77.0);
    m.reset();
    EXPECT_FALSE(std::filesystem::exists(dir / "real" / stale));
    EXPECT_TRUE(std::filesystem::exists(dir / "real" / running));
    EXPECT_TRUE(std::filesystem::is_symlink(file));
    std::ifstream f(dir / "real" / "pose");
    std::string header;
    double p0 = 0;
    std::getline(f, header);
    f >> p0;
    EXPECT_DOUBLE_EQ(p0, 77.0);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "real"), std::filesystem::directory_iterator()),
              2); // the file and the other run's temporary
}

TEST(ArmStatePath, ConfiguredThenXdgStateHomeThenHome) {
    struct Env {
        const char* name;
        std::string saved;
        bool had;
        explicit Env(const char* n) : name(n), had(std::getenv(n) != nullptr) {
            if (had) saved = std::getenv(n);
        }
        ~Env() {
            if (had) setenv(name, saved.c_str(), 1);
            else unsetenv(name);
        }
    } xdg("XDG_STATE_HOME"), home("HOME");

    MachineConfig c;
    c.armStateFile = "/x/y";
    EXPECT_EQ(RobotCard::stateFilePath(c), "/x/y");
    c.armStateFile.clear();
    setenv("XDG_STATE_HOME", "/state", 1);
    setenv("HOME", "/home/u", 1);
    EXPECT_EQ(RobotCard::stateFilePath(c), "/state/velmora/arm-state");
    unsetenv("XDG_STATE_HOME");
    EXPECT_EQ(RobotCard::stateFilePath(c), "/home/u/.local/state/velmora/arm-state");
    setenv("XDG_STATE_HOME", "relative", 1); // not absolute: ignored
    EXPECT_EQ(RobotCard::stateFilePath(c), "/home/u/.local/state/velmora/arm-state");
}

TEST(RobotPortsCard, RefusedPortAccessReadsFFAndSaysSoOnce) {
    MachineConfig c = CardConfig();
    c.robot = machine::RobotBackend::Ports;
    ::testing::internal::CaptureStderr();
    auto m = std::make_unique<Machine>(c);
    const std::string err = ::testing::internal::GetCapturedStderr();
    if (err.empty()) GTEST_SKIP() << "this process may use the I/O ports";
    EXPECT_EQ(Lines(err), 1);
    EXPECT_NE(err.find("0x300"), std::string::npos);
    EXPECT_EQ(machine::findRobotCard(*m), nullptr);
    for (uint16_t p = 0x300; p <= 0x30B; ++p) EXPECT_EQ(m->bus().read(p), 0xFF);
    m->bus().write(0x300, 0x00); // ignored, no crash
}

} // namespace
