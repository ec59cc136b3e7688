// The mixing pass, the eight mixing routines, volume and clip tables, conversion into the
// DMA ring, silence and the chunk size.
//
// Threads: mixingPass and everything it calls run in the timer interrupt with the CPU lock
// held; the table builders and setChunkFromTempo also run from the main program.
#include "sound/SSSdrvMixer.h"

#include <algorithm>
#include <array>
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

// The volume table row of volume index v, and entry b of a row.
template <class E> const uint8_t* tableRow(unsigned v) {
    return basePtr(drv.mixLayout.volOffset) + static_cast<size_t>(v) * 256 * sizeof(E);
}
template <class E> E entry(const uint8_t* row, unsigned b) { return load<E>(row + b * sizeof(E)); }
// A 16-bit source value (low byte, high byte at s) through one row.
template <class E> E value16(const uint8_t* row, const uint8_t* s) {
    using U = std::make_unsigned_t<E>;
    return static_cast<E>(static_cast<U>(entry<E>(row, s[0]) >> 8) + static_cast<U>(entry<E>(row, s[1] ^ 0x80)));
}

// What a routine does per output frame. Kinds 0..7 are the routine indexes; routine 1 has
// three more for its special pans (left only, right only, centre), which only add.
enum Kind : int { kPanLeft = 8, kPanRight = 9, kPanCentre = 10 };

constexpr bool addsOnly(int kind) { return kind >= 4; }

// The value (two for a stereo output) a 16-bit routine adds for one source frame at s.
template <int K, class E> void values16(const uint8_t* s, const uint8_t* a, const uint8_t* b, E* v) {
    if constexpr (K == 4) {
        v[0] = value16<E>(a, s);
    } else if constexpr (K == 5 || K == 7) {
        v[0] = value16<E>(a, s);
        v[1] = value16<E>(b, s + (K == 7 ? 2 : 0));
    } else {
        const int64_t lows = (static_cast<int64_t>(entry<E>(a, s[0])) + entry<E>(a, s[2])) >> 8;
        v[0] = static_cast<E>(lows + entry<E>(a, s[1] ^ 0x80) + entry<E>(a, s[3] ^ 0x80));
    }
}

// One run of a mixing routine: `frames` output frames from src (index idx, fraction frac)
// into out, through table rows a and b (which row is which depends on the kind). kStore:
// the first voice of the chunk writes instead of adding. Each kind and entry width is its
// own loop with the rows fixed, so the loop does the table lookups and nothing else.
template <int K, bool kStore, class E>
void mixLoop(const uint8_t* src, uint32_t& idx, uint32_t& frac, uint32_t step, uint8_t* out, uint32_t frames,
             const uint8_t* a, const uint8_t* b) {
    constexpr int R = K >= 8 ? 1 : K;
    constexpr bool kOutStereo = R & 1;
    constexpr bool kSrcStereo = R & 2;
    constexpr bool kSrc16 = R & 4;
    constexpr unsigned kShift = (kSrcStereo ? 1 : 0) + (kSrc16 ? 1 : 0);
    constexpr size_t kOutBytes = (kOutStereo ? 2 : 1) * sizeof(E);
    auto put = [](uint8_t* p, E x) { save<E>(p, kStore ? x : wrapAdd(load<E>(p), x)); };
    uint64_t pos = (static_cast<uint64_t>(idx) << 16) | frac;
    for (uint32_t f = 0; f < frames; ++f, out += kOutBytes, pos += step) {
        const uint8_t* s = src + (static_cast<size_t>(pos >> 16) << kShift);
        if constexpr (K == 0) {
            put(out, entry<E>(a, s[0]));
        } else if constexpr (K == 1 || K == 3) {
            put(out, entry<E>(a, s[0]));
            put(out + sizeof(E), entry<E>(b, s[K == 3 ? 1 : 0]));
        } else if constexpr (K == kPanLeft) {
            put(out, entry<E>(a, s[0]));
        } else if constexpr (K == kPanRight) {
            put(out + sizeof(E), entry<E>(a, s[0]));
        } else if constexpr (K == kPanCentre) {
            const E x = entry<E>(a, s[0]);
            put(out, x);
            put(out + sizeof(E), x);
        } else if constexpr (K == 2) {
            put(out, wrapAdd(entry<E>(a, s[0]), entry<E>(a, s[1])));
        } else {
            E v[2];
            values16<K, E>(s, a, b, v);
            put(out, v[0]);
            if constexpr (K == 5 || K == 7) put(out + sizeof(E), v[1]);
        }
    }
    idx = static_cast<uint32_t>(pos >> 16);
    frac = static_cast<uint32_t>(pos & 0xFFFF);
}

// A 16-bit routine (they only add) for a run that reads no more source frames than it
// writes output frames: the table lookups are done once per source frame into a small
// buffer, and each output frame adds the values of its source frame from there. What is
// added is exactly what mixLoop adds; a voice played below the output rate reads each
// source frame several times, and this way looks it up only once.
template <int K> constexpr unsigned kValuesPerFrame = (K == 5 || K == 7) ? 2 : 1;
constexpr uint32_t kSpanFrames = 2048;

template <int K, class E>
void mixLoopSpan16(const uint8_t* src, uint32_t& idx, uint32_t& frac, uint32_t step, uint8_t* out, uint32_t frames,
                   uint32_t span, const uint8_t* a, const uint8_t* b) {
    constexpr unsigned kShift = ((K & 2) ? 1 : 0) + 1;
    constexpr unsigned kPer = kValuesPerFrame<K>;
    E values[kSpanFrames * kPer];
    const uint8_t* s = src + (static_cast<size_t>(idx) << kShift);
    for (uint32_t j = 0; j < span; ++j, s += size_t{1} << kShift) values16<K, E>(s, a, b, values + j * kPer);
    uint64_t pos = frac; // relative to idx
    for (uint32_t f = 0; f < frames; ++f, out += kPer * sizeof(E), pos += step) {
        const E* v = values + static_cast<size_t>(pos >> 16) * kPer;
        save<E>(out, wrapAdd(load<E>(out), v[0]));
        if constexpr (kPer == 2) save<E>(out + sizeof(E), wrapAdd(load<E>(out + sizeof(E)), v[1]));
    }
    idx += static_cast<uint32_t>(pos >> 16);
    frac = static_cast<uint32_t>(pos & 0xFFFF);
}

template <int K, class E>
void mixRun(const uint8_t* src, uint32_t& idx, uint32_t& frac, uint32_t step, uint8_t* out, uint32_t frames,
            bool store, const uint8_t* a, const uint8_t* b) {
    constexpr unsigned kOutEntries = (K >= 8 || (K & 1)) ? 2 : 1;
    // Routines that only add clear their span first when they are the first voice.
    if (addsOnly(K) && store) {
        std::memset(out, 0, frames * kOutEntries * sizeof(E));
        store = false;
    }
    if constexpr (K >= 4 && K <= 7) {
        const uint64_t span = frames == 0 ? 0 : ((frac + static_cast<uint64_t>(frames - 1) * step) >> 16) + 1;
        if (span > 0 && span <= frames && span <= kSpanFrames)
            return mixLoopSpan16<K, E>(src, idx, frac, step, out, frames, static_cast<uint32_t>(span), a, b);
    }
    if (store)
        mixLoop<K, true, E>(src, idx, frac, step, out, frames, a, b);
    else
        mixLoop<K, false, E>(src, idx, frac, step, out, frames, a, b);
}

// The volume table rows of one voice's indexes, looked up once per voice (the table
// stays where it is while a voice is mixed; a voice may take many runs).
struct VolRows {
    const uint8_t *full, *half, *left, *right;
};
template <class E> VolRows volumeRows(const VolIdx& vi) {
    return {tableRow<E>(vi.full), tableRow<E>(vi.half), tableRow<E>(vi.left), tableRow<E>(vi.right)};
}

template <class E>
void dispatchRun(unsigned routine, const uint8_t* src, uint32_t& idx, uint32_t& frac, uint32_t step, uint8_t* out,
                 uint32_t frames, bool store, const VolRows& rows, unsigned pan) {
    const uint8_t* full = rows.full;
    const uint8_t* half = rows.half;
    const uint8_t* left = rows.left;
    const uint8_t* right = rows.right;
    switch (routine & 7) {
    case 0: return mixRun<0, E>(src, idx, frac, step, out, frames, store, full, full);
    case 1:
        if (pan == 0) return mixRun<kPanLeft, E>(src, idx, frac, step, out, frames, store, full, full);
        if (pan == 64) return mixRun<kPanRight, E>(src, idx, frac, step, out, frames, store, full, full);
        if (pan == 32) return mixRun<kPanCentre, E>(src, idx, frac, step, out, frames, store, half, half);
        return mixRun<1, E>(src, idx, frac, step, out, frames, store, left, right);
    case 2: return mixRun<2, E>(src, idx, frac, step, out, frames, store, half, half);
    case 3: return mixRun<3, E>(src, idx, frac, step, out, frames, store, left, right);
    case 4: return mixRun<4, E>(src, idx, frac, step, out, frames, store, full, full);
    case 5: return mixRun<5, E>(src, idx, frac, step, out, frames, store, left, right);
    case 6: return mixRun<6, E>(src, idx, frac, step, out, frames, store, half, half);
    default: return mixRun<7, E>(src, idx, frac, step, out, frames, store, left, right);
    }
}

// The source bytes a run reads, from segment seg on: the memory itself when it is one host
// block (always in conventional memory, and in the page frame when the run's pages of a
// handle are mapped in order), else a copy gathered address by address run.
const uint8_t* sourceBytes(uint16_t seg, uint32_t idx, uint32_t frac, uint32_t step, uint32_t frames, uint8_t shift) {
    const uint32_t linear = static_cast<uint32_t>(seg) * 16;
    const uint64_t lastIdx = idx + ((frac + static_cast<uint64_t>(frames - 1) * step) >> 16);
    const uint32_t bytes = static_cast<uint32_t>((lastIdx + 1) << shift);
    if (const uint8_t* whole = LinearSpan(linear, bytes)) return whole;
    static std::array<uint8_t, 0x10000 + 0x100> gathered;
    uint32_t run = 0;
    for (uint32_t done = 0; done < bytes && done < gathered.size(); done += run) {
        run = std::min<uint32_t>({LinearRunBytes(linear + done), bytes - done, static_cast<uint32_t>(gathered.size()) - done});
        std::memcpy(gathered.data() + done, LinearPtr(linear + done), run);
    }
    return gathered.data();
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

// Mix values [first, first + n) in the output format at dest: 8-bit through the clip
// table, 16-bit as they are (32-bit entries: their high half).
template <class E, int kOutBits>
void convertValues(const uint8_t* mix, const uint8_t* clip, uint8_t* dest, uint32_t first, uint32_t n) {
    const uint8_t* m = mix + static_cast<size_t>(first) * sizeof(E);
    for (uint32_t i = 0; i < n; ++i, m += sizeof(E)) {
        int32_t k = std::is_same_v<E, int32_t> ? (load<int32_t>(m) >> 16) : load<int16_t>(m);
        if constexpr (kOutBits == 8) {
            dest[i] = clip[1024 + std::clamp<int32_t>(k, -1024, 1023)];
        } else {
            save<uint16_t>(dest + 2 * i, static_cast<uint16_t>(k));
        }
    }
}

// The mix buffer into the ring at writePos, straight into the ring's one or two pieces.
void convertMix() {
    const uint32_t values = static_cast<uint32_t>(drv.chunkFrames.load()) * (drv.outStereo ? 2 : 1);
    const uint8_t* mix = basePtr(drv.mixLayout.mixOffset);
    const uint8_t* clip = basePtr(drv.mixLayout.clipOffset);
    const unsigned valueBytes = drv.outBits == 8 ? 1 : 2;
    ringAdvance(values * valueBytes, [&](uint8_t* dest, uint32_t at, uint32_t n) {
        const uint32_t first = at / valueBytes, count = n / valueBytes;
        if (drv.mixLayout.wide)
            valueBytes == 1 ? convertValues<int32_t, 8>(mix, clip, dest, first, count)
                            : convertValues<int32_t, 16>(mix, clip, dest, first, count);
        else if (valueBytes == 1)
            convertValues<int16_t, 8>(mix, clip, dest, first, count);
        else
            std::memcpy(dest, mix + 2 * static_cast<size_t>(first), 2 * static_cast<size_t>(count));
    });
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
    // Entry (v, b) is s * v * 255 * 65536 / divisor (wide) or s * v * 256 / divisor, for the
    // signed sample s of byte b, the quotient cut toward zero. Worked out in double, which
    // gives the same numbers as the integer division, faster: each product N is below
    // 2^37, so N and the divisor D are exact; a quotient that is not whole lies at least 1/D
    // from every whole number, and rounding moves it by less than N/D * 2^-53 < 1/D.
    const double d = static_cast<double>(divisor);
    const bool wide = drv.mixLayout.wide;
    for (int v = 0; v <= 32; ++v) {
        const double scale = wide ? static_cast<double>(v) * 255 * 65536 : static_cast<double>(v) * 256;
        uint8_t* row = table + static_cast<size_t>(v) * 256 * (wide ? 4 : 2);
        for (int b = 0; b < 256; ++b) {
            const double s = static_cast<int8_t>(static_cast<uint8_t>(b ^ 0x80));
            const auto q = static_cast<int64_t>(s * scale / d); // conversion cuts toward zero
            if (wide)
                save<int32_t>(row + b * 4, static_cast<int32_t>(q));
            else
                save<int16_t>(row + b * 2, static_cast<int16_t>(q));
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
    const VolRows rows = wide ? volumeRows<int32_t>(vi) : volumeRows<int16_t>(vi);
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
                const uint8_t* src = sourceBytes(seg, idx0, frac, step, run, shift);
                if (wide)
                    dispatchRun<int32_t>(v.mixRoutine(), src, idx, frac, step, p, run, !drv.mixedAny, rows, pan);
                else
                    dispatchRun<int16_t>(v.mixRoutine(), src, idx, frac, step, p, run, !drv.mixedAny, rows, pan);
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
