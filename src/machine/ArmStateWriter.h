#pragma once
// Saves the simulated arm's pose in the background, so that the robot tick never waits on
// the file system (the tick runs on the real-time dispatcher with the CPU lock held).
//
// post() hands over the latest pose without a lock and without a system call unless the
// writer thread sleeps (then one futex wake). A pose handed over while an earlier one is
// still being written replaces any not yet started: the latest state wins. Posts are made
// one at a time (the robot card's mutex orders them).
//
// The thread is started by the constructor, so it runs at the constructing thread's
// (ordinary) priority, never at the dispatcher's. Destruction finishes the write in
// progress and drops one not yet started: the owner writes the final state itself.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

namespace machine {

using ArmPose = std::array<double, 4>;

inline constexpr const char* kArmStateHeader = "velmora-arm-state 1";

// The arm-state file's text for a pose (header line, then the four counts).
std::string armStateText(const ArmPose& pose);
// Writes the arm-state file at `path` (its directory created when missing); durable: synced
// before the rename. False when nothing was replaced.
bool writeArmState(const std::string& path, const ArmPose& pose, bool durable);

class ArmStateWriter {
public:
    // write(pose) does the writing, on the writer thread.
    using WriteFn = std::function<void(const ArmPose&)>;
    explicit ArmStateWriter(WriteFn write);
    ~ArmStateWriter();
    ArmStateWriter(const ArmStateWriter&) = delete;
    ArmStateWriter& operator=(const ArmStateWriter&) = delete;

    void post(const ArmPose& pose);
    // Waits until every pose posted before the call is written or replaced by a later one
    // that is written (tests, and a synchronous save that must come last).
    void settle();

private:
    static constexpr uint32_t kFresh = 4, kIndex = 3;

    void run();

    WriteFn write_;
    std::array<ArmPose, 3> slots_{};
    std::atomic<uint32_t> middle_{1}; // the handed-over slot; kFresh: not taken yet
    uint32_t back_ = 0;               // the poster's slot
    uint32_t front_ = 2;              // the writer's slot
    std::atomic<uint32_t> posted_{0};  // posts (and the stop); the writer waits on it
    std::atomic<uint32_t> written_{0}; // the posts done; settle waits on it
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

} // namespace machine
