/*
 * Gives typed access to the bytes of one voice: a VoiceRecord holds just a pointer, and its
 * accessors copy values to and from the fixed offsets, without owning the memory or checking
 * bounds. Two views built on the same address share one record, so a write through either shows in
 * both. The first 56 bytes mean the same in all three record kinds; from there on the WAV and S3M
 * fields overlap, so a caller must know which kind it holds before using those accessors. Volumes
 * and pannings go in through fix824 and come out as integers through int824.
 */
#pragma once
// Voice records: the byte layout shared by WAV sample records (96 bytes, tag "WAVE"),
// S3M instrument records and S3M channel records (64 bytes, tag "SCRS"). The records live
// in emulated DOS memory; a sample handle is the paragraph address of its record.
//
// VoiceRecord is a view over the bytes: every field sits at a fixed offset and is read and
// written with memcpy (little-endian host), so the layout stays exact and no struct is ever
// cast over the memory. The one-byte flags active and running are atomic (release/acquire)
// because the mixing interrupt reads them while the main program starts and stops voices.
#include <atomic>
#include <cstdint>
#include <cstring>

#include "platform/Memory.h"

// Cheap to copy and pass by value, but the record's memory must outlive the view. A
// default-constructed view holds null: it can be tested with operator bool, while the field
// accessors would dereference the null pointer.
class VoiceRecord {
public:
    // Common part (all three uses)
    static constexpr unsigned offTag = 0;          // 4 bytes
    // The two meanings are told apart by value alone: EMS handle 5 is stored as 0xF005, so a
    // conventional data segment has to lie below 0xF000.
    static constexpr unsigned offDataRef = 4;      // 16: segment, or 0xF000 | EMS handle
    // Frames, not bytes: the WAV loader stores the data size shifted right by offShift, so 1000
    // bytes of 16-bit stereo (shift 2) give 250.
    static constexpr unsigned offLength = 6;       // 32: frames
    static constexpr unsigned offFormat = 10;      // 8
    static constexpr unsigned offBits = 11;        // 8: 8 or 16
    // 0 for 8-bit mono, 1 for 8-bit stereo or 16-bit mono, 2 for 16-bit stereo.
    static constexpr unsigned offShift = 12;       // 8: log2 bytes per frame
    static constexpr unsigned offStereo = 13;      // 8
    static constexpr unsigned offEffVolume = 14;   // 8: 0..64
    static constexpr unsigned offLoop = 15;        // 8
    static constexpr unsigned offLoopStart = 16;   // 32
    static constexpr unsigned offLoopLength = 20;  // 32
    // The WAV loader sets the start to 0 and both loop length and loop end to the frame count, so
    // a fresh record's loop range spans the whole sample.
    static constexpr unsigned offLoopEnd = 24;     // 32
    static constexpr unsigned offMixRoutine = 28;  // 16
    static constexpr unsigned offActive = 30;      // 8
    static constexpr unsigned offRunning = 31;     // 8
    static constexpr unsigned offVolume = 32;      // 32: 8.24
    static constexpr unsigned offPanning = 36;     // 32: 8.24, integer part 0..64
    static constexpr unsigned offStep = 40;        // 32: 16.16
    static constexpr unsigned offPosInt = 44;      // 32
    static constexpr unsigned offPosFrac = 48;     // 16
    static constexpr unsigned offAdvance = 50;     // 48: 16.16 (32 low bits, then 16 high)
    // The 6-byte advance field at 50 ends exactly here, and both continuations below start at this
    // offset.
    static constexpr unsigned commonBytes = 56;

    // WAV sample record continuation
    static constexpr unsigned offPrev = 56;        // 16
    static constexpr unsigned offNext = 58;        // 16
    static constexpr unsigned offAction = 60;      // 8
    static constexpr unsigned offVolumeScale = 61; // 8
    static constexpr unsigned offVolFadeDir = 62;  // 8: 0 none, 1 down, 2 up
    // The 32-bit fields from here on sit at odd offsets (63, 67, 73, 77). That works because get
    // and put copy bytes; a cast pointer would be misaligned.
    static constexpr unsigned offVolTarget = 63;   // 32
    static constexpr unsigned offVolStep = 67;     // 32
    static constexpr unsigned offSavedVolume = 71; // 8
    static constexpr unsigned offPanFadeDir = 72;  // 8
    static constexpr unsigned offPanTarget = 73;   // 32
    static constexpr unsigned offPanStep = 77;     // 32
    static constexpr unsigned offRate = 81;        // 16
    static constexpr unsigned offRewindOnStart = 83; // 8
    static constexpr unsigned offSharesData = 84;  // 8
    static constexpr unsigned offAutoRelease = 85; // 8
    // The last field ends at byte 86, so ten bytes are left over. The loader zeroes all 96 before
    // filling in fields, so whatever it does not set starts at 0.
    static constexpr unsigned wavRecordBytes = 96;

    // S3M instrument / channel record continuation
    static constexpr unsigned offDefaultVolume = 56; // 8: 0..64
    // Shares its byte with the high half of offPrev in a WAV record.
    static constexpr unsigned offChanVolume = 57;    // 8: 0..64
    static constexpr unsigned offC2spd = 58;         // 16
    static constexpr unsigned s3mRecordBytes = 64;

    VoiceRecord() = default;
    explicit VoiceRecord(uint8_t* bytes) : p_(bytes) {}
    // The record at paragraph `segment` (offset 0).
    static VoiceRecord at(uint16_t segment) { return VoiceRecord(RealPtr(segment, 0)); }

    uint8_t* bytes() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

    // The array parameter accepts only four-character literals (plus the terminator), so a tag of
    // the wrong length does not compile. The terminator is not compared or stored.
    bool hasTag(const char (&t)[5]) const { return std::memcmp(p_ + offTag, t, 4) == 0; }
    void setTag(const char (&t)[5]) { std::memcpy(p_ + offTag, t, 4); }

    uint16_t dataRef() const { return get<uint16_t>(offDataRef); }
    void setDataRef(uint16_t v) { put(offDataRef, v); }
    bool dataInEms() const { return dataRef() >= 0xF000; }
    uint32_t length() const { return get<uint32_t>(offLength); }
    void setLength(uint32_t v) { put(offLength, v); }
    uint8_t format() const { return p_[offFormat]; }
    void setFormat(uint8_t v) { p_[offFormat] = v; }
    uint8_t bits() const { return p_[offBits]; }
    void setBits(uint8_t v) { p_[offBits] = v; }
    uint8_t shift() const { return p_[offShift]; }
    void setShift(uint8_t v) { p_[offShift] = v; }
    uint8_t stereo() const { return p_[offStereo]; }
    void setStereo(uint8_t v) { p_[offStereo] = v; }
    uint8_t effVolume() const { return p_[offEffVolume]; }
    void setEffVolume(uint8_t v) { p_[offEffVolume] = v; }
    uint8_t loop() const { return p_[offLoop]; }
    void setLoop(uint8_t v) { p_[offLoop] = v; }
    uint32_t loopStart() const { return get<uint32_t>(offLoopStart); }
    void setLoopStart(uint32_t v) { put(offLoopStart, v); }
    uint32_t loopLength() const { return get<uint32_t>(offLoopLength); }
    void setLoopLength(uint32_t v) { put(offLoopLength, v); }
    uint32_t loopEnd() const { return get<uint32_t>(offLoopEnd); }
    void setLoopEnd(uint32_t v) { put(offLoopEnd, v); }
    uint16_t mixRoutine() const { return get<uint16_t>(offMixRoutine); }
    void setMixRoutine(uint16_t v) { put(offMixRoutine, v); }

    // The acquire load pairs with the release store in setActive: a reader that sees the new flag
    // also sees the plain fields written before it. Fill in a record first and set the flag last.
    uint8_t active() const { return flag(offActive).load(std::memory_order_acquire); }
    void setActive(uint8_t v) { flag(offActive).store(v, std::memory_order_release); }
    uint8_t running() const { return flag(offRunning).load(std::memory_order_acquire); }
    void setRunning(uint8_t v) { flag(offRunning).store(v, std::memory_order_release); }

    uint32_t volume() const { return get<uint32_t>(offVolume); }
    void setVolume(uint32_t v) { put(offVolume, v); }
    uint32_t panning() const { return get<uint32_t>(offPanning); }
    void setPanning(uint32_t v) { put(offPanning, v); }
    uint32_t step() const { return get<uint32_t>(offStep); }
    void setStep(uint32_t v) { put(offStep, v); }
    uint32_t posInt() const { return get<uint32_t>(offPosInt); }
    void setPosInt(uint32_t v) { put(offPosInt, v); }
    uint16_t posFrac() const { return get<uint16_t>(offPosFrac); }
    void setPosFrac(uint16_t v) { put(offPosFrac, v); }
    // 48-bit 16.16 value, kept in a uint64_t (upper 16 bits zero).
    uint64_t advance() const {
        // The value is stored in two pieces: 0x000123456789 has 0x23456789 at offset 50 and 0x0001
        // at offset 54.
        uint64_t lo = get<uint32_t>(offAdvance), hi = get<uint16_t>(offAdvance + 4);
        return lo | (hi << 32);
    }
    void setAdvance(uint64_t v) {
        // Bits 48 and up of v are dropped without notice.
        put(offAdvance, static_cast<uint32_t>(v));
        put(offAdvance + 4, static_cast<uint16_t>(v >> 32));
    }

    // WAV records
    uint16_t prev() const { return get<uint16_t>(offPrev); }
    void setPrev(uint16_t v) { put(offPrev, v); }
    uint16_t next() const { return get<uint16_t>(offNext); }
    void setNext(uint16_t v) { put(offNext, v); }
    uint8_t action() const { return p_[offAction]; }
    void setAction(uint8_t v) { p_[offAction] = v; }
    uint8_t volumeScale() const { return p_[offVolumeScale]; }
    void setVolumeScale(uint8_t v) { p_[offVolumeScale] = v; }
    uint8_t volFadeDir() const { return flag(offVolFadeDir).load(std::memory_order_acquire); }
    // Target and step are plain fields, so write them before the direction: this release store is
    // what publishes them to a reader that loads the direction first. The same holds for the
    // panning fade.
    void setVolFadeDir(uint8_t v) { flag(offVolFadeDir).store(v, std::memory_order_release); }
    uint32_t volTarget() const { return get<uint32_t>(offVolTarget); }
    void setVolTarget(uint32_t v) { put(offVolTarget, v); }
    uint32_t volStep() const { return get<uint32_t>(offVolStep); }
    void setVolStep(uint32_t v) { put(offVolStep, v); }
    uint8_t savedVolume() const { return p_[offSavedVolume]; }
    void setSavedVolume(uint8_t v) { p_[offSavedVolume] = v; }
    uint8_t panFadeDir() const { return flag(offPanFadeDir).load(std::memory_order_acquire); }
    void setPanFadeDir(uint8_t v) { flag(offPanFadeDir).store(v, std::memory_order_release); }
    uint32_t panTarget() const { return get<uint32_t>(offPanTarget); }
    void setPanTarget(uint32_t v) { put(offPanTarget, v); }
    uint32_t panStep() const { return get<uint32_t>(offPanStep); }
    void setPanStep(uint32_t v) { put(offPanStep, v); }
    uint16_t rate() const { return get<uint16_t>(offRate); }
    void setRate(uint16_t v) { put(offRate, v); }
    uint8_t rewindOnStart() const { return p_[offRewindOnStart]; }
    void setRewindOnStart(uint8_t v) { p_[offRewindOnStart] = v; }
    uint8_t sharesData() const { return p_[offSharesData]; }
    void setSharesData(uint8_t v) { p_[offSharesData] = v; }
    uint8_t autoRelease() const { return p_[offAutoRelease]; }
    void setAutoRelease(uint8_t v) { p_[offAutoRelease] = v; }

    // S3M records
    uint8_t defaultVolume() const { return p_[offDefaultVolume]; }
    void setDefaultVolume(uint8_t v) { p_[offDefaultVolume] = v; }
    uint8_t chanVolume() const { return p_[offChanVolume]; }
    void setChanVolume(uint8_t v) { p_[offChanVolume] = v; }
    uint16_t c2spd() const { return get<uint16_t>(offC2spd); }
    void setC2spd(uint16_t v) { put(offC2spd, v); }

private:
    template <class T> T get(unsigned off) const {
        T v;
        std::memcpy(&v, p_ + off, sizeof v);
        return v;
    }
    template <class T> void put(unsigned off, T v) { std::memcpy(p_ + off, &v, sizeof v); }
    // A one-byte atomic_ref needs no special alignment, so any offset will do. The method can be
    // const and still allow stores because p_ points to non-const bytes.
    std::atomic_ref<uint8_t> flag(unsigned off) const { return std::atomic_ref<uint8_t>(p_[off]); }

    uint8_t* p_ = nullptr;
};

// 8.24 fixed point of an integer volume or panning: v plus one half.
constexpr uint32_t fix824(uint8_t v) { return (static_cast<uint32_t>(v) << 24) | (1u << 23); }
// Cuts the fraction off instead of rounding. The half added by fix824 puts the value mid-way, so
// small errors to either side keep the integer: fix824(64) is 0x40800000, and everything from
// 0x40000000 to 0x40FFFFFF reads as 64.
constexpr uint8_t int824(uint32_t v) { return static_cast<uint8_t>(v >> 24); }
