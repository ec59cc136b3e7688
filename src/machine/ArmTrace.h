#pragma once
// The arm trace: a CSV file with one row per robot tick, written by the machine (the
// program knows nothing of it).
//
//   time_s,base,lower_arm,upper_arm,gripper,switch1,switch2,switch3,switch4,port_a,drive1,drive2,drive3,drive4
//   12.003906250,1180,-1,-1,0,0,1,1,1,2,0.301,0.000,0.000,0.000
//
// time_s: the machine's clock in seconds (exact to the nanosecond); base..gripper: each
// joint's position in whole encoder pulses from its reference end (negative on the
// switch; the gripper, without encoder, in its time counts); switch1..4: 1 while the
// limit switch is active; port_a: the direction lines as the card drives them (decimal;
// motor n Links is bit 2(n-1), Rechts the bit above); drive1..4: each motor's drive
// level, the fraction of the timer period it is powered (0 until the timers are loaded).
//
// The robot tick only copies each row into a ring in memory; a writer thread of ordinary
// priority puts the rows into the file, at least once a second of machine time and when a
// quarter of the ring has filled, so the real-time tick never waits on the file system.
// Should the file system stall until the ring is full, further rows are dropped and the
// number is said when the trace ends. The orderly end writes everything held; a fatal
// signal waits (briefly) for a write in progress and then writes the complete rows still
// held (the fatal-stop hook), so the file ends on a whole row after every way out.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "machine/ArmWatch.h"

namespace machine {

inline constexpr std::string_view kTraceHeader =
    "time_s,base,lower_arm,upper_arm,gripper,switch1,switch2,switch3,switch4,port_a,"
    "drive1,drive2,drive3,drive4\n";

// One row, newline included, into out (at least kTraceRowMax bytes); returns its length.
inline constexpr std::size_t kTraceRowMax = 192;
std::size_t formatTraceRow(char* out, uint64_t timeNs, const RobotCardState& s);

// Reading a trace back (velmora-plot). A line without its newline: true when it is a
// data row of the form above (14 numbers; switches 0 or 1, port A 0..255, time not
// negative), else why says in German what is wrong with it ("Spalte 4 ist keine Zahl").
bool checkTraceRow(std::string_view line, std::string& why);

class TraceWriter {
public:
    // Creates (truncates) the file and writes the header. nullptr when that fails; why
    // then holds the reason. The writer thread starts here, at the caller's priority.
    static std::unique_ptr<TraceWriter> create(const std::string& path, std::string& why);
    ~TraceWriter(); // writes what is held and closes the file
    TraceWriter(const TraceWriter&) = delete;
    TraceWriter& operator=(const TraceWriter&) = delete;

    // Called from one thread at a time (the robot tick); never blocks.
    void addRow(uint64_t timeNs, const RobotCardState& s);
    // Waits until every row added before the call is in the file (tests).
    void settle();

private:
    explicit TraceWriter(int fd);
    void run();
    void writeHeld();              // the writer thread's part: rows up to the head
    static void flushFromSignal(); // the fatal-stop hook: async-signal-safe

    static constexpr std::size_t kRingBytes = 1 << 20; // a minute of rows and more
    static constexpr uint64_t kFlushEveryNs = 1'000'000'000;

    // Who writes to the file at this moment: nobody, the writer thread, or a signal handler.
    enum State : uint32_t { kIdle, kWriting, kSignalWriting };
    bool writeRing(uint64_t from, uint64_t to) const; // the rows [from, to) of the ring

    int fd_ = -1;
    std::unique_ptr<char[]> ring_;
    std::atomic<uint64_t> head_{0}; // bytes of complete rows added, ever
    std::atomic<uint64_t> tail_{0}; // of those, in the file (or dropped after a failed write)
    std::atomic<uint32_t> state_{kIdle};
    std::atomic<uint32_t> posted_{0}; // hand-overs (and the stop); the writer waits on it
    std::atomic<bool> stop_{false};
    std::atomic<bool> failed_{false}; // a write failed: said once, then rows are dropped
    uint64_t postedHead_ = 0;         // the tick's: head at its last hand-over
    uint64_t lastPostNs_ = 0;         // the tick's: machine time of that hand-over
    uint64_t dropped_ = 0;            // the tick's: rows that found the ring full
    std::thread thread_;
};

} // namespace machine
