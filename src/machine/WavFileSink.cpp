// Audio sinks that need no host audio: the null sink and the WAV file writer.
//
// The WAV file holds the PCM exactly as the card fetched it from memory: 8-bit data stays
// as it is (unsigned on the card's usual formats), 16-bit little endian signed. The first
// format played fixes the file's format; blocks of any other format are left out, and
// nothing is converted (a signed 8-bit or unsigned 16-bit stream is stored as it came,
// though WAV readers take 8-bit as unsigned and 16-bit as signed). One exception: while
// the file holds less than kSettleMs of sound, a new format starts the file over, so that
// the single sample of a driver's IRQ probe does not fix the format of a whole session.
// The data is gathered and written in blocks of up to a second of sound and at most
// kBlockMaxBytes; the sizes in the header are brought up to date after each block and at
// close. An end set with endAt cuts the file there at close (what came after it is left
// out, also where it was written already). The block's memory is taken once, at its full
// size: grown piece by piece it would be copied and fresh pages faulted in at every step.
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include <fcntl.h>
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
        fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd_ < 0) {
            std::fprintf(stderr, "velmora: WAV-Datei %s kann nicht angelegt werden: %s\n", path.c_str(),
                         std::strerror(errno));
            return;
        }
        writeHeader(); // a valid (empty) file even if nothing is ever played
    }

    ~WavFileSink() override {
        if (fd_ < 0) return;
        if (!failed_) {
            cutAtEnd();
            flushBlock();
            writeHeader();
        }
        if (::close(fd_) != 0) fail();
    }

    void play(const AudioFormat& format, const uint8_t* data, size_t bytes, AudioGain) override {
        if (fd_ < 0 || failed_) return;
        if (!haveFormat_) {
            format_ = format;
            haveFormat_ = true;
            block_.reserve(blockBytes());
        } else if (!(format == format_)) {
            if (dataBytes() * 1000 >= uint64_t{kSettleMs} * format_.rateHz * format_.frameBytes()) return;
            startOver(format);
            if (failed_) return;
        }
        // RIFF sizes are 32-bit: stop at what the header can describe, on a frame boundary.
        // Nothing goes past the end once it is set.
        const uint64_t limit = std::min(kMaxData, end_);
        if (dataBytes() >= limit) return;
        const uint64_t room = limit - dataBytes();
        size_t n = bytes;
        if (n > room) n = static_cast<size_t>(room - room % format.frameBytes());
        if (n == 0) return;
        // The file is written in blocks of up to a second of sound, and the header catches
        // up after each, so a run that ends without closing the sink still leaves a
        // readable file that is at most a block short. A block is filled to its size and
        // no further, so its memory is never grown.
        while (n > 0) {
            const size_t take = std::min(n, blockBytes() - block_.size());
            block_.insert(block_.end(), data, data + take);
            data += take;
            n -= take;
            if (block_.size() >= blockBytes()) {
                flushBlock();
                if (failed_) return;
                writeHeader();
            }
        }
    }

    void endAt(uint64_t bytes) override { end_ = std::min(end_, bytes); }

private:
    static constexpr uint64_t kMaxData = 0xFFFFFFFFull - 36 - 1;
    static constexpr uint32_t kSettleMs = 50;
    static constexpr size_t kBlockMaxBytes = 64 * 1024; // stays in the cache while it fills
    // Accepted so far, in the file or in the block.
    uint64_t dataBytes() const { return writtenBytes_ + block_.size(); }
    size_t blockBytes() const {
        const size_t second = std::max<size_t>(size_t{format_.rateHz} * format_.frameBytes(), 1);
        return std::min(second, kBlockMaxBytes);
    }

    void startOver(const AudioFormat& format) {
        format_ = format;
        writtenBytes_ = 0;
        block_.clear();
        block_.reserve(blockBytes());
        if (::ftruncate(fd_, 0) != 0) {
            fail();
            return;
        }
        writeHeader();
    }

    // What lies past the end leaves the block and, where it was written already, the file.
    void cutAtEnd() {
        if (dataBytes() <= end_) return;
        if (writtenBytes_ <= end_) {
            block_.resize(static_cast<size_t>(end_ - writtenBytes_));
            return;
        }
        block_.clear();
        writtenBytes_ = end_;
        if (::ftruncate(fd_, static_cast<off_t>(44 + end_)) != 0) fail();
    }

    // Appends the block after what the file holds.
    void flushBlock() {
        const uint8_t* p = block_.data();
        size_t left = block_.size();
        off_t at = static_cast<off_t>(44 + writtenBytes_);
        while (left > 0) {
            const ssize_t n = ::pwrite(fd_, p, left, at);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                fail();
                return;
            }
            p += n;
            left -= static_cast<size_t>(n);
            at += n;
        }
        writtenBytes_ += block_.size();
        block_.clear();
    }

    // The header for the data the file holds.
    void writeHeader() {
        const auto h = wavHeader(format_, static_cast<uint32_t>(writtenBytes_));
        if (::pwrite(fd_, h.data(), h.size(), 0) != static_cast<ssize_t>(h.size())) fail();
    }

    void fail() {
        if (failed_) return;
        failed_ = true;
        std::fprintf(stderr, "velmora: Schreibfehler in WAV-Datei %s\n", path_.c_str());
    }

    std::string path_;
    int fd_ = -1;
    AudioFormat format_{};
    bool haveFormat_ = false;
    bool failed_ = false;
    uint64_t writtenBytes_ = 0; // in the file
    uint64_t end_ = UINT64_MAX; // endAt
    std::vector<uint8_t> block_;
};

} // namespace

std::unique_ptr<AudioSink> makeNullSink() { return std::make_unique<NullSink>(); }

std::unique_ptr<AudioSink> makeWavFileSink(const std::string& path) { return std::make_unique<WavFileSink>(path); }

} // namespace machine
