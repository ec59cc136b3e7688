#include "machine/SdlLibrary.h"

#if VELMORA_HAVE_SDL2
#include <dlfcn.h>
#include <pthread.h>
#include <sched.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace machine {

namespace {

enum class LoadState { NotStarted, Loading, Loaded, Missing };

struct Loader {
    std::mutex mutex;
    std::condition_variable done;
    LoadState state = LoadState::NotStarted;
    SdlLibrary library;
    std::string missing; // why, when Missing
};
// Never destroyed: the loading thread may still finish while the process exits.
Loader& loader() {
    static auto* l = new Loader;
    return *l;
}

// Fills `library` from the loaded file; the name of the first function it lacks, or "".
std::string resolve(void* handle, SdlLibrary& library) {
#define VELMORA_SDL_RESOLVE(name)                                                                       \
    library.name = reinterpret_cast<decltype(library.name)>(::dlsym(handle, "SDL_" #name));             \
    if (!library.name) return "SDL_" #name;
    VELMORA_SDL_FUNCTIONS(VELMORA_SDL_RESOLVE)
#undef VELMORA_SDL_RESOLVE
    return "";
}

// Loads the library on the calling thread and tells the waiters.
void loadHere() {
    SdlLibrary library;
    std::string missing;
    if (void* handle = ::dlopen(kSdlLibraryFile, RTLD_NOW | RTLD_LOCAL)) {
        if (const std::string lacking = resolve(handle, library); !lacking.empty())
            missing = std::string(kSdlLibraryFile) + " ist zu alt, ihr fehlt " + lacking;
    } else {
        const char* why = ::dlerror();
        missing = std::string(kSdlLibraryFile) + " lässt sich nicht laden: " + (why ? why : "unbekannt");
    }
    Loader& l = loader();
    std::lock_guard lock(l.mutex);
    if (missing.empty()) {
        l.library = library;
        l.state = LoadState::Loaded;
    } else {
        l.missing = missing;
        l.state = LoadState::Missing;
    }
    l.done.notify_all();
}

void loadAtIdlePriority() {
    // The program's own threads come first; where it is refused the load simply runs as
    // an ordinary thread.
    sched_param idle{};
    (void)pthread_setschedparam(pthread_self(), SCHED_IDLE, &idle);
    loadHere();
}

// Under the loader's mutex.
void startLocked(Loader& l) {
    if (l.state != LoadState::NotStarted) return;
    l.state = LoadState::Loading;
    try {
        std::thread(loadAtIdlePriority).detach();
    } catch (const std::system_error&) {
        l.missing = "kein Thread für das Laden von " + std::string(kSdlLibraryFile);
        l.state = LoadState::Missing;
    }
}

// Waits until the load that is under way has ended; the library, or nullptr.
const SdlLibrary* loadedAfterWait(Loader& l, std::unique_lock<std::mutex>& lock) {
    l.done.wait(lock, [&] { return l.state != LoadState::Loading; });
    return l.state == LoadState::Loaded ? &l.library : nullptr;
}

} // namespace

const SdlLibrary* sdlLibrary() {
    Loader& l = loader();
    std::unique_lock lock(l.mutex);
    startLocked(l);
    return loadedAfterWait(l, lock);
}

const SdlLibrary* sdlLibraryNow() {
    Loader& l = loader();
    std::unique_lock lock(l.mutex);
    if (l.state == LoadState::NotStarted) {
        l.state = LoadState::Loading;
        lock.unlock();
        loadHere();
        lock.lock();
    }
    return loadedAfterWait(l, lock);
}

std::string missingSdlReason() {
    Loader& l = loader();
    std::lock_guard lock(l.mutex);
    return l.missing;
}

} // namespace machine
#endif
