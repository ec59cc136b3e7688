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
uint16_t PortInWhile(uint16_t port, uint8_t mask, bool high, uint16_t limit) {
    return machine::Current().portReadWhile(port, mask, high, limit);
}
void PortOut(uint16_t port, uint8_t value) { machine::Current().portWrite(port, value); }

InterruptHandler GetVector(uint8_t vector) { return machine::Current().vector(vector); }
void SetVector(uint8_t vector, InterruptHandler handler) { machine::Current().setVector(vector, handler); }
uint32_t GetVectorFarAddress(uint8_t vector) { return machine::Current().vectorFarAddress(vector); }

void InterruptsOff() { machine::Current().cpuLock(); }
void InterruptsOn() { machine::Current().cpuUnlock(); }

void Intr(uint8_t vector, Registers& r) {
    machine::CpuRegs m;
    m.ax = r.ax; m.bx = r.bx; m.cx = r.cx; m.dx = r.dx; m.si = r.si;
    m.di = r.di; m.bp = r.bp; m.ds = r.ds; m.es = r.es; m.flags = r.flags;
    machine::Current().callService(vector, m);
    r.ax = m.ax; r.bx = m.bx; r.cx = m.cx; r.dx = m.dx; r.si = m.si;
    r.di = m.di; r.bp = m.bp; r.ds = m.ds; r.es = m.es; r.flags = m.flags;
}
