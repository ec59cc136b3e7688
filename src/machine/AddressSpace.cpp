#include "machine/AddressSpace.h"

#include <atomic>
#include <cstring>
#include <new>

namespace machine {

AddressSpace::AddressSpace() : store_(kSize + kGuard), bytes_(store_.data()) {
    if (!store_) throw std::bad_alloc();
    for (int w = 0; w < kFrameWindows; ++w) frame_[w] = &bytes_[kFrameBase + w * kFrameWindowBytes];
    const uint32_t bda = toLinear(kBiosDataSeg, 0);
    writeB(bda + kBdaVideoMode, 3);
    writeW(bda + kBdaColumns, 80);
    writeB(bda + kBdaRows, 24);
    writeW(bda + 0x63, 0x3D4); // CRT controller port
    writeW(bda + 0x13, 640);   // conventional memory in KB
    // An empty text screen: blanks in light grey on black.
    for (uint32_t i = 0; i < 80 * 25; ++i) writeW(toLinear(kTextSeg, 0) + 2 * i, 0x0720);
}

const uint8_t* AddressSpace::cell(uint32_t address) const {
    if (address - kFrameBase < kFrameWindowBytes * kFrameWindows)
        return frame_[(address - kFrameBase) / kFrameWindowBytes] + (address % kFrameWindowBytes);
    return &bytes_[address];
}

uint32_t AddressSpace::runBytes(uint32_t address) const {
    if (address >= kSize + kGuard) return 1;
    constexpr uint32_t frameEnd = kFrameBase + kFrameWindowBytes * kFrameWindows;
    if (address >= frameEnd) return kSize + kGuard - address;
    // Window by window: where the host memory of one window ends, the next must begin.
    uint32_t a = address;
    const uint8_t* expect = nullptr;
    while (a < frameEnd) {
        const bool inFrame = a >= kFrameBase;
        const uint8_t* here = inFrame ? cell(a) : &bytes_[a];
        if (expect != nullptr && here != expect) return a - address;
        const uint32_t next = inFrame ? (a / kFrameWindowBytes + 1) * kFrameWindowBytes : kFrameBase;
        expect = here + (next - a);
        a = next;
    }
    if (expect != &bytes_[frameEnd]) return a - address;
    return kSize + kGuard - address;
}

void AddressSpace::mapFrame(int window, uint8_t* storage) {
    uint8_t* own = &bytes_[kFrameBase + window * kFrameWindowBytes];
    if (storage == nullptr) {
        if (frame_[window] != own) std::memcpy(own, frame_[window], kFrameWindowBytes);
        storage = own;
    }
    frame_[window] = storage;
}

// Byte access is relaxed-atomic: handlers and the main program may share any cell (flag
// bytes of the BIOS event wait, sound flags in DOS memory) and on x86 this is a plain move.
uint8_t AddressSpace::readB(uint32_t address) const {
    if (address >= kSize) return 0;
    return std::atomic_ref<uint8_t>(*const_cast<uint8_t*>(cell(address))).load(std::memory_order_relaxed);
}
uint16_t AddressSpace::readW(uint32_t address) const {
    return static_cast<uint16_t>(readB(address) | (readB(address + 1) << 8));
}
uint32_t AddressSpace::readL(uint32_t address) const {
    return readW(address) | (static_cast<uint32_t>(readW(address + 2)) << 16);
}
void AddressSpace::writeB(uint32_t address, uint8_t v) {
    if (address < kSize) std::atomic_ref<uint8_t>(*cell(address)).store(v, std::memory_order_relaxed);
}
void AddressSpace::writeW(uint32_t address, uint16_t v) {
    writeB(address, static_cast<uint8_t>(v));
    writeB(address + 1, static_cast<uint8_t>(v >> 8));
}
void AddressSpace::writeL(uint32_t address, uint32_t v) {
    writeW(address, static_cast<uint16_t>(v));
    writeW(address + 2, static_cast<uint16_t>(v >> 16));
}

uint32_t AddressSpace::load32(uint32_t address) const {
    // The host is little-endian like the PC, so the cell is the 32-bit value itself.
    auto* p = reinterpret_cast<uint32_t*>(const_cast<uint8_t*>(cell(address & ~3u)));
    return std::atomic_ref<uint32_t>(*p).load(std::memory_order_acquire);
}

void AddressSpace::store32(uint32_t address, uint32_t v) {
    auto* p = reinterpret_cast<uint32_t*>(cell(address & ~3u));
    std::atomic_ref<uint32_t>(*p).store(v, std::memory_order_release);
}

uint16_t AddressSpace::dosLargestFree() const {
    uint32_t largest = 0;
    uint32_t cursor = kArenaFirstSeg;
    for (const auto& [seg, paras] : blocks_) {
        if (seg > cursor && seg - cursor > largest) largest = seg - cursor;
        cursor = seg + paras;
    }
    if (kArenaEndSeg > cursor && kArenaEndSeg - cursor > largest) largest = kArenaEndSeg - cursor;
    return static_cast<uint16_t>(largest > 0xFFFF ? 0xFFFF : largest);
}

uint16_t AddressSpace::dosAllocate(uint16_t paragraphs, uint16_t& segment, uint16_t& largestFree) {
    // First fit, as DOS does by default. A request for 0 paragraphs gets a block of its
    // own address (DOS hands out a zero-length block too).
    uint32_t cursor = kArenaFirstSeg;
    auto tryGap = [&](uint32_t gapEnd) {
        if (gapEnd >= cursor && gapEnd - cursor >= paragraphs && !blocks_.count(static_cast<uint16_t>(cursor))) {
            segment = static_cast<uint16_t>(cursor);
            blocks_[segment] = paragraphs;
            return true;
        }
        return false;
    };
    for (const auto& [seg, paras] : blocks_) {
        if (tryGap(seg)) {
            largestFree = dosLargestFree();
            return 0;
        }
        cursor = seg + paras;
    }
    if (cursor < kArenaEndSeg && tryGap(kArenaEndSeg)) {
        largestFree = dosLargestFree();
        return 0;
    }
    largestFree = dosLargestFree();
    return 8;
}

uint16_t AddressSpace::dosFree(uint16_t segment) {
    auto it = blocks_.find(segment);
    if (it == blocks_.end()) return 9;
    blocks_.erase(it);
    return 0;
}

} // namespace machine
