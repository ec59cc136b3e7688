#pragma once
// The host joystick backend: SDL2 joysticks as the PC game port's two sticks.
//
//   stick A  first SDL joystick: axes 0, 1; buttons 0, 1
//   stick B  a second SDL joystick (axes 0, 1; buttons 0, 1), or else axes 2, 3 and
//            buttons 2, 3 of the first
// Axis values -32768..32767 become readings 1..128 (left/up small, as on the game port);
// an axis that is not there reads 0. Sticks may come and go while the program runs.
// Threads: read() runs on the main program's thread (the joystick service).
#include <cstdint>
#include <memory>
#include <vector>

#include "machine/Joystick.h"

namespace machine {

struct HostStick {
    std::vector<int16_t> axes;
    std::vector<bool> buttons;
};

uint8_t joystickReading(int16_t axis);
JoystickState joystickStateFrom(const std::vector<HostStick>& sticks);

// nullptr when SDL2 is missing or its joystick subsystem does not start.
std::unique_ptr<JoystickSource> makeSdlJoystick();

} // namespace machine
