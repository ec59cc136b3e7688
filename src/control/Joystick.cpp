#include "control/Joystick.h"

namespace joystick {

// Plain globals: written by start-up (file or defaults) and by the calibration run,
// read by the joystick control dialog. Only the main program touches them.
int16_t x0 = 0;
int16_t y0 = 0;
int16_t minx = 0;
int16_t miny = 0;
int16_t maxx = 0;
int16_t maxy = 0;
uint8_t aktstick = 0;

} // namespace joystick
