// Host audio through SDL2. The card's frames are converted on the machine's event thread
// into a bounded AudioQueue; SDL's callback thread pulls from it. The machine never waits
// for the device: opening it (often 100 ms and more, longer where no audio server
// answers) runs on a thread of its own, and what the card plays before the device is
// ready is dropped.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <thread>

#include "machine/AudioQueue.h"
#include "machine/AudioSink.h"
#include "machine/SdlSubsystem.h"

#if VELMORA_HAVE_SDL2
#include <SDL.h>
#endif

namespace machine {

#if VELMORA_HAVE_SDL2
namespace {

class SdlAudioSink final : public AudioSink {
public:
    SdlAudioSink() : opener_([this] { open(); }) {}
    ~SdlAudioSink() override {
        opener_.join();
        // Told at the end of the run, when the program's screen is gone: a line written
        // while the screen is up would stay on it.
        static std::atomic<bool> told{false}; // one line per run, however many machines
        if (failed_ && !told.exchange(true)) std::fprintf(stderr, "velmora: keine Tonausgabe (%s)\n", error_.c_str());
        if (device_ != 0) SDL_CloseAudioDevice(device_); // no callback runs after this
        if (initialised_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    void play(const AudioFormat& format, const uint8_t* data, size_t bytes, AudioGain gain) override {
        if (!ready_.load(std::memory_order_acquire)) return; // not open yet, or no audio
        const double ratio = steeringRatio(queue_->fill(), queue_->config().targetFrames);
        converter_->convert(format, data, bytes, gain, ratio, frames_);
        queue_->push(frames_.data(), frames_.size() / 2);
    }

private:
    // Leaves ready_ false, failed_ set and the reason in error_ when there is no audio to be had. The
    // audio libraries below SDL (ALSA) print their own complaints on stderr; they are kept
    // quiet while the device opens, so the user sees our one line at most.
    void open() {
        const int savedStderr = quietStderr();
        const bool ok = openDevice();
        restoreStderr(savedStderr);
        failed_ = !ok;
        ready_.store(ok, std::memory_order_release);
    }

    static int quietStderr() {
        std::fflush(stderr);
        const int saved = ::dup(2);
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved >= 0 && null >= 0) ::dup2(null, 2);
        if (null >= 0) ::close(null);
        return saved;
    }
    static void restoreStderr(int saved) {
        if (saved < 0) return;
        std::fflush(stderr);
        ::dup2(saved, 2);
        ::close(saved);
    }

    bool openDevice() {
        if (!initSdlSubsystem(SDL_INIT_AUDIO)) {
            error_ = SDL_GetError();
            return false;
        }
        initialised_ = true;
        SDL_AudioSpec want{};
        want.freq = 48000;
        want.format = AUDIO_S16SYS;
        want.channels = 2;
        want.samples = 512;
        want.callback = &SdlAudioSink::callback;
        want.userdata = this;
        SDL_AudioSpec have{};
        // Opens paused: the callback runs only after the queue exists.
        device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
        if (device_ == 0) {
            error_ = SDL_GetError();
            return false;
        }
        const auto rate = static_cast<uint32_t>(have.freq);
        converter_ = std::make_unique<AudioConverter>(rate);
        queue_ = std::make_unique<AudioQueue>(queueConfig(rate));
        SDL_PauseAudioDevice(device_, 0);
        return true;
    }

    static AudioQueue::Config queueConfig(uint32_t rateHz) {
        AudioQueue::Config c;
        c.capacityFrames = rateHz / 4;     // 250 ms
        c.targetFrames = rateHz * 6 / 100; // 60 ms
        c.dropChunkFrames = rateHz / 200;  // 5 ms
        c.rampFrames = rateHz / 500;       // 2 ms
        return c;
    }

    static void callback(void* self, Uint8* stream, int len) {
        auto* out = reinterpret_cast<int16_t*>(stream);
        static_cast<SdlAudioSink*>(self)->queue_->pull(out, static_cast<size_t>(len) / 4);
    }

    SDL_AudioDeviceID device_ = 0;
    bool initialised_ = false;
    std::unique_ptr<AudioConverter> converter_;
    std::unique_ptr<AudioQueue> queue_;
    std::vector<int16_t> frames_;
    std::string error_;
    bool failed_ = false;            // read after the opener has been joined
    std::atomic<bool> ready_{false}; // set once the device and queue above exist
    std::thread opener_;             // last: starts when everything above is built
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

} // namespace machine
