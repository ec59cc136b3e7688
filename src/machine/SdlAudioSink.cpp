// Host audio through SDL2. The card's frames are converted on the machine's event thread
// into a bounded AudioQueue; SDL's callback thread pulls from it. The machine never waits
// for the device.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>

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
    SdlAudioSink() = default;
    ~SdlAudioSink() override {
        if (device_ != 0) SDL_CloseAudioDevice(device_); // no callback runs after this
        if (initialised_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    // False (after one line on stderr) when there is no audio to be had. The audio
    // libraries below SDL (ALSA) print their own complaints on stderr; they are kept quiet
    // while the device opens, so the user sees our one line at most.
    bool open() {
        const int savedStderr = quietStderr();
        const bool ok = openDevice();
        restoreStderr(savedStderr);
        // One line per run, however many machines are built.
        static std::atomic<bool> told{false};
        if (!ok && !told.exchange(true)) std::fprintf(stderr, "velmora: keine Tonausgabe (%s)\n", error_.c_str());
        return ok;
    }

    bool live() const override { return true; } // made only where the device opened

    void play(const AudioFormat& format, const uint8_t* data, size_t bytes, AudioGain gain) override {
        const double ratio = steeringRatio(queue_->fill(), queue_->config().targetFrames);
        converter_->convert(format, data, bytes, gain, ratio, frames_);
        queue_->push(frames_.data(), frames_.size() / 2);
    }

private:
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
};

} // namespace
#endif

std::unique_ptr<AudioSink> makeSdlAudioSink() {
#if VELMORA_HAVE_SDL2
    auto sink = std::make_unique<SdlAudioSink>();
    if (!sink->open()) return makeNullSink();
    return sink;
#else
    return makeNullSink();
#endif
}

} // namespace machine
