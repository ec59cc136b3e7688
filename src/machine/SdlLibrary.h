#pragma once
// SDL2, loaded by the program itself (dlopen) the first time a host device needs it, so
// that a run that plays nothing through SDL and never reads a host joystick never maps SDL
// and the fifty libraries below it (PulseAudio, X11, Wayland, ...), and a run that does
// maps them after its first screen. SDL's headers give the types; the program does not
// link SDL.
//
// A device that sets itself up in the background (the audio device thread) has the
// library loaded on a thread of its own at idle priority (sdlLibrary()): on a busy core it
// gets the processor only while the program waits. One that a user waits for (the
// joystick's first read) loads it on its own thread, at its own priority
// (sdlLibraryNow()). Either waits for a load already under way; nothing of SDL is ever
// unloaded. Threads: every function here may be called from any thread.
#if VELMORA_HAVE_SDL2
#include <SDL.h>

#include <string>

namespace machine {

// The SDL functions the host devices call, by their names without the "SDL_" prefix.
#define VELMORA_SDL_FUNCTIONS(X)                                                                          \
    X(SetHint) X(InitSubSystem) X(QuitSubSystem) X(WasInit) X(GetError) X(TLSCleanup) X(OpenAudioDevice) \
    X(PauseAudioDevice) X(CloseAudioDevice) X(NumJoysticks) X(JoystickOpen) X(JoystickClose)            \
    X(JoystickGetAttached) X(JoystickNumAxes) X(JoystickNumButtons) X(JoystickGetAxis)                  \
    X(JoystickGetButton) X(JoystickEventState) X(IsGameController) X(GameControllerOpen)                 \
    X(GameControllerClose) X(GameControllerGetJoystick) X(GameControllerGetAxis)                        \
    X(GameControllerGetButton) X(GameControllerUpdate) X(GameControllerEventState)

struct SdlLibrary {
#define VELMORA_SDL_POINTER(name) decltype(&::SDL_##name) name = nullptr;
    VELMORA_SDL_FUNCTIONS(VELMORA_SDL_POINTER)
#undef VELMORA_SDL_POINTER
};

// The file asked for: the ABI-stable name of SDL2, as the package installs it.
inline constexpr const char* kSdlLibraryFile = "libSDL2-2.0.so.0";

// Waits until the library is loaded (starting the load at idle priority if nobody has).
// nullptr when it cannot be loaded or lacks a function; missingSdlReason() then says why.
const SdlLibrary* sdlLibrary();
// The same, but a load nobody has begun yet runs here, on the calling thread.
const SdlLibrary* sdlLibraryNow();
// Why SDL could not be loaded, in German, for the program's end line (empty while it is
// loaded or not yet tried).
std::string missingSdlReason();

} // namespace machine
#endif
