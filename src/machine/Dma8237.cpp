/*
 * Models the DMA controllers as register state that the program sets through ports and a device
 * consumes by pulling data. Port writes fill each channel's base and current registers, and
 * unmasking a channel notifies the device, which then calls readToDevice() to copy memory and
 * advance the same registers the program can read back. Handlers set by the device run inside port
 * accesses, at the moments when both sides must agree on the state.
 */
#include "machine/Dma8237.h"

#include <algorithm>
#include <cstring>

#include "machine/PortMap.h"

namespace machine {

namespace {

enum Offset : int {
    kStatusCommand = 0x08,
    kRequest = 0x09,
    kSingleMask = 0x0A,
    kMode = 0x0B,
    kClearFlipFlop = 0x0C,
    kMasterClear = 0x0D,
    kClearMask = 0x0E,
    kAllMask = 0x0F,
};

constexpr uint8_t kCommandDisable = 0x04; // command register: controller disabled
constexpr uint8_t kModeDecrement = 0x20;
constexpr uint8_t kModeAutoInit = 0x10;
constexpr uint8_t kModeTransferMask = 0x0C;
constexpr uint8_t kTransferRead = 0x08; // memory to device

// Page port (low byte, 0x80-based) of each channel.
constexpr std::array<uint8_t, 8> kPagePort = {0x87, 0x83, 0x81, 0x82, 0x8F, 0x8B, 0x89, 0x8A};

} // namespace

DmaControllers::DmaControllers(IoBus& bus, PhysicalMemory memory) : bus_(bus), memory_(std::move(memory)) {
    ports_[0] = bus_.claim(
        ports::kDmaMaster, 0x10, [this](uint16_t port) { return readRegister(0, port); },
        [this](uint16_t port, uint8_t v) { writeRegister(0, port, v); });
    // Registers sit on even ports only, so port D6h becomes (D6h - C0h) / 2 = 0Bh, the mode
    // register. Odd ports read FFh and ignore writes.
    ports_[1] = bus_.claim(
        ports::kDmaSlave, 0x20,
        [this](uint16_t port) -> uint8_t { return (port & 1) ? 0xFF : readRegister(1, (port - ports::kDmaSlave) / 2); },
        [this](uint16_t port, uint8_t v) {
            if (!(port & 1)) writeRegister(1, (port - ports::kDmaSlave) / 2, v);
        });
    ports_[2] = bus_.claim(
        ports::kDmaPages, 0x0F, [this](uint16_t port) { return pageLatch_[port & 0x0F]; },
        [this](uint16_t port, uint8_t v) {
            // The latch serves reads of the port, while the channel's own copy feeds
            // physicalAddress().
            pageLatch_[port & 0x0F] = v;
            for (int c = 0; c < 8; ++c)
                if (kPagePort[c] == port) channels_[c].page = v;
        });
}

// ports_ is declared last and so destroyed first, while the registers its handlers use still
// exist.
DmaControllers::~DmaControllers() = default;

// Returns the state before the toggle. One flip-flop serves all four channels of a chip, for
// addresses and counts, reads and writes alike, so each access must call this exactly once or
// later bytes land in the wrong half.
bool DmaControllers::nextFlipFlop(int chip) {
    bool high = chips_[chip].flipFlop;
    chips_[chip].flipFlop = !high;
    return high;
}

uint8_t DmaControllers::readRegister(int chip, int offset) {
    if (offset < 8) {
        const Channel& ch = channels_[chip * 4 + offset / 2];
        // The handler may advance the registers through readToDevice(), so it has to run before
        // the value is fetched. Skipping it for the high byte keeps both halves from the same
        // state.
        if (!chips_[chip].flipFlop && ch.onRead) ch.onRead();
        uint16_t value = (offset & 1) ? ch.count : ch.address;
        return static_cast<uint8_t>(nextFlipFlop(chip) ? value >> 8 : value);
    }
    Chip& c = chips_[chip];
    switch (offset) {
    case kStatusCommand: {
        uint8_t status = c.status;
        c.status &= 0xF0; // reading clears the terminal-count bits
        return status;
    }
    case kMasterClear:
        return c.temporary;
    case kAllMask: {
        // The upper four bits read as ones: with channels 0 and 2 masked the result is F5h.
        uint8_t mask = 0xF0;
        for (int i = 0; i < 4; ++i)
            if (channels_[chip * 4 + i].masked) mask |= static_cast<uint8_t>(1 << i);
        return mask;
    }
    default:
        return 0xFF;
    }
}

void DmaControllers::writeRegister(int chip, int offset, uint8_t value) {
    if (offset < 8) {
        Channel& ch = channels_[chip * 4 + offset / 2];
        bool high = nextFlipFlop(chip);
        // Only one half of the base changes, but the whole base is then copied to the current
        // register. Writing 78h as the low byte over a base of 1234h makes both 1278h, discarding
        // any progress of the transfer.
        uint16_t& base = (offset & 1) ? ch.baseCount : ch.baseAddress;
        base = high ? static_cast<uint16_t>((base & 0x00FF) | (value << 8))
                    : static_cast<uint16_t>((base & 0xFF00) | value);
        ((offset & 1) ? ch.count : ch.address) = base;
        return;
    }
    Chip& c = chips_[chip];
    switch (offset) {
    case kStatusCommand:
        c.command = value;
        break;
    case kRequest:
        c.request = value;
        break;
    case kSingleMask:
        // Value 05h masks channel 1 and 01h unmasks it.
        setMask(chip * 4 + (value & 3), (value & 4) != 0);
        break;
    case kMode:
        channels_[chip * 4 + (value & 3)].mode = value;
        break;
    case kClearFlipFlop:
        c.flipFlop = false;
        break;
    case kMasterClear:
        masterClear(chip);
        break;
    case kClearMask:
        for (int i = 0; i < 4; ++i) setMask(chip * 4 + i, false);
        break;
    case kAllMask:
        for (int i = 0; i < 4; ++i) setMask(chip * 4 + i, (value >> i) & 1);
        break;
    default:
        break;
    }
}

// The reset also clears the command register, which enables the controller again, and sets the
// flip-flop to the low byte. Addresses, counts, modes, pages and handlers are kept.
void DmaControllers::masterClear(int chip) {
    chips_[chip] = Chip{};
    for (int i = 0; i < 4; ++i) channels_[chip * 4 + i].masked = true;
}

void DmaControllers::setMask(int channel, bool masked) {
    Channel& ch = channels_[channel];
    bool wasMasked = ch.masked;
    ch.masked = masked;
    // Called after the new state is stored, so the handler can start a transfer at once. Unmasking
    // a channel that is already unmasked does not call it.
    if (wasMasked && !masked && ch.onUnmask) ch.onUnmask();
}

void DmaControllers::copyFromMemory(uint32_t address, uint8_t* dst, size_t bytes) {
    while (bytes > 0) {
        const MemoryRun run = memory_(address);
        // A run length of 0 is treated as 1 so that the loop always advances.
        const size_t n = std::min(bytes, std::max<size_t>(run.length, 1));
        std::memcpy(dst, run.bytes, n);
        dst += n;
        address += static_cast<uint32_t>(n);
        bytes -= n;
    }
}

DmaControllers::Transfer DmaControllers::readToDevice(int channel, uint8_t* dst, size_t maxUnits) {
    Transfer result;
    Channel& ch = channels_[channel];
    const bool word = wordChannel(channel);
    const size_t unitBytes = word ? 2 : 1;
    const bool read = (ch.mode & kModeTransferMask) == kTransferRead;
    // A disabled controller moves nothing and leaves the registers as they are, so the device gets
    // 0 units.
    if (chips_[channel / 4].command & kCommandDisable) return result;
    while (result.units < maxUnits && !ch.masked) {
        // One stretch of units whose bytes follow each other in memory: up to terminal count
        // and, counting upwards, up to the wrap of the address register within its page.
        // Counting downwards goes unit by unit (each unit's bytes still ascend).
        const bool down = (ch.mode & kModeDecrement) != 0;
        // The count register holds transfers minus one; size_t is needed because FFFFh stands for
        // 65536 units.
        size_t n = std::min<size_t>(maxUnits - result.units, size_t{ch.count} + 1);
        // With address FFF0h, count 1Fh and room for 32 units, the first pass moves 16 up to the
        // wrap and the second moves 16 from address 0 of the same page.
        n = down ? 1 : std::min<size_t>(n, 0x10000u - ch.address);
        const size_t bytes = n * unitBytes;
        if (read) copyFromMemory(physicalAddress(channel), dst, bytes);
        else std::memset(dst, 0, bytes);
        dst += bytes;
        result.units += n;
        const auto step = static_cast<uint16_t>(n);
        ch.address = static_cast<uint16_t>(down ? ch.address - step : ch.address + step);
        // Compared before the count is reduced, as the register itself cannot hold the value past
        // its end.
        if (n == size_t{ch.count} + 1) { // terminal count: the count has wrapped to 0xFFFF
            result.terminalCount = true;
            chips_[channel / 4].status |= static_cast<uint8_t>(1 << (channel & 3));
            // The loop goes on after a reload, so one call can pass through the buffer repeatedly:
            // a base count of 3 and 10 units requested gives 4 + 4 + 2 and leaves the count at 1.
            if (ch.mode & kModeAutoInit) {
                ch.address = ch.baseAddress;
                ch.count = ch.baseCount;
            } else {
                ch.count = 0xFFFF;
                // Masking ends the loop; the program must unmask the channel before more data
                // moves.
                ch.masked = true;
            }
        } else {
            ch.count = static_cast<uint16_t>(ch.count - step);
        }
    }
    return result;
}

bool DmaControllers::masked(int channel) const { return channels_[channel].masked; }

void DmaControllers::setUnmaskHandler(int channel, std::function<void()> fn) {
    channels_[channel].onUnmask = std::move(fn);
}

void DmaControllers::setReadHandler(int channel, std::function<void()> fn) {
    channels_[channel].onRead = std::move(fn);
}

uint16_t DmaControllers::currentAddress(int channel) const { return channels_[channel].address; }
// One less than the units still to move, or FFFFh after a terminal count without auto-init.
uint16_t DmaControllers::currentCount(int channel) const { return channels_[channel].count; }
uint8_t DmaControllers::mode(int channel) const { return channels_[channel].mode; }
uint8_t DmaControllers::page(int channel) const { return channels_[channel].page; }

uint32_t DmaControllers::physicalAddress(int channel) const {
    const Channel& ch = channels_[channel];
    // The address counts words, so it is doubled and its top bit takes the place of page bit 0.
    // Page 03h with address 8000h gives 20000h + 10000h = 30000h; on a byte channel the same
    // values give 38000h.
    if (wordChannel(channel)) return (static_cast<uint32_t>(ch.page & 0xFE) << 16) | (static_cast<uint32_t>(ch.address) << 1);
    return (static_cast<uint32_t>(ch.page) << 16) | ch.address;
}

} // namespace machine
