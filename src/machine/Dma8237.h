#pragma once
// The two Intel 8237A DMA controllers of the PC/AT and their page registers.
//
//   controller 1: channels 0-3, byte transfers, ports 0x00-0x0F
//   controller 2: channels 4-7, word transfers, ports 0xC0-0xDE (even ports only); its
//                 addresses and counts are in 16-bit words, the page register supplies
//                 bits 17-23 of the byte address (its bit 0 is ignored)
//   page registers: 0x87 0x83 0x81 0x82 (channels 0-3), 0x8F 0x8B 0x89 0x8A (channels 4-7)
//
// Register offsets (controller 1 port = offset, controller 2 port = 0xC0 + 2 * offset):
//   0x00 + 2c   address of channel c (base and current; low then high via the flip-flop)
//   0x01 + 2c   count of channel c (transfers - 1)
//   0x08        read: status (bits 0-3 terminal count reached, cleared by the read;
//               bits 4-7 request pending, always 0 here); write: command (bit 2 disables
//               the controller; the other bits are kept but change nothing)
//   0x09        request
//   0x0A        single mask: bit 2 set = mask, bits 1-0 channel
//   0x0B        mode (table below)
//   0x0C        clear the byte flip-flop
//   0x0D        write: master clear (masks all channels); read: temporary register
//   0x0E        clear all mask bits
//   0x0F        write all mask bits (bits 0-3); read: mask bits
//
//   mode  bit 7-6  00 demand, 01 single, 10 block, 11 cascade
//         bit 5    address decrement
//         bit 4    auto-init (reload base address and count at terminal count)
//         bit 3-2  00 verify, 01 write (device to memory), 10 read (memory to device)
//         bit 1-0  channel
//
// Emulated: everything above that a device reading memory needs; terminal count reloads an
// auto-init channel and masks any other one. Not emulated: memory-to-memory transfers,
// cascade, priorities, request-register transfers, transfer timing. Nothing moves by itself:
// a device pulls data with readToDevice() at its own pace.
//
// Threads: every call happens with the machine's CPU lock held (port handlers and device
// events); the class has no lock of its own.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "machine/IoBus.h"

namespace machine {

class DmaControllers {
public:
    // The bytes at a physical address (the machine's address space): the byte there (never
    // null) and how many bytes from it on, itself included, hold the following addresses
    // (at least 1). A transfer copies whole runs instead of asking for every byte.
    struct MemoryRun {
        uint8_t* bytes = nullptr;
        size_t length = 1;
    };
    using PhysicalMemory = std::function<MemoryRun(uint32_t address)>;

    DmaControllers(IoBus& bus, PhysicalMemory memory);
    ~DmaControllers();
    DmaControllers(const DmaControllers&) = delete;
    DmaControllers& operator=(const DmaControllers&) = delete;

    struct Transfer {
        size_t units = 0;          // bytes (channels 0-3) or words (channels 4-7) moved
        bool terminalCount = false; // the count ran out at least once
    };
    // Moves up to maxUnits units from memory to the device (words low byte first), so dst
    // must hold maxUnits bytes, or 2 * maxUnits for channels 4-7. Stops at a masked channel,
    // and after terminal count unless the channel auto-initialises. A channel programmed for
    // verify or write transfers advances its registers and delivers zeros.
    Transfer readToDevice(int channel, uint8_t* dst, size_t maxUnits);

    bool masked(int channel) const;
    // fn runs (inside the port write) when the channel goes from masked to unmasked.
    void setUnmaskHandler(int channel, std::function<void()> fn);
    // fn runs (inside the port read) before the low byte of the channel's address or count
    // is read, so a device that moves data in batches can bring the registers up to date
    // first; the high byte that follows sees the same transfer state.
    void setReadHandler(int channel, std::function<void()> fn);

    uint16_t currentAddress(int channel) const;
    uint16_t currentCount(int channel) const;
    uint8_t mode(int channel) const;
    uint8_t page(int channel) const;
    // Physical byte address of the next transfer of the channel.
    uint32_t physicalAddress(int channel) const;

    static bool wordChannel(int channel) { return channel >= 4; }

private:
    struct Channel {
        uint16_t baseAddress = 0;
        uint16_t baseCount = 0;
        uint16_t address = 0;
        uint16_t count = 0;
        uint8_t mode = 0;
        uint8_t page = 0;
        bool masked = true;
        std::function<void()> onUnmask;
        std::function<void()> onRead;
    };
    struct Chip {
        bool flipFlop = false; // false: the next byte is the low byte
        uint8_t command = 0;
        uint8_t status = 0;
        uint8_t temporary = 0;
        uint8_t request = 0;
    };

    uint8_t readRegister(int chip, int offset);
    void writeRegister(int chip, int offset, uint8_t value);
    void setMask(int channel, bool masked);
    void masterClear(int chip);
    bool nextFlipFlop(int chip);
    void copyFromMemory(uint32_t address, uint8_t* dst, size_t bytes);

    IoBus& bus_;
    PhysicalMemory memory_;
    std::array<Channel, 8> channels_{};
    std::array<Chip, 2> chips_{};
    std::array<uint8_t, 16> pageLatch_{}; // 0x80-0x8F; the unused ones are plain latches
    std::array<IoBus::Ports, 3> ports_;
};

} // namespace machine
