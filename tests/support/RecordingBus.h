#pragma once
// Records every port access on a machine's bus (reads with the value returned) while it
// exists. Safe to use on the real clock: accesses from the dispatcher thread are locked.
#include <cstdint>
#include <mutex>
#include <vector>

#include "machine/IoBus.h"
#include "machine/Machine.h"

class RecordingBus {
public:
    using Access = machine::IoBus::Access;

    // On a machine: the observer is added and removed under the CPU lock, so this works
    // while the real clock's dispatcher runs.
    explicit RecordingBus(machine::Machine& m) : bus_(m.bus()), machine_(&m) {
        m.cpuLock();
        attach();
        m.cpuUnlock();
    }
    explicit RecordingBus(machine::IoBus& bus) : bus_(bus) { attach(); }
    ~RecordingBus() {
        if (machine_) machine_->cpuLock();
        bus_.removeObserver(token_);
        if (machine_) machine_->cpuUnlock();
    }
    RecordingBus(const RecordingBus&) = delete;
    RecordingBus& operator=(const RecordingBus&) = delete;

    std::vector<Access> accesses() const {
        std::lock_guard lock(mutex_);
        return log_;
    }
    // Values written to one port, in order.
    std::vector<uint8_t> writesTo(uint16_t port) const {
        std::lock_guard lock(mutex_);
        std::vector<uint8_t> out;
        for (const auto& a : log_)
            if (a.write && a.port == port) out.push_back(a.value);
        return out;
    }
    // Every write as (port, value), in order.
    std::vector<std::pair<uint16_t, uint8_t>> writes() const {
        std::lock_guard lock(mutex_);
        std::vector<std::pair<uint16_t, uint8_t>> out;
        for (const auto& a : log_)
            if (a.write) out.emplace_back(a.port, a.value);
        return out;
    }
    std::size_t readCount(uint16_t port) const {
        std::lock_guard lock(mutex_);
        std::size_t n = 0;
        for (const auto& a : log_)
            if (!a.write && a.port == port) ++n;
        return n;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        log_.clear();
    }

private:
    void attach() {
        token_ = bus_.addObserver([this](const Access& a) {
            std::lock_guard lock(mutex_);
            log_.push_back(a);
        });
    }

    machine::IoBus& bus_;
    machine::Machine* machine_ = nullptr;
    int token_ = 0;
    mutable std::mutex mutex_;
    std::vector<Access> log_;
};
