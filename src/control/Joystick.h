#pragma once
// Unit Joystick, reading side: the PC joysticks through the BIOS joystick service
// (INT 15h, AH = 84h), the calibration of the active stick, and the moving averages of
// joystick control.
//
// Readings grow to the right (x) and downwards (y). Around the calibrated centre lies a
// dead band of DeadBand units on each side; minx..maxx and miny..maxy are the corners
// the calibration took. Everything here belongs to the main program's thread.
//
// The names sit in namespace `joystick` because a global `y0` collides with the C
// library's Bessel function y0() from <math.h>.
#include <array>
#include <cstdint>

namespace joystick {

struct JSPOS {
    int16_t x = 0;
    int16_t y = 0;
};

// Per-stick arrays are indexed by stick number, 1 or 2, like aktstick; slot 0 is unused.
extern JSPOS jsp[3];        // last raw reading of each stick (0, 0: not connected)
extern uint8_t j1but[3];    // button 1 of each stick, 1 = pressed
extern uint8_t j2but[3];    // button 2 of each stick

extern uint8_t aktstick;    // stick in use: 0 none, 1 first, 2 second
extern int16_t x, y;        // current reading of the active stick
extern int16_t x0;          // centre reading, x
extern int16_t y0;          // centre reading, y
extern int16_t minx;        // upper left corner (after ordering: the smaller values)
extern int16_t miny;
extern int16_t maxx;        // lower right corner (the larger values)
extern int16_t maxy;

using koefftyp = std::array<int16_t, 16>;
extern koefftyp koeff1, koeff2, koeff3; // histories of V1, V2, V3 in joystick control

inline constexpr int16_t Vmax = 200;    // largest speed value of joystick control
inline constexpr int16_t DeadBand = 20; // reading units around the centre that count as rest

// Service call with DX = 1: the four axis readings (0 for a stick that is not there).
void GetJoyPos(JSPOS& a, JSPOS& b);
// Service call with DX = 0: each argument 1 while its button is pressed, else 0.
// Called as GetJoyBut(j1but[1], j2but[1], j1but[2], j2but[2]).
void GetJoyBut(uint8_t& b1, uint8_t& b2, uint8_t& b3, uint8_t& b4);

// The calibration used until one is taken (no POSITION.DAT): centre (55, 66), corners
// (3, 3) and (112, 124).
void StandardKalibrierung();

// The stick whose readings joystick control and calibration use: aktstick, or stick 1
// while none was ever found (aktstick 0 comes from a missing or foreign POSITION.DAT).
int ActiveStick();

// h[0..n-1] := 0.
void KoeffLoeschen(koefftyp& h, int n);
// Shifts v into the history h of n samples and returns their mean, rounded to the
// nearest whole number (halves away from zero).
int16_t Mittelwert(koefftyp& h, int16_t v, int n);

} // namespace joystick
