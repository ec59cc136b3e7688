#include "machine/SdlSubsystem.h"

#if VELMORA_HAVE_SDL2
#include <SDL.h>

#include <mutex>

namespace machine {

namespace {

std::mutex gSdlMutex;

} // namespace

bool initSdlSubsystem(uint32_t flags, std::initializer_list<SdlHint> hints) {
    std::lock_guard lock(gSdlMutex);
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    for (const SdlHint& h : hints) SDL_SetHint(h.first, h.second);
    return SDL_InitSubSystem(flags) == 0;
}

void quitSdlSubsystem(uint32_t flags) {
    std::lock_guard lock(gSdlMutex);
    SDL_QuitSubSystem(flags);
}

bool sdlSubsystemRunning(uint32_t flags) {
    std::lock_guard lock(gSdlMutex);
    return SDL_WasInit(flags) == flags;
}

} // namespace machine
#endif
