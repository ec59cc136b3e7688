#pragma once
// Makers of the host devices that live outside the core machine library: the SDL2 audio
// sink (AudioOut::Auto) and the SDL2 joystick (JoystickKind::Auto). The library that holds
// them registers its makers when it is linked into a program (SdlHostDevices.cpp), so that
// programs that never play through SDL (the offline tools) neither link nor load SDL.
// Without it AudioOut::Auto plays into a null sink and JoystickKind::Auto leaves the game
// port empty. Threads: registered before main runs, read when a machine is built.
#include <memory>

#include "machine/AudioSink.h"
#include "machine/Joystick.h"

namespace machine {

struct HostDeviceMakers {
    std::unique_ptr<AudioSink> (*audioSink)() = nullptr;
    std::unique_ptr<JoystickSource> (*joystick)() = nullptr;
};

void registerHostDeviceMakers(const HostDeviceMakers& makers);
const HostDeviceMakers& hostDeviceMakers();

} // namespace machine
