// DOS memory, EMS (interrupt 67h) and file reading for the sound system.
#include "sound/SSSdrvMemory.h"

#include <algorithm>
#include <cstring>

#include "platform/Dos.h"
#include "platform/Memory.h"
#include "platform/Ports.h"
#include "sound/SSSdrv.h"


// Gets conventional memory from DOS and expanded memory through interrupt 67h, and fills either
// from open files. EMS calls do nothing useful until emsDetect has found a driver and noted its
// page frame, the window through which emsReadFile loads each page. The pages held are counted in
// drv, so that emsAlloc can keep to the limit and emsFree can give them back.
uint16_t noMemoryCode() { return drv.emsPresent ? errNoMemory : errNoMemoryNoEms; }

DrvResult memAllocate(uint32_t bytes) {
    // Computed in 64 bits, so that a size near 4 GB does not wrap to a small one. A request for 0
    // bytes still gets one paragraph.
    uint64_t paragraphs = (static_cast<uint64_t>(bytes) + 15) / 16;
    if (paragraphs > 65535) return DrvResult::fail(noMemoryCode());
    if (paragraphs == 0) paragraphs = 1;
    uint16_t segment = 0, largest = 0;
    if (DosAllocate(static_cast<uint16_t>(paragraphs), segment, largest) != 0 || segment == 0)
        return DrvResult::fail(noMemoryCode());
    return DrvResult::ok(segment);
}

void memFree(uint16_t segment) {
    if (segment != 0) DosFree(segment);
}

namespace {

// Callers check AH of the result, where 0 means success.
Registers ems(uint16_t ax, uint16_t bx = 0, uint16_t dx = 0) {
    Registers r;
    r.ax = ax;
    r.bx = bx;
    r.dx = dx;
    Intr(0x67, r);
    return r;
}

} // namespace

void emsDetect() {
    if (drv.emsPresent) return;
    uint32_t far = GetVectorFarAddress(0x67);
    uint16_t seg = static_cast<uint16_t>(far >> 16);
    // An EMS driver is a DOS device, whose name stands at offset 10 of the segment that vector 67h
    // points to. Checking it first avoids calling an interrupt that nobody serves.
    if (std::memcmp(RealPtr(seg, 10), "EMMXXXX0", 8) != 0) return;
    if (ems(0x4000).ah() != 0) return;
    Registers r = ems(0x4100);
    if (r.ah() != 0) return;
    drv.pageFrame = r.bx;
    drv.emsPresent = true;
}

bool emsAlloc(uint32_t bytes, uint16_t& handle) {
    if (!drv.emsPresent) return false;
    uint64_t pages = (static_cast<uint64_t>(bytes) + 16383) / 16384;
    if (pages == 0) pages = 1;
    if (drv.pagesHeld + pages > drv.emsPageLimit) return false;
    Registers r = ems(0x4300, static_cast<uint16_t>(pages));
    if (r.ah() != 0) return false;
    if (r.dx > 0x0FFF) { // cannot be stored as 0xF000 | handle
        // The pages were already granted, so the handle is given back before failing; pagesHeld
        // has not been raised yet.
        ems(0x4500, 0, r.dx);
        return false;
    }
    drv.pagesHeld = static_cast<uint16_t>(drv.pagesHeld + pages);
    drv.lastHandle = r.dx;
    handle = r.dx;
    return true;
}

void emsFree(uint16_t handle) {
    // Asks for the handle's page count while it still exists. The subtraction is capped so that
    // pagesHeld cannot wrap below 0.
    Registers r = ems(0x4C00, 0, handle);
    if (r.ah() == 0) drv.pagesHeld = static_cast<uint16_t>(drv.pagesHeld - std::min(drv.pagesHeld, r.bx));
    ems(0x4500, 0, handle);
}

bool emsMap(uint16_t handle, uint16_t logicalPage, uint8_t physicalPage) {
    return ems(static_cast<uint16_t>(0x4400 | physicalPage), logicalPage, handle).ah() == 0;
}

// The map is saved under lastHandle, so the matching restore must come before another emsAlloc
// changes it.
void emsSaveMap() { ems(0x4700, 0, drv.lastHandle); }
void emsRestoreMap() { ems(0x4800, 0, drv.lastHandle); }

DrvResult readFile(uint16_t file, uint32_t bytes, uint16_t segment) {
    while (bytes > 0) {
        uint16_t piece = static_cast<uint16_t>(std::min<uint32_t>(bytes, 0xFFF0));
        uint16_t done = 0;
        if (DosRead(file, RealPtr(segment, 0), piece, done) != 0 || done != piece)
            return DrvResult::fail(errFileRead);
        bytes -= piece;
        // 0xFFF paragraphs are exactly the 0xFFF0 bytes of a full piece, so the pieces join
        // without a gap: 100000 bytes are read as 65520 and 34480.
        segment = static_cast<uint16_t>(segment + 0xFFF);
    }
    return DrvResult::ok();
}

DrvResult seekFile(uint16_t file, uint16_t paragraph, uint16_t offset, uint8_t mode) {
    int64_t distance = static_cast<int64_t>(paragraph) * 16 + offset;
    uint32_t position = 0;
    if (DosSeek(file, static_cast<int32_t>(distance), mode == 1 ? dosSeekCur : dosSeekSet, position) != 0)
        return DrvResult::fail(errFileRead);
    return DrvResult::ok();
}

DrvResult emsReadFile(uint16_t file, uint32_t bytes, uint16_t handle) {
    for (uint16_t k = 0; bytes > 0; ++k) {
        // Each logical page is mapped over the previous one, so 40000 bytes go to pages 0, 1 and 2
        // as 16384, 16384 and 7232. The last page stays mapped on return.
        if (!emsMap(handle, k, 0)) return DrvResult::fail(errFileRead);
        uint16_t piece = static_cast<uint16_t>(std::min<uint32_t>(bytes, 16384));
        uint16_t done = 0;
        if (DosRead(file, RealPtr(drv.pageFrame, 0), piece, done) != 0 || done != piece)
            return DrvResult::fail(errFileRead);
        bytes -= piece;
    }
    return DrvResult::ok();
}
