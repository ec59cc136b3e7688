#pragma once
// The BIOS keyboard buffer: 16-bit key codes (scan code high byte, character low byte)
// in arrival order, and the shift state byte at 0040:0017 (kept in the address space).
//
// Threads: any thread may push (input drivers); the main program reads. Internally
// locked. The buffer holds more than the BIOS's 15 keys; when it is full a push is refused
// as the BIOS does, so input drivers ask for room() first and leave the rest of a burst
// where it came from (the terminal's queue, the script) until the program has read keys.
#include <cstdint>
#include <deque>
#include <mutex>

namespace machine {

class AddressSpace;

class KeyboardBuffer {
public:
    static constexpr std::size_t kCapacity = 256;

    explicit KeyboardBuffer(AddressSpace& memory) : memory_(memory) {}

    bool push(uint16_t code); // false when the buffer is full (key dropped)
    bool available() const;
    std::size_t room() const; // keys a push would still take
    bool peek(uint16_t& code) const;
    bool pop(uint16_t& code);
    void clear();

    uint8_t shiftState() const;
    void setShiftState(uint8_t state);

    // The CRT unit's ReadKey hands out an extended key in two calls (0, then the scan
    // code); the second half waits here, outside the BIOS buffer. 0: none.
    void setCrtPendingScan(uint8_t scan);
    uint8_t crtPendingScan() const;

private:
    AddressSpace& memory_;
    mutable std::mutex mutex_;
    std::deque<uint16_t> keys_;
    uint8_t crtPendingScan_ = 0;
};

} // namespace machine
