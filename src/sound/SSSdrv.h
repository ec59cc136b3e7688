#pragma once
// The sound driver: the operations the program and the song unit call. Every operation
// returns a DrvResult: with `failed` clear, `value` is the operation's value (where it has
// one); with `failed` set, `value` is an error code 1..24 (SssError).
//
// Threads: every operation is called from the main program. The mixing pass runs in the
// timer interrupt (SSSdrvMixer.h) and reads the driver state (`drv`, SSSdrvDriverState.h);
// cells it writes too are atomic.
//
// The song operations (load_S3m ... getSync_S3m) are declared here and defined by the S3M
// unit (S3m*.cpp); the driver reaches the song engine only through `songHooks`, so it links
// and runs without it.
#include <atomic>
#include <cstdint>

#include "sound/SSSdrvDriverState.h"
#include "sound/SSSdrvMemory.h"
#include "sound/SSSdrvMixer.h"
#include "sound/SSSdrvVoice.h"

struct DrvResult {
    uint32_t value = 0;
    bool failed = false;
    static constexpr DrvResult ok(uint32_t v = 0) { return {v, false}; }
    static constexpr DrvResult fail(uint16_t code) { return {code, true}; }
};

// Error codes (result word on failure, and the value of SSSresult).
enum SssError : uint16_t {
    errAlreadyInitialized = 1,
    errAlreadyTerminated = 2,
    errNotInitialized = 3,
    errAlreadyActivated = 4,
    errIllegalParameters = 5,
    errNoMemoryActivate = 6,
    errAlreadyDeactivated = 7,
    errNotActivated = 8,
    errAlreadyPaused = 9,
    errNotPaused = 10,
    errLoadWhileActive = 11,
    errSongNotFound = 12,
    errSampleNotFound = 13,
    errNoS3m = 14,
    errNoMemory = 15,        // out of memory, EMS driver present
    errNoMemoryNoEms = 16,   // out of memory, no EMS driver
    errNoSong = 17,
    errNoWave = 18,
    errBadBits = 19,
    errBadWaveFormat = 20,
    errIllegalHandle = 21,
    errOffsetOutOfRange = 22,
    errFileRead = 23,
    errNoChannelFree = 24,
};

// ActionType values as the driver takes them.
enum : uint8_t { actionStop = 0, actionPause = 1, actionPlay = 2 };

// The song engine plugs in here (set by the S3M unit; all null until then).
struct SongEngineHooks {
    // The song's share of the mixing pass, in the timer interrupt with the CPU lock held;
    // called once per sub-tick while songStarted && songRunning, after the system volume fade
    // and before the sample slots: song volume fade, tick countdown and songTick, then
    // mixVoice(channel, chunkFrames) per active, running channel. randomByte is the random
    // source the timer handler passed to the pass.
    void (*mixPass)(RandomByte randomByte) = nullptr;
    // setChunkFromTempo changed chunkFrames: recompute every song channel's advance
    // (voiceSetStep / voiceRecomputeAdvance). May run in the interrupt.
    void (*chunkChanged)() = nullptr;
    // unload_S3m, called by exit_SoundSystem (its failure is ignored).
    DrvResult (*unload)() = nullptr;
};
extern SongEngineHooks songHooks;

// System
DrvResult init_SoundSystem(uint16_t port, uint8_t irq, uint8_t dma8, uint8_t dma16, uint16_t emsPages);
DrvResult exit_SoundSystem();
DrvResult activate_SoundSystem(uint16_t rate, uint8_t stereo, uint8_t bits, uint8_t volume,
                               uint8_t balance, uint8_t tone, uint8_t sampleChannels);
DrvResult deactivate_SoundSystem();
DrvResult pause_SoundSystem();
DrvResult continue_SoundSystem();
DrvResult setVolume_SoundSystem(uint8_t volume, uint16_t time);

// Song (defined by the S3M unit)
DrvResult load_S3m(const char* name);
DrvResult unload_S3m();
DrvResult start_S3m(uint8_t volume, uint8_t loop);
DrvResult stop_S3m(uint16_t time);
DrvResult pause_S3m(uint16_t time);
DrvResult continue_S3m(uint16_t time);
DrvResult setVolume_S3m(uint8_t volume, uint16_t time, uint8_t action);
DrvResult setPosition_S3m(uint8_t order, uint8_t row);
DrvResult getPosition_S3m();
DrvResult getSync_S3m(uint8_t number);

// Samples (handle = paragraph address of the record)
DrvResult load_Sample(const char* name);
DrvResult duplicate_Sample(uint16_t handle);
DrvResult unload_Sample(uint16_t handle);
DrvResult start_Sample(uint16_t handle, uint8_t volume, uint8_t panning, uint8_t loop);
DrvResult startOverlap_Sample(uint16_t handle, uint8_t volume, uint8_t panning, uint8_t loop);
DrvResult stop_Sample(uint16_t handle, uint16_t time);
DrvResult pause_Sample(uint16_t handle, uint16_t time);
DrvResult continue_Sample(uint16_t handle, uint16_t time);
DrvResult setVolume_Sample(uint16_t handle, uint8_t volume, uint16_t time, uint8_t action);
DrvResult setPanning_Sample(uint16_t handle, uint8_t panning, uint16_t time);
DrvResult setPosition_Sample(uint16_t handle, int32_t position);
DrvResult getPosition_Sample(uint16_t handle); // value: bytes, 32 bits

// Messages: codes 1..24 write CR LF "SSS-Error: " and the text through DOS; others nothing.
DrvResult writeErrorMessage(uint16_t code);
// The text of an error code (without '$'), empty for codes outside 1..24.
const char* errorText(uint16_t code);

