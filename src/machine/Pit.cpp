/*
 * Produces the periodic IRQ 0 from the machine clock and answers the channel 0 data and command
 * ports. Once start() has set the base time, tick() counts a finished period, schedules the next
 * and raises the interrupt. No running counter is stored: currentCount() derives it from the
 * clock, the base time and the finished periods. A written divisor waits in pendingDivisor_ until
 * the next tick.
 */
#include "machine/Pit.h"

#include <utility>

#include "machine/PortMap.h"

namespace machine {

namespace {
constexpr uint16_t kData0 = ports::kPitFirst;
constexpr uint16_t kCommand = ports::kPitFirst + 3;
} // namespace

Pit::Pit(DeviceLinks links) : links_(std::move(links)) {
    ports_ = links_.bus->claim(
        ports::kPitFirst, ports::kPitCount, this,
        [](void* pit, uint16_t port) { return static_cast<Pit*>(pit)->read(port); },
        [](void* pit, uint16_t port, uint8_t value) { static_cast<Pit*>(pit)->write(port, value); });
}

Pit::~Pit() {
    if (event_) links_.cancel(event_);
}

uint64_t Pit::periodsNs(uint64_t ticks, uint32_t divisor) {
    // ticks * divisor fits easily: 2^64 / 65536 periods is far beyond any run.
    const uint64_t counts = ticks * divisor;
    // Whole seconds and the remainder are scaled separately so the product stays within 64 bits.
    // One period of divisor 65536 gives 54925493 ns, rounded down.
    return counts / kInputHz * 1000000000ull + (counts % kInputHz) * 1000000000ull / kInputHz;
}

void Pit::start() {
    baseNs_ = links_.nowNs();
    periodsDone_ = 0;
    scheduleNext();
}

void Pit::scheduleNext() {
    // Counting from baseNs_ rather than from the previous due time keeps the rounding from adding
    // up over many periods.
    const uint64_t due = baseNs_ + periodsNs(periodsDone_ + 1, divisor_);
    event_ = links_.schedule(due, [this] { tick(); });
}

void Pit::tick() {
    ++periodsDone_;
    if (pendingDivisor_) {
        // The base moves to the end of the period just finished, so this must still use the old
        // divisor_.
        baseNs_ = baseNs_ + periodsNs(periodsDone_, divisor_);
        periodsDone_ = 0;
        divisor_ = pendingDivisor_;
        pendingDivisor_ = 0;
    }
    scheduleNext();
    links_.raiseIrq(0);
}

uint16_t Pit::currentCount() const {
    const uint64_t now = links_.nowNs();
    const uint64_t startNs = baseNs_ + periodsNs(periodsDone_, divisor_);
    const uint64_t elapsed = now > startNs ? now - startNs : 0;
    // The modulo wraps the count into the next period when the tick is overdue.
    const uint64_t counts = elapsed * kInputHz / 1000000000ull % divisor_;
    return static_cast<uint16_t>(divisor_ - counts); // 65536 reads as 0
}

uint8_t Pit::read(uint16_t port) {
    if (port != kData0) return 0xFF;
    const uint16_t value = latched_ ? latch_ : currentCount();
    uint8_t out = 0;
    if (access_ == 1) out = static_cast<uint8_t>(value);
    else if (access_ == 2) out = static_cast<uint8_t>(value >> 8);
    else {
        out = readHigh_ ? static_cast<uint8_t>(value >> 8) : static_cast<uint8_t>(value);
        readHigh_ = !readHigh_;
        // The flip-flop is back at low, so the high byte has just gone out and the latch has
        // served both halves.
        if (!readHigh_) latched_ = false;
        return out;
    }
    latched_ = false;
    return out;
}

void Pit::write(uint16_t port, uint8_t value) {
    if (port == kCommand) {
        if ((value >> 6) != 0) return; // channels 1, 2 and read-back are not emulated
        const uint8_t access = (value >> 4) & 3;
        if (access == 0) { // counter latch
            // A second latch command before the value is read leaves the first one in place.
            if (!latched_) {
                latch_ = currentCount();
                latched_ = true;
                readHigh_ = false;
            }
            return;
        }
        access_ = access;
        mode_ = (value >> 1) & 7;
        writeHigh_ = false;
        readHigh_ = false;
        latched_ = false;
        return;
    }
    if (port != kData0) return;
    uint32_t count = 0;
    if (access_ == 1) count = value;
    else if (access_ == 2) count = static_cast<uint32_t>(value) << 8;
    else if (!writeHigh_) {
        lowLatch_ = value;
        writeHigh_ = true;
        return;
    } else {
        count = lowLatch_ | (static_cast<uint32_t>(value) << 8);
        writeHigh_ = false;
    }
    // Zero cannot be stored as it is, because 0 here means that no divisor is waiting.
    pendingDivisor_ = count == 0 ? 65536 : count;
}

} // namespace machine
