/*
 * Answers the index and data ports of the clock chip and generates its periodic IRQ 8. The index
 * port selects the register that following data accesses use; time and date come from the host's
 * local time at the moment of reading, the rest from ram_. Writes to registers A and B restart,
 * stop or retime the periodic event through updateSchedule(). tick() sets the flags in register C,
 * and until C is read no further interrupt is raised.
 */
#include "machine/Rtc.h"

#include <ctime>
#include <utility>

#include "machine/PortMap.h"

namespace machine {

namespace {
constexpr uint16_t kIndexPort = ports::kRtcIndex;
constexpr int kIrq = 8;

// Holds for 0 to 99: 59 becomes 0x59.
uint8_t toBcd(int v) { return static_cast<uint8_t>(((v / 10) << 4) | (v % 10)); }
} // namespace

Rtc::Rtc(DeviceLinks links) : links_(std::move(links)) {
    ports_ = links_.bus->claim(
        ports::kRtcIndex, 2, this, [](void* rtc, uint16_t port) { return static_cast<Rtc*>(rtc)->read(port); },
        [](void* rtc, uint16_t port, uint8_t value) { static_cast<Rtc*>(rtc)->write(port, value); });
    ram_[RegA] = 0x26; // 32768 Hz time base, rate 6 (1024 Hz)
    ram_[RegB] = 0x02; // 24-hour mode, every interrupt off
    ram_[RegC] = 0x00;
    ram_[RegD] = 0x80; // battery good
}

Rtc::~Rtc() {
    if (event_) links_.cancel(event_);
}

// Rate 6 gives 32 / 32768 s, or 976562 ns after rounding down. Rate 0 gives 0, which
// updateSchedule() treats as stopped.
uint64_t Rtc::periodNs(uint8_t rate) {
    rate &= 0x0F;
    if (rate == 0) return 0;
    // 32768 >> (rate - 1) Hz  <=>  2^(rate-1) / 32768 s
    return 1000000000ull * (1ull << (rate - 1)) / 32768;
}

uint8_t Rtc::read(uint16_t port) {
    if (port == kIndexPort) return 0xFF; // the index register is write-only
    return readReg(index_);
}

void Rtc::write(uint16_t port, uint8_t value) {
    // The index has seven bits; on a PC/AT the top bit of this port controls the NMI mask.
    if (port == kIndexPort) index_ = value & 0x7F;
    else writeReg(index_, value);
}

uint8_t Rtc::readReg(uint8_t index) {
    if (index <= 9) {
        const std::time_t t = std::time(nullptr);
        std::tm tm{};
        localtime_r(&t, &tm);
        switch (index) {
        // tm_sec can be 60 in a leap second, which reads as 0.
        case 0: return toBcd(tm.tm_sec % 60);
        case 2: return toBcd(tm.tm_min);
        case 4: return toBcd(tm.tm_hour);
        case 6: return toBcd(tm.tm_wday + 1);
        case 7: return toBcd(tm.tm_mday);
        case 8: return toBcd(tm.tm_mon + 1);
        case 9: return toBcd(tm.tm_year % 100);
        default: return ram_[index]; // alarm registers
        }
    }
    // The value is taken before the clearing below, so the reader still gets the flags that this
    // read acknowledges.
    const uint8_t v = ram_[index];
    if (index == RegC) {
        ram_[RegC] = 0;
        links_.lowerIrq(kIrq);
        if ((v & kCPf) && periodicAck_) periodicAck_();
    }
    return v;
}

void Rtc::writeReg(uint8_t index, uint8_t value) {
    switch (index) {
    case RegA:
        ram_[RegA] = value & 0x7F; // bit 7 (update in progress) is read-only
        updateSchedule();
        break;
    case RegB:
        ram_[RegB] = value;
        updateSchedule();
        break;
    case RegC:
    case RegD:
        break; // read-only
    default:
        // Time registers are stored here too, but readReg() keeps answering those from the host
        // clock.
        ram_[index] = value;
    }
}

void Rtc::updateSchedule() {
    const uint64_t period = (ram_[RegB] & kBPeriodic) ? periodNs(ram_[RegA]) : 0;
    // Rewriting A or B without changing the period leaves the running event and its phase alone.
    if (period == runningPeriodNs_) return;
    if (period == 0) {
        if (event_) links_.cancel(event_);
        event_ = 0;
        runningPeriodNs_ = 0;
        return;
    }
    if (runningPeriodNs_ == 0) {
        // Starting: the first interrupt comes one period from now.
        runningPeriodNs_ = period;
        nextDueNs_ = links_.nowNs() + period;
        event_ = links_.schedule(nextDueNs_, [this] { tick(); });
        return;
    }
    // A new rate while running takes effect after the interrupt already on its way.
    runningPeriodNs_ = period;
}

void Rtc::tick() {
    // The event has fired, so its handle must not be cancelled later.
    event_ = 0;
    if (runningPeriodNs_ == 0) return;
    // While C is unread the line is still up, and raising it again would add no edge. The flags
    // are set and the schedule goes on regardless.
    const bool wasAsserted = ram_[RegC] & kCIrqf;
    ram_[RegC] |= kCPf | kCIrqf;
    // Advancing from the last due time rather than from now keeps late ticks from shifting the
    // rate.
    nextDueNs_ += runningPeriodNs_;
    event_ = links_.schedule(nextDueNs_, [this] { tick(); });
    if (!wasAsserted) links_.raiseIrq(kIrq);
}

} // namespace machine
