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
// Rows are collected in memory and written at least once a second of machine time, when
// the buffer fills, and when the writer goes. A fatal signal writes the complete rows
// still held (the fatal-stop hook), so the file ends on a whole row after every way out.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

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
    // then holds the reason.
    static std::unique_ptr<TraceWriter> create(const std::string& path, std::string& why);
    ~TraceWriter(); // writes what is held and closes the file
    TraceWriter(const TraceWriter&) = delete;
    TraceWriter& operator=(const TraceWriter&) = delete;

    void addRow(uint64_t timeNs, const RobotCardState& s);
    void flush();

private:
    explicit TraceWriter(int fd);
    static void flushFromSignal(); // the fatal-stop hook: async-signal-safe

    static constexpr std::size_t kBufferBytes = 64 * 1024;
    static constexpr uint64_t kFlushEveryNs = 1'000'000'000;

    int fd_ = -1;
    std::unique_ptr<char[]> buffer_;
    std::atomic<std::size_t> filled_{0};  // bytes of complete rows in buffer_
    std::atomic<std::size_t> written_{0}; // of those, already in the file
    uint64_t lastFlushNs_ = 0;
    bool failed_ = false; // a write failed: said once, then rows are dropped
};

} // namespace machine
