#pragma once
// Sample list and slots, shared by the sample operations, the mixer and the state machine.
#include <cstdint>

#include "sound/SSSdrvDriverState.h"
#include "sound/SSSdrvVoice.h"

// The list (drv.sampleHead/sampleTail) and the slot table (drv.slotSegment) live in the
// driver state.
uint16_t slotAt(uint8_t i);
void setSlot(uint8_t i, uint16_t handle);

// True when handle names a record in the sample list that carries the tag "WAVE".
bool isSample(uint16_t handle);
// Empties every slot whose record is not active, then releases every finished overlap copy.
void releaseFinishedOverlaps();
// Unloads every sample (exit).
void unloadAllSamples();
// Recomputes effVolume of a WAV record from volume and volumeScale.
void recomputeEffVolume(VoiceRecord v);
