#pragma once
// Host audio output. An emulated device hands every block of PCM it plays to a sink; the
// sink never blocks and never sets the machine's pace.
//
//   NullSink    discards everything (AudioOut::None, or no audio device)
//   WavFileSink writes the PCM exactly as played into a RIFF WAV file (AudioOut::WavFile)
//   SdlAudioSink plays through SDL2 (AudioOut::Auto); it pulls from a bounded queue in
//               SDL's callback thread and falls back to silence on underrun; until the
//               device is open it drops what it is given
//
// Threads: play() is called on the machine's event thread with the CPU lock held.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace machine {

struct AudioFormat {
    uint32_t rateHz = 22050; // frames per second
    uint8_t channels = 1;    // 1 or 2, interleaved left first
    uint8_t bits = 8;        // 8 or 16 (16-bit samples little endian)
    bool isSigned = false;   // 8-bit PCM is unsigned on the card, 16-bit signed

    uint32_t frameBytes() const { return channels * (bits / 8u); }
    bool operator==(const AudioFormat&) const = default;
};

// Linear volume the card's mixer applies to what it plays (1.0 = unchanged). A file sink
// ignores it and keeps the PCM as it came from memory.
struct AudioGain {
    float left = 1.0f;
    float right = 1.0f;
};

class AudioSink {
public:
    virtual ~AudioSink() = default;
    // bytes is a whole number of frames of format.
    virtual void play(const AudioFormat& format, const uint8_t* data, size_t bytes, AudioGain gain) = 0;
    // True when what is played is heard as it is played (a sound device, not a file or
    // nothing): the card must then keep real time.
    virtual bool live() const { return false; }
    // What is played after the first `bytes` bytes is left out: a file ends there, also
    // where it holds more already. A sink that plays as it goes has played it.
    virtual void endAt(uint64_t bytes) { (void)bytes; }
};

std::unique_ptr<AudioSink> makeNullSink();

// The file is written at close (destruction) with its final RIFF header; the first format
// played fixes the file's format, and blocks in any other format are left out (a WAV file
// holds one format). A file that cannot be created gives one line on stderr and no output.
std::unique_ptr<AudioSink> makeWavFileSink(const std::string& path);

// SDL2 audio (library velmora_machine_sdl; machines reach it through HostDeviceMakers.h);
// a NullSink when SDL2 is missing. The device opens on a thread of its own and
// the sink drops what it is given until the device plays; without audio (SDL's audio
// fails to start or no device opens) it stays silent, after one line on stderr at most.
// Destroying it never waits for the device.
std::unique_ptr<AudioSink> makeSdlAudioSink();
// Tests: device threads of SDL sinks that have not ended yet (a sink's thread ends after
// its device is closed and SDL's audio is stopped again).
int sdlAudioThreadsForTests();

} // namespace machine
