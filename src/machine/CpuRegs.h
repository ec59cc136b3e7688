#pragma once
// The register record of a software interrupt (INT n): the caller fills in what the service
// takes (AH = function, ...), the service leaves its results in the same record (carry
// flag = bit 0 of flags: the call failed). The platform hands the program's record to the
// service as it stands, so a call copies nothing.
#include <cstdint>

namespace machine {

struct CpuRegs {
    uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0, bp = 0, ds = 0, es = 0, flags = 0;
    uint8_t ah() const { return static_cast<uint8_t>(ax >> 8); }
    uint8_t al() const { return static_cast<uint8_t>(ax); }
    uint8_t bh() const { return static_cast<uint8_t>(bx >> 8); }
    uint8_t bl() const { return static_cast<uint8_t>(bx); }
    uint8_t dh() const { return static_cast<uint8_t>(dx >> 8); }
    uint8_t dl() const { return static_cast<uint8_t>(dx); }
    void setAh(uint8_t v) { ax = static_cast<uint16_t>((ax & 0x00FF) | (v << 8)); }
    void setAl(uint8_t v) { ax = static_cast<uint16_t>((ax & 0xFF00) | v); }
    void setCarry(bool on) { flags = static_cast<uint16_t>(on ? (flags | 1) : (flags & ~1)); }
    bool carry() const { return flags & 1; }
};

} // namespace machine
