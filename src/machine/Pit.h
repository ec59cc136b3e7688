#pragma once
// Intel 8254 programmable interval timer, channel 0 (system timer, IRQ 0 -> INT 08h).
//   0x40 channel 0 data, 0x43 mode/command; 0x41/0x42 (channels 1, 2) accept writes and
//   read 0xFF.
// Emulated: mode words for channel 0 (access lobyte / hibyte / lobyte-then-hibyte,
// counter latch command), divisor 0 = 65536, a periodic IRQ 0 at 1193180/divisor Hz on
// the machine clock whatever the mode number, readback of the running count. A new
// divisor takes effect from the next period, as in modes 2 and 3. Not emulated:
// channels 1 and 2, BCD counting, gate inputs, the read-back command.
#include <cstdint>

#include "machine/Device.h"
#include "machine/IoBus.h"

namespace machine {

class Pit {
public:
    static constexpr uint32_t kInputHz = 1193180;

    // Claims its ports on links.bus.
    explicit Pit(DeviceLinks links);
    ~Pit();
    Pit(const Pit&) = delete;
    Pit& operator=(const Pit&) = delete;

    // Starts the periodic tick (called once the machine can schedule events).
    void start();

    uint8_t read(uint16_t port);
    void write(uint16_t port, uint8_t value);

    uint32_t divisor() const { return divisor_; }
    // Nanoseconds of `ticks` periods of a divisor, exact to the nanosecond.
    static uint64_t periodsNs(uint64_t ticks, uint32_t divisor);

private:
    void tick();
    void scheduleNext();
    uint16_t currentCount() const;

    DeviceLinks links_;
    uint32_t divisor_ = 65536;
    uint32_t pendingDivisor_ = 0; // 0: none; applied at the next period boundary
    uint64_t baseNs_ = 0;         // start of the run of periods with divisor_
    uint64_t periodsDone_ = 0;    // periods completed since baseNs_
    uint64_t event_ = 0;
    uint8_t access_ = 3;          // 1 lobyte, 2 hibyte, 3 lobyte then hibyte
    uint8_t mode_ = 3;
    bool writeHigh_ = false;      // lo/hi write flip-flop
    uint8_t lowLatch_ = 0;
    bool latched_ = false;
    uint16_t latch_ = 0;
    bool readHigh_ = false;       // lo/hi read flip-flop
    IoBus::Ports ports_;
};

} // namespace machine
