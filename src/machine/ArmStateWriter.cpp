/*
 * Turns a pose into two lines of text and hands poses from a poster to a writer thread through
 * three slots. The poster and the thread each own one slot and trade it for the middle one by an
 * atomic exchange, so neither touches a slot the other holds. posted_ wakes the thread, and
 * written_ repeats the count it has served.
 */
#include "machine/ArmStateWriter.h"

#include <cstdio>
#include <utility>

#include "machine/AtomicFile.h"

namespace machine {

std::string armStateText(const ArmPose& pose) {
    char text[160];
    std::snprintf(text, sizeof text, "%s\n%.6f %.6f %.6f %.6f\n", kArmStateHeader, pose[0], pose[1], pose[2],
                  pose[3]);
    return text;
}

bool writeArmState(const std::string& path, const ArmPose& pose, bool durable) {
    return replaceFileMakingFolder(path, armStateText(pose), durable);
}

ArmStateWriter::ArmStateWriter(WriteFn write) : write_(std::move(write)), thread_([this] { run(); }) {}

ArmStateWriter::~ArmStateWriter() {
    stop_.store(true, std::memory_order_release);
    posted_.fetch_add(1, std::memory_order_acq_rel);
    posted_.notify_one();
    thread_.join();
}

void ArmStateWriter::post(const ArmPose& pose) {
    slots_[back_] = pose;
    // From back_ 0 and middle_ 1, a post leaves middle_ 4 and back_ 1; a second before the thread
    // takes it gives 5 and 0, dropping the first pose.
    back_ = middle_.exchange(back_ | kFresh, std::memory_order_acq_rel) & kIndex;
    posted_.fetch_add(1, std::memory_order_acq_rel);
    posted_.notify_one();
}

void ArmStateWriter::settle() {
    const uint32_t target = posted_.load(std::memory_order_acquire);
    for (;;) {
        const uint32_t done = written_.load(std::memory_order_acquire);
        // The signed difference survives wrapping counters.
        if (static_cast<int32_t>(done - target) >= 0) return;
        written_.wait(done, std::memory_order_acquire);
    }
}

void ArmStateWriter::run() {
    uint32_t seen = 0;
    for (;;) {
        posted_.wait(seen, std::memory_order_acquire);
        seen = posted_.load(std::memory_order_acquire);
        if (stop_.load(std::memory_order_acquire)) return;
        if (middle_.load(std::memory_order_acquire) & kFresh) {
            front_ = middle_.exchange(front_, std::memory_order_acq_rel) & kIndex;
            write_(slots_[front_]);
        }
        written_.store(seen, std::memory_order_release);
        written_.notify_all();
    }
}

} // namespace machine
