#pragma once
// Motorola MC146818 real-time clock with CMOS RAM (IRQ 8 -> INT 70h).
//   0x70 index (bit 7: NMI mask, ignored), 0x71 data.
// Emulated: registers 0x00..0x09 read the host's local time (BCD, 24 h), register A
// (rate select bits 0..3; the divider bits 4..6 are stored), B (bit 6 periodic interrupt
// enable; other bits stored), C (bit 7 IRQF, bit 6 PF; reading clears it), D (bit 7:
// valid RAM), CMOS bytes 0x0E..0x7F as plain storage. The periodic interrupt runs at
// 32768 >> (rate - 1) Hz while B bit 6 is set and the rate is not 0. Like the chip, the
// IRQ line stays asserted until register C is read: no new interrupt reaches the
// controller before that. Not emulated: alarm and update-ended interrupts, setting the
// time, the divider reset states.
#include <array>
#include <cstdint>
#include <functional>
#include <utility>

#include "machine/Device.h"
#include "machine/IoBus.h"

namespace machine {

class Rtc {
public:
    enum Reg : uint8_t { RegA = 0x0A, RegB = 0x0B, RegC = 0x0C, RegD = 0x0D };
    static constexpr uint8_t kBPeriodic = 0x40;
    static constexpr uint8_t kCIrqf = 0x80;
    static constexpr uint8_t kCPf = 0x40;

    // Claims its ports on links.bus.
    explicit Rtc(DeviceLinks links);
    ~Rtc();
    Rtc(const Rtc&) = delete;
    Rtc& operator=(const Rtc&) = delete;

    uint8_t read(uint16_t port);
    void write(uint16_t port, uint8_t value);

    // Period of the periodic interrupt for a rate select value (0: off).
    static uint64_t periodNs(uint8_t rate);
    uint8_t reg(uint8_t index) const { return ram_[index & 0x7F]; }

    // Runs each time a periodic interrupt is acknowledged (register C read with PF set),
    // that is at the end of every handler of the periodic interrupt, with the CPU lock
    // held. Set while the dispatcher is not running or under the CPU lock.
    void setPeriodicAckHook(std::function<void()> hook) { periodicAck_ = std::move(hook); }

private:
    uint8_t readReg(uint8_t index);
    void writeReg(uint8_t index, uint8_t value);
    void updateSchedule();
    void tick();

    DeviceLinks links_;
    uint8_t index_ = 0;
    std::array<uint8_t, 128> ram_{};
    uint64_t event_ = 0;
    uint64_t nextDueNs_ = 0;
    uint64_t runningPeriodNs_ = 0; // 0: periodic interrupt stopped
    IoBus::Ports ports_;
    std::function<void()> periodicAck_;
};

} // namespace machine
