// The machine on the real clock: the dispatcher thread, the CPU lock between handlers and
// the main program, and the RTC's 256 Hz tick in wall time. Run under ThreadSanitizer.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "machine/Machine.h"
#include "platform/Bios.h"
#include "platform/Ports.h"

namespace {

using namespace std::chrono_literals;
constexpr uint64_t kMs = 1000000;

machine::MachineConfig realConfig() {
    machine::MachineConfig c = machine::MachineConfig::bare(machine::ClockKind::Real);
    c.robot = machine::RobotBackend::None;
    return c;
}

struct Shared {
    std::atomic<int> ticks{0};
    std::atomic<int> ticksOnMainThread{0};
    std::thread::id mainThread;
    int plainCounter = 0; // guarded by the CPU lock only
    InterruptHandler oldRtc = nullptr;
} gShared;

void tickHandler() {
    gShared.ticks.fetch_add(1, std::memory_order_relaxed);
    if (std::this_thread::get_id() == gShared.mainThread) gShared.ticksOnMainThread.fetch_add(1);
    ++gShared.plainCounter;
    gShared.oldRtc();
}

void startRtc256() {
    PortOut(0xA1, PortIn(0xA1) & 0xFE);
    PortOut(0x70, 0x0A);
    PortOut(0x71, (PortIn(0x71) & 0xF0) | 8);
    PortOut(0x70, 0x0B);
    PortOut(0x71, PortIn(0x71) | 0x40);
    InterruptsOff();
    gShared.oldRtc = GetVector(0x70);
    SetVector(0x70, tickHandler);
    InterruptsOn();
}

void stopRtc() {
    InterruptsOff();
    SetVector(0x70, gShared.oldRtc);
    InterruptsOn();
    PortOut(0x70, 0x0B);
    PortOut(0x71, PortIn(0x71) & 0xBF);
}

class RealClock : public ::testing::Test {
protected:
    void SetUp() override {
        gShared.ticks = 0;
        gShared.ticksOnMainThread = 0;
        gShared.mainThread = std::this_thread::get_id();
        gShared.plainCounter = 0;
        m = std::make_unique<machine::Machine>(realConfig());
    }
    std::unique_ptr<machine::Machine> m;
};

TEST_F(RealClock, RtcDeliversAbout256TicksASecond) {
    startRtc256();
    const auto t0 = std::chrono::steady_clock::now();
    const int before = gShared.ticks.load();
    Delay(1000);
    const int ticks = gShared.ticks.load() - before;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    stopRtc();
    // Loose on purpose: a loaded machine must not fail it (the jitter tool measures).
    EXPECT_NEAR(ticks / seconds, 256.0, 25.6);
}

TEST_F(RealClock, MainProgramSectionsAndHandlersNeverOverlap) {
    startRtc256();
    // Read-modify-write of a plain cell the handler also writes: safe only because the
    // CPU lock keeps the two apart (ThreadSanitizer reports otherwise).
    int mine = 0;
    const auto end = std::chrono::steady_clock::now() + 300ms;
    uint32_t lastTT = TT();
    bool ttMonotonic = true;
    while (std::chrono::steady_clock::now() < end) {
        InterruptsOff();
        InterruptsOff(); // nests
        const int seen = gShared.plainCounter;
        gShared.plainCounter = seen + 1000;
        gShared.plainCounter -= 1000;
        ++mine;
        InterruptsOn();
        InterruptsOn();
        const uint32_t tt = TT();
        if (tt < lastTT) ttMonotonic = false;
        lastTT = tt;
        (void)PortIn(0x21);
    }
    stopRtc();
    InterruptsOff();
    EXPECT_EQ(gShared.plainCounter, gShared.ticks.load());
    InterruptsOn();
    EXPECT_GT(mine, 0);
    EXPECT_TRUE(ttMonotonic);
    EXPECT_GE(TT(), 4u) << "the BIOS tick ran alongside";
}

TEST_F(RealClock, LateDispatcherRunsEveryOverdueEventInOrder) {
    std::vector<uint64_t> dues; // written by events only, read after they all ran
    std::atomic<int> done{0};
    const uint64_t t0 = m->nowNs();
    InterruptsOff(); // the dispatcher cannot run anything meanwhile
    for (int i = 10; i >= 1; --i) {
        const uint64_t due = t0 + static_cast<uint64_t>(i) * kMs;
        m->schedule(due, [&, due] {
            dues.push_back(m->nowNs() == due ? due : 0);
            done.fetch_add(1);
        });
    }
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(done.load(), 0);
    InterruptsOn();
    while (done.load() < 10) std::this_thread::sleep_for(1ms);
    InterruptsOff();
    ASSERT_EQ(dues.size(), 10u);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(dues[static_cast<std::size_t>(i)], t0 + static_cast<uint64_t>(i + 1) * kMs);
    InterruptsOn();
}

TEST_F(RealClock, EarlierEventWakesTheDispatcher) {
    std::atomic<bool> late{false}, early{false};
    m->schedule(m->nowNs() + 10000 * kMs, [&] { late = true; });
    std::this_thread::sleep_for(5ms); // the dispatcher now sleeps for the far event
    const auto t0 = std::chrono::steady_clock::now();
    m->schedule(m->nowNs() + 2 * kMs, [&] { early = true; });
    while (!early.load() && std::chrono::steady_clock::now() - t0 < 2s) std::this_thread::sleep_for(100us);
    EXPECT_TRUE(early.load());
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 500ms);
    EXPECT_FALSE(late.load());
}

TEST_F(RealClock, CancelledEventNeverRunsAfterCancelReturns) {
    std::atomic<int> runs{0};
    std::atomic<bool> cancelled{false};
    std::atomic<bool> ranAfterCancel{false};
    for (int round = 0; round < 50; ++round) {
        cancelled = false;
        const auto id = m->schedule(m->nowNs() + 100000, [&] {
            runs.fetch_add(1);
            if (cancelled.load()) ranAfterCancel = true;
        });
        std::this_thread::sleep_for(std::chrono::microseconds(round * 4));
        m->cancel(id);
        cancelled = true;
    }
    std::this_thread::sleep_for(5ms);
    EXPECT_FALSE(ranAfterCancel.load());
}

// Waits below the timer slack are spun, longer ones slept: neither ends early.
TEST_F(RealClock, WaitsNeverEndEarly) {
    for (uint64_t ns : {uint64_t{1000}, uint64_t{4000}, uint64_t{49000}, uint64_t{50000}, 2 * kMs}) {
        const auto start = std::chrono::steady_clock::now();
        m->waitNs(ns);
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::nanoseconds(ns)) << ns << " ns";
    }
}

TEST_F(RealClock, KeyPressedGivesTheCpuAwayBriefly) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < 20; ++i) EXPECT_FALSE(KeyPressed());
    const auto elapsed = std::chrono::steady_clock::now() - t0;
    EXPECT_GE(elapsed, 20ms);
    BiosPushKey(0x1E61);
    EXPECT_TRUE(KeyPressed());
    EXPECT_EQ(ReadKey(), 'a');
}

TEST_F(RealClock, ShutdownWithPendingEventsAndRunningTick) {
    startRtc256();
    m->schedule(m->nowNs() + 60000 * kMs, [] {});
    std::this_thread::sleep_for(20ms);
    m.reset(); // joins the dispatcher; must not hang or run the far event
    EXPECT_FALSE(machine::HasCurrent());
}

// While the program sleeps in its input wait and nothing outside follows the machine in
// real time, due events wait for it: it runs them as it wakes, before it goes on, so after
// every wait it finds each tick that was due.
TEST_F(RealClock, TicksDueWhileTheProgramSleepsRunBeforeItGoesOn) {
    startRtc256();
    Delay(10); // the first tick has run
    const int ticks0 = gShared.ticks.load();
    const uint64_t t0 = m->nowNs();
    bool missing = false;
    for (int i = 0; i < 15; ++i) {
        WaitForInput(33);
        const auto due = static_cast<int>((m->nowNs() - t0) / 3906250);
        if (gShared.ticks.load() - ticks0 < due) missing = true;
    }
    const int total = gShared.ticks.load() - ticks0;
    stopRtc();
    EXPECT_FALSE(missing);
    EXPECT_GT(total, 0);
    // Most run on the program's thread; a loaded machine that wakes it late leaves some to
    // the dispatcher.
    EXPECT_GT(gShared.ticksOnMainThread.load(), 0) << "the dispatcher did not leave them to the program";
}

// Context switches of every thread of this process but the calling one.
long OtherThreadsSwitches() {
    long n = 0;
    const std::string self = std::to_string(::gettid());
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/task")) {
        if (e.path().filename() == self) continue;
        std::ifstream in(e.path() / "status");
        for (std::string line; std::getline(in, line);)
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0) n += std::stol(line.substr(24));
    }
    return n;
}

// A dialog's idle pass sleeps 5 ms at a time: the ticks wait for it too, and the
// dispatcher, whose look-again time the program pushes out as it goes back to sleep on
// time, stays asleep instead of waking once a pass (or once a tick).
TEST_F(RealClock, ADialogsShortIdlePassesRunTheTicksAndLeaveTheDispatcherAsleep) {
    startRtc256();
    Delay(10);
    gShared.ticksOnMainThread = 0;
    const int ticks0 = gShared.ticks.load();
    const long switches0 = OtherThreadsSwitches();
    constexpr int kPasses = 100;
    for (int i = 0; i < kPasses; ++i) WaitForInput(5);
    const long dispatcherWakes = OtherThreadsSwitches() - switches0;
    const int ticks = gShared.ticks.load() - ticks0;
    stopRtc();
    EXPECT_GT(ticks, 100);
    // A loaded machine wakes the program late now and then, and the dispatcher steps in.
    EXPECT_GT(gShared.ticksOnMainThread.load(), ticks / 2);
    EXPECT_LT(dispatcherWakes, kPasses / 2) << "the dispatcher woke for the passes"; // else 100 or more
}

// Woken early by input, the program hands the events back at once: one that falls due
// while it is busy after the key (not in a machine wait) still runs on time.
TEST_F(RealClock, AnEarlyWakeHandsTheEventsBackToTheDispatcher) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    m->setInputWaitFd(fds[0]);
    std::atomic<bool> ran{false}, first{false};
    m->schedule(m->nowNs() + 5 * kMs, [&] { first = true; }); // left to the sleeping program
    m->schedule(m->nowNs() + 40 * kMs, [&] { ran = true; });
    std::thread typist([&] {
        std::this_thread::sleep_for(10ms);
        const char key = 'x';
        EXPECT_EQ(::write(fds[1], &key, 1), 1);
    });
    const auto t0 = std::chrono::steady_clock::now();
    WaitForInput(5000);
    const auto woke = std::chrono::steady_clock::now() - t0;
    typist.join();
    const bool ranBeforeItWasDue = ran.load();
    while (!ran.load() && std::chrono::steady_clock::now() - t0 < 2s) std::this_thread::sleep_for(1ms);
    const auto ranAfter = std::chrono::steady_clock::now() - t0;
    m->setInputWaitFd(-1);
    ::close(fds[0]);
    ::close(fds[1]);
    EXPECT_LT(woke, 35ms);
    EXPECT_TRUE(first.load());
    EXPECT_FALSE(ranBeforeItWasDue);
    EXPECT_LT(ranAfter, 1s) << "the event waited for the end of the planned 5 s sleep";
}

// A sound device hears the card as it plays: then every event keeps real time, also while
// the program sleeps.
TEST_F(RealClock, ALiveSoundDeviceKeepsTheTickOnTime) {
    m.reset();
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    machine::MachineConfig c = realConfig();
    c.sound = machine::SoundModel::Sb16;
    c.audio = machine::AudioOut::Auto;
    m = std::make_unique<machine::Machine>(c);
    startRtc256();
    Delay(500); // time enough for the device to open
    gShared.ticksOnMainThread = 0;
    for (int i = 0; i < 10; ++i) WaitForInput(33);
    stopRtc();
    m.reset();
    ::unsetenv("SDL_AUDIODRIVER");
    EXPECT_EQ(gShared.ticksOnMainThread.load(), 0);
}

// A program that wakes late (here a signal handler holds it up inside its wait) does not
// hold up the events it was left: past the grace the dispatcher runs them, without
// spinning while it waits for the program.
void lateWakeHandler(int) { std::this_thread::sleep_for(60ms); }

TEST_F(RealClock, AProgramThatWakesLateDoesNotHoldUpTheEvents) {
    struct sigaction late{}, old{};
    late.sa_handler = lateWakeHandler;
    sigemptyset(&late.sa_mask);
    ASSERT_EQ(::sigaction(SIGUSR1, &late, &old), 0);
    std::atomic<int64_t> ranAtUs{-1};
    const auto t0 = std::chrono::steady_clock::now();
    const auto sinceUs = [t0] {
        return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0).count();
    };
    m->schedule(m->nowNs() + 10 * kMs, [&] { ranAtUs = sinceUs(); }); // left to the program
    const pthread_t program = ::pthread_self();
    std::thread poker([program] {
        std::this_thread::sleep_for(15ms);
        ::pthread_kill(program, SIGUSR1); // the wait ends only after the handler's 60 ms
    });
    timespec cpu0{}, cpu1{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu0);
    WaitForInput(20);
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu1);
    poker.join();
    ::sigaction(SIGUSR1, &old, nullptr);
    const double cpuMs = (cpu1.tv_sec - cpu0.tv_sec) * 1e3 + (cpu1.tv_nsec - cpu0.tv_nsec) / 1e6;
    EXPECT_GE(sinceUs(), 70000) << "the handler held the program up";
    EXPECT_GE(ranAtUs.load(), 9000);
    EXPECT_LT(ranAtUs.load(), 60000) << "the event waited for the late program";
    EXPECT_LT(cpuMs, 30.0) << "the dispatcher spun while the program was late";
}

// Pins the calling thread to one core, at SCHED_FIFO `priority`; false where refused.
bool RunOnlyOn(int core, int priority) {
    sched_param p{};
    p.sched_priority = priority;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(core, &one);
    return ::pthread_setschedparam(::pthread_self(), SCHED_FIFO, &p) == 0 &&
           ::pthread_setaffinity_np(::pthread_self(), sizeof one, &one) == 0;
}

// A section of the program that holds the CPU lock cannot be kept off its core by other
// work while the dispatcher waits for the lock: it runs on at the dispatcher's priority
// until it gives the lock back. Here the section moves onto a core that a spinning
// thread of higher priority keeps busy; with a plain mutex the dispatcher would wait
// until that thread stops.
TEST_F(RealClock, TheDispatcherWaitingForTheCpuLockLendsItsPriorityToTheHolder) {
    bool granted = false;
    std::thread probe([&granted] {
        sched_param p{};
        p.sched_priority = 1;
        granted = ::pthread_setschedparam(::pthread_self(), SCHED_FIFO, &p) == 0;
    });
    probe.join();
    if (!granted) GTEST_SKIP() << "no real-time scheduling for this process";
    cpu_set_t mine;
    ASSERT_EQ(::pthread_getaffinity_np(::pthread_self(), sizeof mine, &mine), 0);
    std::vector<int> cores;
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &mine)) cores.push_back(c);
    if (cores.size() < 2) GTEST_SKIP() << "needs two cores";
    const int busyCore = cores[0], otherCore = cores[1];

    std::atomic<bool> hogging{false}, locked{false}, stop{false}, ranWhileBusy{false}, pinned{true};
    std::thread hog([&] {
        pinned = RunOnlyOn(busyCore, 5) && pinned;
        hogging = true;
        while (!stop.load(std::memory_order_relaxed)) {
        }
    });
    const auto waitFor = [](const std::atomic<bool>& flag) {
        const auto giveUp = std::chrono::steady_clock::now() + 1s;
        while (!flag.load() && std::chrono::steady_clock::now() < giveUp) std::this_thread::sleep_for(1ms);
        return flag.load();
    };
    std::thread holder;
    if (waitFor(hogging)) {
        holder = std::thread([&] {
            pinned = RunOnlyOn(otherCore, 1) && pinned;
            m->cpuLock();
            locked = true;
            // Onto the busy core: the call returns once this thread runs there again.
            cpu_set_t busy;
            CPU_ZERO(&busy);
            CPU_SET(busyCore, &busy);
            (void)::pthread_setaffinity_np(::pthread_self(), sizeof busy, &busy);
            m->cpuUnlock();
        });
        if (waitFor(locked)) {
            m->schedule(m->nowNs() + 5 * kMs, [&] { ranWhileBusy = !stop.load(); });
            (void)waitFor(ranWhileBusy);
        }
    }
    stop = true;
    hog.join();
    if (holder.joinable()) holder.join();
    ASSERT_TRUE(pinned.load());
    EXPECT_TRUE(ranWhileBusy.load()) << "the event waited for the busy core to come free";
}

} // namespace
