#pragma once
// The BIOS keyboard buffer: 16-bit key codes (scan code high byte, character low byte)
// in arrival order, and the shift state byte at 0040:0017 (kept in the address space).
//
// Threads: any thread may push (input drivers); the main program reads. Internally
// locked. The buffer holds more than the BIOS's 15 keys, so scripted input that arrives
// in one burst is not dropped; when it is full, new keys are dropped as the BIOS does.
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
