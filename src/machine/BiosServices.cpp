/*
 * Answers the program's INT 15h and INT 21h calls: each handler picks a service by AH, does the
 * work through the machine's clock, joystick, memory or DOS file layer, and writes the outcome
 * into the caller's registers. Failures come back as carry set with a code in AH or AX. The only
 * state kept here between calls is one event-wait record, which the INT 15h handler shares with
 * the timer event it schedules.
 */
#include "machine/BiosServices.h"

#include <algorithm>
#include <memory>
#include <string>

#include "machine/AddressSpace.h"
#include "machine/DosFiles.h"
#include "machine/Joystick.h"
#include "machine/Machine.h"

namespace machine {

namespace {

void unsupported(CpuRegs& r) {
    r.setAh(0x86);
    r.setCarry(true);
}

// CX is the high word: CX = 000Fh with DX = 4240h gives F4240h, or 1,000,000 microseconds. The
// 64-bit type leaves room for the callers' multiplication by 1000 to nanoseconds, which can exceed
// 32 bits.
uint64_t microseconds(const CpuRegs& r) { return (static_cast<uint64_t>(r.cx) << 16) | r.dx; }

// The id means something only while active is true.
struct EventWait {
    EventId id = 0;
    bool active = false;
};

void int15(Machine& m, EventWait& wait, CpuRegs& r) {
    switch (r.ah()) {
    case 0x83: {
        // The wait record is shared with the event that ends it.
        struct Locked {
            Machine& m;
            // Held until the case returns, by whichever path, so the event cannot run between
            // setting active and storing the id.
            explicit Locked(Machine& mm) : m(mm) { m.cpuLock(); }
            ~Locked() { m.cpuUnlock(); }
        } locked(m);
        if (r.al() == 1) { // cancel
            // Cancelling with no wait pending also succeeds, with carry clear.
            if (wait.active) m.cancel(wait.id);
            wait.active = false;
            r.setCarry(false);
            return;
        }
        if (r.al() != 0) return unsupported(r);
        if (wait.active) { // one event wait at a time, as the BIOS keeps one
            r.setCarry(true);
            return;
        }
        // The address is worked out now, so later changes to ES or BX do not move the flag byte.
        const uint32_t flag = AddressSpace::toLinear(r.es, r.bx);
        wait.active = true;
        wait.id = m.schedule(m.nowNs() + microseconds(r) * 1000, [&m, &wait, flag] {
            // Only bit 7 is added; the other bits of the program's byte survive.
            m.memory().writeB(flag, static_cast<uint8_t>(m.memory().readB(flag) | 0x80));
            wait.active = false;
        });
        r.setCarry(false);
        return;
    }
    case 0x84: {
        // Input is pumped and due events are run first, so the joystick is read in its present
        // state.
        m.pumpInput();
        m.runDue();
        if (r.dx == 0) {
            r.setAl(m.joystick().biosButtons());
        } else if (r.dx == 1) {
            const auto axes = m.joystick().biosAxes();
            r.ax = axes[0];
            r.bx = axes[1];
            r.cx = axes[2];
            r.dx = axes[3];
        } else {
            return unsupported(r);
        }
        r.setCarry(false);
        return;
    }
    case 0x86:
        m.waitNs(microseconds(r) * 1000);
        r.setAh(0);
        r.setCarry(false);
        return;
    default:
        return unsupported(r);
    }
}

// DOS convention: carry clear and AX kept/result, or carry set and AX = error code.
void dosResult(CpuRegs& r, uint16_t err) {
    // AX is replaced only on an error, so callers store their result there first.
    if (err) r.ax = err;
    r.setCarry(err != 0);
}

// A name without a terminating zero is cut after 128 characters rather than rejected.
std::string asciiz(Machine& m, uint16_t seg, uint16_t off) {
    std::string name;
    const uint32_t a = AddressSpace::toLinear(seg, off);
    for (uint32_t n = 0; n < 128; ++n) { // DOS path names are at most 128 bytes
        const char c = static_cast<char>(m.memory().readB(a + n));
        if (c == 0) break;
        name.push_back(c);
    }
    return name;
}

void int21(Machine& m, CpuRegs& r) {
    DosFiles& dos = m.dos();
    switch (r.ah()) {
    case 0x25:
        m.setVector(r.al(), m.handlerAt(static_cast<uint32_t>(r.ds) << 16 | r.dx),
                    static_cast<uint32_t>(r.ds) << 16 | r.dx);
        return;
    case 0x35: {
        const uint32_t far = m.vectorFarAddress(r.al());
        r.es = static_cast<uint16_t>(far >> 16);
        r.bx = static_cast<uint16_t>(far);
        return;
    }
    case 0x3C:
    case 0x3D: {
        uint16_t handle = 0;
        const std::string name = asciiz(m, r.ds, r.dx);
        // AH has to be tested before the handle goes into AX, which overwrites it.
        const uint16_t err = r.ah() == 0x3C ? dos.create(name, handle) : dos.open(name, r.al(), handle);
        if (!err) r.ax = handle;
        return dosResult(r, err);
    }
    case 0x3E:
        return dosResult(r, dos.close(r.bx));
    case 0x3F:
    case 0x40: {
        // The transfer stays inside the segment, as with a real DS:DX buffer.
        uint16_t count = r.cx;
        // With DX = FFF0h and CX = 20h the end would be 10010h, so the count is cut to 10h. DX = 0
        // never gets here, as CX is at most FFFFh.
        if (static_cast<uint32_t>(r.dx) + count > 0x10000) count = static_cast<uint16_t>(0x10000 - r.dx);
        // Piece by piece where the buffer spans frame windows that are not one host block.
        uint32_t at = AddressSpace::toLinear(r.ds, r.dx);
        // AX stays untouched until the loop ends, because each pass reads AH again to choose
        // between read and write.
        uint16_t total = 0, err = 0;
        while (count > 0) {
            const uint16_t piece = static_cast<uint16_t>(std::min<uint32_t>(count, m.memory().runBytes(at)));
            uint8_t* buf = m.memory().linear(at);
            uint16_t done = 0;
            err = r.ah() == 0x3F ? dos.read(r.bx, buf, piece, done) : dos.write(r.bx, buf, piece, done);
            if (err) break;
            total = static_cast<uint16_t>(total + done);
            // A short piece, as at the end of a file, ends the transfer; going on would leave a
            // gap in the buffer.
            if (done < piece) break;
            at += piece;
            count = static_cast<uint16_t>(count - piece);
        }
        if (!err) r.ax = total;
        return dosResult(r, err);
    }
    case 0x41:
        return dosResult(r, dos.remove(asciiz(m, r.ds, r.dx)));
    case 0x42: {
        uint32_t pos = 0;
        // CX:DX is a signed distance: CX = FFFFh with DX = FFFEh means two bytes back.
        const int32_t offset = static_cast<int32_t>(static_cast<uint32_t>(r.cx) << 16 | r.dx);
        const uint16_t err = dos.seek(r.bx, offset, r.al(), pos);
        // The new position returns in DX:AX, so 12345h gives DX = 1 and AX = 2345h; on an error DX
        // keeps its value.
        if (!err) {
            r.ax = static_cast<uint16_t>(pos);
            r.dx = static_cast<uint16_t>(pos >> 16);
        }
        return dosResult(r, err);
    }
    case 0x09: {
        std::string text;
        uint32_t a = AddressSpace::toLinear(r.ds, r.dx);
        // A missing '$' ends at 64 KB rather than running through all memory.
        for (uint32_t n = 0; n < 0x10000; ++n) {
            const char c = static_cast<char>(m.memory().readB(a + n));
            if (c == '$') break;
            text.push_back(c);
        }
        m.consoleWrite(text);
        r.setAl('$');
        r.setCarry(false);
        return;
    }
    case 0x48: {
        uint16_t seg = 0, largest = 0;
        // On failure BX carries the largest size available, so the program can ask again for that
        // much.
        const uint16_t err = m.memory().dosAllocate(r.bx, seg, largest);
        if (err) {
            r.ax = err;
            r.bx = largest;
            r.setCarry(true);
        } else {
            r.ax = seg;
            r.setCarry(false);
        }
        return;
    }
    case 0x49: {
        const uint16_t err = m.memory().dosFree(r.es);
        if (err) r.ax = err;
        r.setCarry(err != 0);
        return;
    }
    default:
        return unsupported(r);
    }
}

} // namespace

void installBiosServices(Machine& machine) {
    // The handler owns the record and the scheduled event only refers to it, so the handler must
    // stay installed while a wait is pending. Copies of the handler would share the same record.
    auto wait = std::make_shared<EventWait>();
    machine.setService(0x15, [&machine, wait](CpuRegs& r) { int15(machine, *wait, r); });
    machine.setService(0x21, [&machine](CpuRegs& r) { int21(machine, r); });
}

} // namespace machine
