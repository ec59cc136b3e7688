#include <gtest/gtest.h>

#include "machine/SdlJoystick.h"

namespace {

using machine::HostStick;
using machine::joystickReading;
using machine::joystickStateFrom;

TEST(SdlJoystick, AxisReadingsSpan1To128) {
    EXPECT_EQ(joystickReading(-32768), 1);
    EXPECT_EQ(joystickReading(32767), 128);
    EXPECT_EQ(joystickReading(0), 65);
    for (int v = -32768; v + 97 <= 32767; v += 97) EXPECT_LE(joystickReading(static_cast<int16_t>(v)), joystickReading(static_cast<int16_t>(v + 97)));
}

TEST(SdlJoystick, SticksMapOntoTheGamePort) {
    struct Case {
        const char* what;
        std::vector<HostStick> sticks;
        std::array<uint8_t, 4> axes;
        uint8_t buttons;
    };
    const Case cases[] = {
        {"none", {}, {0, 0, 0, 0}, 0},
        {"two-axis pad", {{{-32768, 32767}, {true, false}}}, {1, 128, 0, 0}, 0x01},
        {"four axes, four buttons", {{{0, 0, -32768, 32767}, {false, true, true, true}}}, {65, 65, 1, 128}, 0x0E},
        {"second stick is B", {{{0, 0, 0, 0}, {true}}, {{32767, -32768}, {false, true}}}, {65, 65, 128, 1}, 0x09},
        {"one axis only", {{{32767}, {}}}, {128, 0, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto s = joystickStateFrom(c.sticks);
        EXPECT_EQ(s.axes, c.axes);
        EXPECT_EQ(s.buttons, c.buttons);
    }
}

} // namespace
