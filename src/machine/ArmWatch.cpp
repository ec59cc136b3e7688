/*
 * Keeps one process-wide list that pairs a bus with its arm watch, so code that has only the
 * machine can find the arm.
 */
#include "machine/ArmWatch.h"

#include <mutex>
#include <utility>
#include <vector>

#include "machine/Machine.h"

namespace machine {

namespace {
std::mutex registryMutex;
std::vector<std::pair<const IoBus*, ArmWatch*>> registry;
} // namespace

// The list does not own the watch and the lock ends with the lookup, so the result is valid only
// while the watch lives.
ArmWatch* findArmWatch(Machine& machine) {
    std::lock_guard<std::mutex> lock(registryMutex);
    for (auto& [bus, watch] : registry)
        if (bus == &machine.bus()) return watch;
    return nullptr;
}

void registerArmWatch(const IoBus* bus, ArmWatch* watch) {
    std::lock_guard<std::mutex> lock(registryMutex);
    registry.emplace_back(bus, watch);
}

void unregisterArmWatch(ArmWatch* watch) {
    std::lock_guard<std::mutex> lock(registryMutex);
    std::erase_if(registry, [watch](const auto& e) { return e.second == watch; });
}

} // namespace machine
