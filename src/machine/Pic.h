#pragma once
// Intel 8259A programmable interrupt controller pair, as wired in a PC/AT.
//   master: ports 0x20 (command) / 0x21 (data, mask), IRQ 0..7, vectors 08h..0Fh
//   slave:  ports 0xA0 / 0xA1, IRQ 8..15, vectors 70h..77h, cascaded on master IRQ 2
// Emulated: ICW1..ICW4 (vector base), OCW1 masks, OCW2 non-specific and specific EOI,
// OCW3 IRR/ISR read select, edge-triggered requests, fixed priority (0, 1, 2 = 8..15,
// 3..7) with fully nested in-service blocking. Not emulated: rotation, special mask,
// poll mode, level-triggered mode, spurious IRQ 7.
#include <cstdint>

#include "machine/IoBus.h"

namespace machine {

class Pic8259 {
public:
    explicit Pic8259(uint8_t vectorBase) : vectorBase_(vectorBase) {}

    void request(int line) { irr_ |= static_cast<uint8_t>(1u << line); }
    void clearRequest(int line) { irr_ &= static_cast<uint8_t>(~(1u << line)); }

    // Highest-priority line that may be delivered now (masked and blocked lines excluded),
    // given `extraRequests` ORed into IRR (the slave's output on the master's line 2).
    int pendingLine(uint8_t extraRequests = 0) const;
    // CPU acknowledge of `line`: IRR -> ISR.
    void acknowledge(int line);

    uint8_t readCommand() const { return readIsr_ ? isr_ : irr_; }
    uint8_t readData() const { return imr_; }
    void writeCommand(uint8_t value);
    void writeData(uint8_t value);

    uint8_t imr() const { return imr_; }
    uint8_t irr() const { return irr_; }
    uint8_t isr() const { return isr_; }
    uint8_t vectorBase() const { return vectorBase_; }

private:
    uint8_t vectorBase_;
    uint8_t imr_ = 0xFF;
    uint8_t irr_ = 0;
    uint8_t isr_ = 0;
    bool readIsr_ = false;
    int initStep_ = 0;   // 0: operational; 2..4: the next ICW expected
    bool needIcw4_ = false;
    bool single_ = false;
};

// The pair with its cascade.
class PicPair {
public:
    PicPair();

    void raise(int irq);
    void lower(int irq);
    // Next deliverable interrupt: returns the vector and performs the acknowledge
    // (ISR bits set, request cleared), or -1 when nothing may be delivered now.
    int acknowledgeNext();
    bool hasDeliverable() const;

    // Claims 0x20/0x21 and 0xA0/0xA1 on bus until the pair goes (or connects again).
    void connect(IoBus& bus);

    uint8_t read(uint16_t port) const;
    void write(uint16_t port, uint8_t value);

    Pic8259& master() { return master_; }
    Pic8259& slave() { return slave_; }
    const Pic8259& master() const { return master_; }
    const Pic8259& slave() const { return slave_; }

private:
    Pic8259 master_;
    Pic8259 slave_;
    IoBus::Ports masterPorts_;
    IoBus::Ports slavePorts_;
};

} // namespace machine
