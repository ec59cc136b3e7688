/*
 * Decodes port writes into the counters of two timer chips and derives each motor's drive level
 * from the loaded counts. A control byte prepares a counter, data bytes then load it, and the
 * level is computed afresh whenever it is asked for.
 */
#include "machine/CardTimers.h"

namespace machine {

namespace {
constexpr uint16_t kPit1Control = 7, kPit2First = 8, kPit2Control = 11;
// Motor (0-based) -> its one-shot counter: chip, counter.
constexpr std::array<std::array<int, 2>, 4> kOneShot = {{{0, 2}, {1, 0}, {1, 1}, {1, 2}}};
// This also keeps the division in driveLevel() away from zero.
uint32_t chipCount(uint32_t count) { return count == 0 ? 65536u : count; }
} // namespace

void CardTimers::write(uint16_t offset, uint8_t value) {
    if (offset == kPit1Control) writeControl(0, value);
    else if (offset == kPit2Control) writeControl(1, value);
    else if (offset >= kFirst && offset < kPit1Control) writeCounter(0, offset - kFirst, value);
    else if (offset >= kPit2First && offset < kPit2Control) writeCounter(1, offset - kPit2First, value);
}

void CardTimers::writeControl(int chip, uint8_t value) {
    const int sc = value >> 6;
    const uint8_t rw = (value >> 4) & 3;
    // Returning here leaves the counter's count and loaded state as they were.
    if (sc == 3 || rw == 0) return; // no read-back on the 8253; latch commands change nothing
    Counter& c = pit_[chip][sc];
    c.rw = rw;
    c.mode = (value >> 1) & 7;
    c.highNext = false;
    // An unloaded prescaler or period brings all four motors to level 0, a one-shot only its own.
    // The old count stays visible through driveCount().
    c.loaded = false; // the counter waits for a new count
}

void CardTimers::writeCounter(int chip, int counter, uint8_t value) {
    Counter& c = pit_[chip][counter];
    switch (c.rw) {
    case 1:
        c.count = value;
        c.loaded = true;
        break;
    case 2:
        c.count = uint32_t{value} << 8;
        c.loaded = true;
        break;
    default:
        // Bytes F4h, 01h load 01F4h = 500. Until the second arrives, the previous count stays in
        // force.
        if (!c.highNext) {
            c.low = value;
            c.highNext = true;
        } else {
            c.count = c.low | (uint32_t{value} << 8);
            c.highNext = false;
            c.loaded = true;
        }
        break;
    }
}

const CardTimers::Counter& CardTimers::oneShot(int m) const { return pit_[kOneShot[m][0]][kOneShot[m][1]]; }

uint16_t CardTimers::driveCount(int m) const { return static_cast<uint16_t>(oneShot(m).count); }

double CardTimers::driveLevel(int m) const {
    const Counter& prescaler = pit_[0][0];
    const Counter& period = pit_[0][1];
    const Counter& shot = oneShot(m);
    if (!prescaler.loaded || !period.loaded || !shot.loaded) return 0.0;
    // A one-shot of 500 over a period of 2000 gives 0.25; the prescaler's count cancels out and
    // only has to be loaded.
    return static_cast<double>(chipCount(shot.count)) / chipCount(period.count);
}

} // namespace machine
