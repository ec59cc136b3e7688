// s3mbare TRACE OUT.wav
//
// The reference that s3mrender's speed is measured against: a bare mixing loop that does
// the same work as a module player at nearest-sample interpolation, and nothing else. It
// replays a voice trace (`s3mrender --voices`, VoiceTrace.h): the song's samples as loaded
// and, chunk by chunk, every voice our engine mixed with its position, step, volume, pan
// and loop. So it mixes exactly the voices our render mixes, frame for frame, at the same
// rate into the same output format, and writes the same WAV file length; what it leaves
// out is everything our render does besides (the song engine, the emulated machine, the
// card, DMA and the ring). A trace is used instead of a player of its own so that voice
// count and song length cannot differ between the two (our engine's effects decide them).
//
// The loop is what such a player does: samples turned into 16-bit once at load, one
// multiply per voice and output channel into a 32-bit accumulator, runs up to the loop or
// sample end computed once per run, and one clamp per output value. Exit code 0, or 1 when
// the trace cannot be read or the file not written.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "VoiceTrace.h"

namespace {

using namespace s3mrender;

struct Sample {
    std::vector<int16_t> pcm; // frames x channels
    bool stereo = false;
};

struct Trace {
    TraceHeader header;
    std::vector<Sample> samples;
    std::vector<TraceVoice> voices; // without the closing entry
    uint64_t totalFrames = 0;
};

bool readTrace(const char* path, Trace& t) {
    std::FILE* f = std::fopen(path, "rb");
    if (f == nullptr) return false;
    std::vector<uint8_t> all;
    uint8_t buf[1 << 16];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) all.insert(all.end(), buf, buf + n);
    std::fclose(f);
    size_t at = 0;
    auto take = [&](void* dst, size_t n) {
        if (all.size() - at < n) return false;
        std::memcpy(dst, all.data() + at, n);
        at += n;
        return true;
    };
    if (!take(&t.header, sizeof t.header) || t.header.magic != kTraceMagic) return false;
    for (uint16_t i = 0; i < t.header.sampleCount; ++i) {
        TraceSample ts;
        if (!take(&ts, sizeof ts) || all.size() - at < ts.bytes) return false;
        Sample s;
        s.stereo = ts.stereo != 0;
        const uint8_t* d = all.data() + at;
        if (ts.bits == 16) {
            s.pcm.resize(ts.bytes / 2);
            std::memcpy(s.pcm.data(), d, s.pcm.size() * 2);
        } else {
            s.pcm.resize(ts.bytes);
            for (size_t k = 0; k < ts.bytes; ++k) s.pcm[k] = static_cast<int16_t>((d[k] - 128) * 256);
        }
        at += ts.bytes;
        t.samples.push_back(std::move(s));
    }
    for (TraceVoice v; take(&v, sizeof v);) {
        if (v.sample == kTraceEnd) {
            t.totalFrames = v.atFrame;
            return true;
        }
        if (v.sample >= t.samples.size()) return false;
        t.voices.push_back(v);
    }
    return false;
}

// Adds `frames` output frames of voice v into acc (outChannels entries per frame).
template <bool kSrcStereo, bool kOutStereo>
void mixVoice(const Sample& s, const TraceVoice& v, int32_t* acc, uint32_t frames) {
    const int16_t* pcm = s.pcm.data();
    const uint64_t sampleFrames = s.pcm.size() / (kSrcStereo ? 2 : 1);
    const uint64_t end = std::min<uint64_t>(v.loop ? v.loopEnd : v.length, sampleFrames);
    const int32_t volL = v.volume * (64 - v.pan) / 64, volR = v.volume * v.pan / 64;
    const int32_t volM = v.volume;
    const uint64_t step = v.step;
    uint64_t pos = (uint64_t{v.posInt} << 16) | v.posFrac;
    while (frames > 0) {
        if ((pos >> 16) >= end) {
            if (!v.loop || v.loopEnd <= v.loopStart || v.loopStart >= end) return;
            pos -= uint64_t{v.loopEnd - v.loopStart} << 16;
            if ((pos >> 16) >= end) pos = uint64_t{v.loopStart} << 16;
        }
        uint32_t run = frames;
        if (step > 0) run = static_cast<uint32_t>(std::min<uint64_t>(frames, ((end << 16) - pos + step - 1) / step));
        for (uint32_t i = 0; i < run; ++i) {
            const uint64_t k = pos >> 16;
            if constexpr (kSrcStereo && kOutStereo) {
                acc[0] += pcm[2 * k] * volL;
                acc[1] += pcm[2 * k + 1] * volR;
            } else if constexpr (kSrcStereo) {
                acc[0] += (pcm[2 * k] + pcm[2 * k + 1]) * volM / 2;
            } else if constexpr (kOutStereo) {
                const int32_t x = pcm[k];
                acc[0] += x * volL;
                acc[1] += x * volR;
            } else {
                acc[0] += pcm[k] * volM;
            }
            acc += kOutStereo ? 2 : 1;
            pos += step;
        }
        frames -= run;
    }
}

void mix(const Trace& t, const TraceVoice& v, int32_t* acc, uint32_t frames) {
    const Sample& s = t.samples[v.sample];
    if (t.header.outStereo) {
        s.stereo ? mixVoice<true, true>(s, v, acc, frames) : mixVoice<false, true>(s, v, acc, frames);
    } else {
        s.stereo ? mixVoice<true, false>(s, v, acc, frames) : mixVoice<false, false>(s, v, acc, frames);
    }
}

void putLe(uint8_t* p, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "Aufruf: s3mbare SPUR AUSGABE.wav\n");
        return 1;
    }
    const auto wallStart = std::chrono::steady_clock::now();
    Trace t;
    if (!readTrace(argv[1], t)) {
        std::fprintf(stderr, "s3mbare: %s ist keine lesbare Stimmenspur\n", argv[1]);
        return 1;
    }
    const unsigned channels = t.header.outStereo ? 2 : 1;
    const unsigned bytesPerValue = t.header.outBits == 8 ? 1 : 2;
    const uint32_t frameBytes = channels * bytesPerValue;
    std::remove(argv[2]); // a new file, as s3mrender writes it
    std::FILE* out = std::fopen(argv[2], "wb");
    if (out == nullptr) {
        std::fprintf(stderr, "s3mbare: %s kann nicht angelegt werden\n", argv[2]);
        return 1;
    }
    const uint64_t dataBytes = (t.header.leadFrames + t.totalFrames) * frameBytes;
    uint8_t h[44] = {};
    std::memcpy(h, "RIFF", 4);
    putLe(h + 4, static_cast<uint32_t>(36 + dataBytes), 4);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    putLe(h + 16, 16, 4);
    putLe(h + 20, 1, 2);
    putLe(h + 22, channels, 2);
    putLe(h + 24, t.header.rateHz, 4);
    putLe(h + 28, t.header.rateHz * frameBytes, 4);
    putLe(h + 32, frameBytes, 2);
    putLe(h + 34, bytesPerValue * 8, 2);
    std::memcpy(h + 36, "data", 4);
    putLe(h + 40, static_cast<uint32_t>(dataBytes), 4);
    std::fwrite(h, 1, sizeof h, out);
    // The silence our render's file starts with (the ring primed before the song starts).
    const std::vector<uint8_t> lead(size_t{t.header.leadFrames} * frameBytes, bytesPerValue == 1 ? 0x80 : 0x00);
    std::fwrite(lead.data(), 1, lead.size(), out);

    // The mix is scaled so that every song channel at full volume fits the output range.
    const int64_t gain = (int64_t{1} << 16) * 4 / (64 * std::max<unsigned>(t.header.songChannels, 1));
    std::vector<int32_t> acc;
    std::vector<uint8_t> pcm;
    uint64_t written = 0;
    auto emit = [&](uint32_t frames, bool silent) {
        frames = static_cast<uint32_t>(std::min<uint64_t>(frames, t.totalFrames - written));
        const size_t values = size_t{frames} * channels;
        pcm.resize(values * bytesPerValue);
        for (size_t i = 0; i < values; ++i) {
            const int32_t x = silent ? 0 : static_cast<int32_t>(std::clamp<int64_t>((acc[i] * gain) >> 16, -32768, 32767));
            if (bytesPerValue == 1)
                pcm[i] = static_cast<uint8_t>((x >> 8) + 128);
            else
                putLe(&pcm[2 * i], static_cast<uint16_t>(x), 2);
        }
        std::fwrite(pcm.data(), 1, pcm.size(), out);
        written += frames;
    };
    for (size_t i = 0; i < t.voices.size() && written < t.totalFrames;) {
        const uint64_t at = t.voices[i].atFrame;
        while (written < at && written < t.totalFrames) emit(static_cast<uint32_t>(std::min<uint64_t>(at - written, 4096)), true);
        const uint32_t frames = t.voices[i].frames;
        acc.assign(size_t{frames} * channels, 0);
        for (; i < t.voices.size() && t.voices[i].atFrame == at; ++i) mix(t, t.voices[i], acc.data(), frames);
        if (at + frames > written) {
            // A chunk never overlaps the one before it; skip what the file already has.
            const uint64_t skip = written - at;
            std::memmove(acc.data(), acc.data() + skip * channels, (frames - skip) * channels * sizeof(int32_t));
            emit(static_cast<uint32_t>(frames - skip), false);
        }
    }
    while (written < t.totalFrames) emit(static_cast<uint32_t>(std::min<uint64_t>(t.totalFrames - written, 4096)), true);
    if (std::fclose(out) != 0) {
        std::fprintf(stderr, "s3mbare: Schreibfehler in %s\n", argv[2]);
        return 1;
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    const double seconds = static_cast<double>(t.totalFrames) / t.header.rateHz;
    std::printf("duration %.3f s, %zu voice chunks, speed %.0f x real time\n", seconds, t.voices.size(),
                wall > 0 ? seconds / wall : 0);
    return 0;
}
