#pragma once
// BIOS and compiler run-time services: the tick count, the keyboard buffer, waits.
#include <cstddef>
#include <cstdint>

// TT: the BIOS tick count at 0040:006C, read as one 32-bit value (about 18.2 a second).
uint32_t TT();

// The BIOS keyboard buffer of 16-bit key codes (scan code in the high byte).
bool BiosKeyAvailable();          // a key is waiting (does not wait, does not yield)
uint16_t BiosReadKey();           // takes the next key; waits (advancing time) while none
bool BiosPeekKey(uint16_t& code); // the next key without taking it
void BiosPushKey(uint16_t code);  // input drivers and scripts put keys here
// A key from an input driver: the modifiers it was typed with become the shift state, then
// the code is queued. Ignored while no machine runs (driver tests without one).
void BiosDeliverKey(uint16_t code, uint8_t shiftState);
// Keys the buffer still takes. Input drivers read no more than this, so that a burst
// waits where it came from instead of being dropped. Without a machine (driver tests)
// keys go nowhere, and there is no limit.
std::size_t BiosKeyRoom();
uint8_t GetShiftState();          // 0040:0017: bit 0 right Shift, 1 left Shift, 2 Ctrl, 3 Alt
void SetShiftState(uint8_t state);

// Compiler run-time (CRT) keyboard: KeyPressed, finding nothing, yields 1 ms on the
// simulated clock; on the real clock a poll right after an empty one waits on the
// terminal until about one robot tick (4 ms) has passed since it, a lone one answers at once.
// ReadKey returns the character, or 0 and then the scan code on the next call.
// Once an end is requested (below) they report an Esc that is always there again, so every
// loop that runs until a key ends, and a loop that empties the buffer ends too: after
// ReadKey has taken that Esc, the next KeyPressed reports an empty buffer once.
bool KeyPressed();
char ReadKey();

// The run is to end (a termination signal, or the terminal is gone): the motors are off
// already; every loop that waits for the user is to finish so that the program quits and
// runs its shutdown. The framework's modal loops end by themselves.
bool EndRequested();

// Waits this many milliseconds of machine time.
void Delay(uint16_t ms);

// The framework's event wait: returns when input may be waiting, or after at most maxMs.
void WaitForInput(uint32_t maxMs);
// The idle pass's wait: returns when input may be waiting, or after about 5 ms. When the
// caller says nothing is moving on the screen, the real clock waits up to about 50 ms
// instead: an idle main screen then wakes the program 20 times a second, not 200 (input
// and signals still end the wait at once). The simulated clock always waits 5 ms, so
// scripted runs keep their timing.
void IdleWaitForInput(bool screenStill);

// Milliseconds of machine time since the machine started (for tools and tests).
uint64_t MachineMillis();
