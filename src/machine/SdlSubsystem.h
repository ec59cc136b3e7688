#pragma once
// Starting and stopping a part of SDL (audio, joystick) for the machine's host devices.
// SDL's init and quit are not thread-safe, and the audio device and the joystick each
// start on a thread of their own: every init and quit goes through one process-wide lock
// here. SDL is told first to leave the process's signals alone: the
// host's own handlers switch the motors off and end the run in order, and SDL's would only
// queue a quit event nobody reads.
#if VELMORA_HAVE_SDL2
#include <cstdint>
#include <initializer_list>
#include <utility>

namespace machine {

using SdlHint = std::pair<const char*, const char*>; // name, value

// SDL_InitSubSystem after the hints; true when the subsystem runs (false also when SDL
// cannot be loaded). Waits for the library.
bool initSdlSubsystem(uint32_t flags, std::initializer_list<SdlHint> hints = {});
// After a successful init only. Never waits: while another thread starts or stops a part
// of SDL, the quit is left to that thread, which runs it before anything else of SDL
// starts.
void quitSdlSubsystem(uint32_t flags);
// True while every subsystem in flags runs (waits for the library).
bool sdlSubsystemRunning(uint32_t flags);

} // namespace machine
#endif
