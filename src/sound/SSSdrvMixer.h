#pragma once
// The software mixer: voices (SSSdrvVoice.h) mixed through volume tables into a mix
// buffer, converted into the DMA ring the card plays. mixingPass runs in the timer
// interrupt with the CPU lock held; the rest is called at activation or by the operations.
#include <atomic>
#include <cstdint>

#include "sound/SSSdrvDriverState.h"
#include "sound/SSSdrvVoice.h"

// The song engine's random source (vibrato and tremolo wave 3); the timer handler hands it in.
using RandomByte = uint8_t (*)();

// What one pass leaves for the timer handler to do on the card.
struct MixPassResult {
    bool mixed = false;               // the output was behind and one chunk went into the ring
    bool masterVolumeChanged = false; // the system volume fade moved: set the mixer chip
    uint8_t masterVolume = 0;
};
// One pass (timer interrupt, 120 Hz): when the card's play position (`playOffset`, a ring
// offset) is less than `threshold` behind writePos, one chunk is mixed into the ring. The
// caller holds drv.passRunning.
MixPassResult mixingPass(uint32_t playOffset, RandomByte randomByte);
// Mixes n frames of voice v into the mix buffer and advances it (entries as wide as the
// volume table built at activation).
void mixVoice(VoiceRecord v, uint16_t n);
// Sets subTicksPerTick, subTickRate10, chunkFrames (t = 1..255) and every voice's advance.
void setChunkFromTempo(uint8_t t);
// Milliseconds -> sub-ticks at the current sub-tick rate, at least 1.
uint16_t subTicksFor(uint16_t ms);
// Chooses the mixing routine from the record's format and the output format.
void selectMixRoutine(VoiceRecord v);
// step (16.16 frames per output frame) and advance = step * chunkFrames.
void voiceSetStep(VoiceRecord v, uint32_t step);
void voiceRecomputeAdvance(VoiceRecord v);
// One step of an 8.24 fade: moves value by step toward target (dir 1 down, 2 up); returns
// true when it reached the target (value is then the target) or would have wrapped.
bool fadeStep(uint32_t& value, uint32_t target, uint32_t step, uint8_t dir);

void buildVolumeTable(uint16_t channels);
void buildClipTable(uint8_t m);
void writeSilence();

// Computes the layout for a buffer at `segment` (pure; activation uses it).
MixLayout planMixBuffer(uint16_t segment, uint16_t rate, uint8_t shift, bool is8bit, bool wide);
uint32_t mixBufferBytes(uint16_t rate, uint8_t shift, bool is8bit, bool wide);
