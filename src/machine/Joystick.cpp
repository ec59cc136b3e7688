/*
 * Answers joystick queries from the selected source and converts them to the BIOS register form.
 * Choosing a source sets the kind and the pointer in one locked step, and both BIOS calls go
 * through read(), which takes a snapshot under that lock.
 */
#include "machine/Joystick.h"

namespace machine {

Joystick::Kind Joystick::kind() const {
    std::lock_guard lock(mutex_);
    return kind_;
}

void Joystick::setNone() {
    std::lock_guard lock(mutex_);
    kind_ = Kind::None;
    source_.reset();
}

void Joystick::setSimulated() {
    std::lock_guard lock(mutex_);
    kind_ = Kind::Simulated;
    source_.reset();
    sim_.axes = {64, 64, 64, 64};
    sim_.buttons = 0;
}

void Joystick::setSource(std::unique_ptr<JoystickSource> source) {
    std::lock_guard lock(mutex_);
    source_ = std::move(source);
    // A null source selects None, so read() can call through the pointer for Host unchecked.
    kind_ = source_ ? Kind::Host : Kind::None;
}

// setSimulated recentres the stick, so values set before it are lost.
void Joystick::setAxes(uint8_t ax, uint8_t ay, uint8_t bx, uint8_t by) {
    std::lock_guard lock(mutex_);
    sim_.axes = {ax, ay, bx, by};
}

void Joystick::setAxis(int index, uint8_t value) {
    std::lock_guard lock(mutex_);
    if (index >= 0 && index < 4) sim_.axes[index] = value;
}

void Joystick::setButtons(uint8_t pressedMask) {
    std::lock_guard lock(mutex_);
    sim_.buttons = pressedMask & 0x0F;
}

JoystickState Joystick::read() {
    std::lock_guard lock(mutex_);
    JoystickState s{};
    switch (kind_) {
    case Kind::None: return s;
    case Kind::Simulated: s = sim_; break;
    case Kind::Host: s = source_->read(); break;
    }
    for (auto& a : s.axes)
        if (a > 128) a = 128;
    return s;
}

// With only button 0 pressed, 0x01 inverts to 0x0E and gives 0xE0; without a joystick the result
// is 0xF0.
uint8_t Joystick::biosButtons() {
    const JoystickState s = read();
    // Released buttons read as 1, as the game port delivers them.
    return static_cast<uint8_t>((~s.buttons & 0x0F) << 4);
}

std::array<uint16_t, 4> Joystick::biosAxes() {
    const JoystickState s = read();
    return {s.axes[0], s.axes[1], s.axes[2], s.axes[3]};
}

} // namespace machine
