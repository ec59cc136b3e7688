#include "machine/SdlSubsystem.h"

#if VELMORA_HAVE_SDL2
#include "machine/SdlLibrary.h"

#include <condition_variable>
#include <mutex>
#include <vector>

namespace machine {

namespace {

// The lock is a flag under a mutex rather than a mutex held through SDL's work, so that a
// quit can see it taken and leave itself to the holder: stopping the audio can take 100 ms
// and more (SDL joins ALSA's hot-plug thread, which sleeps in 100 ms steps), and the end of
// the run must not wait for that to stop the joystick.
struct SdlLock {
    std::mutex mutex;
    std::condition_variable free;
    bool taken = false;
    std::vector<uint32_t> deferredQuits; // left to whoever holds the lock
};
SdlLock& sdlLock() {
    static auto* lock = new SdlLock; // never destroyed: a thread may release it during exit
    return *lock;
}

void take() {
    SdlLock& l = sdlLock();
    std::unique_lock lock(l.mutex);
    l.free.wait(lock, [&] { return !l.taken; });
    l.taken = true;
}

// Runs the quits left meanwhile before the lock goes.
void release() {
    SdlLock& l = sdlLock();
    std::unique_lock lock(l.mutex);
    while (!l.deferredQuits.empty()) {
        const std::vector<uint32_t> quits = std::move(l.deferredQuits);
        l.deferredQuits.clear();
        lock.unlock();
        for (uint32_t flags : quits) sdlLibrary()->QuitSubSystem(flags);
        lock.lock();
    }
    l.taken = false;
    l.free.notify_one();
}

} // namespace

bool initSdlSubsystem(uint32_t flags, std::initializer_list<SdlHint> hints) {
    const SdlLibrary* sdl = sdlLibrary();
    if (!sdl) return false;
    take();
    sdl->SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    for (const SdlHint& h : hints) sdl->SetHint(h.first, h.second);
    const bool ok = sdl->InitSubSystem(flags) == 0;
    release();
    return ok;
}

void quitSdlSubsystem(uint32_t flags) {
    SdlLock& l = sdlLock();
    {
        std::lock_guard lock(l.mutex);
        if (l.taken) {
            l.deferredQuits.push_back(flags);
            return;
        }
        l.taken = true;
    }
    sdlLibrary()->QuitSubSystem(flags);
    release();
}

bool sdlSubsystemRunning(uint32_t flags) {
    const SdlLibrary* sdl = sdlLibrary();
    if (!sdl) return false;
    take();
    const bool running = sdl->WasInit(flags) == flags;
    release();
    return running;
}

} // namespace machine
#endif
