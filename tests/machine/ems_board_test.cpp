#include <gtest/gtest.h>

#include <cstring>

#include "machine/AddressSpace.h"
#include "support/SimMachineFixture.h"

namespace {

using machine::CpuRegs;

class EmsBoardTest : public SimMachineFixture {
protected:
    CpuRegs ems(uint8_t ah, uint16_t bx = 0, uint16_t dx = 0, uint8_t al = 0) {
        CpuRegs r;
        r.ax = static_cast<uint16_t>((ah << 8) | al);
        r.bx = bx;
        r.dx = dx;
        m().callService(0x67, r);
        return r;
    }
    uint16_t allocate(uint16_t pages) {
        CpuRegs r = ems(0x43, pages);
        EXPECT_EQ(r.ah(), 0);
        return r.dx;
    }
    uint8_t map(uint16_t handle, uint16_t logical, uint8_t physical) {
        return ems(0x44, logical, handle, physical).ah();
    }
    uint8_t* frame(int physical) { return m().memory().real(0xE000, static_cast<uint16_t>(physical * 0x4000)); }
    std::string deviceName() {
        const uint32_t far = m().vectorFarAddress(0x67);
        return std::string(reinterpret_cast<const char*>(m().memory().real(static_cast<uint16_t>(far >> 16), 10)), 8);
    }
};

TEST_F(EmsBoardTest, DriverIsVisibleAndReportsItsFrameAndSize) {
    EXPECT_EQ(deviceName(), "EMMXXXX0");
    EXPECT_EQ(ems(0x40).ah(), 0);
    CpuRegs frame = ems(0x41);
    EXPECT_EQ(frame.ah(), 0);
    EXPECT_EQ(frame.bx, 0xE000);
    CpuRegs pages = ems(0x42);
    EXPECT_EQ(pages.bx, 128); // 2 MB in 16 KB pages
    EXPECT_EQ(pages.dx, 128);
    CpuRegs version = ems(0x46);
    EXPECT_EQ(version.ah(), 0);
    EXPECT_EQ(version.al(), 0x40);
}

TEST_F(EmsBoardTest, AllocationBookkeepingAndErrors) {
    const uint16_t a = allocate(3);
    const uint16_t b = allocate(125);
    EXPECT_NE(a, b);
    EXPECT_NE(a, 0); // handle 0 belongs to the system
    EXPECT_EQ(ems(0x42).bx, 0);
    EXPECT_EQ(ems(0x4C, 0, a).bx, 3);
    EXPECT_EQ(ems(0x4B).bx, 3); // system handle + two
    EXPECT_EQ(ems(0x43, 1).ah(), 0x88);   // none free
    EXPECT_EQ(ems(0x43, 129).ah(), 0x87); // more than there are
    EXPECT_EQ(ems(0x43, 0).ah(), 0x89);

    EXPECT_EQ(ems(0x45, 0, a).ah(), 0);
    EXPECT_EQ(ems(0x42).bx, 3);
    EXPECT_EQ(ems(0x45, 0, a).ah(), 0x83); // already gone
    EXPECT_EQ(ems(0x4C, 0, a).ah(), 0x83);
    EXPECT_EQ(map(a, 0, 0), 0x83);
    EXPECT_EQ(map(b, 125, 0), 0x8A);
    EXPECT_EQ(map(b, 0, 4), 0x8B);
    EXPECT_EQ(ems(0x99).ah(), 0x84);
}

// Map, write, map another page, map back: the data written through the frame is still there,
// also when the page comes back in a different physical page.
TEST_F(EmsBoardTest, FrameDataSurvivesRemapping) {
    const uint16_t h = allocate(4);
    for (uint16_t page = 0; page < 4; ++page) {
        ASSERT_EQ(map(h, page, 0), 0);
        std::memset(frame(0), 0x10 + page, 0x4000);
        frame(0)[0x3FFF] = static_cast<uint8_t>(0xF0 + page);
    }
    ASSERT_EQ(map(h, 2, 0), 0);
    EXPECT_EQ(frame(0)[0], 0x12);
    EXPECT_EQ(frame(0)[0x3FFF], 0xF2);
    ASSERT_EQ(map(h, 0, 3), 0);
    EXPECT_EQ(frame(3)[100], 0x10);
    EXPECT_EQ(frame(3)[0x3FFF], 0xF0);

    frame(3)[5] = 0xAB; // through physical page 3, then page 0 moves to physical page 1
    ASSERT_EQ(map(h, 0xFFFF, 3), 0);
    ASSERT_EQ(map(h, 0, 1), 0);
    EXPECT_EQ(frame(1)[5], 0xAB);
}

// One logical page in two physical pages: a write through either window is what the page
// holds.
TEST_F(EmsBoardTest, PageMappedTwiceKeepsTheWrittenCopy) {
    const uint16_t h = allocate(2);
    ASSERT_EQ(map(h, 0, 0), 0);
    ASSERT_EQ(map(h, 0, 1), 0);
    frame(1)[7] = 0x77; // through the second copy
    ASSERT_EQ(map(h, 1, 0), 0);
    EXPECT_EQ(frame(1)[7], 0x77);
    ASSERT_EQ(map(h, 0, 2), 0);
    EXPECT_EQ(frame(2)[7], 0x77);
    frame(2)[8] = 0x88;
    ASSERT_EQ(map(h, 0xFFFF, 2), 0);
    EXPECT_EQ(frame(1)[8], 0x88); // the remaining copy shows it too
}

// Maps point the frame at the pages themselves: consecutive pages of one handle are one
// block of host memory across the windows, another handle's page ends the block, and a
// window that is unmapped keeps showing its bytes in plain memory of its own.
TEST_F(EmsBoardTest, FrameWindowsShowThePagesInPlace) {
    machine::AddressSpace& mem = m().memory();
    const uint16_t h = allocate(5);
    const uint16_t g = allocate(1);
    for (uint8_t p = 0; p < 4; ++p) ASSERT_EQ(map(h, p, p), 0);
    EXPECT_EQ(mem.runBytes(0xE0000), 0x10000u);
    EXPECT_EQ(mem.runBytes(0xDFFF0), 0x10u); // plain memory ends where the frame begins
    frame(0)[0x4000 + 5] = 0x5A;              // walking on from window 0 is page 1
    EXPECT_EQ(mem.readB(0xE4005), 0x5A);
    mem.writeB(0xEC001, 0x6B);
    ASSERT_EQ(map(h, 3, 0), 0);
    EXPECT_EQ(frame(0)[1], 0x6B);

    ASSERT_EQ(map(h, 0, 0), 0);
    ASSERT_EQ(map(g, 0, 2), 0);
    EXPECT_EQ(mem.runBytes(0xE0000), 0x8000u);
    EXPECT_EQ(mem.runBytes(0xE8000), 0x4000u);
    EXPECT_EQ(mem.runBytes(0xE9000), 0x3000u);

    frame(2)[9] = 0x33;
    ASSERT_EQ(map(g, 0xFFFF, 2), 0);
    EXPECT_EQ(frame(2)[9], 0x33);
    frame(2)[9] = 0x44; // plain memory now, not the page
    ASSERT_EQ(map(g, 0, 1), 0);
    EXPECT_EQ(frame(1)[9], 0x33);
    EXPECT_EQ(frame(2)[9], 0x44);
}

// span(a, n) is linear(a) exactly where runBytes(a) >= n: at window edges, across the
// frame's start and end, with windows that continue each other and windows that do not.
TEST_F(EmsBoardTest, SpanAgreesWithRunBytes) {
    machine::AddressSpace& mem = m().memory();
    const uint16_t h = allocate(4);
    const uint16_t g = allocate(1);
    ASSERT_EQ(map(h, 0, 0), 0);
    ASSERT_EQ(map(h, 1, 1), 0); // continues window 0
    ASSERT_EQ(map(g, 0, 2), 0); // does not continue window 1; window 3 is plain memory
    const uint32_t addresses[] = {0x00000, 0x9FFF0, 0xDFFF0, 0xDFFFF, 0xE0000, 0xE3FFF, 0xE4000,
                                  0xE7FF0, 0xE8000, 0xEBFFF, 0xEC000, 0xEFFFF, 0xF0000, 0xFFFF0};
    const uint32_t lengths[] = {1, 2, 0x10, 0x11, 0x3FFF, 0x4000, 0x4001, 0x8000, 0x8001, 0x10000, 0x20000};
    for (uint32_t a : addresses)
        for (uint32_t n : lengths) {
            SCOPED_TRACE(testing::Message() << std::hex << a << " + " << n);
            EXPECT_EQ(mem.span(a, n), mem.runBytes(a) >= n ? mem.linear(a) : nullptr);
        }
}

// A DOS read into the frame lands in the pages each window shows, also where the windows
// are not one block of host memory.
TEST_F(EmsBoardTest, DosReadAcrossWindowsOfTwoHandles) {
    std::string data(0x6000, '\0');
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7 + (i >> 8));
    writeFile("DATA.BIN", data);
    const char name[] = "data.bin";
    std::memcpy(m().memory().real(0x3000, 0), name, sizeof name);
    const uint16_t h = allocate(2);
    const uint16_t g = allocate(1);
    ASSERT_EQ(map(h, 0, 0), 0);
    ASSERT_EQ(map(g, 0, 1), 0);
    CpuRegs r;
    r.ax = 0x3D00;
    r.ds = 0x3000;
    m().callService(0x21, r);
    ASSERT_FALSE(r.carry());
    const uint16_t file = r.ax;
    r = CpuRegs{};
    r.ax = 0x3F00;
    r.bx = file;
    r.cx = 0x6000;
    r.ds = 0xE000;
    r.dx = 0x2000;
    m().callService(0x21, r);
    ASSERT_FALSE(r.carry());
    EXPECT_EQ(r.ax, 0x6000);
    ASSERT_EQ(map(h, 1, 1), 0); // page 1 of h did not get the bytes that went to g
    EXPECT_EQ(std::memcmp(frame(0) + 0x2000, data.data(), 0x2000), 0);
    EXPECT_EQ(frame(1)[0], 0);
    ASSERT_EQ(map(g, 0, 3), 0);
    EXPECT_EQ(std::memcmp(frame(3), data.data() + 0x2000, 0x4000), 0);
}

TEST_F(EmsBoardTest, SaveAndRestoreMapOfAHandle) {
    const uint16_t h = allocate(2);
    ASSERT_EQ(map(h, 0, 0), 0);
    frame(0)[0] = 0x55;
    EXPECT_EQ(ems(0x48, 0, h).ah(), 0x8E); // nothing saved yet
    EXPECT_EQ(ems(0x47, 0, h).ah(), 0);
    EXPECT_EQ(ems(0x47, 0, h).ah(), 0x8D); // one context per handle
    ASSERT_EQ(map(h, 1, 0), 0);
    frame(0)[0] = 0x66;
    EXPECT_EQ(ems(0x48, 0, h).ah(), 0);
    EXPECT_EQ(frame(0)[0], 0x55);
    ASSERT_EQ(map(h, 1, 0), 0);
    EXPECT_EQ(frame(0)[0], 0x66);
}

class SizedEmsTest : public EmsBoardTest {
protected:
    void configure(machine::MachineConfig& c) override { c.emsKb = 100000; }
};

TEST_F(SizedEmsTest, SizeIsCappedAtWhatLim4Addresses) {
    EXPECT_EQ(ems(0x42).dx, 2048); // 32 MB
    const uint16_t h = allocate(2048);
    ASSERT_EQ(map(h, 2047, 3), 0);
    EXPECT_EQ(frame(3)[0], 0); // fresh pages read as zero
}

// Handles 1..254 open one after the other, the next fails with 85h; a freed handle is the
// next one given out, with fresh pages.
TEST_F(SizedEmsTest, HandlesRunOutAndFreedOnesComeBack) {
    for (uint16_t want = 1; want <= 254; ++want) ASSERT_EQ(allocate(1), want);
    EXPECT_EQ(ems(0x43, 1).ah(), 0x85);
    EXPECT_EQ(ems(0x4B).bx, 255);
    ASSERT_EQ(map(100, 0, 0), 0);
    frame(0)[0] = 0x77;
    ASSERT_EQ(ems(0x45, 0, 100).ah(), 0);
    EXPECT_EQ(map(100, 0, 0), 0x83);
    EXPECT_EQ(allocate(2), 100);
    ASSERT_EQ(map(100, 1, 0), 0);
    EXPECT_EQ(frame(0)[0], 0);
    EXPECT_EQ(ems(0x43, 1).ah(), 0x85);
}

class NoEmsTest : public SimMachineFixture {
protected:
    void configure(machine::MachineConfig& c) override { c.emsKb = 0; }
};

TEST_F(NoEmsTest, NoDeviceNameAndNoService) {
    const uint32_t far = m().vectorFarAddress(0x67);
    const char* p = reinterpret_cast<const char*>(m().memory().real(static_cast<uint16_t>(far >> 16), 10));
    EXPECT_NE(std::string(p, 8), "EMMXXXX0");
    CpuRegs r;
    r.setAh(0x40);
    m().callService(0x67, r);
    EXPECT_TRUE(r.carry());
    EXPECT_EQ(r.ah(), 0x86);
}

} // namespace
