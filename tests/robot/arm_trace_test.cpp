// The arm trace: the exact text of a row, and the rows a short counted move of the driver
// leaves in the file on the simulated clock (one per tick, flushed within a second of
// machine time, complete when the machine goes). A trace file that cannot be created is
// said on standard error and the machine runs on.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "RobotFixtures.h"
#include "machine/ArmTrace.h"

namespace {

using namespace robottest;

TEST(TraceRow, ExactText) {
    machine::RobotCardState s;
    s.positionCounts = {119.7, -0.5, -12.0, 99.999};
    s.switches = {false, true, true, false};
    s.portA = 0x42;
    s.driveLevel = {0.301, 0.0, 1.0, 0.2204};
    char row[machine::kTraceRowMax];
    const std::size_t n = machine::formatTraceRow(row, 12'003'906'250, s);
    EXPECT_EQ(std::string(row, n), "12.003906250,119,-1,-12,99,0,1,1,0,66,0.301,0.000,1.000,0.220\n");
    // A time below one second keeps all nine decimals, so 7 ns becomes 0.000000007.
    EXPECT_EQ(std::string(row, machine::formatTraceRow(row, 7, machine::RobotCardState{})),
              "0.000000007,0,0,0,0,0,0,0,0,0,0.000,0.000,0.000,0.000\n");
}

TEST(TraceRow, ReaderTakesWhatTheWriterWritesAndNamesWhatIsWrong) {
    machine::RobotCardState s;
    s.positionCounts = {-30.0, 1140.0, 0.5, 115.0};
    s.switches = {true, false, true, false};
    s.portA = 0xFF;
    // A drive level far above 1 must still pass the reader, unlike a port value above 255 or a
    // switch other than 0 or 1.
    s.driveLevel = {1.0, 0.0, 0.5, 65536.0};
    char row[machine::kTraceRowMax];
    const std::size_t n = machine::formatTraceRow(row, 4'000'000'000'000, s);
    std::string why;
    // The row ends in a newline that the reader does not expect, hence n - 1.
    EXPECT_TRUE(machine::checkTraceRow(std::string_view(row, n - 1), why)) << why;

    // Columns are numbered from 1. A trailing comma counts as one more, empty column: after 13
    // values it makes column 14 "keine Zahl", after 14 values it is one column too many. Blanks
    // and nan are no numbers, while 256 or 2.5 for port A is a number with an impossible value.
    const struct {
        const char* line;
        const char* why;
    } bad[] = {
        {"", "Spalte 1 ist keine Zahl"},
        {"0.1,1,2,x,4,0,0,0,0,0,0,0,0,0", "Spalte 4 ist keine Zahl"},
        {"0.1,1,2,3,4,0,0,0,0,0,0,0,0", "14 Spalten erwartet, 13 gefunden"},
        {"0.1,1,2,3,4,0,0,0,0,0,0,0,0,0,", "14 Spalten erwartet, mehr gefunden"},
        {"0.1,1,2,3,4,0,0,0,0,0,0,0,0,", "Spalte 14 ist keine Zahl"},
        {"-0.1,1,2,3,4,0,0,0,0,0,0,0,0,0", "Spalte 1 hat einen unmöglichen Wert"},
        {"0.1,1,2,3,4,0,2,0,0,0,0,0,0,0", "Spalte 7 hat einen unmöglichen Wert"},
        {"0.1,1,2,3,4,0,0,0,0,256,0,0,0,0", "Spalte 10 hat einen unmöglichen Wert"},
        {"0.1,1,2,3,4,0,0,0,0,2.5,0,0,0,0", "Spalte 10 hat einen unmöglichen Wert"},
        {"0.1,1,2,nan,4,0,0,0,0,0,0,0,0,0", "Spalte 4 ist keine Zahl"},
        {"0.1,1,2,3 ,4,0,0,0,0,0,0,0,0,0", "Spalte 4 ist keine Zahl"},
        {"0.1,1,2, 3,4,0,0,0,0,0,0,0,0,0", "Spalte 4 ist keine Zahl"},
    };
    for (const auto& b : bad) {
        SCOPED_TRACE(b.line);
        // Cleared so that the message of the previous line cannot pass for this one.
        why.clear();
        EXPECT_FALSE(machine::checkTraceRow(b.line, why));
        EXPECT_EQ(why, b.why);
    }
}

// Returns the rows after the header, split at commas. An empty last field is dropped, so a row
// ending in a comma comes out one column short.
std::vector<std::vector<std::string>> ReadCsv(const std::filesystem::path& path, std::string& header) {
    std::ifstream in(path);
    std::getline(in, header);
    std::vector<std::vector<std::string>> rows;
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> cols;
        std::stringstream ss(line);
        for (std::string c; std::getline(ss, c, ',');) cols.push_back(c);
        rows.push_back(cols);
    }
    return rows;
}

class ArmTraceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetRobotGlobals();
        // mkdtemp replaces the X's in place, so this has to be a writable array.
        char tmpl[] = "/tmp/velmora-trace-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        trace_ = dir_ / "run.csv";
    }
    void TearDown() override {
        // The machine goes before the directory, also when a failed ASSERT skipped stop(), because
        // its trace file lies in there.
        machine_.reset();
        ResetRobotGlobals();
        std::filesystem::remove_all(dir_);
    }
    // The trace path is part of the configuration, so it must be set before the machine is built.
    // No ticks pass in here, which is why the first row falls at 1/256 s.
    void start(const std::string& traceFile) {
        machine::MachineConfig c = QuietConfig(machine::RobotBackend::Simulated);
        c.traceFile = traceFile;
        machine_ = std::make_unique<machine::Machine>(c);
        Init_82C55A();
        Init_8253();
        Init_Routine();
    }
    void ticks(int n) { machine_->waitNs(kTickNs * static_cast<uint64_t>(n)); }
    // Destroying the machine completes the file. After this ticks() must not be called, as
    // machine_ is null.
    void stop() {
        Notaus();
        DeInit_Routine();
        machine_.reset();
    }

    std::filesystem::path dir_, trace_;
    std::unique_ptr<machine::Machine> machine_;
};

TEST_F(ArmTraceTest, CountedMoveGivesOneRowPerTick) {
    start(trace_.string());
    ticks(4);
    StepRechts(1, 20);
    ASSERT_TRUE(M1_Step);
    // Bounded at two seconds of machine time, so a move that never ends fails the test instead of
    // hanging it.
    for (int i = 0; i < 2 * 256 && M1_Step; ++i) ticks(1);
    ASSERT_FALSE(M1_Step);
    ticks(64); // the motor coasts to rest
    const uint16_t s1 = S1;
    stop();

    std::string header;
    const auto rows = ReadCsv(trace_, header);
    EXPECT_EQ(header + "\n", machine::kTraceHeader);
    // 4 ticks before the move and 64 after it make 68 rows, and the move itself adds at least one.
    ASSERT_GT(rows.size(), 68u);
    bool moved = false;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Index 0 is the time, 1 to 4 the positions, 5 to 8 the switches, 9 port A and 10 to 13
        // the drive levels.
        ASSERT_EQ(rows[i].size(), 14u) << "row " << i;
        // Time: exactly one tick after the other, the first a tick after Init_Routine.
        const double t = std::stod(rows[i][0]);
        EXPECT_NEAR(t, static_cast<double>(i + 1) / 256.0, 1e-9) << "row " << i;
        EXPECT_EQ(rows[i][2], "-1"); // the arms stay on their switches
        EXPECT_EQ(rows[i][7], "1");
        const int portA = std::stoi(rows[i][9]);
        EXPECT_TRUE(portA == 0 || portA == 2) << "row " << i; // only motor 1 Rechts
        if (portA == 2) {
            // Speed value v loads the one-shot count v + 1 against the period 1000; a move
            // starts at 100 and never goes past 300.
            const double drive = std::stod(rows[i][10]);
            // The ramp first changes the speed on the 15th tick of a move, so the first driven row
            // still shows the start value: (100 + 1) / 1000 = 0.101.
            if (!moved) {
                EXPECT_EQ(rows[i][10], "0.101") << "row " << i;
            }
            EXPECT_GT(drive, 0.0) << "row " << i;
            EXPECT_LE(drive, 0.301) << "row " << i;
            moved = true;
        }
    }
    // Without this the test would pass even if no row had shown the motor driven.
    EXPECT_TRUE(moved);
    EXPECT_EQ(rows.front()[1], "-1");
    EXPECT_EQ(rows.front()[5], "1");
    EXPECT_EQ(rows.back()[5], "0"); // base switch let go
    EXPECT_EQ(rows.back()[9], "0");
    // The first level change off the switch is count 1001; pulses count from the switch point.
    EXPECT_EQ(std::stoi(rows.back()[1]), s1 - 1001);
    // The target is 1000 + 20, and pulses still count while the motor coasts, so the final count
    // may lie beyond it.
    EXPECT_GE(s1, 1020);
}

TEST_F(ArmTraceTest, RowsReachTheFileWithinASecondAndTheEndIsComplete) {
    start(trace_.string());
    ticks(256 + 8);
    std::string header;
    // Handed over at the second's tick; the writer thread puts them in the file soon after.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (ReadCsv(trace_, header).size() < 256u && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_GE(ReadCsv(trace_, header).size(), 256u); // still running
    ticks(100);
    stop();
    const auto rows = ReadCsv(trace_, header);
    EXPECT_EQ(rows.size(), 364u);
    std::ifstream in(trace_, std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(all.back(), '\n');
}

TEST_F(ArmTraceTest, FileThatCannotBeCreatedIsSaidAndTheMachineRunsOn) {
    // The parent directory does not exist, so creating the file fails whatever rights the user
    // has.
    const std::string bad = (dir_ / "no-such-dir" / "run.csv").string();
    testing::internal::CaptureStderr();
    start(bad);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "velmora: Aufzeichnung " + bad +
                       " lässt sich nicht anlegen (No such file or directory); das Programm läuft ohne "
                       "Aufzeichnung weiter\n");
    // The move can start without a tick first, since ResetRobotGlobals left every enable on.
    StepRechts(1, 5);
    for (int i = 0; i < 256 && M1_Step; ++i) ticks(1);
    EXPECT_FALSE(M1_Step);
    stop();
    EXPECT_FALSE(std::filesystem::exists(bad));
}

} // namespace
