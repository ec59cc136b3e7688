#pragma once
// Starting a part of SDL (audio, joystick) for the machine's host devices. SDL is told
// first to leave the process's signals alone: the host's own handlers switch the motors
// off and end the run in order, and SDL's would only queue a quit event nobody reads.
#if VELMORA_HAVE_SDL2
#include <cstdint>

namespace machine {

// SDL_InitSubSystem after the hint; true when the subsystem runs.
bool initSdlSubsystem(uint32_t flags);

} // namespace machine
#endif
