/*
 * Passes port, vector, interrupt-lock and software-interrupt calls to the machine. PortIn alone
 * chooses by context: a handler's machine is used directly, and a null HandlerMachine() leads to
 * the out-of-line path.
 */
#include "platform/Ports.h"

#include "machine/Machine.h"

namespace {
// Kept out of line so that PortIn inside a handler needs no stack frame of its own.
[[gnu::noinline]] uint8_t PortInOutsideHandler(uint16_t port) {
    return machine::CurrentOutsideHandler().portRead(port);
}
} // namespace

uint8_t PortIn(uint16_t port) {
    if (machine::Machine* m = machine::HandlerMachine()) return m->portRead(port);
    return PortInOutsideHandler(port);
}
// A result equal to limit means the level held for every permitted read; a smaller one counts the
// reads before it changed.
uint16_t PortInWhile(uint16_t port, uint8_t mask, bool high, uint16_t limit) {
    return machine::Current().portReadWhile(port, mask, high, limit);
}
void PortOut(uint16_t port, uint8_t value) { machine::Current().portWrite(port, value); }

InterruptHandler GetVector(uint8_t vector) { return machine::Current().vector(vector); }
void SetVector(uint8_t vector, InterruptHandler handler) { machine::Current().setVector(vector, handler); }
uint32_t GetVectorFarAddress(uint8_t vector) { return machine::Current().vectorFarAddress(vector); }

void InterruptsOff() { machine::Current().cpuLock(); }
void InterruptsOn() { machine::Current().cpuUnlock(); }

void Intr(uint8_t vector, Registers& r) { machine::Current().callService(vector, r); }
