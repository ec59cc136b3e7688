#include <gtest/gtest.h>

#if VELMORA_HAVE_SDL2
#include <SDL.h>
#endif

#include "machine/HostDeviceStart.h"
#include "machine/Machine.h"
#include "machine/MachineConfig.h"
#include "machine/SdlJoystick.h"
#include "machine/SdlSubsystem.h"

namespace {

using machine::HostStick;
using machine::joystickReading;
using machine::joystickStateFrom;
using machine::PortAxis;

TEST(SdlJoystick, AxisReadingsCentreOnTheDefaultCalibration) {
    struct Case {
        int16_t axis;
        uint8_t x, y;
    };
    // Rest on the default centre (55, 66); the ends just past its corners (3..112, 3..124).
    const Case cases[] = {{-32768, 1, 1}, {-16384, 28, 33}, {0, 55, 66}, {16384, 85, 96}, {32767, 114, 126}};
    // Rest is not midway, so the two halves have different slopes: X has 54 counts to the left and
    // 59 to the right, and half deflection reads 55 - 27 = 28 or 55 + 29.5, rounded to 85.
    for (const Case& c : cases) {
        EXPECT_EQ(joystickReading(c.axis, PortAxis::X), c.x) << c.axis;
        EXPECT_EQ(joystickReading(c.axis, PortAxis::Y), c.y) << c.axis;
    }
    // Neighbouring samples may read the same but must not fall, also where the slopes meet at 0.
    // The loop bound keeps v + 97 within int16_t.
    for (int v = -32768; v + 97 <= 32767; v += 97)
        for (PortAxis a : {PortAxis::X, PortAxis::Y})
            EXPECT_LE(joystickReading(static_cast<int16_t>(v), a), joystickReading(static_cast<int16_t>(v + 97), a));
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
        {"two-axis pad", {{{-32768, 32767}, {true, false}}}, {1, 126, 0, 0}, 0x01},
        {"four axes, four buttons", {{{0, 0, -32768, 32767}, {false, true, true, true}}}, {55, 66, 1, 126}, 0x0E},
        {"second stick is B", {{{0, 0, 0, 0}, {true}}, {{32767, -32768}, {false, true}}}, {55, 66, 114, 1}, 0x09},
        {"one axis only", {{{32767}, {}}}, {114, 0, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto s = joystickStateFrom(c.sticks);
        EXPECT_EQ(s.axes, c.axes);
        EXPECT_EQ(s.buttons, c.buttons);
    }
}

#if VELMORA_HAVE_SDL2
// SDL's virtual devices stand in for real ones: a controller is plugged in, moved, pulled
// out and plugged in again while the source is being read.
TEST(SdlJoystick, ControllersArePickedUpWhenPluggedInAndReadAsAbsentWhenPulledOut) {
    auto source = machine::makeSdlJoystick();
    ASSERT_NE(source, nullptr);
    // The first read waits for SDL and its joystick part to start.
    EXPECT_EQ(source->read().axes, (std::array<uint8_t, 4>{0, 0, 0, 0}));
    if (!machine::sdlSubsystemRunning(SDL_INIT_JOYSTICK)) GTEST_SKIP() << "SDL's joystick subsystem does not start here";

    const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 15, 0);
    ASSERT_GE(index, 0) << SDL_GetError();
    ASSERT_TRUE(SDL_IsGameController(index));
    auto s = source->read();
    EXPECT_EQ(s.axes, (std::array<uint8_t, 4>{55, 66, 55, 66})); // left and right stick at rest
    EXPECT_EQ(s.buttons, 0);

    SDL_Joystick* handle = SDL_JoystickOpen(index);
    ASSERT_NE(handle, nullptr);
    SDL_JoystickSetVirtualAxis(handle, 0, -32768); // left stick fully left and down
    SDL_JoystickSetVirtualAxis(handle, 1, 32767);
    SDL_JoystickSetVirtualButton(handle, SDL_CONTROLLER_BUTTON_B, 1);
    s = source->read();
    EXPECT_EQ(s.axes[0], 1);
    EXPECT_EQ(s.axes[1], 126);
    EXPECT_EQ(s.buttons, 0x02); // B is button 2 of stick A
    SDL_JoystickClose(handle);

    SDL_JoystickDetachVirtual(index);
    s = source->read();
    EXPECT_EQ(s.axes, (std::array<uint8_t, 4>{0, 0, 0, 0}));
    EXPECT_EQ(s.buttons, 0);

    const int again = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 15, 0);
    ASSERT_GE(again, 0);
    EXPECT_EQ(source->read().axes[0], 55);
    SDL_JoystickDetachVirtual(again);
}

// A run that never reads the stick never starts SDL's joystick part; the first read starts
// it, also while the program holds the host devices' own start-up back (a user waits).
TEST(SdlJoystick, SdlsJoystickPartStartsOnTheFirstRead) {
    auto source = machine::makeSdlJoystick();
    ASSERT_NE(source, nullptr);
    EXPECT_FALSE(machine::sdlSubsystemRunning(SDL_INIT_JOYSTICK));
    machine::holdHostDeviceStarts();
    const auto s = source->read();
    machine::releaseHostDeviceStarts();
    EXPECT_EQ(s.axes, (std::array<uint8_t, 4>{0, 0, 0, 0}));
    if (!machine::sdlSubsystemRunning(SDL_INIT_JOYSTICK)) GTEST_SKIP() << "SDL's joystick subsystem does not start here";
    source.reset();
    EXPECT_FALSE(machine::sdlSubsystemRunning(SDL_INIT_JOYSTICK));
}

TEST(SdlJoystick, AutoPutsTheHostsControllerOnTheGamePort) {
    machine::MachineConfig c = machine::MachineConfig::bare(machine::ClockKind::Simulated);
    c.joystick = machine::JoystickKind::Auto;
    machine::Machine m(c);
    ASSERT_EQ(m.joystick().kind(), machine::Joystick::Kind::Host);
    EXPECT_EQ(m.joystick().biosAxes(), (std::array<uint16_t, 4>{0, 0, 0, 0})); // nothing plugged in
    EXPECT_EQ(m.joystick().biosButtons(), 0xF0);                              // no button pressed
    if (!machine::sdlSubsystemRunning(SDL_INIT_JOYSTICK)) GTEST_SKIP() << "no SDL joystick subsystem here";
    const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 15, 0);
    ASSERT_GE(index, 0) << SDL_GetError();
    EXPECT_EQ(m.joystick().biosAxes(), (std::array<uint16_t, 4>{55, 66, 55, 66}));
    SDL_JoystickDetachVirtual(index);
}
#endif

} // namespace
