#pragma once
// The 1 MB real-mode address space: conventional memory with the BIOS data area and a
// DOS paragraph allocator, the text buffer at B800:0000, the EMS page frame at E000:0000
// (owned by the EMS board) and the BIOS area. Linear addresses 0x100000..0x10FFEF (what
// FFFF:FFFF can reach) land in a guard area; SetMem* there is dropped and reads give 0.
//
// The page frame is four windows of 16 KB. Each shows plain memory of its own, or the
// storage an EMS page lives in (mapFrame): every accessor resolves frame addresses through
// the window, so mapping a page costs no copy. Host memory is therefore contiguous only
// within a window and across windows that show consecutive storage; runBytes tells how far.
//
// Threads: plain bytes, no locking. Cells that a handler and the main program share
// (the BIOS tick count) are accessed through load32/store32, which are atomic. Windows
// change only with the CPU lock held (EMS calls) or from the single program thread.
#include <array>
#include <cstdint>
#include <map>
#include <utility>

#include "machine/ZeroPages.h"

namespace machine {

class AddressSpace {
public:
    static constexpr uint32_t kSize = 0x100000;
    static constexpr uint32_t kGuard = 0x10000;
    static constexpr uint16_t kBiosDataSeg = 0x0040;
    static constexpr uint16_t kTextSeg = 0xB800;
    static constexpr uint16_t kEmsFrameSeg = 0xE000;
    static constexpr uint32_t kFrameBase = 0xE0000;
    static constexpr uint32_t kFrameWindowBytes = 0x4000;
    static constexpr int kFrameWindows = 4;
    // The DOS arena: what DOS would leave free after itself and the program.
    static constexpr uint16_t kArenaFirstSeg = 0x2000;
    static constexpr uint16_t kArenaEndSeg = 0xA000; // 640 KB

    // BIOS data area offsets (segment 0040h).
    static constexpr uint16_t kBdaShift = 0x17;
    static constexpr uint16_t kBdaVideoMode = 0x49;
    static constexpr uint16_t kBdaColumns = 0x4A;
    static constexpr uint16_t kBdaCursor = 0x50; // page 0: column, row
    static constexpr uint16_t kBdaTicks = 0x6C;
    static constexpr uint16_t kBdaMidnight = 0x70;
    static constexpr uint16_t kBdaRows = 0x84;

    AddressSpace();

    uint8_t* linear(uint32_t address) {
        if (address - kFrameBase < kFrameWindowBytes * kFrameWindows)
            return frame_[(address - kFrameBase) / kFrameWindowBytes] + (address % kFrameWindowBytes);
        return flat(address);
    }
    // How many bytes from linear(address) on, itself included, hold the following
    // addresses: up to the next frame window that does not continue the host memory, or
    // up to the end of the guard area, past which every address is one byte.
    uint32_t runBytes(uint32_t address) const;
    // linear(address) when the `bytes` from address on are one run of host memory (as
    // runBytes(address) >= bytes), else nullptr. Inline for the mixer, which asks for each
    // run it mixes: within one frame window or below the frame the answer needs no walk.
    uint8_t* span(uint32_t address, uint32_t bytes) {
        if (address - kFrameBase < kFrameWindowBytes * kFrameWindows) {
            if (address % kFrameWindowBytes + uint64_t{bytes} <= kFrameWindowBytes) return linear(address);
        } else if (address < kFrameBase && uint64_t{address} + bytes <= kFrameBase) {
            return flat(address);
        }
        return runBytes(address) >= bytes ? linear(address) : nullptr;
    }
    // Window `window` of the page frame shows `storage` (kFrameWindowBytes bytes), or its
    // own plain memory for nullptr. A window that goes back to plain memory keeps showing
    // what it showed: those bytes are copied there first.
    void mapFrame(int window, uint8_t* storage);
    uint8_t* real(uint16_t segment, uint16_t offset) {
        return linear((static_cast<uint32_t>(segment) << 4) + offset);
    }
    static uint32_t toLinear(uint16_t segment, uint16_t offset) {
        return (static_cast<uint32_t>(segment) << 4) + offset;
    }

    uint8_t readB(uint32_t address) const;
    uint16_t readW(uint32_t address) const;
    uint32_t readL(uint32_t address) const;
    void writeB(uint32_t address, uint8_t v);
    void writeW(uint32_t address, uint16_t v);
    void writeL(uint32_t address, uint32_t v);

    // Atomic 32-bit access for 4-aligned cells shared with handlers (the tick count).
    uint32_t load32(uint32_t address) const;
    void store32(uint32_t address, uint32_t v);

    // DOS functions 48h / 49h. Return 0 or a DOS error (8 not enough memory,
    // 9 invalid memory block). largestFree is always filled in (paragraphs).
    uint16_t dosAllocate(uint16_t paragraphs, uint16_t& segment, uint16_t& largestFree);
    uint16_t dosFree(uint16_t segment);
    uint16_t dosLargestFree() const;

private:
    uint8_t* flat(uint32_t address) {
        if (address >= kSize) [[unlikely]] {
            // Past 1 MB: the guard area; anything written there is meaningless.
            const uint32_t g = address - kSize;
            return &bytes_[kSize + (g < kGuard ? g : kGuard - 1)];
        }
        return &bytes_[address];
    }
    const uint8_t* cell(uint32_t address) const; // address < kSize
    uint8_t* cell(uint32_t address) { return const_cast<uint8_t*>(std::as_const(*this).cell(address)); }

    ZeroPages store_; // fresh zero pages: a new machine writes only what it touches
    uint8_t* bytes_ = nullptr; // store_'s bytes
    std::array<uint8_t*, kFrameWindows> frame_{}; // what each window shows
    std::map<uint16_t, uint32_t> blocks_; // segment -> paragraphs, allocated blocks
};

} // namespace machine
