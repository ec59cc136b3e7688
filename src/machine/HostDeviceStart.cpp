#include "machine/HostDeviceStart.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace machine {

namespace {

struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    std::atomic<bool> held{false}; // written under the mutex
};
// Never destroyed: a detached device thread may still wait on it while the process exits.
Gate& gate() {
    static auto* g = new Gate;
    return *g;
}

} // namespace

void holdHostDeviceStarts() {
    Gate& g = gate();
    std::lock_guard lock(g.mutex);
    g.held.store(true, std::memory_order_relaxed);
}

void releaseHostDeviceStarts() {
    Gate& g = gate();
    if (!g.held.load(std::memory_order_relaxed)) return; // every wait for input comes here
    {
        std::lock_guard lock(g.mutex);
        g.held.store(false, std::memory_order_relaxed);
    }
    g.changed.notify_all();
}

bool hostDeviceStartsHeld() { return gate().held.load(std::memory_order_relaxed); }

bool waitForHostDeviceStart(const std::function<bool()>& stop) {
    Gate& g = gate();
    std::unique_lock lock(g.mutex);
    g.changed.wait(lock, [&] { return !g.held.load(std::memory_order_relaxed) || stop(); });
    return !stop();
}

void wakeHostDeviceStartWaiters() {
    Gate& g = gate();
    // Taken once, so that a waiter that has just looked at stop() is asleep before the
    // notification comes.
    { std::lock_guard lock(g.mutex); }
    g.changed.notify_all();
}

} // namespace machine
