#pragma once
// The host joystick backend: SDL2 game controllers and joysticks as the PC game port's
// two sticks.
//
//   stick A  the first device: a game controller's left stick with its A and B buttons,
//            or a plain joystick's axes 0, 1 with its buttons 0, 1
//   stick B  a second device likewise, or else the first device's second stick (a
//            controller's right stick with X and Y, a joystick's axes 2, 3 and buttons 2, 3)
//
// Axis values -32768..32767 become game-port readings that grow to the right and
// downwards: x 1..55..114, y 1..66..126, with the stick's rest on 55, 66 and the ends just
// past 3..112 and 3..124, the calibration the program uses until the first one is taken.
// An axis that is not there reads 0. Devices plugged in or pulled out while the program
// runs are picked up on the next read; a stick that was pulled out reads 0 like an empty
// game port.
// SDL is loaded and its joystick part started by the first read(), which waits for them.
// Threads: read() runs on the main program's thread (the joystick service).
#include <cstdint>
#include <memory>
#include <vector>

#include "machine/Joystick.h"

namespace machine {

// One host device as the game port sees it: axes x1, y1, x2, y2 and buttons 1..4 (fewer
// when the device has fewer).
struct HostStick {
    std::vector<int16_t> axes;
    std::vector<bool> buttons;
};

enum class PortAxis { X, Y };
uint8_t joystickReading(int16_t axis, PortAxis which);
JoystickState joystickStateFrom(const std::vector<HostStick>& sticks);

// Reads as an empty port (every axis 0) where SDL2 cannot be loaded or its joystick part
// does not start; nullptr only in a program built without SDL2.
std::unique_ptr<JoystickSource> makeSdlJoystick();

} // namespace machine
