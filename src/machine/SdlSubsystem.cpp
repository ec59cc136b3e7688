#include "machine/SdlSubsystem.h"

#if VELMORA_HAVE_SDL2
#include <SDL.h>

namespace machine {

bool initSdlSubsystem(uint32_t flags) {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    return SDL_InitSubSystem(flags) == 0;
}

} // namespace machine
#endif
