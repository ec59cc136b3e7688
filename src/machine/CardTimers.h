#pragma once
// The robot card's two 8253 timers as count registers, and the drive level they set.
//
//   offset 4..6   first 8253 counters 0..2: prescaler, drive period, one-shot motor 1
//   offset 7      first 8253 control
//   offset 8..10  second 8253 counters 0..2: one-shots of motors 2, 3, 4
//   offset 11     second 8253 control
//
// Emulated: mode words (counter select, RW bits, mode) and count loads in the order the
// RW bits give; counters are never read back. A motor's drive level is its one-shot count
// over the period count, once the prescaler, the period and the one-shot are loaded. Used
// by the simulated card to drive its arm and by the real card's follower to show it.
#include <array>
#include <cstdint>

namespace machine {

class CardTimers {
public:
    static constexpr uint16_t kFirst = 4, kLast = 11;

    // A write to the card at this offset from its base (4..11; others are ignored).
    void write(uint16_t offset, uint8_t value);
    // Motor m (0-based): drive level 0..1 and its one-shot count.
    double driveLevel(int m) const;
    uint16_t driveCount(int m) const;

private:
    struct Counter {
        uint8_t rw = 3;        // 1 low byte only, 2 high byte only, 3 low then high
        uint8_t mode = 0;
        bool highNext = false; // next byte of a two-byte load is the high byte
        uint8_t low = 0;
        uint32_t count = 0;    // 0 means 65536 on the chip
        bool loaded = false;
    };
    void writeControl(int chip, uint8_t value);
    void writeCounter(int chip, int counter, uint8_t value);
    const Counter& oneShot(int m) const;

    std::array<std::array<Counter, 3>, 2> pit_{};
};

} // namespace machine
