// The machine's clock, events and interrupt delivery on the simulated clock, driven
// through the ports and vectors as a DOS program would drive them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine/AddressSpace.h"
#include "machine/Machine.h"
#include "machine/Pic.h"
#include "platform/Bios.h"
#include "platform/Ports.h"
#include "support/RecordingBus.h"
#include "support/SimMachineFixture.h"

namespace {

constexpr uint64_t kMs = 1000000;

// Handlers are plain functions, so they report through this log.
struct Log {
    std::vector<std::string> entries;
    int timer = 0;
    int rtc = 0;
    InterruptHandler oldTimer = nullptr;
    InterruptHandler oldRtc = nullptr;
} gLog;

void countingTimer() {
    ++gLog.timer;
    gLog.oldTimer(); // chain: the BIOS advances TT and acknowledges
}
void countingRtc() {
    ++gLog.rtc;
    gLog.oldRtc(); // chain: the BIOS reads register C and acknowledges both
}

class ClockTest : public SimMachineFixture {
protected:
    void SetUp() override {
        SimMachineFixture::SetUp();
        gLog = Log{};
    }
    void hookTimer() {
        gLog.oldTimer = GetVector(0x08);
        SetVector(0x08, countingTimer);
    }
    void hookRtc() {
        gLog.oldRtc = GetVector(0x70);
        SetVector(0x70, countingRtc);
    }
    // What the robot driver does to start the 256 Hz tick.
    static void startRtc(uint8_t rate) {
        PortOut(0xA1, PortIn(0xA1) & 0xFE);
        PortOut(0x70, 0x0A);
        PortOut(0x71, (PortIn(0x71) & 0xF0) | rate);
        PortOut(0x70, 0x0B);
        PortOut(0x71, PortIn(0x71) | 0x40);
    }
    static uint8_t rtcReg(uint8_t index) {
        PortOut(0x70, index);
        return PortIn(0x71);
    }
    static void setTimerDivisor(uint16_t divisor) {
        PortOut(0x43, 0x36);
        PortOut(0x40, divisor & 0xFF);
        PortOut(0x40, divisor >> 8);
    }
};

// --- PIT channel 0 and INT 08h ------------------------------------------------------

TEST_F(ClockTest, BiosTickRunsAt18Point2HzFromReset) {
    // First period: 65536 / 1193180 s = 54925.4 us.
    advanceNs(54925000);
    EXPECT_EQ(TT(), 0u);
    advanceNs(1000);
    EXPECT_EQ(TT(), 1u);
    advanceMs(10000 - 55);
    EXPECT_EQ(TT(), 182u); // 10 s * 18.2065 Hz
}

TEST_F(ClockTest, NewDivisorTakesEffectFromTheNextPeriod) {
    hookTimer();
    advanceMs(10);
    setTimerDivisor(9943); // 120 Hz
    advanceNs(54925493 - 10 * kMs - 1);
    EXPECT_EQ(gLog.timer, 0) << "the running period keeps the old divisor";
    advanceNs(1);
    EXPECT_EQ(gLog.timer, 1);
    // Then periods of 9943 / 1193180 s = 8333.19 us, counted from that tick.
    advanceNs(8333193 - 1);
    EXPECT_EQ(gLog.timer, 1);
    advanceNs(1);
    EXPECT_EQ(gLog.timer, 2);
    advanceMs(1000);
    EXPECT_EQ(gLog.timer, 2 + 120);
}

TEST_F(ClockTest, DivisorZeroMeans65536) {
    hookTimer();
    setTimerDivisor(1193); // ~1 kHz after the first 54.9 ms period
    advanceMs(1000);
    const int fast = gLog.timer;
    EXPECT_NEAR(fast, 1 + 945, 2);
    setTimerDivisor(0);
    advanceMs(10000);
    EXPECT_NEAR(gLog.timer - fast, 182, 1);
}

TEST_F(ClockTest, LowByteOnlyAccessAndLatchedReadback) {
    hookTimer();
    PortOut(0x43, 0x14); // channel 0, low byte only, mode 2
    PortOut(0x40, 200);  // divisor 200: 167.6 us
    advanceMs(60);       // old period ends at 54.9 ms, then 200-count periods
    const int before = gLog.timer;
    advanceMs(10);
    EXPECT_NEAR(gLog.timer - before, 59, 1); // 10 ms / 167.6 us

    setTimerDivisor(60000);
    advanceMs(20);               // the 200-count period ends, the 60000-count one runs
    PortOut(0x43, 0x00);         // latch channel 0
    advanceMs(1);                // the latched value does not move
    const uint16_t lo = PortIn(0x40);
    const uint16_t count = static_cast<uint16_t>(lo | PortIn(0x40) << 8);
    EXPECT_LT(count, 60000);
    EXPECT_GT(count, 60000 - 1193 * 21);
    const uint16_t lo2 = PortIn(0x40);
    const uint16_t count2 = static_cast<uint16_t>(lo2 | PortIn(0x40) << 8);
    EXPECT_LT(count2, count) << "after the latch is read, the count runs on";
}

TEST_F(ClockTest, TickCountRollsOverAtMidnight) {
    m().memory().writeL(0x46C, 0x1800AF);
    advanceMs(55);
    EXPECT_EQ(TT(), 0u);
    EXPECT_EQ(m().memory().readB(0x470), 1);
}

// --- RTC periodic interrupt and INT 70h ----------------------------------------------

TEST_F(ClockTest, RtcDefaultsAndRegisterCClearsOnRead) {
    EXPECT_EQ(rtcReg(0x0A), 0x26);
    EXPECT_EQ(rtcReg(0x0B), 0x02);
    EXPECT_EQ(rtcReg(0x0D), 0x80);
    PortOut(0xA1, 0xFF); // keep the BIOS handler from reading C for us
    PortOut(0x70, 0x0B);
    PortOut(0x71, 0x42);
    advanceMs(5);
    EXPECT_EQ(rtcReg(0x0C), 0xC0); // IRQF and PF
    EXPECT_EQ(rtcReg(0x0C), 0x00);
}

TEST_F(ClockTest, RtcPeriodicRateFollowsRegisterA) {
    struct Case {
        uint8_t rate;
        int perSecond;
    };
    for (const Case c : {Case{8, 256}, Case{6, 1024}, Case{15, 2}, Case{3, 8192}, Case{0, 0}}) {
        SCOPED_TRACE(c.rate);
        gLog.rtc = 0;
        hookRtc();
        startRtc(c.rate);
        advanceMs(1000);
        EXPECT_EQ(gLog.rtc, c.perSecond);
        PortOut(0x70, 0x0B);
        PortOut(0x71, PortIn(0x71) & 0xBF);
        SetVector(0x70, gLog.oldRtc);
    }
}

TEST_F(ClockTest, RtcInterruptsOnlyWhilePeriodicBitSetAndLineOpen) {
    hookRtc();
    PortOut(0xA1, PortIn(0xA1) & 0xFE);
    PortOut(0x70, 0x0A);
    PortOut(0x71, 0x28);
    advanceMs(100);
    EXPECT_EQ(gLog.rtc, 0) << "B bit 6 clear";

    PortOut(0xA1, 0xFF);
    PortOut(0x70, 0x0B);
    PortOut(0x71, 0x42);
    advanceMs(100);
    EXPECT_EQ(gLog.rtc, 0) << "IRQ 8 masked";
    PortOut(0xA1, 0xFE);
    EXPECT_EQ(gLog.rtc, 1) << "the request that waited arrives on unmasking";
    advanceMs(1000);
    EXPECT_EQ(gLog.rtc, 1 + 256);

    PortOut(0x70, 0x0B);
    PortOut(0x71, 0x02);
    advanceMs(100);
    EXPECT_EQ(gLog.rtc, 257);
}

TEST_F(ClockTest, RtcLineStaysAssertedUntilRegisterCIsRead) {
    // A handler that acknowledges the controllers but not the clock chip gets one
    // interrupt only, as on the PC.
    SetVector(0x70, [] {
        ++gLog.rtc;
        PortOut(0xA0, 0x20);
        PortOut(0x20, 0x20);
    });
    startRtc(8);
    advanceMs(100);
    EXPECT_EQ(gLog.rtc, 1);
    (void)rtcReg(0x0C);
    advanceMs(4);
    EXPECT_EQ(gLog.rtc, 2);
}

TEST_F(ClockTest, RtcAt256HzKeepsExactPeriod) {
    hookRtc();
    startRtc(8);
    advanceNs(3906250 - 1);
    EXPECT_EQ(gLog.rtc, 0);
    advanceNs(1);
    EXPECT_EQ(gLog.rtc, 1);
    advanceNs(3906250 * 255);
    EXPECT_EQ(gLog.rtc, 256);
}

TEST_F(ClockTest, BiosHandlersAcknowledgeWithTheExpectedPortSequence) {
    startRtc(8);
    advanceMs(50); // past the first RTC tick, just before the first BIOS tick
    RecordingBus bus(m());
    advanceNs(3906250); // one more RTC tick
    using W = std::vector<std::pair<uint16_t, uint8_t>>;
    EXPECT_EQ(bus.writes(), (W{{0x70, 0x0C}, {0xA0, 0x20}, {0x20, 0x20}}));
    EXPECT_EQ(bus.readCount(0x71), 1u);

    PortOut(0xA1, 0xFF);
    bus.clear();
    advanceMs(10); // the BIOS tick at 54.9 ms
    EXPECT_EQ(bus.writes(), (W{{0x20, 0x20}}));
    EXPECT_EQ(TT(), 1u);
}

// --- Delivery, priorities and the CPU lock -------------------------------------------

TEST_F(ClockTest, InterruptsOffDefersDeliveryUntilOutermostOn) {
    hookTimer();
    hookRtc();
    startRtc(8);
    InterruptsOff();
    InterruptsOff();
    advanceMs(100);
    EXPECT_EQ(gLog.timer, 0);
    EXPECT_EQ(gLog.rtc, 0);
    InterruptsOn();
    EXPECT_EQ(gLog.timer, 0) << "still inside the outer section";
    InterruptsOn();
    // Each line was requested more than once, but a request is one bit: one each.
    EXPECT_EQ(gLog.timer, 1);
    EXPECT_EQ(gLog.rtc, 1);
}

TEST_F(ClockTest, PendingInterruptsRunInPriorityOrder) {
    PortOut(0x21, 0x00);
    PortOut(0xA1, 0x00);
    auto log = [](const char* name) { gLog.entries.push_back(name); };
    static auto logFn = log;
    SetVector(0x0D, [] { logFn("irq5"); PortOut(0x20, 0x20); });
    SetVector(0x08, [] { logFn("irq0"); PortOut(0x20, 0x20); });
    SetVector(0x72, [] { logFn("irq10"); PortOut(0xA0, 0x20); PortOut(0x20, 0x20); });
    InterruptsOff();
    m().raiseIrq(5);
    m().raiseIrq(10);
    m().raiseIrq(0);
    InterruptsOn();
    EXPECT_EQ(gLog.entries, (std::vector<std::string>{"irq0", "irq10", "irq5"}));
}

TEST_F(ClockTest, RequestRaisedInsideHandlerRunsAfterItWithoutNesting) {
    PortOut(0x21, 0x00);
    static int depth = 0;
    SetVector(0x0B, [] { // IRQ 3
        ++depth;
        gLog.entries.push_back("irq3 start");
        machine::Current().raiseIrq(4);
        EXPECT_TRUE(machine::Current().inInterrupt());
        InterruptsOff(); // no-ops inside a handler
        InterruptsOn();
        gLog.entries.push_back("irq3 end");
        PortOut(0x20, 0x20);
        --depth;
    });
    SetVector(0x0C, [] { // IRQ 4
        gLog.entries.push_back(depth == 0 ? "irq4 after" : "irq4 nested");
        PortOut(0x20, 0x20);
    });
    m().schedule(m().nowNs() + kMs, [this] { m().raiseIrq(3); });
    advanceMs(2);
    EXPECT_EQ(gLog.entries, (std::vector<std::string>{"irq3 start", "irq3 end", "irq4 after"}));
    EXPECT_FALSE(m().inInterrupt());
}

TEST_F(ClockTest, HandlerWithoutEoiBlocksLowerPriorities) {
    PortOut(0x21, 0x00);
    SetVector(0x0B, [] { ++gLog.timer; }); // IRQ 3, forgets the EOI
    SetVector(0x0D, [] { ++gLog.rtc; PortOut(0x20, 0x20); });
    m().raiseIrq(3);
    m().raiseIrq(5);
    EXPECT_EQ(gLog.timer, 1);
    EXPECT_EQ(gLog.rtc, 0);
    PortOut(0x20, 0x20);
    EXPECT_EQ(gLog.rtc, 1);
}

TEST_F(ClockTest, UnhookedHardwareInterruptsAreAcknowledged) {
    PortOut(0x21, 0x00);
    PortOut(0xA1, 0x00);
    m().raiseIrq(5);
    m().raiseIrq(11);
    EXPECT_EQ(m().pic().master().isr(), 0);
    EXPECT_EQ(m().pic().slave().isr(), 0);
}

// --- Events ---------------------------------------------------------------------------

TEST_F(ClockTest, EventsRunInTimeOrderAtTheirDueTime) {
    std::vector<std::pair<int, uint64_t>> ran;
    const uint64_t t0 = m().nowNs();
    m().schedule(t0 + 3 * kMs, [&] { ran.emplace_back(3, m().nowNs()); });
    m().schedule(t0 + 1 * kMs, [&] {
        ran.emplace_back(1, m().nowNs());
        m().schedule(t0 + 2 * kMs, [&] { ran.emplace_back(2, m().nowNs()); });
    });
    m().schedule(t0 + 3 * kMs, [&] { ran.emplace_back(4, m().nowNs()); }); // same time: FIFO
    const auto cancelled = m().schedule(t0 + 2 * kMs, [&] { ran.emplace_back(99, 0); });
    m().cancel(cancelled);
    advanceMs(2);
    EXPECT_EQ(ran.size(), 2u);
    advanceMs(5);
    EXPECT_EQ(ran, (std::vector<std::pair<int, uint64_t>>{
                       {1, t0 + kMs}, {2, t0 + 2 * kMs}, {3, t0 + 3 * kMs}, {4, t0 + 3 * kMs}}));
    EXPECT_EQ(m().nowNs(), t0 + 7 * kMs);
}

TEST_F(ClockTest, RunDueRunsOnlyWhatIsDueWithoutAdvancing) {
    int ran = 0;
    const uint64_t t0 = m().nowNs();
    m().schedule(t0, [&] { ++ran; });
    m().schedule(t0 + 1, [&] { ++ran; });
    m().runDue();
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(m().nowNs(), t0);
}

TEST_F(ClockTest, EventsRunWithTheLockHeld) {
    bool sawLock = false;
    m().schedule(m().nowNs() + kMs, [&] { sawLock = m().inInterrupt(); });
    advanceMs(1);
    EXPECT_TRUE(sawLock);
}

// --- Vector table -----------------------------------------------------------------------

TEST_F(ClockTest, VectorFarAddressesRoundTrip) {
    const uint32_t biosTimer = GetVectorFarAddress(0x08);
    EXPECT_EQ(biosTimer, m().memory().readL(0x08 * 4)) << "the table in low memory holds it";
    EXPECT_NE(biosTimer, 0u);
    const InterruptHandler old = GetVector(0x08);
    SetVector(0x08, countingTimer);
    const uint32_t mine = GetVectorFarAddress(0x08);
    EXPECT_NE(mine, biosTimer);
    SetVector(0x1C, countingTimer);
    EXPECT_EQ(GetVectorFarAddress(0x1C), mine) << "one address per handler";
    SetVector(0x08, old);
    EXPECT_EQ(GetVectorFarAddress(0x08), biosTimer);
    m().setVector(0x67, nullptr, 0xC0000000u);
    EXPECT_EQ(GetVectorFarAddress(0x67), 0xC0000000u);
}

} // namespace
