// The platform layer as the program calls it, on a simulated machine.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine/AddressSpace.h"
#include "machine/Joystick.h"
#include "machine/Machine.h"
#include "platform/Bios.h"
#include "platform/Crt.h"
#include "platform/Dos.h"
#include "platform/Memory.h"
#include "platform/Ports.h"
#include "support/RecordingBus.h"
#include "support/SimMachineFixture.h"

namespace {

constexpr uint64_t kMs = 1000000;

class PlatformTest : public SimMachineFixture {};

// An empty poll costs simulated time, so a loop that only waits for a key still moves the clock
// forward; a poll that finds a key costs nothing. In 0x1E61 the high byte is the scan code and the
// low byte the character 'a'.
TEST_F(PlatformTest, KeyPressedYieldsOneMillisecondOnlyWhenNothingWaits) {
    const uint64_t t0 = m().nowNs();
    EXPECT_FALSE(KeyPressed());
    EXPECT_EQ(m().nowNs() - t0, kMs);
    BiosPushKey(0x1E61);
    EXPECT_TRUE(KeyPressed());
    EXPECT_EQ(m().nowNs() - t0, kMs);
    EXPECT_TRUE(KeyPressed()) << "KeyPressed does not take the key";
}

TEST_F(PlatformTest, KeyPressedSeesKeysFromTheInputPumps) {
    int polls = 0;
    m().addInputPump([&] {
        // The third poll pushes Enter and two calls fail before it, so each call polls the pump
        // once and already sees a key which that poll pushed.
        if (++polls == 3) BiosPushKey(0x1C0D);
    });
    int loops = 0;
    while (!KeyPressed()) ++loops;
    EXPECT_EQ(loops, 2);
    EXPECT_EQ(ReadKey(), '\r');
}

TEST_F(PlatformTest, ReadKeyGivesExtendedKeysAsZeroThenScanCode) {
    // A low byte of 0 or 0xE0 marks an extended key: 0x4B00 and 0x48E0 each come out as 0 and then
    // the scan code, while 0x0E08 gives just its character 8. Five keys therefore yield eight
    // values.
    for (uint16_t code : {0x1E61, 0x4B00, 0x48E0, 0x3B00, 0x0E08}) BiosPushKey(code);
    std::vector<int> got;
    while (KeyPressed()) got.push_back(static_cast<unsigned char>(ReadKey()));
    EXPECT_EQ(got, (std::vector<int>{'a', 0, 0x4B, 0, 0x48, 0, 0x3B, 8}));
}

TEST_F(PlatformTest, BiosReadKeyWaitsOnTheMachineClock) {
    const uint64_t t0 = m().nowNs();
    bool pushed = false;
    m().addInputPump([&] {
        // The flag limits the pump to one key, so the peek at the end must find the buffer empty.
        // The wait itself has to advance the clock, or the 50 ms would never pass.
        if (!pushed && m().nowNs() - t0 >= 50 * kMs) {
            BiosPushKey(0x011B);
            pushed = true;
        }
    });
    EXPECT_EQ(BiosReadKey(), 0x011B);
    EXPECT_GE(m().nowNs() - t0, 50 * kMs);
    EXPECT_LT(m().nowNs() - t0, 60 * kMs);
    uint16_t code = 0;
    EXPECT_FALSE(BiosPeekKey(code));
}

TEST_F(PlatformTest, DelayAndTickCount) {
    Delay(1000);
    EXPECT_EQ(MachineMillis(), 1000u);
    // The BIOS counts about 18.2 ticks a second, so one second gives 18. TT reads the counter in
    // BIOS data, which is why overwriting its low word shows at once.
    EXPECT_EQ(TT(), 18u);
    EXPECT_EQ(MemL(0x0040, 0x006C), TT());
    SetMemW(0x0040, 0x006C, 0x1234);
    EXPECT_EQ(TT(), 0x1234u);
}

TEST_F(PlatformTest, WaitForInputReturnsAtOnceWhenAKeyWaits) {
    WaitForInput(5);
    EXPECT_EQ(MachineMillis(), 5u);
    BiosPushKey(0x3920);
    WaitForInput(5);
    // The clock still stands at 5 and not at 10, so the second call spent no time.
    EXPECT_EQ(MachineMillis(), 5u);
}

TEST_F(PlatformTest, ShiftStateLivesAtBiosData0017) {
    // Both directions are checked, so neither call may keep a copy of its own beside the BIOS
    // byte.
    SetShiftState(0x04);
    EXPECT_EQ(MemB(0x0040, 0x0017), 0x04);
    SetMemB(0x0040, 0x0017, 0x02);
    EXPECT_EQ(GetShiftState(), 0x02);
}

TEST_F(PlatformTest, CrtWritesTheTextBufferAndKeepsTheCursorInBiosData) {
    int refreshes = 0;
    m().setDisplayRefresh([&] { ++refreshes; });
    // A cell is a word with the character in the low byte and the attribute in the high byte:
    // 0x0741 is 'A' in attribute 07.
    auto cell = [](int x, int y) { return MemW(0xB800, static_cast<uint16_t>(2 * (y * 80 + x))); };
    ClrScr();
    Write("AB");
    EXPECT_EQ(cell(0, 0), 0x0741);
    EXPECT_EQ(cell(1, 0), 0x0742);
    EXPECT_EQ(MemB(0x0040, 0x0050), 2);
    EXPECT_EQ(MemB(0x0040, 0x0051), 0);
    WriteLn("C");
    WriteLn("\x8E"); // CP437 bytes go in unchanged
    EXPECT_EQ(cell(2, 0), 0x0743);
    EXPECT_EQ(cell(0, 1), 0x078E);
    EXPECT_EQ(MemW(0x0040, 0x0050), 0x0200) << "column 0, row 2";
    // One refresh for each call so far: ClrScr, Write and two WriteLn.
    EXPECT_EQ(refreshes, 4);

    // The cursor starts at column 0 of row 2, so 80 characters fill that row and the 81st lands in
    // row 3, leaving the cursor in column 1.
    Write(std::string(81, 'x')); // wraps into the next row
    EXPECT_EQ(cell(0, 3), 0x0778);
    EXPECT_EQ(MemB(0x0040, 0x0050), 1);

    ClrScr();
    for (int i = 0; i < 25; ++i) WriteLn(std::string(1, static_cast<char>('a' + i)));
    // 25 lines and the final line feed: the first line scrolled off.
    EXPECT_EQ(cell(0, 0), 0x0762);
    // 'y', the 25th letter, moved up to row 23. The freed bottom row holds blanks in attribute 07,
    // not zero words.
    EXPECT_EQ(cell(0, 23), 0x0779);
    EXPECT_EQ(cell(0, 24), 0x0720);
    EXPECT_EQ(MemB(0x0040, 0x0051), 24);
}

TEST_F(PlatformTest, DosStringOutputEndsAtDollar) {
    std::string out;
    m().setConsoleOutput([&](const std::string& s) { out += s; });
    DosWriteString("SSS-Error: No card found !\r\n$ignored");
    EXPECT_EQ(out, "SSS-Error: No card found !\r\n");
}

TEST_F(PlatformTest, IntrPassesTheRegisterRecord) {
    Registers r;
    r.ax = 0x8400;
    r.dx = 1;
    m().joystick().setAxes(5, 6, 7, 8);
    Intr(0x15, r);
    EXPECT_FALSE(r.carry());
    EXPECT_EQ(r.ax, 5);
    EXPECT_EQ(r.dx, 8);
    r = Registers{};
    r.ax = 0x4800;
    // 0xFFFF paragraphs are almost 1 MB, more than DOS memory can hold, so the allocation must
    // fail: error 8 in AX and the largest free block in BX. The fresh record keeps results of the
    // joystick call out of this one.
    r.bx = 0xFFFF;
    Intr(0x21, r);
    EXPECT_TRUE(r.carry());
    EXPECT_EQ(r.ax, 8);
    EXPECT_EQ(r.bx, m().memory().dosLargestFree());
}

TEST_F(PlatformTest, UnhandledPortsReadFF) {
    EXPECT_EQ(PortIn(0x2F8), 0xFF);
    PortOut(0x2F8, 0x12); // ignored
    EXPECT_EQ(PortIn(0x2F8), 0xFF);
}

// Inside an event or handler PortIn goes straight to the bus of the machine running it
// (not the machine constructed last), and observers still see those reads.
TEST_F(PlatformTest, PortInInsideAHandlerReadsTheRunningMachinesBusUnderObservation) {
    uint8_t value = 0x42;
    const int token = m().bus().registerPorts(
        0x2F8, 1, &value, [](void* v, uint16_t) { return *static_cast<uint8_t*>(v); }, nullptr);
    RecordingBus rec(m());
    EXPECT_EQ(PortIn(0x2F8), 0x42); // the main program's locked path

    // Constructing this machine makes it the current one, so a PortIn that simply asked for the
    // current machine would read the wrong bus inside m()'s event.
    machine::Machine other(simConfig(dir()));
    RecordingBus otherRec(other);
    std::vector<uint8_t> inside;
    // Due at the present moment, so runDue() runs it without the clock moving.
    m().schedule(m().nowNs(), [&] {
        value = 0x43;
        inside = {PortIn(0x2F8), PortIn(0x2F9)};
    });
    m().runDue();
    EXPECT_EQ(inside, (std::vector<uint8_t>{0x43, 0xFF}));
    EXPECT_EQ(rec.readCount(0x2F8), 2u);
    EXPECT_EQ(rec.readCount(0x2F9), 1u);
    EXPECT_TRUE(otherRec.accesses().empty());
    // The handler points at the local value, and the fixture's machine outlives this function, so
    // the registration has to go first.
    m().bus().unregisterPorts(token);
}

TEST_F(PlatformTest, DosFilesThroughThePlatformCalls) {
    writeFile("snd/aint.wav", "RIFF....");
    uint16_t h = 0, done = 0;
    ASSERT_EQ(DosCreate("Programm.prg", h), 0);
    ASSERT_EQ(DosWrite(h, "data", 4, done), 0);
    ASSERT_EQ(DosClose(h), 0);
    EXPECT_EQ(readFile("PROGRAMM.PRG"), "data");

    SearchRec rec;
    std::vector<std::string> names;
    // faDirectory adds directories to the plain files instead of selecting them alone. After the
    // last match, a further FindNext keeps returning 18, no more files.
    for (uint16_t err = FindFirst("*.*", faDirectory, rec); err == 0; err = FindNext(rec)) names.push_back(rec.Name);
    EXPECT_EQ(names, (std::vector<std::string>{"PROGRAMM.PRG", "SND"}));
    EXPECT_EQ(FindNext(rec), 18);

    EXPECT_EQ(ChDir("snd"), 0);
    EXPECT_EQ(GetCurDir(), "C:\\SND");
    EXPECT_EQ(FExpand("aint.wav"), "C:\\SND\\AINT.WAV");
    ASSERT_EQ(DosOpen("AINT.WAV", dosRead, h), 0);
    uint32_t pos = 0;
    EXPECT_EQ(DosSeek(h, 4, dosSeekSet, pos), 0);
    char buf[8];
    EXPECT_EQ(DosRead(h, buf, 8, done), 0);
    // Eight bytes in the file less the four skipped leave four; a short read at the end is no
    // error.
    EXPECT_EQ(done, 4);
    EXPECT_EQ(DosClose(h), 0);
    EXPECT_EQ(DosRename("..\\programm.prg", "..\\renamed.prg"), 0);
    EXPECT_EQ(DosDelete("\\renamed.prg"), 0);
    EXPECT_EQ(DosOpen("\\renamed.prg", dosRead, h), 2);
}

TEST(CurrentMachine, IsTheLastConstructedThatStillExists) {
    machine::MachineConfig c;
    c.robot = machine::RobotBackend::None;
    c.sound = machine::SoundModel::None;
    c.joystick = machine::JoystickKind::None;
    c.emsKb = 0;
    auto first = std::make_unique<machine::Machine>(c);
    EXPECT_EQ(&machine::Current(), first.get());
    {
        machine::Machine second(c);
        EXPECT_EQ(&machine::Current(), &second);
        // Delay acts on the current machine only: the second clock reaches 10 ms while the first
        // stays at 0. When the second is destroyed, the first becomes current again.
        Delay(10);
        EXPECT_EQ(second.nowNs(), 10 * kMs);
        EXPECT_EQ(first->nowNs(), 0u);
    }
    EXPECT_EQ(&machine::Current(), first.get());
    first.reset();
    EXPECT_FALSE(machine::HasCurrent());
}

} // namespace
