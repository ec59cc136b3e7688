// Host audio through SDL2. The card's frames are converted on the machine's event thread
// into a bounded AudioQueue; SDL's callback thread pulls from it. The machine never waits
// for the device, and neither does the program's start or end: the device opens and
// closes on a thread of its own (which waits for the program's first screen and for SDL
// to be loaded first; opening often takes 100 ms and more, longer where no audio server
// answers), and what the card plays before the device is ready is dropped.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

#include "machine/AudioQueue.h"
#include "machine/AudioSink.h"
#include "machine/HostDeviceStart.h"
#include "machine/SdlLibrary.h"
#include "machine/SdlSubsystem.h"

#if VELMORA_HAVE_SDL2
#include <dlfcn.h>
#endif
#if VELMORA_HAVE_ALSA
#include <alsa/asoundlib.h>
#endif

namespace machine {

#if VELMORA_HAVE_SDL2
namespace {

// What a sink shares with its device thread. The thread owns the SDL device; the sink
// only reads converter and queue, and only once ready is set.
struct SharedAudio {
    std::atomic<bool> ready{false};
    std::unique_ptr<AudioConverter> converter;
    std::unique_ptr<AudioQueue> queue;
    bool sinkGone = false;    // under deviceThreads().mutex
    bool threadEnded = false; // under deviceThreads().mutex
};

// The device threads. A thread whose sink is gone still has to close its device; a new
// sink opens only after such devices are closed, as drivers with a single device (SDL's
// dummy and disk drivers, some hosts) refuse a second one.
// Never destroyed: a thread may still close its device while the process exits.
struct DeviceThreads {
    std::mutex mutex;
    std::condition_variable changed;
    int running = 0;
    int orphans = 0; // threads whose sink is gone
};
DeviceThreads& deviceThreads() {
    static auto* threads = new DeviceThreads;
    return *threads;
}

#if VELMORA_HAVE_ALSA
void ignoreAlsaMessage(const char*, int, const char*, int, const char*, ...) {}
#endif

// The audio libraries below SDL (ALSA) print their complaints on standard error: a host
// without a sound card would see a dozen lines of them. The user gets our one line instead.
// ALSA is reached the way SDL reaches it, by its file: the one SDL maps is the same.
void quietAudioLibraries() {
#if VELMORA_HAVE_ALSA
    static std::once_flag once;
    std::call_once(once, [] {
        void* alsa = ::dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL); // never closed
        if (!alsa) return; // no ALSA: nothing below SDL to quieten
        if (auto set = reinterpret_cast<decltype(&snd_lib_error_set_handler)>(::dlsym(alsa, "snd_lib_error_set_handler")))
            set(&ignoreAlsaMessage);
    });
#endif
}

AudioQueue::Config queueConfig(uint32_t rateHz) {
    AudioQueue::Config c;
    c.capacityFrames = rateHz / 4;     // 250 ms
    c.targetFrames = rateHz * 6 / 100; // 60 ms
    c.dropChunkFrames = rateHz / 200;  // 5 ms
    c.rampFrames = rateHz / 500;       // 2 ms
    return c;
}

void pullFrames(void* shared, Uint8* stream, int len) {
    auto* out = reinterpret_cast<int16_t*>(stream);
    static_cast<SharedAudio*>(shared)->queue->pull(out, static_cast<size_t>(len) / 4);
}

// Opens paused, so that the callback runs only after the queue exists; 0 on failure.
SDL_AudioDeviceID openDevice(const SdlLibrary& sdl, SharedAudio& s) {
    SDL_AudioSpec want{};
    want.freq = 48000;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 512;
    want.callback = &pullFrames;
    want.userdata = &s;
    SDL_AudioSpec have{};
    const SDL_AudioDeviceID device = sdl.OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (device == 0) return 0;
    const auto rate = static_cast<uint32_t>(have.freq);
    s.converter = std::make_unique<AudioConverter>(rate);
    s.queue = std::make_unique<AudioQueue>(queueConfig(rate));
    return device;
}

// Without audio the run says so in one line, however many machines are built.
void tellNoAudio(const std::string& reason) {
    static std::atomic<bool> told{false};
    if (!told.exchange(true)) std::fprintf(stderr, "velmora: keine Tonausgabe (%s)\n", reason.c_str());
}

// The device thread: opens the device, plays until the sink is gone, closes it. Without
// audio it tells so and stops SDL's audio again at once, so nothing of it keeps running
// for the rest of the run.
void runDevice(SharedAudio& s) {
    DeviceThreads& threads = deviceThreads();
    const auto gone = [&] {
        std::lock_guard lock(threads.mutex); // taken inside the start's wait, never around it
        return s.sinkGone;
    };
    if (!waitForHostDeviceStart(gone)) return;
    {
        std::unique_lock lock(threads.mutex);
        threads.changed.wait(lock, [&] { return threads.orphans == 0 || s.sinkGone; });
        if (s.sinkGone) return;
    }
    const SdlLibrary* sdl = sdlLibrary();
    if (!sdl) return tellNoAudio(missingSdlReason());
    quietAudioLibraries();
    const bool initialised = initSdlSubsystem(SDL_INIT_AUDIO);
    const SDL_AudioDeviceID device = initialised ? openDevice(*sdl, s) : 0;
    if (device == 0) {
        // SDL's reason is English and says it is SDL's; the rest of the line is ours.
        tellNoAudio(std::string("Grund laut SDL: ") + sdl->GetError());
    } else {
        s.ready.store(true, std::memory_order_release);
        sdl->PauseAudioDevice(device, 0);
        std::unique_lock lock(threads.mutex);
        threads.changed.wait(lock, [&] { return s.sinkGone; });
        lock.unlock();
        sdl->CloseAudioDevice(device); // no callback runs after this
    }
    if (initialised) quitSdlSubsystem(SDL_INIT_AUDIO);
    sdl->TLSCleanup(); // SDL's per-thread error text, made on this thread
}

class SdlAudioSink final : public AudioSink {
public:
    SdlAudioSink() : shared_(std::make_shared<SharedAudio>()) {
        {
            std::lock_guard lock(deviceThreads().mutex);
            ++deviceThreads().running;
        }
        std::thread([s = shared_] {
            runDevice(*s);
            DeviceThreads& threads = deviceThreads();
            std::lock_guard lock(threads.mutex);
            s->threadEnded = true;
            if (s->sinkGone) --threads.orphans;
            --threads.running;
            threads.changed.notify_all();
        }).detach();
    }

    // Returns at once; the device thread closes the device.
    ~SdlAudioSink() override {
        DeviceThreads& threads = deviceThreads();
        {
            std::lock_guard lock(threads.mutex);
            shared_->sinkGone = true;
            if (!shared_->threadEnded) ++threads.orphans;
            threads.changed.notify_all();
        }
        wakeHostDeviceStartWaiters();
    }

    // Heard once the device plays; before that, and for good without audio, nothing is.
    bool live() const override { return shared_->ready.load(std::memory_order_acquire); }

    void play(const AudioFormat& format, const uint8_t* data, size_t bytes, AudioGain gain) override {
        SharedAudio& s = *shared_;
        if (!s.ready.load(std::memory_order_acquire)) return; // not open yet, or no audio
        const double ratio = steeringRatio(s.queue->fill(), s.queue->config().targetFrames);
        s.converter->convert(format, data, bytes, gain, ratio, frames_);
        s.queue->push(frames_.data(), frames_.size() / 2);
    }

private:
    std::shared_ptr<SharedAudio> shared_;
    std::vector<int16_t> frames_;
};

} // namespace
#endif

std::unique_ptr<AudioSink> makeSdlAudioSink() {
#if VELMORA_HAVE_SDL2
    return std::make_unique<SdlAudioSink>();
#else
    return makeNullSink();
#endif
}

int sdlAudioThreadsForTests() {
#if VELMORA_HAVE_SDL2
    std::lock_guard lock(deviceThreads().mutex);
    return deviceThreads().running;
#else
    return 0;
#endif
}

} // namespace machine
