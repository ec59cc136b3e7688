#pragma once
// DOS memory, EMS and file helpers of the sound system. All run in the main program,
// except emsMap / emsSaveMap / emsRestoreMap, which the mixing pass also calls.
#include <cstdint>

#include "sound/SSSdrvDriverState.h"

struct DrvResult;

// Conventional memory. allocate: paragraphs = (bytes + 15) / 16; more than 65535
// paragraphs or a DOS refusal fails 15 with an EMS driver present, else 16. On success the
// value is the segment.
DrvResult memAllocate(uint32_t bytes);
void memFree(uint16_t segment);
// The out-of-memory code for the current EMS situation (15 or 16).
uint16_t noMemoryCode();

// Runs at each init_SoundSystem until a driver has been found.
void emsDetect();
// Only when emsPresent: pages = (bytes + 16383) / 16384 within emsPageLimit. Returns true
// and the handle (store it as 0xF000 | handle); false when EMS cannot serve it.
bool emsAlloc(uint32_t bytes, uint16_t& handle);
void emsFree(uint16_t handle);
bool emsMap(uint16_t handle, uint16_t logicalPage, uint8_t physicalPage);
void emsSaveMap();
void emsRestoreMap();

// Files (DOS handle). readFile reads `bytes` in pieces of at most 0xFFF0 bytes to
// segment:0, the segment moving on by 0xFFF per piece; a DOS error or a short read fails 23.
DrvResult readFile(uint16_t file, uint32_t bytes, uint16_t segment);
// Seek to paragraph * 16 + offset from the start (mode 0) or the current position (1).
DrvResult seekFile(uint16_t file, uint16_t paragraph, uint16_t offset, uint8_t mode);
// Reads `bytes` into the pages of an EMS handle, 16 KB per logical page through physical
// page 0; fails 23 like readFile.
DrvResult emsReadFile(uint16_t file, uint32_t bytes, uint16_t handle);
