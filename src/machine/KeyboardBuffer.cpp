/*
 * Queues key codes between input threads and the program, holding one mutex around each operation.
 * The shift state has no copy here: it is read and written directly in the BIOS data area, so a
 * change made there by other means shows up too. Nothing waits for a key; peek and pop return
 * false on an empty queue.
 */
#include "machine/KeyboardBuffer.h"

#include "machine/AddressSpace.h"

namespace machine {

namespace {
uint32_t shiftAddress() {
    return AddressSpace::toLinear(AddressSpace::kBiosDataSeg, AddressSpace::kBdaShift);
}
} // namespace

bool KeyboardBuffer::push(uint16_t code) {
    std::lock_guard lock(mutex_);
    if (keys_.size() >= kCapacity) return false;
    keys_.push_back(code);
    return true;
}

bool KeyboardBuffer::available() const {
    std::lock_guard lock(mutex_);
    return !keys_.empty();
}

// Another thread may push after this returns, so push checks the capacity again.
std::size_t KeyboardBuffer::room() const {
    std::lock_guard lock(mutex_);
    return kCapacity - keys_.size();
}

bool KeyboardBuffer::peek(uint16_t& code) const {
    std::lock_guard lock(mutex_);
    if (keys_.empty()) return false;
    code = keys_.front();
    return true;
}

bool KeyboardBuffer::pop(uint16_t& code) {
    std::lock_guard lock(mutex_);
    if (keys_.empty()) return false;
    code = keys_.front();
    keys_.pop_front();
    return true;
}

// Leaves a pending CRT scan code in place.
void KeyboardBuffer::clear() {
    std::lock_guard lock(mutex_);
    keys_.clear();
}

uint8_t KeyboardBuffer::shiftState() const {
    std::lock_guard lock(mutex_);
    return memory_.readB(shiftAddress());
}

void KeyboardBuffer::setShiftState(uint8_t state) {
    std::lock_guard lock(mutex_);
    memory_.writeB(shiftAddress(), state);
}

void KeyboardBuffer::setCrtPendingScan(uint8_t scan) {
    std::lock_guard lock(mutex_);
    crtPendingScan_ = scan;
}

uint8_t KeyboardBuffer::crtPendingScan() const {
    std::lock_guard lock(mutex_);
    return crtPendingScan_;
}

} // namespace machine
