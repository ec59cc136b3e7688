/*
 * Answers INT 67h by switching on AH in call(), which leaves a status in AH and results in the
 * other registers. Handle records own the page storage, while map_ holds the handle and logical
 * page shown in each physical page. Only place() changes map_, and it tells the address space in
 * the same step, so mapping, restoring, freeing and the destructor all go through it.
 */
#include "machine/EmsBoard.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "machine/AddressSpace.h"

namespace machine {

namespace {

enum Status : uint8_t {
    kOk = 0x00,
    kInvalidHandle = 0x83,
    kBadFunction = 0x84,
    kNoHandles = 0x85,
    kTooManyPages = 0x87,
    kNotEnoughFree = 0x88,
    kZeroPages = 0x89,
    kLogicalOutOfRange = 0x8A,
    kPhysicalOutOfRange = 0x8B,
    kAlreadySaved = 0x8D,
    kNothingSaved = 0x8E,
};

constexpr uint16_t kUnmap = 0xFFFF;
constexpr uint16_t kEntryOffset = 0x0012; // just past the device name
constexpr char kDeviceName[] = "EMMXXXX0";

// The vector 67h entry; the service registry does the work.
void emsEntry() {}

} // namespace

EmsBoard::EmsBoard(Machine& machine, uint32_t sizeKb) : machine_(machine) {
    // Whole pages only: 100 KB gives 100 / 16 = 6 pages. Clamping before the cast keeps a huge
    // setting from wrapping in 16 bits.
    totalPages_ = static_cast<uint16_t>(std::min<uint32_t>(sizeKb / 16, kMaxPages));
    handles_.reserve(kMaxHandles);
    handles_.emplace_back().open = true; // the system handle, no pages

    uint8_t* header = machine_.memory().real(kHeaderSeg, 0);
    std::memset(header, 0, 0x20);
    std::memcpy(header + 10, kDeviceName, 8);
    machine_.setVector(0x67, emsEntry, (static_cast<uint32_t>(kHeaderSeg) << 16) | kEntryOffset);
    machine_.setService(0x67, [this](CpuRegs& r) { call(r); });
}

EmsBoard::~EmsBoard() {
    // Comes first, while handles_ still owns the storage, so the frame no longer points there when
    // the members are destroyed.
    for (int p = 0; p < kPhysicalPages; ++p) place(p, Mapping{});
    machine_.setService(0x67, nullptr);
    machine_.setVector(0x67, nullptr, 0);
    std::memset(machine_.memory().real(kHeaderSeg, 0), 0, 0x20);
}

bool EmsBoard::validHandle(uint16_t handle) const { return handle < handles_.size() && handles_[handle].open; }

void EmsBoard::call(CpuRegs& r) {
    // Map first and on its own: the sound driver maps pages for each run it mixes.
    if (r.ah() == 0x44) [[likely]] {
        r.setAh(map(r.al(), r.bx, r.dx));
        return;
    }
    uint8_t status = kOk;
    switch (r.ah()) {
    case 0x40:
        break;
    case 0x41:
        r.bx = kFrameSeg;
        break;
    case 0x42:
        r.bx = freePages();
        r.dx = totalPages();
        break;
    case 0x43: {
        uint16_t handle = 0;
        status = allocate(r.bx, handle);
        if (status == kOk) r.dx = handle;
        break;
    }
    case 0x45:
        status = deallocate(r.dx);
        break;
    case 0x46:
        r.setAl(0x40);
        break;
    // The record in DX keeps the whole map, other handles' pages included, as numbers and not
    // contents. A second save is refused until a restore clears the flag.
    case 0x47:
        if (!validHandle(r.dx)) status = kInvalidHandle;
        else if (handles_[r.dx].saved) status = kAlreadySaved;
        else {
            handles_[r.dx].saved = true;
            handles_[r.dx].savedMap = map_;
        }
        break;
    case 0x48:
        if (!validHandle(r.dx)) status = kInvalidHandle;
        else if (!handles_[r.dx].saved) status = kNothingSaved;
        else {
            Handle& h = handles_[r.dx];
            h.saved = false;
            for (int p = 0; p < kPhysicalPages; ++p) {
                // handles_ never shrinks, so a saved number still indexes a record. The page check
                // catches a handle reopened smaller: logical page 5 of one that now has 3 pages
                // becomes unmapped.
                Mapping m = h.savedMap[p];
                // A page of a handle freed since the save is not mapped back.
                if (m.handle >= 0 && (!handles_[m.handle].open || m.logical >= handles_[m.handle].pages))
                    m = Mapping{};
                place(p, m);
            }
        }
        break;
    case 0x4B: {
        uint16_t n = 0;
        for (const Handle& h : handles_)
            if (h.open) ++n;
        r.bx = n;
        break;
    }
    case 0x4C:
        if (!validHandle(r.dx)) status = kInvalidHandle;
        else r.bx = handles_[r.dx].pages;
        break;
    default:
        status = kBadFunction;
        break;
    }
    r.setAh(status);
}

// With 100 pages in total and 30 in use, 101 is too many, 71 is not enough free, and 70 passes
// both checks. handle is written only on success.
uint8_t EmsBoard::allocate(uint16_t pages, uint16_t& handle) {
    if (pages == 0) return kZeroPages;
    if (pages > totalPages()) return kTooManyPages;
    if (pages > freePages()) return kNotEnoughFree;
    int free = -1;
    for (int h = 1; h < static_cast<int>(handles_.size()); ++h)
        if (!handles_[h].open) {
            free = h;
            break;
        }
    if (free < 0) {
        if (handles_.size() >= kMaxHandles) return kNoHandles;
        free = static_cast<int>(handles_.size());
        handles_.emplace_back();
    }
    // Obtained before the counts change: on failure usedPages_ is intact, and a record just
    // appended stays closed for a later search to reuse.
    ZeroPages storage(size_t{pages} * kPageBytes);
    if (!storage) return kNotEnoughFree;
    Handle& h = handles_[free];
    h = Handle{};
    h.open = true;
    h.pages = pages;
    h.storage = std::move(storage);
    usedPages_ = static_cast<uint16_t>(usedPages_ + pages);
    handle = static_cast<uint16_t>(free);
    return kOk;
}

// Unmapping skips the logical range check but still needs an open handle. Handle 0 has no pages,
// so unmapping is all it can do.
uint8_t EmsBoard::map(uint8_t physical, uint16_t logical, uint16_t handle) {
    if (!validHandle(handle)) return kInvalidHandle;
    if (physical >= kPhysicalPages) return kPhysicalOutOfRange;
    if (logical != kUnmap && logical >= handles_[handle].pages) return kLogicalOutOfRange;
    place(physical, logical == kUnmap ? Mapping{} : Mapping{static_cast<int>(handle), logical});
    return kOk;
}

void EmsBoard::place(int physical, Mapping incoming) {
    // The page already there stays: nothing to point anew (the common case while mixing).
    if (map_[physical].handle == incoming.handle && map_[physical].logical == incoming.logical) return;
    map_[physical] = incoming;
    uint8_t* storage = nullptr;
    // Logical page 3 starts 3 * 16384 = 49152 bytes into the block. The indexes are not checked
    // here; map and the restore do that first.
    if (incoming.handle >= 0) storage = handles_[incoming.handle].storage.data() + size_t{incoming.logical} * kPageBytes;
    machine_.memory().mapFrame(physical, storage);
}

uint8_t EmsBoard::deallocate(uint16_t handle) {
    if (!validHandle(handle)) return kInvalidHandle;
    if (handle == 0) { // the system handle stays open; it owns no pages
        return kOk;
    }
    // One handle may fill several windows, so all are looked at. This must precede the reset
    // below, which frees the storage they point at.
    for (int p = 0; p < kPhysicalPages; ++p)
        if (map_[p].handle == handle) place(p, Mapping{});
    usedPages_ = static_cast<uint16_t>(usedPages_ - handles_[handle].pages);
    handles_[handle] = Handle{};
    return kOk;
}

// A setting of 1 to 15 KB still makes a board, but one with no pages.
std::unique_ptr<Device> makeEmsBoard(Machine& machine, const MachineConfig& config) {
    if (config.emsKb == 0) return nullptr;
    return std::make_unique<EmsBoard>(machine, config.emsKb);
}

} // namespace machine
