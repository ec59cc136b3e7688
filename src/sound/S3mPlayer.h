#pragma once
// The S3M playback engine: song position (order, row, tick), row reading, pitch, and the
// row and tick actions of every effect, working on the channel records of the loaded song.
//
// Threads: songTick, songMixPass and everything they call run in the timer interrupt
// (mixing pass) with the CPU lock held. The main program calls prepareStart before the
// song is started, jumpToOrder / breakToRow only inside InterruptsOff, and reads the
// reported position and the sync flags, which are atomic.
#include <array>
#include <atomic>
#include <cstdint>

#include "sound/SSSdrvMixer.h"
#include "sound/SSSdrvVoice.h"

namespace s3m {

struct ChannelState {
    std::array<uint8_t, 5> cell{0xFF, 0x00, 0xFF, 0xFF, 0xFF}; // last cell read
    uint8_t command = 0;
    uint8_t info = 0;
    uint8_t infoMemory = 0;
    uint8_t lastNote = 0;
    uint32_t period = 0;
    uint32_t portaTarget = 0;
    uint8_t portaSpeed = 0;
    uint8_t vibParams = 0; // speed high nibble, depth low nibble
    uint8_t vibPos = 0;
    uint8_t tremPos = 0;
    uint8_t waveforms = 0; // vibrato low nibble, tremolo high nibble
    uint8_t baseVolume = 0;
    uint8_t tremorCount = 0;
    uint8_t retrigCount = 0;
};

struct PlayState {
    uint16_t orderIdx = 0xFFFF;
    uint8_t row = 0xFF;
    uint8_t tickCountdown = 0;
    uint8_t speed = 6;
    uint8_t tempo = 125;
    uint8_t globalVolume = 64;
    uint32_t songVolume = 0;   // 8.24
    bool loopSong = false;
    uint8_t patternDelay = 0;
    uint8_t loopRow = 0xFF;
    uint8_t loopCount = 0;
    uint32_t stepConst = 0;
    uint16_t subTicksLeft = 1;
};

extern PlayState play;
extern std::array<ChannelState, 32> chans;
// reportedOrder << 8 | reportedRow, written as one value so a reader never sees a torn pair.
extern std::atomic<uint32_t> reportedPosition;
extern std::array<std::atomic<uint8_t>, 32> syncFlags;

// Called in the interrupt as each row starts, before its cells act, with the position and
// the pattern loop state; false ends the song there as its end mark would. The program
// plays without one; an offline render uses it to stop where a song starts to repeat.
using RowWatch = bool (*)(uint16_t order, uint8_t row, uint8_t loopRow, uint8_t loopCount);
extern RowWatch rowWatch;

// Called in the interrupt for every channel the song mixes, just before it is mixed into
// the chunk of `frames` frames. Unset in the program; an offline render records the voices
// with it (the bare-loop reference of the speed benchmark replays them).
using VoiceWatch = void (*)(unsigned channel, VoiceRecord v, uint16_t frames);
extern VoiceWatch voiceWatch;

// Song volume fade (8.24; direction 0 none, 1 down, 2 up; end action).
struct SongFade {
    std::atomic<uint8_t> dir{0};
    uint32_t target = 0;
    uint32_t step = 0;
    uint8_t action = 2;
};
extern SongFade songFade;
extern uint8_t savedSongVolume;

void prepareStart();
void songTick(RandomByte randomByte);
void applySongVolume();
void jumpToOrder(uint8_t order);
void breakToRow(uint8_t row);
// The song's share of one mixing pass (the driver's songHooks.mixPass): song volume fade,
// tick countdown and songTick, then every active, running channel mixed into the chunk.
// randomByte feeds the random vibrato and tremolo waves.
void songMixPass(RandomByte randomByte);
// Recomputes every song channel's advance after the chunk size changed.
void songChunkChanged();

// Pitch of a channel record from a period (0 counts as 1).
void setChannelPeriod(VoiceRecord v, uint32_t period);

} // namespace s3m
