#pragma once
// The game port as the BIOS joystick service (INT 15h, AH = 84h) reports it.
// Readings are 1..128 per axis, 0 for an axis whose stick is absent; buttons are
// reported with 0 = pressed in AL bits 4..7 (stick A buttons 1, 2 in bits 4, 5; stick B
// in bits 6, 7).
//
// Sources: none (no game port card: every reading 0, no button pressed), simulated
// (tests and scripts set the values), or a host source plugged in through
// JoystickSource (the SDL2 backend). Threads: read by the main program; setters may be
// called from any thread (internally locked).
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>

namespace machine {

struct JoystickState {
    std::array<uint8_t, 4> axes{}; // A x, A y, B x, B y: 1..128, 0 = absent
    uint8_t buttons = 0;           // bit n set = button n pressed (0, 1 stick A; 2, 3 stick B)
};

class JoystickSource {
public:
    virtual ~JoystickSource() = default;
    // Fresh state; called on every service call from the main program's thread.
    virtual JoystickState read() = 0;
};

class Joystick {
public:
    enum class Kind { None, Simulated, Host };

    Kind kind() const;
    void setNone();
    void setSimulated(); // starts centred: all four axes 64, no button
    void setSource(std::unique_ptr<JoystickSource> source);

    // Simulated stick.
    void setAxes(uint8_t ax, uint8_t ay, uint8_t bx, uint8_t by);
    void setAxis(int index, uint8_t value);
    void setButtons(uint8_t pressedMask);

    JoystickState read();
    // The service's register answers.
    uint8_t biosButtons();                   // AL for DX = 0
    std::array<uint16_t, 4> biosAxes();      // AX, BX, CX, DX for DX = 1

private:
    mutable std::mutex mutex_;
    Kind kind_ = Kind::None;
    JoystickState sim_{};
    std::unique_ptr<JoystickSource> source_;
};

} // namespace machine
