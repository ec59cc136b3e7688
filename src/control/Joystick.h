#pragma once
// Joystick calibration state. Only the variables that "POSITION.DAT" carries live here
// for now; the joystick reading, calibration and control dialogs join them later.
//
// They sit in namespace `joystick` because a global `y0` collides with the C library's
// Bessel function y0() from <math.h>.
#include <cstdint>

namespace joystick {

extern int16_t x0;       // centre reading, x
extern int16_t y0;       // centre reading, y
extern int16_t minx;     // smallest x reading seen during calibration
extern int16_t miny;     // smallest y reading
extern int16_t maxx;     // largest x reading
extern int16_t maxy;     // largest y reading
extern uint8_t aktstick; // stick in use: 0 none, 1 first, 2 second

} // namespace joystick
