/*
 * Holds the hooks in a fixed table of atomic slots, so running them takes no lock.
 */
#include "machine/FatalStop.h"

#include <atomic>

namespace machine {

namespace {
constexpr int kMaxHooks = 8;
std::atomic<FatalStopHook> gHooks[kMaxHooks];
} // namespace

void addFatalStopHook(FatalStopHook hook) {
    for (auto& slot : gHooks) {
        FatalStopHook empty = nullptr;
        if (slot.compare_exchange_strong(empty, hook)) return;
    }
}

void removeFatalStopHook(FatalStopHook hook) {
    for (auto& slot : gHooks) {
        FatalStopHook h = hook;
        // A failed exchange overwrites h with the slot's content, hence a fresh copy for each
        // slot.
        slot.compare_exchange_strong(h, nullptr);
    }
}

void runFatalStopHooks() {
    for (auto& slot : gHooks)
        if (FatalStopHook h = slot.load()) h();
}

} // namespace machine
