#pragma once
// An expanded-memory board with its LIM EMS 4.0 driver, answering INT 67h through the
// machine's service registry.
//
//   functions (AH)  40h status, 41h page frame (E000h), 42h unallocated/total pages,
//                   43h allocate, 44h map (AL physical page 0-3, BX logical page,
//                   0xFFFF unmaps), 45h deallocate, 46h version (4.0), 47h/48h save/restore
//                   the page map of a handle, 4Bh open handles (the system handle 0
//                   included), 4Ch pages of a handle; others answer 84h
//   device header   vector 67h points into segment kHeaderSeg, which holds "EMMXXXX0" at
//                   offset 10, as the driver's device header does
//   size            the machine setting in KB, in whole 16 KB pages, at most 32 MB
//
// The board keeps its pages in its own store; the page frame E000:0000-FFFF is plain
// machine memory. A map writes the physical page it replaces back to the store (and the
// incoming page too, if another physical page holds it) before copying the new page in,
// so data written through the frame survives any sequence of maps. A logical page mapped
// into two physical pages at once is two copies, made equal at every map call (the copy
// that was written wins); writes through both between two map calls keep one of them.
//
// Threads: INT 67h calls come from the main program or from handlers, always with the CPU
// lock held or from the single program thread; the board has no lock of its own.
//
// It has no ports: it works through the machine's service registry, vectors and memory,
// so unlike the port devices it is built from the Machine itself.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "machine/Device.h"
#include "machine/Machine.h"

namespace machine {

class EmsBoard : public Device {
public:
    static constexpr uint16_t kFrameSeg = 0xE000;
    static constexpr uint16_t kHeaderSeg = 0xC800;
    static constexpr uint32_t kPageBytes = 16384;
    static constexpr int kPhysicalPages = 4;
    static constexpr int kMaxHandles = 255;
    static constexpr uint32_t kMaxPages = 2048; // 32 MB, the most LIM 4.0 addresses

    EmsBoard(Machine& machine, uint32_t sizeKb);
    ~EmsBoard() override;
    EmsBoard(const EmsBoard&) = delete;
    EmsBoard& operator=(const EmsBoard&) = delete;

    void call(CpuRegs& r);
    uint16_t totalPages() const { return static_cast<uint16_t>(owner_.size()); }
    uint16_t freePages() const;

private:
    struct Mapping {
        int handle = -1; // -1: nothing mapped
        uint16_t logical = 0;
    };
    struct Handle {
        bool open = false;
        std::vector<uint16_t> pages; // store page of each logical page
        bool saved = false;
        std::array<Mapping, kPhysicalPages> savedMap{};
    };

    uint8_t allocate(uint16_t pages, uint16_t& handle);
    uint8_t map(uint8_t physical, uint16_t logical, uint16_t handle);
    // Puts a page (or nothing) into a physical page, saving what it replaces.
    void place(int physical, Mapping incoming);
    uint8_t deallocate(uint16_t handle);
    bool validHandle(uint16_t handle) const;
    // Frame copies of a logical page back to the store (no-op when it is not mapped).
    void flushPage(Mapping page);
    void copyIn(int physical);
    uint8_t* frame(int physical);
    uint8_t* page(uint16_t storePage);

    Machine& machine_;
    std::vector<std::unique_ptr<uint8_t[]>> store_; // per page, made when first touched
    std::vector<int> owner_; // handle per store page, -1 free
    std::array<Handle, kMaxHandles> handles_{};
    std::array<Mapping, kPhysicalPages> map_{};
};

} // namespace machine
