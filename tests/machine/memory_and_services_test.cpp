// Address space, DOS memory, keyboard buffer, joystick and the BIOS/DOS service calls.
#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "machine/AddressSpace.h"
#include "machine/Joystick.h"
#include "machine/KeyboardBuffer.h"
#include "machine/Machine.h"
#include "support/SimMachineFixture.h"

namespace {

using machine::AddressSpace;
using machine::CpuRegs;

// Writes at or above 0x100000 are dropped, not wrapped to address 0 as on a machine with a 20-bit
// address bus. A word read straddling the end takes its low byte 0x5A from the last real byte and
// its high byte from the guard.
TEST(AddressSpace, PastOneMegabyteIsAGuardThatReadsZero) {
    AddressSpace mem;
    mem.writeB(0xFFFFF, 0x5A);
    mem.writeB(0x100000, 0x77);
    EXPECT_EQ(mem.readB(0xFFFFF), 0x5A);
    EXPECT_EQ(mem.readB(0x100000), 0);
    EXPECT_EQ(mem.readB(0), 0) << "no wrap-around into low memory";
    EXPECT_EQ(mem.readW(0xFFFFF), 0x005A) << "a word across the end reads the guard as 0";
    // FFFF:0010 is 0xFFFF0 + 0x10 = 0x100000, so both forms must give the same host pointer.
    // FFFF:FFFF is 0x10FFEF, the highest address a segment pair can form, and must still yield a
    // pointer.
    EXPECT_EQ(mem.real(0xFFFF, 0x0010), mem.linear(0x100000));
    EXPECT_NE(mem.real(0xFFFF, 0xFFFF), nullptr);
}

TEST(AddressSpace, LittleEndianWordsAndTheBiosDataArea) {
    AddressSpace mem;
    mem.writeL(0x46C, 0x11223344);
    EXPECT_EQ(mem.readB(0x46C), 0x44);
    // Stored low byte first, the bytes from 0x46C are 44 33 22 11, so the word two bytes in is
    // 0x1122.
    EXPECT_EQ(mem.readW(0x46E), 0x1122);
    EXPECT_EQ(mem.load32(0x46C), 0x11223344u);
    // No Machine exists here, so these values come from AddressSpace itself when it is
    // constructed.
    EXPECT_EQ(mem.readB(0x449), 3) << "text mode 3";
    EXPECT_EQ(mem.readW(0x44A), 80);
    // The low byte 0x20 is a space, the high byte 0x07 its grey-on-black attribute.
    EXPECT_EQ(mem.readW(AddressSpace::toLinear(0xB800, 0)), 0x0720) << "blank screen";
}

TEST(AddressSpace, DosAllocatorFirstFitWithLargestFree) {
    AddressSpace mem;
    // Sizes are in 16-byte paragraphs, the same unit as segment numbers, so subtracting segments
    // gives a size directly.
    const uint16_t arena = AddressSpace::kArenaEndSeg - AddressSpace::kArenaFirstSeg;
    EXPECT_EQ(mem.dosLargestFree(), arena);
    uint16_t a = 0, b = 0, c = 0, largest = 0;
    ASSERT_EQ(mem.dosAllocate(0x100, a, largest), 0);
    ASSERT_EQ(mem.dosAllocate(0x200, b, largest), 0);
    ASSERT_EQ(mem.dosAllocate(0x100, c, largest), 0);
    // Blocks lie back to back, with no header paragraph between them as in real DOS.
    EXPECT_EQ(b, a + 0x100);
    EXPECT_EQ(c, b + 0x200);
    // A successful call also reports the largest free block: 0x100 + 0x200 + 0x100 = 0x400
    // paragraphs are gone.
    EXPECT_EQ(largest, arena - 0x400);

    EXPECT_EQ(mem.dosFree(b), 0);
    EXPECT_EQ(mem.dosFree(b), 9) << "freed twice";
    EXPECT_EQ(mem.dosFree(b + 1), 9) << "not the start of a block";
    uint16_t d = 0;
    ASSERT_EQ(mem.dosAllocate(0x180, d, largest), 0);
    EXPECT_EQ(d, b) << "first fit reuses the hole";

    uint16_t e = 0;
    EXPECT_EQ(mem.dosAllocate(0xFFFF, e, largest), 8);
    // The tail behind c is still the largest block; the 0x80 paragraphs left over in b's hole are
    // far smaller.
    EXPECT_EQ(largest, arena - 0x400);
}

TEST(AddressSpace, ConventionalMemoryNeverReachesThePageFrame) {
    AddressSpace mem;
    std::vector<uint16_t> segs;
    // The first loop takes fixed blocks until one fails, which leaves the largest remaining size
    // in largest. The second then asks for exactly that size until nothing remains, so segs covers
    // the whole arena.
    uint16_t seg = 0, largest = 0;
    while (mem.dosAllocate(0x0FFF, seg, largest) == 0) segs.push_back(seg);
    while (largest > 0 && mem.dosAllocate(largest, seg, largest) == 0) segs.push_back(seg);
    EXPECT_EQ(largest, 0);
    for (uint16_t s : segs) EXPECT_LT(s, AddressSpace::kEmsFrameSeg);
    // Segment 0xA000 is the 640 KB line, where video memory begins on a PC.
    for (uint16_t s : segs) EXPECT_LT(s, 0xA000);
}

TEST(KeyboardBuffer, FifoPeekAndShiftStateInBiosData) {
    AddressSpace mem;
    machine::KeyboardBuffer kb(mem);
    uint16_t code = 0;
    EXPECT_FALSE(kb.peek(code));
    // A key code holds the scan code in the high byte and the ASCII character in the low byte,
    // which is 0 for keys such as the arrows.
    kb.push(0x1E61); // 'a'
    kb.push(0x4B00); // Left
    EXPECT_TRUE(kb.peek(code));
    EXPECT_EQ(code, 0x1E61);
    EXPECT_TRUE(kb.pop(code));
    EXPECT_EQ(code, 0x1E61);
    EXPECT_TRUE(kb.pop(code));
    EXPECT_EQ(code, 0x4B00);
    EXPECT_FALSE(kb.available());

    // Both earlier codes have been popped, so exactly kCapacity pushes must fit.
    for (std::size_t i = 0; i < machine::KeyboardBuffer::kCapacity; ++i) ASSERT_TRUE(kb.push(1));
    EXPECT_FALSE(kb.push(2)) << "a full buffer drops the new key";

    kb.setShiftState(0x03);
    EXPECT_EQ(mem.readB(0x417), 0x03);
    // The shift state lives only in the BIOS data byte, so a program that pokes 0x417 directly
    // changes what shiftState() returns.
    mem.writeB(0x417, 0x08);
    EXPECT_EQ(kb.shiftState(), 0x08);
}

class ServiceTest : public SimMachineFixture {
protected:
    // Takes the registers by value and returns the copy the service changed, so the caller's set
    // stays as it was.
    CpuRegs call(uint8_t vector, CpuRegs r) {
        m().callService(vector, r);
        return r;
    }
    // DS is not a parameter; tests whose service takes a DS:DX pointer set r.ds themselves.
    static CpuRegs regs(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0, uint16_t es = 0) {
        CpuRegs r;
        r.ax = ax;
        r.bx = bx;
        r.cx = cx;
        r.dx = dx;
        r.es = es;
        return r;
    }
};

TEST_F(ServiceTest, WaitAdvancesTheSimulatedClockByCxDxMicroseconds) {
    const uint64_t t0 = m().nowNs();
    // CX:DX is 0x00010004 = 65536 + 4 microseconds. The clock has already moved by the time the
    // call returns.
    const CpuRegs r = call(0x15, regs(0x8600, 0, 0x0001, 0x0004)); // 65540 us
    EXPECT_FALSE(r.carry());
    EXPECT_EQ(m().nowNs() - t0, 65540000u);
}

TEST_F(ServiceTest, EventWaitSetsBitSevenOfTheFlagByteWhenDue) {
    const uint32_t flag = AddressSpace::toLinear(0x3000, 0x0010);
    m().memory().writeB(flag, 0x01);
    // ES:BX points at the flag byte and CX:DX is 1000 us, so it falls due at exactly 1,000,000 ns;
    // the advances of 999999 and 1 check both sides of that edge. The refused second call must not
    // restart the wait.
    CpuRegs r = call(0x15, regs(0x8300, 0x0010, 0, 1000, 0x3000));
    EXPECT_FALSE(r.carry());
    r = call(0x15, regs(0x8300, 0x0010, 0, 1000, 0x3000));
    EXPECT_TRUE(r.carry()) << "one event wait at a time";
    advanceNs(999999);
    EXPECT_EQ(m().memory().readB(flag), 0x01);
    advanceNs(1);
    EXPECT_EQ(m().memory().readB(flag), 0x81) << "bit 7 set, other bits kept";

    m().memory().writeB(flag, 0);
    EXPECT_FALSE(call(0x15, regs(0x8300, 0x0010, 0, 1000, 0x3000)).carry()) << "free again";
    // AL = 1 cancels the pending wait; the 5 ms that follow are well past its 1 ms due time.
    EXPECT_FALSE(call(0x15, regs(0x8301)).carry());
    advanceMs(5);
    EXPECT_EQ(m().memory().readB(flag), 0) << "cancelled";
}

TEST_F(ServiceTest, JoystickService) {
    m().joystick().setAxes(10, 20, 30, 128);
    m().joystick().setButtons(0x01 | 0x08); // stick A button 1, stick B button 2
    CpuRegs r = call(0x15, regs(0x8400, 0, 0, 0));
    EXPECT_FALSE(r.carry());
    // Buttons sit inverted in AL bits 4 to 7: 0x09 is 1001 pressed, which reads as 0110, or 0x60.
    EXPECT_EQ(r.al() & 0xF0, 0x60) << "pressed buttons read as 0";
    r = call(0x15, regs(0x8400, 0, 0, 1));
    EXPECT_EQ(r.ax, 10);
    EXPECT_EQ(r.bx, 20);
    EXPECT_EQ(r.cx, 30);
    EXPECT_EQ(r.dx, 128);
    EXPECT_TRUE(call(0x15, regs(0x8400, 0, 0, 2)).carry());

    m().joystick().setNone();
    r = call(0x15, regs(0x8400, 0, 0, 1));
    EXPECT_EQ(r.ax | r.bx | r.cx | r.dx, 0) << "no stick: every reading 0";
    EXPECT_EQ(call(0x15, regs(0x8400, 0, 0, 0)).al() & 0xF0, 0xF0);
}

TEST_F(ServiceTest, HostJoystickSourcePlugsIn) {
    struct Fixed : machine::JoystickSource {
        machine::JoystickState read() override { return {{200, 1, 0, 0}, 0x02}; }
    };
    // The Joystick takes ownership of the source. Its button mask 0x02 inverts to 1101, hence 0xD0
    // below.
    m().joystick().setSource(std::make_unique<Fixed>());
    CpuRegs r = call(0x15, regs(0x8400, 0, 0, 1));
    EXPECT_EQ(r.ax, 128) << "clamped to the BIOS range";
    EXPECT_EQ(r.bx, 1);
    EXPECT_EQ(call(0x15, regs(0x8400, 0, 0, 0)).al() & 0xF0, 0xD0);
}

TEST_F(ServiceTest, DosMemoryFunctions) {
    CpuRegs r = call(0x21, regs(0x4800, 0x0100));
    ASSERT_FALSE(r.carry());
    const uint16_t seg = r.ax;
    // A request larger than the arena fails with DOS error 8 and returns in BX the size that could
    // still be had.
    r = call(0x21, regs(0x4800, 0xFFFF));
    EXPECT_TRUE(r.carry());
    EXPECT_EQ(r.ax, 8);
    EXPECT_EQ(r.bx, m().memory().dosLargestFree());
    r = call(0x21, regs(0x4900, 0, 0, 0, seg));
    EXPECT_FALSE(r.carry());
    r = call(0x21, regs(0x4900, 0, 0, 0, seg));
    EXPECT_TRUE(r.carry());
    EXPECT_EQ(r.ax, 9);
}

TEST_F(ServiceTest, DosStringOutputStopsAtDollar) {
    std::string out;
    m().setConsoleOutput([&](const std::string& s) { out += s; });
    const char text[] = "SSS-Error: x\r\n$tail";
    // sizeof counts the closing NUL too, so the text after the dollar sign is really in memory and
    // only the dollar can end the output.
    for (std::size_t i = 0; i < sizeof text; ++i) m().memory().writeB(AddressSpace::toLinear(0x3000, 0) + i, text[i]);
    CpuRegs r = regs(0x0900, 0, 0, 0);
    r.ds = 0x3000;
    m().callService(0x21, r);
    EXPECT_EQ(out, "SSS-Error: x\r\n");
}

TEST_F(ServiceTest, UnknownServicesReturnCarryAndAh86) {
    // Vectors 0x15 and 0x21 do answer other functions, so an unknown AH must be refused even where
    // the vector itself is served.
    for (auto [vector, ax] : {std::pair<uint8_t, uint16_t>{0x15, 0x8800}, {0x21, 0x3000}, {0x10, 0x0000}, {0x16, 0x0000}}) {
        SCOPED_TRACE(vector);
        const CpuRegs r = call(vector, regs(ax));
        EXPECT_TRUE(r.carry());
        EXPECT_EQ(r.ah(), 0x86);
    }
}

TEST_F(ServiceTest, RegisteredServiceAnswersItsVector) {
    // The handler works on the caller's registers by reference, so whatever it leaves there, carry
    // included, is the result.
    m().setService(0x60, [](CpuRegs& r) {
        r.setAh(0);
        r.bx = 0xE000;
        r.setCarry(false);
    });
    const CpuRegs r = call(0x60, regs(0x4100));
    EXPECT_FALSE(r.carry());
    EXPECT_EQ(r.ah(), 0);
    EXPECT_EQ(r.bx, 0xE000);
}

} // namespace

namespace {

// Stores s at linear address at with the closing zero that DOS path names need; the caller must
// leave s.size() + 1 bytes of room.
void putString(machine::Machine& m, uint32_t at, const std::string& s) {
    for (std::size_t i = 0; i < s.size(); ++i) m.memory().writeB(at + static_cast<uint32_t>(i), static_cast<uint8_t>(s[i]));
    m.memory().writeB(at + static_cast<uint32_t>(s.size()), 0);
}

TEST_F(ServiceTest, DosFileFunctionsUseBuffersInTheAddressSpace) {
    writeFile("SND/SPACE.S3M", "0123456789");
    // The lower-case name with a backslash must find the host file SND/SPACE.S3M.
    putString(m(), AddressSpace::toLinear(0x3000, 0), "snd\\space.s3m");
    CpuRegs r = regs(0x3D00, 0, 0, 0);
    r.ds = 0x3000;
    m().callService(0x21, r);
    ASSERT_FALSE(r.carry());
    const uint16_t handle = r.ax;

    r = regs(0x4200, handle, 0, 6); // seek to 6 from the start
    m().callService(0x21, r);
    EXPECT_FALSE(r.carry());
    EXPECT_EQ(r.ax, 6);
    EXPECT_EQ(r.dx, 0);

    // Only 4 of the 10 bytes lie beyond offset 6. A short read is no error: carry stays clear and
    // AX gives the count.
    r = regs(0x3F00, handle, 100, 0x0200); // read 100 bytes to 3000:0200
    r.ds = 0x3000;
    m().callService(0x21, r);
    EXPECT_FALSE(r.carry());
    EXPECT_EQ(r.ax, 4);
    EXPECT_EQ(m().memory().readL(AddressSpace::toLinear(0x3000, 0x200)), 0x39383736u); // "6789"

    EXPECT_FALSE(call(0x21, regs(0x3E00, handle)).carry());
    r = call(0x21, regs(0x3E00, handle));
    EXPECT_TRUE(r.carry());
    EXPECT_EQ(r.ax, 6);

    // A path that climbs out of the root directory is refused with error 3, path not found.
    putString(m(), AddressSpace::toLinear(0x3000, 0), "..\\escape.txt");
    r = regs(0x3C00, 0, 0, 0);
    r.ds = 0x3000;
    m().callService(0x21, r);
    EXPECT_TRUE(r.carry());
    EXPECT_EQ(r.ax, 3);
}

TEST_F(ServiceTest, DosVectorFunctionsSaveAndRestore) {
    static int hooked = 0;
    CpuRegs saved = call(0x21, regs(0x3508));
    EXPECT_EQ((static_cast<uint32_t>(saved.es) << 16) | saved.bx, m().vectorFarAddress(0x08));
    const auto original = m().vector(0x08);
    m().setVector(0x08, [] { ++hooked; });
    // Function 25h takes the vector from DS:DX, while 35h returned it in ES:BX. Handing the saved
    // address back must bring the original handler back, not just the number.
    CpuRegs r = regs(0x2508, 0, 0, saved.bx);
    r.ds = saved.es;
    m().callService(0x21, r);
    EXPECT_EQ(m().vector(0x08), original);
    EXPECT_EQ(m().vectorFarAddress(0x08), (static_cast<uint32_t>(saved.es) << 16) | saved.bx);
    // The BIOS timer ticks about every 55 ms, so 100 ms holds at least one tick: the hook would
    // have counted it, and the restored handler must advance the counter at 0x46C.
    advanceMs(100);
    EXPECT_EQ(hooked, 0);
    EXPECT_GT(m().memory().readL(0x46C), 0u);
}

TEST_F(ServiceTest, BiosTimerCallsTheUserTickHook) {
    // A lambda without captures can reach only a static local, and the reset above keeps repeated
    // runs in one process independent.
    static int userTicks = 0;
    userTicks = 0;
    m().setVector(0x1C, [] { ++userTicks; });
    advanceMs(1000);
    // 1000 ms at about 18.2 ticks per second gives 18 whole ticks.
    EXPECT_EQ(userTicks, 18);
}

} // namespace
