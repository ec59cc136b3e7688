// The arm trace's writer: the robot tick adds rows without waiting on the file, a stalled
// file keeps at most the ring's worth and drops the rest (counted), and the fatal-stop hook
// writes what is held without writing any row twice.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>

#include "machine/ArmTrace.h"
#include "machine/FatalStop.h"

namespace {

using machine::TraceWriter;

constexpr uint64_t kTickNs = 3'906'250;

machine::RobotCardState State(int i) {
    machine::RobotCardState s{};
    s.positionCounts = {static_cast<double>(i), -1, 2000.5, 7};
    s.portA = static_cast<uint8_t>(i % 4);
    return s;
}

std::string Row(int i) {
    char out[machine::kTraceRowMax];
    return std::string(out, machine::formatTraceRow(out, static_cast<uint64_t>(i) * kTickNs, State(i)));
}

// Rows 0..n-1, all within the first second (so only a filling ring hands them over).
std::string Rows(int from, int to) {
    std::string all;
    for (int i = from; i < to; ++i) all += Row(i);
    return all;
}

std::string ReadFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class TraceWriterTest : public testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() / ("velmora-trace-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        if (reader_ >= 0) ::close(reader_);
        std::filesystem::remove_all(dir_);
    }

    // A trace into a FIFO nobody reads yet: the writer thread's write blocks as on a
    // stalled disk.
    std::unique_ptr<TraceWriter> StalledTrace() {
        const auto fifo = dir_ / "trace.csv";
        if (::mkfifo(fifo.c_str(), 0600) != 0) return nullptr;
        reader_ = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
        std::string why;
        return reader_ < 0 ? nullptr : TraceWriter::create(fifo.string(), why);
    }
    // Ends the writer while the FIFO is read to its end; what came through, and what the
    // writer said on standard error.
    std::pair<std::string, std::string> EndAndDrain(std::unique_ptr<TraceWriter>& writer) {
        std::string got;
        std::thread drain([&] {
            ::fcntl(reader_, F_SETFL, 0);
            char buf[65536];
            for (ssize_t n; (n = ::read(reader_, buf, sizeof buf)) > 0;) got.append(buf, static_cast<std::size_t>(n));
        });
        testing::internal::CaptureStderr();
        writer.reset();
        std::string err = testing::internal::GetCapturedStderr();
        drain.join();
        return {got, err};
    }

    std::filesystem::path dir_;
    int reader_ = -1;
};

TEST_F(TraceWriterTest, StalledFileNeitherHoldsTheTickNorLosesWhatTheRingHolds) {
    auto writer = StalledTrace();
    ASSERT_NE(writer, nullptr);

    // Far more than the pipe takes and about a third of the ring: every call returns.
    constexpr int kRows = 6000;
    for (int i = 0; i < kRows; ++i) writer->addRow(static_cast<uint64_t>(i) * kTickNs, State(i));
    // So the writer thread ends up stuck in its write, and the pipe's content stops
    // growing. A signal's hook gives up after a
    // moment instead of writing those rows a second time.
    for (int queued = -1, last = -2; queued != last || queued <= 0;) {
        last = queued;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        ASSERT_EQ(::ioctl(reader_, FIONREAD, &queued), 0);
    }
    machine::runFatalStopHooks();

    const auto [got, err] = EndAndDrain(writer);
    EXPECT_EQ(err, "");
    EXPECT_EQ(got, std::string(machine::kTraceHeader) + Rows(0, kRows));
}

TEST_F(TraceWriterTest, RowsBeyondAFullRingAreDroppedWholeAndCounted) {
    auto writer = StalledTrace();
    ASSERT_NE(writer, nullptr);
    // Rows of one width (times under 10 s, one state), about twice what the ring holds.
    constexpr int kRows = 40000;
    constexpr uint64_t kStepNs = 50'000;
    char row[machine::kTraceRowMax];
    const std::size_t rowBytes = machine::formatTraceRow(row, 0, State(500));
    for (int i = 0; i < kRows; ++i) writer->addRow(static_cast<uint64_t>(i) * kStepNs, State(500));

    const auto [got, err] = EndAndDrain(writer);
    ASSERT_EQ(got.compare(0, machine::kTraceHeader.size(), machine::kTraceHeader), 0);
    const std::size_t body = got.size() - machine::kTraceHeader.size();
    ASSERT_EQ(body % rowBytes, 0u) << "a row was cut";
    const std::size_t kept = body / rowBytes;
    EXPECT_GT(kept, 10000u);
    EXPECT_LT(kept, static_cast<std::size_t>(kRows));
    EXPECT_EQ(err, "velmora: Aufzeichnung: " + std::to_string(kRows - kept) +
                       " Zeilen verworfen, das Schreiben kam nicht nach\n");
}

TEST_F(TraceWriterTest, FatalStopHookWritesWhatIsHeldAndTheEndWritesTheRestOnce) {
    const auto path = dir_ / "trace.csv";
    std::string why;
    auto writer = TraceWriter::create(path.string(), why);
    ASSERT_NE(writer, nullptr) << why;
    for (int i = 0; i < 100; ++i) writer->addRow(static_cast<uint64_t>(i) * kTickNs, State(i));
    machine::runFatalStopHooks();
    EXPECT_EQ(ReadFile(path), std::string(machine::kTraceHeader) + Rows(0, 100));
    for (int i = 100; i < 150; ++i) writer->addRow(static_cast<uint64_t>(i) * kTickNs, State(i));
    writer->settle();
    EXPECT_EQ(ReadFile(path), std::string(machine::kTraceHeader) + Rows(0, 150));
    for (int i = 150; i < 160; ++i) writer->addRow(static_cast<uint64_t>(i) * kTickNs, State(i));
    writer.reset();
    EXPECT_EQ(ReadFile(path), std::string(machine::kTraceHeader) + Rows(0, 160));
}

} // namespace
