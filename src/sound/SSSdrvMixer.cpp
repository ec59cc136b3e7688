// The mixing pass, the eight mixing routines, volume and clip tables, conversion into the
// DMA ring, silence and the chunk size.
//
// Threads: mixingPass and everything it calls run in the timer interrupt with the CPU lock
// held; the table builders and setChunkFromTempo also run from the main program.
#include "sound/SSSdrvMixer.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "platform/Memory.h"
#include "sound/SSSdrv.h"
#include "sound/SSSdrvSamples.h"


namespace {

uint8_t* basePtr(uint32_t offset) { return LinearPtr(static_cast<uint32_t>(drv.mixLayout.segment) * 16 + offset); }

template <class E> E load(const uint8_t* p) {
    E e;
    std::memcpy(&e, p, sizeof e);
    return e;
}
template <class E> void save(uint8_t* p, E e) { std::memcpy(p, &e, sizeof e); }

template <class E> E wrapAdd(E a, E b) {
    using U = std::make_unsigned_t<E>;
    return static_cast<E>(static_cast<U>(static_cast<U>(a) + static_cast<U>(b)));
}

// Volume indexes of one voice.
struct VolIdx {
    unsigned full, half, left, right;
};

VolIdx volumeIndexes(unsigned vol, unsigned pan) {
    VolIdx x{};
    x.full = (vol + 1) / 2;
    x.half = (x.full + 1) / 2;
    x.left = (((64 - pan) * vol / 64) + 1) / 2;
    x.right = ((pan * vol / 64) + 1) / 2;
    return x;
}

// One run of a mixing routine: `frames` output frames from src (index idx, fraction frac)
// into out. R is the routine index, E the table and mix entry type.
template <int R, class E>
void mixRun(const uint8_t* src, uint32_t& idx, uint32_t& frac, uint32_t step, uint8_t* out, uint32_t frames,
            bool store, const VolIdx& vi, unsigned pan) {
    constexpr bool kOutStereo = R & 1;
    constexpr bool kSrcStereo = R & 2;
    constexpr bool kSrc16 = R & 4;
    constexpr unsigned kShift = (kSrcStereo ? 1 : 0) + (kSrc16 ? 1 : 0);
    constexpr unsigned kOutEntries = kOutStereo ? 2 : 1;
    const uint8_t* table = basePtr(drv.mixLayout.volOffset);
    auto T = [table](unsigned v, unsigned b) { return load<E>(table + (v * 256 + b) * sizeof(E)); };
    auto value = [&T](unsigned v, const uint8_t* s) -> E {
        return static_cast<E>((T(v, s[0]) >> 8) + T(v, s[1] ^ 0x80));
    };
    auto put = [store](uint8_t* p, E x) { save<E>(p, store ? x : wrapAdd(load<E>(p), x)); };
    auto add = [](uint8_t* p, E x) { save<E>(p, wrapAdd(load<E>(p), x)); };

    // Routines that only add clear their span first when they are the first voice.
    bool addOnly = kSrc16 || (R == 1 && (pan == 0 || pan == 64 || pan == 32));
    if (addOnly && store) {
        std::memset(out, 0, frames * kOutEntries * sizeof(E));
        store = false;
    }
    const uint32_t stepInt = step >> 16, stepFrac = step & 0xFFFF;
    for (uint32_t f = 0; f < frames; ++f) {
        const uint8_t* s = src + (static_cast<size_t>(idx) << kShift);
        uint8_t* o = out + f * kOutEntries * sizeof(E);
        if constexpr (R == 0) {
            put(o, T(vi.full, s[0]));
        } else if constexpr (R == 1) {
            if (pan == 0) {
                add(o, T(vi.full, s[0]));
            } else if (pan == 64) {
                add(o + sizeof(E), T(vi.full, s[0]));
            } else if (pan == 32) {
                E x = T(vi.half, s[0]);
                add(o, x);
                add(o + sizeof(E), x);
            } else {
                put(o, T(vi.left, s[0]));
                put(o + sizeof(E), T(vi.right, s[0]));
            }
        } else if constexpr (R == 2) {
            put(o, wrapAdd(T(vi.half, s[0]), T(vi.half, s[1])));
        } else if constexpr (R == 3) {
            put(o, T(vi.left, s[0]));
            put(o + sizeof(E), T(vi.right, s[1]));
        } else if constexpr (R == 4) {
            add(o, value(vi.full, s));
        } else if constexpr (R == 5) {
            add(o, value(vi.left, s));
            add(o + sizeof(E), value(vi.right, s));
        } else if constexpr (R == 6) {
            int64_t lows = (static_cast<int64_t>(T(vi.half, s[0])) + T(vi.half, s[2])) >> 8;
            int64_t x = lows + T(vi.half, s[1] ^ 0x80) + T(vi.half, s[3] ^ 0x80);
            add(o, static_cast<E>(x));
        } else {
            add(o, value(vi.left, s));
            add(o + sizeof(E), value(vi.right, s + 2));
        }
        frac += stepFrac;
        idx += stepInt + (frac >> 16);
        frac &= 0xFFFF;
    }
}

template <class E>
void dispatchRun(unsigned routine, const uint8_t* src, uint32_t& idx, uint32_t& frac, uint32_t step, uint8_t* out,
                 uint32_t frames, bool store, const VolIdx& vi, unsigned pan) {
    switch (routine & 7) {
    case 0: mixRun<0, E>(src, idx, frac, step, out, frames, store, vi, pan); break;
    case 1: mixRun<1, E>(src, idx, frac, step, out, frames, store, vi, pan); break;
    case 2: mixRun<2, E>(src, idx, frac, step, out, frames, store, vi, pan); break;
    case 3: mixRun<3, E>(src, idx, frac, step, out, frames, store, vi, pan); break;
    case 4: mixRun<4, E>(src, idx, frac, step, out, frames, store, vi, pan); break;
    case 5: mixRun<5, E>(src, idx, frac, step, out, frames, store, vi, pan); break;
    case 6: mixRun<6, E>(src, idx, frac, step, out, frames, store, vi, pan); break;
    default: mixRun<7, E>(src, idx, frac, step, out, frames, store, vi, pan); break;
    }
}

void advancePosition(VoiceRecord v, uint64_t by) {
    uint64_t pos = (static_cast<uint64_t>(v.posInt()) << 16) + v.posFrac() + by;
    v.setPosInt(static_cast<uint32_t>(pos >> 16));
    v.setPosFrac(static_cast<uint16_t>(pos));
}

// Hands `bytes` of the ring from writePos on to fill(dest, offset, n), one contiguous piece
// at a time (offset counts from the first piece), wrapping at the ring's end; writePos
// moves on by `bytes`.
template <class Fill> void ringAdvance(uint32_t bytes, Fill fill) {
    uint8_t* ring = basePtr(drv.mixLayout.ringOffset);
    uint32_t done = 0;
    while (bytes > 0) {
        uint32_t n = std::min(bytes, drv.mixLayout.ringBytes - drv.writePos);
        fill(ring + drv.writePos, done, n);
        done += n;
        bytes -= n;
        drv.writePos += n;
        if (drv.writePos >= drv.mixLayout.ringBytes) drv.writePos = 0;
    }
    drv.ringBytesWritten.fetch_add(done, std::memory_order_relaxed);
}

void ringWrite(const uint8_t* data, uint32_t bytes) {
    ringAdvance(bytes, [data](uint8_t* dest, uint32_t at, uint32_t n) { std::memcpy(dest, data + at, n); });
}

// The mix buffer into the ring at writePos.
void convertMix() {
    const uint32_t values = static_cast<uint32_t>(drv.chunkFrames.load()) * (drv.outStereo ? 2 : 1);
    const uint8_t* mix = basePtr(drv.mixLayout.mixOffset);
    const uint8_t* clip = basePtr(drv.mixLayout.clipOffset);
    uint8_t out[4096];
    uint32_t fill = 0;
    auto emit = [&](int32_t k) {
        if (drv.outBits == 8) {
            k = std::clamp<int32_t>(k, -1024, 1023);
            out[fill++] = clip[1024 + k];
        } else {
            uint16_t u = static_cast<uint16_t>(k);
            out[fill++] = static_cast<uint8_t>(u);
            out[fill++] = static_cast<uint8_t>(u >> 8);
        }
        if (fill + 2 > sizeof out) {
            ringWrite(out, fill);
            fill = 0;
        }
    };
    for (uint32_t i = 0; i < values; ++i) {
        int32_t k = drv.mixLayout.wide ? (load<int32_t>(mix + 4 * i) >> 16) : load<int16_t>(mix + 2 * i);
        emit(k);
    }
    ringWrite(out, fill);
}

void stepSampleSlots() {
    for (uint8_t i = 0; i < drv.sampleChannels; ++i) {
        uint16_t h = slotAt(i);
        if (h == 0) continue;
        VoiceRecord v = VoiceRecord::at(h);
        if (!v.active() || !v.running()) continue;
        if (uint8_t dir = v.volFadeDir()) {
            uint32_t vol = v.volume();
            bool ended = fadeStep(vol, v.volTarget(), v.volStep(), dir);
            v.setVolume(vol);
            if (ended) {
                v.setVolFadeDir(0);
                if (v.action() == actionStop) {
                    v.setRunning(0);
                    v.setActive(0);
                    continue;
                }
                if (v.action() == actionPause) {
                    v.setRunning(0);
                    continue;
                }
            }
            recomputeEffVolume(v);
        }
        if (uint8_t dir = v.panFadeDir()) {
            uint32_t pan = v.panning();
            if (fadeStep(pan, v.panTarget(), v.panStep(), dir)) v.setPanFadeDir(0);
            v.setPanning(pan);
        }
        mixVoice(v, drv.chunkFrames.load());
    }
}

} // namespace

bool fadeStep(uint32_t& value, uint32_t target, uint32_t step, uint8_t dir) {
    if (dir == 2) {
        uint32_t next = value + step;
        if (next < value || next >= target) {
            value = target;
            return true;
        }
        value = next;
        return false;
    }
    if (step > value || value - step <= target) {
        value = target;
        return true;
    }
    value -= step;
    return false;
}

void selectMixRoutine(VoiceRecord v) {
    v.setMixRoutine(static_cast<uint16_t>(drv.outStereo + 2 * (v.stereo() != 0) + 4 * (v.bits() != 8)));
}

void voiceRecomputeAdvance(VoiceRecord v) {
    v.setAdvance((static_cast<uint64_t>(v.step()) * drv.chunkFrames.load()) & 0xFFFFFFFFFFFFull);
}

void voiceSetStep(VoiceRecord v, uint32_t step) {
    v.setStep(step);
    voiceRecomputeAdvance(v);
}

void setChunkFromTempo(uint8_t t) {
    if (t == 0) t = 1; // a song header may carry tempo 0
    unsigned q = 4u * t;
    unsigned perTick = 1, rate10 = q;
    if (q < 400) {
        perTick = (q + 399) / q;
        rate10 = perTick * q;
    }
    drv.subTicksPerTick.store(static_cast<uint16_t>(perTick));
    drv.subTickRate10.store(static_cast<uint16_t>(rate10));
    drv.chunkFrames.store(static_cast<uint16_t>((static_cast<uint32_t>(drv.outputRate) * 10 / rate10) & ~1u));
    for (uint16_t h = drv.sampleHead; h != 0; h = VoiceRecord::at(h).next()) voiceRecomputeAdvance(VoiceRecord::at(h));
    if (songHooks.chunkChanged) songHooks.chunkChanged();
}

uint16_t subTicksFor(uint16_t ms) {
    uint32_t n = static_cast<uint32_t>(drv.subTickRate10.load()) * ms / 10000;
    return static_cast<uint16_t>(std::max<uint32_t>(n, 1));
}

void buildVolumeTable(uint16_t channels) {
    if (channels == 0) channels = 1;
    int64_t divisor = 32 * static_cast<int64_t>(channels);
    if (drv.outBits == 8) divisor *= 32;
    uint8_t* table = basePtr(drv.mixLayout.volOffset);
    for (int v = 0; v <= 32; ++v) {
        for (int b = 0; b < 256; ++b) {
            int64_t s = static_cast<int8_t>(static_cast<uint8_t>(b ^ 0x80));
            size_t at = static_cast<size_t>(v * 256 + b);
            if (drv.mixLayout.wide)
                save<int32_t>(table + at * 4, static_cast<int32_t>(s * v * 255 * 65536 / divisor));
            else
                save<int16_t>(table + at * 2, static_cast<int16_t>(s * v * 256 / divisor));
        }
    }
}

void buildClipTable(uint8_t m) {
    if (drv.outStereo) m = static_cast<uint8_t>(((m * 11) / 8) & 0x7F);
    if (m < 16) m = 16;
    uint32_t d = 32768u / m;
    uint32_t slope = std::min<uint32_t>(65536u / d, 256);
    uint8_t* clip = basePtr(drv.mixLayout.clipOffset);
    for (uint32_t k = 0; k < 1024; ++k) {
        uint32_t up = 0x8080 + k * slope;
        clip[1024 + k] = up > 0xFFFF ? 0xFF : static_cast<uint8_t>(up >> 8);
        int32_t down = 0x8080 - static_cast<int32_t>((k + 1) * slope);
        clip[1023 - k] = down < 0 ? 0x00 : static_cast<uint8_t>(down >> 8);
    }
}

void writeSilence() {
    uint8_t fill = drv.outBits == 8 ? 0x80 : 0x00;
    uint32_t bytes = static_cast<uint32_t>(drv.chunkFrames.load()) << drv.frameShift;
    ringAdvance(bytes, [fill](uint8_t* dest, uint32_t, uint32_t n) { std::memset(dest, fill, n); });
}

void mixVoice(VoiceRecord v, uint16_t n) {
    if (n == 0) return;
    // The entry width is the one the table was built with at activation: 16-bit data loaded
    // later (count16 > 0 now) must not change how the existing table is read.
    const bool wide = drv.mixLayout.wide;
    uint32_t framesLeft = n;
    const unsigned vol = v.effVolume();
    const unsigned pan = std::min<unsigned>(int824(v.panning()), 64);
    const VolIdx vi = volumeIndexes(vol, pan);
    const unsigned entry = wide ? 4 : 2;
    const unsigned outFrameBytes = entry * (drv.outStereo ? 2 : 1);
    uint8_t* p = basePtr(drv.mixLayout.mixOffset);
    const uint8_t shift = v.shift() & 3;
    for (;;) {
        const uint32_t end = v.loop() ? v.loopEnd() : v.length();
        const uint32_t step = v.step();
        uint32_t posInt = v.posInt();
        if (posInt < end) {
            uint64_t remaining = (static_cast<uint64_t>(end - posInt) << 16) - v.posFrac();
            const uint64_t cap = static_cast<uint64_t>(0xFFF0u >> shift) << 16;
            if (remaining > cap) remaining = cap;
            uint32_t run = framesLeft;
            if (v.advance() >= remaining && step != 0)
                run = static_cast<uint32_t>(std::min<uint64_t>((remaining + step - 1) / step, framesLeft));
            framesLeft -= run;
            if (vol == 0) {
                advancePosition(v, static_cast<uint64_t>(run) * step);
                if (!drv.mixedAny) std::memset(p, 0, run * outFrameBytes);
            } else {
                const uint32_t byteOffset = posInt << shift;
                uint16_t seg;
                if (v.dataInEms()) {
                    uint16_t handle = v.dataRef() & 0x0FFF;
                    uint32_t firstPage = byteOffset / 16384;
                    uint64_t span = ((static_cast<uint64_t>(run) * step) << shift) / 65536;
                    uint32_t lastPage = static_cast<uint32_t>((byteOffset + span) / 16384);
                    for (uint32_t pg = firstPage, phys = 0; pg <= lastPage && phys < 4; ++pg, ++phys)
                        emsMap(handle, static_cast<uint16_t>(pg), static_cast<uint8_t>(phys));
                    seg = static_cast<uint16_t>(drv.pageFrame + (byteOffset % 16384) / 16);
                } else {
                    seg = static_cast<uint16_t>(v.dataRef() + byteOffset / 16);
                }
                uint32_t idx0 = (byteOffset % 16) >> shift;
                uint32_t idx = idx0, frac = v.posFrac();
                const uint8_t* src = RealPtr(seg, 0);
                if (wide)
                    dispatchRun<int32_t>(v.mixRoutine(), src, idx, frac, step, p, run, !drv.mixedAny, vi, pan);
                else
                    dispatchRun<int16_t>(v.mixRoutine(), src, idx, frac, step, p, run, !drv.mixedAny, vi, pan);
                v.setPosInt(posInt + (idx - idx0));
                v.setPosFrac(static_cast<uint16_t>(frac));
            }
            p += run * outFrameBytes;
        }
        // Loop and end handling
        posInt = v.posInt();
        bool ended = false;
        if (v.loop()) {
            if (posInt >= v.loopEnd()) {
                posInt -= v.loopLength();
                if (posInt >= v.loopEnd()) posInt = v.loopStart();
                v.setPosInt(posInt);
                // An empty loop (start at or past its end) would never let the chunk finish.
                if (posInt >= v.loopEnd()) ended = true;
            }
        } else if (posInt >= v.length()) {
            ended = true;
        }
        if (ended) {
            v.setRunning(0);
            v.setActive(0);
            if (!drv.mixedAny) std::memset(p, 0, framesLeft * outFrameBytes);
            break;
        }
        if (framesLeft == 0) break;
    }
    drv.mixedAny = true;
}

MixPassResult mixingPass(uint32_t playOffset, RandomByte randomByte) {
    MixPassResult result;
    int64_t ahead = static_cast<int64_t>(drv.writePos) - playOffset;
    if (ahead < 0) ahead += drv.mixLayout.ringBytes;
    if (ahead >= drv.threshold) return result;
    result.mixed = true;
    drv.mixedAny = false;
    if (uint8_t dir = drv.sysVolFadeDir.load()) {
        if (fadeStep(drv.systemVolume, drv.sysVolTarget, drv.sysVolStep, dir)) drv.sysVolFadeDir.store(0);
        result.masterVolumeChanged = true;
        result.masterVolume = int824(drv.systemVolume);
    }
    const bool ems = drv.pagesHeld > 0;
    if (ems) emsSaveMap();
    if (drv.songStarted.load() && drv.songRunning.load() && songHooks.mixPass) songHooks.mixPass(randomByte);
    stepSampleSlots();
    if (ems) emsRestoreMap();
    if (!drv.mixedAny)
        writeSilence();
    else
        convertMix();
    return result;
}

namespace {

// The sizes of the buffer's parts and of the whole (with room to align the volume table
// and the mix buffer wherever the block lands); offsets are left to planMixBuffer.
MixLayout mixBufferSizes(uint16_t rate, uint8_t shift, bool is8bit, bool wide) {
    MixLayout m;
    m.wide = wide;
    m.volTableBytes = 33u * 256u * (wide ? 4u : 2u);
    const uint32_t ringFrames = rate / 40u;
    m.ringBytes = (ringFrames << shift) * 2;
    m.mixBytes = ringFrames << (shift + 1 + (wide ? 1 : 0));
    m.clipBytes = is8bit ? 2048u : 0u;
    m.totalBytes = m.volTableBytes + (wide ? 1023u : 511u) + m.clipBytes + m.ringBytes + m.mixBytes + 3;
    return m;
}

} // namespace

uint32_t mixBufferBytes(uint16_t rate, uint8_t shift, bool is8bit, bool wide) {
    return mixBufferSizes(rate, shift, is8bit, wide).totalBytes;
}

MixLayout planMixBuffer(uint16_t segment, uint16_t rate, uint8_t shift, bool is8bit, bool wide) {
    MixLayout m = mixBufferSizes(rate, shift, is8bit, wide);
    m.segment = segment;
    m.clipOffset = 0;
    uint32_t L = (static_cast<uint32_t>(segment) * 16 + m.clipBytes) & 0xFFFF;
    if (m.ringBytes < 0xFFFF - L) {
        m.ringOffset = m.clipBytes;
        m.mixOffset = (m.ringOffset + m.ringBytes + 3) & ~3u;
        uint32_t vol = m.mixOffset + m.mixBytes;
        if (wide) vol = (vol + 1023) & ~1023u;
        m.volOffset = (vol + 511) & ~511u;
    } else {
        m.volOffset = m.clipBytes;
        m.ringOffset = m.volOffset + m.volTableBytes;
        m.mixOffset = (m.ringOffset + m.ringBytes + 3) & ~3u;
    }
    m.ringLinear = static_cast<uint32_t>(segment) * 16 + m.ringOffset;
    return m;
}
