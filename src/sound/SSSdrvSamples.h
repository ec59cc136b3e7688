#pragma once
// Sample list and slots, shared by the sample operations, the mixer and the state machine.
#include <cstdint>

#include "sound/SSSdrvVoice.h"

// Doubly linked list of WAV records in load order (handles; 0 = none).
extern uint16_t sampleHead;
extern uint16_t sampleTail;
// Slot table: sampleChannels handles in DOS memory at slotSegment (0 = no table).
extern uint16_t slotSegment;
extern uint8_t sampleChannels;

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
