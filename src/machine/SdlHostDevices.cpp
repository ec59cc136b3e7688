// Registers the SDL2 audio sink and joystick with the machine when this library is part
// of the program (it is linked as objects, so this initialiser is always kept).
#include "machine/HostDeviceMakers.h"
#include "machine/SdlJoystick.h"

namespace machine {

namespace {
const bool gRegistered = [] {
    registerHostDeviceMakers({&makeSdlAudioSink, &makeSdlJoystick});
    return true;
}();
} // namespace

} // namespace machine
