#include "control/Joystick.h"

#include "platform/Ports.h"

namespace joystick {

JSPOS jsp[3];
uint8_t j1but[3] = {};
uint8_t j2but[3] = {};

// Written by start-up (file or defaults) and by the calibration run, read by the
// joystick control dialog.
uint8_t aktstick = 0;
int16_t x = 0;
int16_t y = 0;
int16_t x0 = 0;
int16_t y0 = 0;
int16_t minx = 0;
int16_t miny = 0;
int16_t maxx = 0;
int16_t maxy = 0;

koefftyp koeff1{}, koeff2{}, koeff3{};

namespace {

constexpr uint8_t kBiosSystemServices = 0x15;
constexpr uint8_t kJoystickService = 0x84;

Registers CallJoystickService(uint16_t subfunction) {
    Registers r;
    r.setAh(kJoystickService);
    r.dx = subfunction;
    Intr(kBiosSystemServices, r); // the carry flag is not looked at
    return r;
}

} // namespace

void GetJoyPos(JSPOS& a, JSPOS& b) {
    const Registers r = CallJoystickService(1);
    a.x = static_cast<int16_t>(r.ax);
    a.y = static_cast<int16_t>(r.bx);
    b.x = static_cast<int16_t>(r.cx);
    b.y = static_cast<int16_t>(r.dx);
}

void GetJoyBut(uint8_t& b1, uint8_t& b2, uint8_t& b3, uint8_t& b4) {
    // AL bits 4..7 read 0 while their button is pressed.
    const uint8_t al = CallJoystickService(0).al();
    b1 = (al & 0x10) == 0;
    b2 = (al & 0x20) == 0;
    b3 = (al & 0x40) == 0;
    b4 = (al & 0x80) == 0;
}

void StandardKalibrierung() {
    x0 = 55;
    y0 = 66;
    minx = 3;
    miny = 3;
    maxx = 112;
    maxy = 124;
}

int ActiveStick() { return aktstick == 2 ? 2 : 1; }

void KoeffLoeschen(koefftyp& h, int n) {
    for (int i = 0; i < n; ++i) h[static_cast<std::size_t>(i)] = 0;
}

int16_t Mittelwert(koefftyp& h, int16_t v, int n) {
    int16_t sum = 0; // 15 samples of at most 255 each fit in 16 bits
    for (int i = 0; i < n - 1; ++i) {
        h[static_cast<std::size_t>(i)] = h[static_cast<std::size_t>(i) + 1];
        sum = static_cast<int16_t>(sum + h[static_cast<std::size_t>(i)]);
    }
    h[static_cast<std::size_t>(n) - 1] = v;
    sum = static_cast<int16_t>(sum + v);
    // The mean rounded half away from zero, in integers.
    const int q = (2 * sum + (sum >= 0 ? n : -n)) / (2 * n);
    return static_cast<int16_t>(q);
}

} // namespace joystick
