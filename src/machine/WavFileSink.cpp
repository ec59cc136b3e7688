// Audio sinks that need no host audio: the null sink and the WAV file writer.
//
// The WAV file holds the PCM exactly as the card fetched it from memory: 8-bit data stays
// as it is (unsigned on the card's usual formats), 16-bit little endian signed. The first
// format played fixes the file's format; blocks of any other format are left out, and
// nothing is converted (a signed 8-bit or unsigned 16-bit stream is stored as it came,
// though WAV readers take 8-bit as unsigned and 16-bit as signed). One exception: while
// the file holds less than kSettleMs of sound, a new format starts the file over, so that
// the single sample of a driver's IRQ probe does not fix the format of a whole session.
// The data is appended as it is played; the sizes in the header are brought up to date
// about once a second and at close.
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <unistd.h>

#include "machine/AudioSink.h"

namespace machine {

namespace {

class NullSink final : public AudioSink {
public:
    void play(const AudioFormat&, const uint8_t*, size_t, AudioGain) override {}
};

void putLe16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void putLe32(uint8_t* p, uint32_t v) {
    putLe16(p, v);
    putLe16(p + 2, v >> 16);
}

std::array<uint8_t, 44> wavHeader(const AudioFormat& f, uint32_t dataBytes) {
    std::array<uint8_t, 44> h{};
    std::memcpy(&h[0], "RIFF", 4);
    putLe32(&h[4], 36 + dataBytes);
    std::memcpy(&h[8], "WAVEfmt ", 8);
    putLe32(&h[16], 16);
    putLe16(&h[20], 1); // PCM
    putLe16(&h[22], f.channels);
    putLe32(&h[24], f.rateHz);
    putLe32(&h[28], f.rateHz * f.frameBytes());
    putLe16(&h[32], f.frameBytes());
    putLe16(&h[34], f.bits);
    std::memcpy(&h[36], "data", 4);
    putLe32(&h[40], dataBytes);
    return h;
}

class WavFileSink final : public AudioSink {
public:
    explicit WavFileSink(const std::string& path) : path_(path) {
        file_ = std::fopen(path.c_str(), "wb");
        if (!file_) {
            std::fprintf(stderr, "velmora: WAV-Datei %s kann nicht angelegt werden: %s\n", path.c_str(),
                         std::strerror(errno));
            return;
        }
        writeHeader(); // a valid (empty) file even if nothing is ever played
    }

    ~WavFileSink() override {
        if (!file_) return;
        if (std::fseek(file_, 0, SEEK_SET) == 0) writeHeader();
        if (std::fclose(file_) != 0) fail();
    }

    void play(const AudioFormat& format, const uint8_t* data, size_t bytes, AudioGain) override {
        if (!file_ || failed_) return;
        if (!haveFormat_) {
            format_ = format;
            haveFormat_ = true;
        } else if (!(format == format_)) {
            if (dataBytes_ * 1000 >= uint64_t{kSettleMs} * format_.rateHz * format_.frameBytes()) return;
            startOver(format);
            if (failed_) return;
        }
        // RIFF sizes are 32-bit: stop at what the header can describe, on a frame boundary.
        const uint64_t room = kMaxData - dataBytes_;
        size_t n = bytes;
        if (n > room) n = static_cast<size_t>(room - room % format.frameBytes());
        if (n == 0) return;
        if (std::fwrite(data, 1, n, file_) != n) {
            fail();
            return;
        }
        dataBytes_ += n;
        // About once a second the header catches up, so a run that ends without closing
        // the sink still leaves a readable file.
        sinceHeader_ += n;
        if (sinceHeader_ >= static_cast<uint64_t>(format_.rateHz) * format_.frameBytes()) {
            sinceHeader_ = 0;
            if (std::fseek(file_, 0, SEEK_SET) == 0) writeHeader();
        }
    }

private:
    static constexpr uint64_t kMaxData = 0xFFFFFFFFull - 36 - 1;
    static constexpr uint32_t kSettleMs = 50;

    void startOver(const AudioFormat& format) {
        format_ = format;
        dataBytes_ = 0;
        sinceHeader_ = 0;
        std::fflush(file_);
        if (std::fseek(file_, 0, SEEK_SET) != 0 || ::ftruncate(::fileno(file_), 0) != 0) {
            fail();
            return;
        }
        writeHeader();
    }

    void writeHeader() {
        const auto h = wavHeader(format_, static_cast<uint32_t>(dataBytes_));
        if (std::fwrite(h.data(), 1, h.size(), file_) != h.size()) fail();
        std::fseek(file_, 0, SEEK_END);
    }

    void fail() {
        if (failed_) return;
        failed_ = true;
        std::fprintf(stderr, "velmora: Schreibfehler in WAV-Datei %s\n", path_.c_str());
    }

    std::string path_;
    std::FILE* file_ = nullptr;
    AudioFormat format_{};
    bool haveFormat_ = false;
    bool failed_ = false;
    uint64_t dataBytes_ = 0;
    uint64_t sinceHeader_ = 0;
};

} // namespace

std::unique_ptr<AudioSink> makeNullSink() { return std::make_unique<NullSink>(); }

std::unique_ptr<AudioSink> makeWavFileSink(const std::string& path) { return std::make_unique<WavFileSink>(path); }

} // namespace machine
