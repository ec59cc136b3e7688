/*
 * Gives access to the current machine's memory, either through host pointers or by value. The
 * by-value calls first turn segment:offset into a linear address and leave the access itself to
 * the address space.
 */
#include "platform/Memory.h"

#include "machine/AddressSpace.h"
#include "machine/Machine.h"

namespace {
machine::AddressSpace& mem() { return machine::Current().memory(); }
uint32_t lin(uint16_t s, uint16_t o) { return machine::AddressSpace::toLinear(s, o); }
} // namespace

uint8_t* RealPtr(uint16_t segment, uint16_t offset) { return mem().real(segment, offset); }
uint8_t* LinearPtr(uint32_t linear) { return mem().linear(linear); }
uint32_t LinearRunBytes(uint32_t linear) { return mem().runBytes(linear); }
const uint8_t* LinearSpan(uint32_t linear, uint32_t bytes) { return mem().span(linear, bytes); }

uint16_t* TextBufferCells() {
    // Tested first so that a caller may ask for the screen before a machine runs.
    if (!machine::HasCurrent()) return nullptr;
    return reinterpret_cast<uint16_t*>(mem().real(machine::AddressSpace::kTextSeg, 0));
}

uint8_t MemB(uint16_t segment, uint16_t offset) { return mem().readB(lin(segment, offset)); }
uint16_t MemW(uint16_t segment, uint16_t offset) { return mem().readW(lin(segment, offset)); }
uint32_t MemL(uint16_t segment, uint16_t offset) {
    // 0040:006C gives 0x46C, a multiple of 4, and is loaded whole; 0040:006E gives 0x46E and goes
    // through readL, as does any address from kSize up.
    const uint32_t a = lin(segment, offset);
    // Aligned double words are read in one piece (the tick count changes under a handler).
    return (a & 3) == 0 && a < machine::AddressSpace::kSize ? mem().load32(a) : mem().readL(a);
}
void SetMemB(uint16_t segment, uint16_t offset, uint8_t v) { mem().writeB(lin(segment, offset), v); }
void SetMemW(uint16_t segment, uint16_t offset, uint16_t v) { mem().writeW(lin(segment, offset), v); }
