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
// Each handle's pages are one block of host memory, allocated zeroed with the handle. A map
// points the frame window of the physical page at the logical page's storage (the address
// space resolves frame addresses through its windows), so mapping copies nothing and data
// written through the frame is in the page at once. A logical page mapped into two
// physical pages is the same page seen twice. Consecutive logical pages of a handle in
// consecutive physical pages are consecutive host memory, as one 64 KB window of a real
// frame would be. A physical page that is unmapped (or whose handle is freed) keeps showing
// the bytes it showed, in plain memory of its own.
//
// Threads: INT 67h calls come from the main program or from handlers, always with the CPU
// lock held or from the single program thread; the board has no lock of its own.
//
// It has no ports: it works through the machine's service registry, vectors and memory,
// so unlike the port devices it is built from the Machine itself.
#include <array>
#include <cstdint>
#include <vector>

#include "machine/Device.h"
#include "machine/Machine.h"
#include "machine/ZeroPages.h"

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
    uint16_t totalPages() const { return totalPages_; }
    uint16_t freePages() const { return static_cast<uint16_t>(totalPages_ - usedPages_); }

private:
    struct Mapping {
        int handle = -1; // -1: nothing mapped
        uint16_t logical = 0;
    };
    struct Handle {
        bool open = false;
        uint16_t pages = 0;
        ZeroPages storage; // pages x kPageBytes, fresh zero pages: untouched ones cost nothing
        bool saved = false;
        std::array<Mapping, kPhysicalPages> savedMap{};
    };

    uint8_t allocate(uint16_t pages, uint16_t& handle);
    uint8_t map(uint8_t physical, uint16_t logical, uint16_t handle);
    // Puts a page (or nothing) into a physical page.
    void place(int physical, Mapping incoming);
    uint8_t deallocate(uint16_t handle);
    bool validHandle(uint16_t handle) const;

    Machine& machine_;
    uint16_t totalPages_ = 0;
    uint16_t usedPages_ = 0;
    // Handles 0 .. the highest ever opened; room for kMaxHandles is reserved, so a record
    // is only written (and its memory touched) once a handle that far up is opened.
    std::vector<Handle> handles_;
    std::array<Mapping, kPhysicalPages> map_{};
};

} // namespace machine
