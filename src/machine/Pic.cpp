/*
 * Models two cascaded 8259 interrupt controllers. A raised request is latched on one chip, the
 * pair picks the highest-priority unmasked one, and acknowledging it moves it from requested to in
 * service and yields its vector. It then blocks equal and lower priorities until an EOI is written
 * to the command port. A slave interrupt occupies both chips, so it needs an EOI on each.
 */
#include "machine/Pic.h"

#include "machine/PortMap.h"

namespace machine {

namespace {
constexpr int kCascadeLine = 2;
}

int Pic8259::pendingLine(uint8_t extraRequests) const {
    const uint8_t req = static_cast<uint8_t>((irr_ | extraRequests) & ~imr_);
    for (int line = 0; line < 8; ++line) {
        const uint8_t bit = static_cast<uint8_t>(1u << line);
        // Fully nested: an in-service line blocks itself and every lower priority.
        if (isr_ & bit) return -1;
        if (req & bit) return line;
    }
    return -1;
}

void Pic8259::acknowledge(int line) {
    const uint8_t bit = static_cast<uint8_t>(1u << line);
    irr_ &= static_cast<uint8_t>(~bit);
    isr_ |= bit;
}

void Pic8259::writeCommand(uint8_t value) {
    if (value & 0x10) { // ICW1
        imr_ = 0;
        isr_ = 0;
        irr_ = 0;
        // ICW1 also drops every mask and latched request; the following data writes are taken as
        // ICW2 to ICW4 until initStep_ returns to 0.
        readIsr_ = false;
        needIcw4_ = value & 0x01;
        single_ = value & 0x02;
        initStep_ = 2;
        return;
    }
    if (value & 0x08) { // OCW3
        if (value & 0x02) readIsr_ = value & 0x01;
        return;
    }
    // OCW2
    const int code = value >> 5;
    if (code == 1) { // non-specific EOI: clears the highest-priority in-service bit
        for (int line = 0; line < 8; ++line) {
            const uint8_t bit = static_cast<uint8_t>(1u << line);
            if (isr_ & bit) {
                isr_ &= static_cast<uint8_t>(~bit);
                break;
            }
        }
    } else if (code == 3) { // specific EOI
        isr_ &= static_cast<uint8_t>(~(1u << (value & 7)));
    }
}

void Pic8259::writeData(uint8_t value) {
    switch (initStep_) {
    case 2:
        // The low three bits are dropped because the line number is added to the base.
        vectorBase_ = value & 0xF8;
        initStep_ = single_ ? (needIcw4_ ? 4 : 0) : 3;
        return;
    case 3:
        initStep_ = needIcw4_ ? 4 : 0;
        return;
    case 4:
        initStep_ = 0;
        return;
    default:
        imr_ = value;
    }
}

PicPair::PicPair() : master_(0x08), slave_(0x70) {
    // Masks as the BIOS leaves them: timer, keyboard and cascade open on the master,
    // every slave line closed until a driver opens it.
    master_.writeData(0xB8);
    slave_.writeData(0xFF);
}

void PicPair::connect(IoBus& bus) {
    const auto read = [](void* pair, uint16_t port) { return static_cast<PicPair*>(pair)->read(port); };
    const auto write = [](void* pair, uint16_t port, uint8_t value) { static_cast<PicPair*>(pair)->write(port, value); };
    masterPorts_ = bus.claim(ports::kPicMaster, 2, this, read, write);
    slavePorts_ = bus.claim(ports::kPicSlave, 2, this, read, write);
}

void PicPair::raise(int irq) {
    if (irq < 8) master_.request(irq);
    else slave_.request(irq - 8);
}

void PicPair::lower(int irq) {
    if (irq < 8) master_.clearRequest(irq);
    else slave_.clearRequest(irq - 8);
}

bool PicPair::hasDeliverable() const {
    const uint8_t cascade = slave_.pendingLine() >= 0 ? (1u << kCascadeLine) : 0;
    return master_.pendingLine(cascade) >= 0;
}

int PicPair::acknowledgeNext() {
    const int slaveLine = slave_.pendingLine();
    const uint8_t cascade = slaveLine >= 0 ? (1u << kCascadeLine) : 0;
    const int line = master_.pendingLine(cascade);
    if (line < 0) return -1;
    if (line == kCascadeLine && slaveLine >= 0) {
        master_.acknowledge(kCascadeLine);
        slave_.acknowledge(slaveLine);
        return slave_.vectorBase() + slaveLine;
    }
    master_.acknowledge(line);
    return master_.vectorBase() + line;
}

uint8_t PicPair::read(uint16_t port) const {
    // Bit 7 separates the chips and bit 0 selects data over command: 0xA1 is the slave's mask.
    const Pic8259& pic = (port & 0x80) ? slave_ : master_;
    return (port & 1) ? pic.readData() : pic.readCommand();
}

void PicPair::write(uint16_t port, uint8_t value) {
    Pic8259& pic = (port & 0x80) ? slave_ : master_;
    if (port & 1) pic.writeData(value);
    else pic.writeCommand(value);
}

} // namespace machine
