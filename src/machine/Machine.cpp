#include "machine/Machine.h"

#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "machine/AddressSpace.h"
#include "machine/BiosServices.h"
#include "machine/Device.h"
#include "machine/DosFiles.h"
#include "machine/EndRequest.h"
#include "machine/EventQueue.h"
#include "machine/HostDeviceMakers.h"
#include "machine/HostDeviceStart.h"
#include "machine/Joystick.h"
#include "machine/KeyboardBuffer.h"
#include "machine/Pic.h"
#include "machine/PiMutex.h"
#include "machine/Pit.h"
#include "machine/PortMap.h"
#include "machine/Rtc.h"

namespace machine {

thread_local constinit detail::ThreadCpu detail::tlCpu{};

namespace {

using detail::ThreadCpu;
using detail::tlCpu;

std::mutex gMachinesMutex;
std::vector<Machine*> gMachines;

uint64_t monotonicNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
}

// How long after the sleeping program's wake-up time the dispatcher looks again at the
// events it left to it: time enough for an idle pass to end and sleep again.
constexpr uint64_t kDeferGraceNs = 1'000'000;
// The shortest input wait around which events wait for the program: the idle pass of a
// dialog (5 ms) defers, KeyPressed's sleep of under one robot tick in a busy loop does not.
constexpr uint32_t kMinDeferringWaitMs = 5;

// Waits shorter than the kernel's default timer slack (50 us) are spun, not slept: a sleep
// would overshoot them several times over (the BIOS's microsecond waits, 4 us in a DSP
// reset, which a card detection makes for every port it tries).
constexpr uint64_t kSpinBelowNs = 50'000;

void spinUntilMonotonic(uint64_t absNs) {
    while (monotonicNs() < absNs) {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }
}

void sleepUntilMonotonic(uint64_t absNs) {
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(absNs / 1000000000ull);
    ts.tv_nsec = static_cast<long>(absNs % 1000000000ull);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
}

// Synthetic far addresses for handlers installed by the program: F000:E000 upward, one
// per distinct handler, so restoring a saved vector gives the same address back.
constexpr uint32_t kSyntheticSeg = 0xF000;
constexpr uint32_t kSyntheticFirstOff = 0xE000;

// Real-time scheduling for the dispatcher where the system grants it (root, CAP_SYS_NICE
// or an RLIMIT_RTPRIO of at least kDispatcherPriority): a busy machine then delays the
// interrupts by microseconds instead of milliseconds. A modest priority, so the kernel's
// own threads still come first. Given by the creating thread as soon as the thread
// exists: a new ordinary thread on a machine whose every core is busy may wait a whole
// scheduler tick (4 ms) before it first runs, and would miss the first interrupts.
bool raiseToRealTime(pthread_t thread) {
    constexpr int kDispatcherPriority = 10;
    sched_param p{};
    p.sched_priority = kDispatcherPriority;
    return pthread_setschedparam(thread, SCHED_FIFO, &p) == 0;
}

// Memory is locked only for a real robot card, whose motors follow the ticks (a simulated
// arm takes each tick at its due time however late it runs, and sound has its queue): the
// pages of every library touched are locked then, and unlocking them costs the end of the
// run a third of a millisecond. And only where no limit can make a later allocation fail
// (unlimited RLIMIT_MEMLOCK, or root, for whom the lock simply fails without
// CAP_IPC_LOCK).
void lockMemoryWherePossible() {
    rlimit lock{};
    if (::geteuid() == 0 || (::getrlimit(RLIMIT_MEMLOCK, &lock) == 0 && lock.rlim_cur == RLIM_INFINITY))
        (void)::mlockall(MCL_CURRENT | MCL_FUTURE | MCL_ONFAULT); // pages lock as they are touched
}

// Drive C: as configured: the given files, or the work directory.
DosFiles driveOf(const MachineConfig& c) {
    if (c.driveFiles) return DosFiles(*c.driveFiles);
    return DosFiles(c.workDir.empty() ? std::filesystem::current_path().string() : c.workDir, c.sndDataDir);
}

} // namespace

struct Machine::Impl {
    explicit Impl(const MachineConfig& c) : config(c), keyboard(memory), dos(driveOf(c)) {}

    MachineConfig config;
    const bool sim = config.clock == ClockKind::Simulated;

    // Time
    std::atomic<uint64_t> simNowNs{0};
    uint64_t realStartNs = monotonicNs();

    // Events, guarded by eventsMutex.
    std::mutex eventsMutex;
    std::condition_variable eventsCv;
    EventQueue events;

    // CPU
    PiMutex cpu;
    bool delivering = false; // guarded by cpu

    // Real clock dispatcher
    std::thread dispatcher;
    bool stopDispatcher = false; // guarded by eventsMutex
    // Machine time until which the program sleeps in its input wait while nothing outside
    // follows the machine in real time (0: awake). Events due meanwhile wait for it: it
    // runs them itself when it wakes, so it never sees them missing, and the dispatcher
    // need not wake hundreds of times a second for an idle program. Guarded by eventsMutex.
    uint64_t programAsleepUntilNs = 0;
    bool dispatcherDeferring = false; // guarded by eventsMutex
    // While it defers, the dispatcher sleeps on these instead of the condition variable:
    // a timer the program pushes further out each time it goes back to sleep on time (a
    // system call, no thread switch), so the dispatcher wakes only for a program that is
    // late, and a wake-up the program (early input) or the destructor sends.
    int deferTimerFd = -1;
    int deferWakeFd = -1;
    // Written by the dispatcher before each event it runs; read only inside that event.
    DispatchStamps stamps;

    // Arms the deferral timer for machine time `ns` (eventsMutex held).
    void armDeferTimer(uint64_t ns) {
        const uint64_t abs = realStartNs + ns;
        itimerspec t{};
        t.it_value.tv_sec = static_cast<time_t>(abs / 1000000000ull);
        t.it_value.tv_nsec = static_cast<long>(abs % 1000000000ull);
        (void)::timerfd_settime(deferTimerFd, TFD_TIMER_ABSTIME, &t, nullptr);
    }
    void wakeDeferring() {
        const uint64_t one = 1;
        (void)!::write(deferWakeFd, &one, sizeof one);
    }

    IoBus bus;
    AddressSpace memory;
    KeyboardBuffer keyboard;
    DosFiles dos;
    Joystick joystick;
    PicPair pic;
    std::unique_ptr<Pit> pit;
    std::unique_ptr<Rtc> rtc;
    std::vector<std::unique_ptr<Device>> devices;

    std::array<InterruptFn, 256> vectors{};
    std::unordered_map<InterruptFn, uint32_t> syntheticAddresses;
    uint32_t nextSyntheticOff = kSyntheticFirstOff;
    // One slot per vector, read without a lock on every software interrupt (the EMS
    // board's is called for each run the mixer takes from a page). A replaced service is
    // kept until the machine goes, so a call that loaded it just before still runs it.
    std::array<std::atomic<const ServiceFn*>, 256> services{};
    std::vector<std::unique_ptr<const ServiceFn>> serviceStore; // guarded by hooksMutex

    mutable PiMutex hooksMutex;
    std::function<void()> displayRefresh;
    // Replaced whole when a pump comes or goes, so a poll takes the list without copying
    // the functions (it runs on every poll of the program).
    std::shared_ptr<const std::vector<std::pair<int, std::function<void()>>>> inputPumps =
        std::make_shared<const std::vector<std::pair<int, std::function<void()>>>>();
    int nextPumpToken = 1;
    bool pumping = false;
    std::atomic<int> inputFd{-1};
    std::atomic<uint64_t> inputEmptyAtNs{0}; // monotonic time of the last empty wait (0: none)
    std::function<void(const std::string&)> consoleOut;

    // Pops the earliest event due at or before `limit`; false when none.
    bool popDue(uint64_t limit, uint64_t& due, std::function<void()>& fn) {
        std::lock_guard lock(eventsMutex);
        return events.popDue(limit, due, fn);
    }
};

// ---------------------------------------------------------------------------------------

namespace {

Machine& runningMachine() { return Current(); }

// BIOS INT 08h: advance the tick count (with the midnight roll-over at 1800B0h ticks)
// and acknowledge the master controller.
void biosTimerHandler() {
    Machine& m = runningMachine();
    const uint32_t addr = AddressSpace::toLinear(AddressSpace::kBiosDataSeg, AddressSpace::kBdaTicks);
    uint32_t ticks = m.memory().load32(addr) + 1;
    if (ticks >= 0x1800B0) {
        ticks = 0;
        m.memory().writeB(AddressSpace::toLinear(AddressSpace::kBiosDataSeg, AddressSpace::kBdaMidnight), 1);
    }
    m.memory().store32(addr, ticks);
    // The user timer hook, as the BIOS calls it before acknowledging.
    if (const Machine::InterruptFn user = m.vector(0x1C)) user();
    m.portWrite(ports::kPicMaster, ports::kEndOfInterrupt);
}

// BIOS INT 70h: acknowledge the clock chip (reading register C) and both controllers.
void biosRtcHandler() {
    Machine& m = runningMachine();
    m.portWrite(ports::kRtcIndex, Rtc::RegC);
    (void)m.portRead(ports::kRtcData);
    m.portWrite(ports::kPicSlave, ports::kEndOfInterrupt);
    m.portWrite(ports::kPicMaster, ports::kEndOfInterrupt);
}

// Any other hardware interrupt without a driver: acknowledge and return.
void biosMasterDummy() { runningMachine().portWrite(ports::kPicMaster, ports::kEndOfInterrupt); }
void biosSlaveDummy() {
    Machine& m = runningMachine();
    m.portWrite(ports::kPicSlave, ports::kEndOfInterrupt);
    m.portWrite(ports::kPicMaster, ports::kEndOfInterrupt);
}

} // namespace

Machine::Machine(const MachineConfig& config)
    : impl_(std::make_unique<Impl>(config)), bus_(&impl_->bus), memory_(&impl_->memory),
      services_(impl_->services.data()) {
    Impl& d = *impl_;
    {
        std::lock_guard lock(gMachinesMutex);
        gMachines.push_back(this);
    }

    d.pic.connect(d.bus);
    d.pit = std::make_unique<Pit>(deviceLinks());
    d.rtc = std::make_unique<Rtc>(deviceLinks());

    for (int v = 0x08; v < 0x10; ++v) setVector(static_cast<uint8_t>(v), biosMasterDummy);
    for (int v = 0x70; v < 0x78; ++v) setVector(static_cast<uint8_t>(v), biosSlaveDummy);
    setVector(0x08, biosTimerHandler);
    setVector(0x70, biosRtcHandler);
    installBiosServices(*this);

    switch (config.joystick) {
    case JoystickKind::Simulated: d.joystick.setSimulated(); break;
    case JoystickKind::None: d.joystick.setNone(); break;
    case JoystickKind::Auto:
        // The host's stick when the program has SDL and SDL has one; the port stays empty
        // otherwise.
        d.joystick.setNone();
        if (auto make = hostDeviceMakers().joystick)
            if (auto stick = make()) d.joystick.setSource(std::move(stick));
        break;
    }

    d.pit->start();

    if (auto robot = makeRobotCard(*this, config)) d.devices.push_back(std::move(robot));
    if (auto sound = makeSoundHardware(*this, config)) d.devices.push_back(std::move(sound));
    if (auto ems = makeEmsBoard(*this, config)) d.devices.push_back(std::move(ems));
    if (auto tracer = makeArmTracer(*this, config)) d.devices.push_back(std::move(tracer));

    if (!d.sim) {
        d.deferTimerFd = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
        d.deferWakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        d.dispatcher = std::thread([this] { dispatchLoop(); });
        (void)raiseToRealTime(d.dispatcher.native_handle()); // refused: an ordinary thread, as before
    }
}

Machine::~Machine() {
    Impl& d = *impl_;
    if (d.dispatcher.joinable()) {
        {
            std::lock_guard lock(d.eventsMutex);
            d.stopDispatcher = true;
        }
        d.eventsCv.notify_all();
        d.wakeDeferring();
        d.dispatcher.join();
    }
    for (int fd : {d.deferTimerFd, d.deferWakeFd})
        if (fd >= 0) ::close(fd);
    // Devices go before the core chips they use, last installed first.
    while (!d.devices.empty()) d.devices.pop_back();
    d.rtc.reset();
    d.pit.reset();
    std::lock_guard lock(gMachinesMutex);
    std::erase(gMachines, this);
}

const MachineConfig& Machine::config() const { return impl_->config; }

DeviceLinks Machine::deviceLinks() {
    DeviceLinks links;
    links.bus = &impl_->bus;
    links.nowNs = [this] { return nowNs(); };
    links.schedule = [this](uint64_t due, std::function<void()> fn) { return schedule(due, std::move(fn)); };
    links.cancel = [this](uint64_t id) { cancel(id); };
    links.raiseIrq = [this](int line) { raiseIrq(line); };
    links.lowerIrq = [this](int line) { lowerIrq(line); };
    return links;
}
bool Machine::simulated() const { return impl_->sim; }

uint64_t Machine::nowNs() const {
    const Impl& d = *impl_;
    if (d.sim) return d.simNowNs.load(std::memory_order_acquire);
    if (tlCpu.haveEventDue && tlCpu.machine == this) return tlCpu.eventDueNs;
    return monotonicNs() - d.realStartNs;
}

uint64_t Machine::hostNs() const {
    const Impl& d = *impl_;
    if (d.sim) return d.simNowNs.load(std::memory_order_acquire);
    return monotonicNs() - d.realStartNs;
}

// Runs one event. lockHeld: the calling thread holds the CPU mutex already (the
// dispatcher, or a simulated wait inside an InterruptsOff section).
void Machine::runEvent(uint64_t dueNs, std::function<void()>& fn, bool lockHeld) {
    Impl& d = *impl_;
    if (!lockHeld) d.cpu.lock();
    const ThreadCpu saved = tlCpu;
    tlCpu.machine = this;
    tlCpu.inMachine = true;
    tlCpu.deferDelivery = saved.mainDepth > 0 || saved.deferDelivery;
    tlCpu.haveEventDue = !d.sim;
    tlCpu.eventDueNs = dueNs;
    fn();
    deliverLocked();
    tlCpu = saved;
    if (!lockHeld) d.cpu.unlock();
}

Machine::DispatchStamps Machine::dispatchStamps() const {
    if (impl_->sim || !inInterrupt()) return {};
    return impl_->stamps;
}

void Machine::waitNs(uint64_t ns) {
    Impl& d = *impl_;
    if (!d.sim) {
        if (ns == 0) return;
        const uint64_t until = monotonicNs() + ns;
        if (ns < kSpinBelowNs) spinUntilMonotonic(until);
        else sleepUntilMonotonic(until);
        return;
    }
    if (tlCpu.inMachine) return; // time does not pass inside a handler
    const uint64_t target = d.simNowNs.load() + ns;
    uint64_t due = 0;
    std::function<void()> fn;
    while (d.popDue(target, due, fn)) {
        if (due > d.simNowNs.load()) d.simNowNs.store(due, std::memory_order_release);
        runEvent(d.simNowNs.load(), fn, tlCpu.mainDepth > 0);
    }
    d.simNowNs.store(target, std::memory_order_release);
}

void Machine::runDue() {
    Impl& d = *impl_;
    if (!d.sim) return; // the dispatcher runs them
    if (tlCpu.inMachine) return;
    uint64_t due = 0;
    std::function<void()> fn;
    while (d.popDue(d.simNowNs.load(), due, fn)) runEvent(d.simNowNs.load(), fn, tlCpu.mainDepth > 0);
}

void Machine::dispatchLoop() {
    Impl& d = *impl_;
    // Again here, so that the memory lock follows from what was granted whichever thread
    // got there first.
    if (raiseToRealTime(pthread_self()) && d.config.robot == RobotBackend::Ports) lockMemoryWherePossible();
    // One absolute wait on CLOCK_MONOTONIC per event (steady_clock is CLOCK_MONOTONIC
    // here): as precise as clock_nanosleep with the slack below, and a newly scheduled
    // earlier event still wakes us through the condition variable.
    // The kernel's default 50 us timer slack would be most of the lateness we see.
    (void)prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    std::unique_lock lock(d.eventsMutex);
    while (!d.stopDispatcher) {
        if (d.events.empty()) {
            d.eventsCv.wait(lock);
            continue;
        }
        const uint64_t due = d.events.firstDue();
        const uint64_t now = monotonicNs() - d.realStartNs;
        const uint64_t grace = d.programAsleepUntilNs + kDeferGraceNs;
        if (d.programAsleepUntilNs != 0 && now < grace && (due <= d.programAsleepUntilNs || due > now)) {
            // The program runs what falls due while it sleeps when it wakes. Looked at again
            // a little after its wake-up time (or when the next event is due, if that
            // comes between): by then it has usually gone back to sleep, else what is due
            // runs here, also when the program wakes late. Meanwhile nothing new wakes us:
            // only the program schedules, after it woke, and what it schedules then is
            // late by the grace at most. An early wake-up (input) notifies.
            // The program pushes the timer out as it goes back to sleep on time.
            const uint64_t recheck = due <= d.programAsleepUntilNs ? grace : std::min(due, grace);
            if (d.deferTimerFd < 0 || d.deferWakeFd < 0) {
                d.dispatcherDeferring = true;
                d.eventsCv.wait_until(lock, std::chrono::steady_clock::time_point(
                                                std::chrono::nanoseconds(d.realStartNs + recheck)));
                d.dispatcherDeferring = false;
                continue;
            }
            d.armDeferTimer(recheck);
            d.dispatcherDeferring = true;
            lock.unlock();
            pollfd p[2] = {{d.deferTimerFd, POLLIN, 0}, {d.deferWakeFd, POLLIN, 0}};
            (void)::poll(p, 2, -1);
            uint64_t drained = 0;
            (void)!::read(d.deferTimerFd, &drained, sizeof drained);
            (void)!::read(d.deferWakeFd, &drained, sizeof drained);
            lock.lock();
            d.dispatcherDeferring = false;
            continue;
        }
        if (due > now) {
            d.eventsCv.wait_until(lock, std::chrono::steady_clock::time_point(
                                            std::chrono::nanoseconds(d.realStartNs + due)));
            continue;
        }
        // Due: take the CPU first, then pop, so a cancel made under the CPU lock in the
        // meantime is honoured.
        lock.unlock();
        d.cpu.lock();
        uint64_t eventDue = 0;
        std::function<void()> fn;
        const uint64_t locked = monotonicNs() - d.realStartNs;
        const bool got = d.popDue(locked, eventDue, fn);
        d.stamps = {now, locked};
        if (got) runEvent(eventDue, fn, true);
        d.stamps = {};
        d.cpu.unlock();
        lock.lock();
    }
}

EventId Machine::schedule(uint64_t dueNs, std::function<void()> fn) {
    Impl& d = *impl_;
    std::pair<EventId, bool> added;
    bool wake = false;
    {
        std::lock_guard lock(d.eventsMutex);
        added = d.events.add(dueNs, std::move(fn));
        // A new earliest event wakes the dispatcher, unless it is waiting on the sleeping
        // program: then it looks again within the grace anyway.
        wake = added.second && !d.sim && !d.dispatcherDeferring;
    }
    if (wake) d.eventsCv.notify_one(); // the dispatcher is the one waiter
    return added.first;
}

void Machine::cancel(EventId id) {
    Impl& d = *impl_;
    // Under the CPU lock, so the event is either still queued or completely done.
    cpuLock();
    {
        std::lock_guard lock(d.eventsMutex);
        d.events.remove(id);
    }
    cpuUnlock();
}

// ---------------------------------------------------------------------------------------
// Interrupts

void Machine::deliverLocked() {
    Impl& d = *impl_;
    if (d.delivering || tlCpu.deferDelivery) return;
    d.delivering = true;
    // One handler after the other in priority order; a request raised inside a handler
    // is picked up by this loop instead of nesting.
    for (;;) {
        const int vec = d.pic.acknowledgeNext();
        if (vec < 0) break;
        const InterruptFn handler = d.vectors[static_cast<std::size_t>(vec)];
        const ThreadCpu saved = tlCpu;
        tlCpu.machine = this;
        tlCpu.inMachine = true;
        if (handler) handler();
        tlCpu = saved;
    }
    d.delivering = false;
}

void Machine::raiseIrq(int line) {
    if (line < 0 || line > 15) return;
    cpuLock();
    impl_->pic.raise(line);
    if (tlCpu.inMachine) deliverLocked(); // main program: delivered when the lock is given back
    cpuUnlock();
}

void Machine::lowerIrq(int line) {
    if (line < 0 || line > 15) return;
    cpuLock();
    impl_->pic.lower(line);
    cpuUnlock();
}

void Machine::cpuLock() {
    if (tlCpu.inMachine) return;
    if (tlCpu.mainDepth++ == 0) impl_->cpu.lock();
}

void Machine::cpuUnlock() {
    if (tlCpu.inMachine) return;
    assert(tlCpu.mainDepth > 0 && "InterruptsOn without InterruptsOff");
    if (tlCpu.mainDepth <= 0) return;
    if (tlCpu.mainDepth == 1) {
        // Interrupts that became deliverable while the flag was clear run now, as they
        // would right after STI.
        deliverLocked();
        tlCpu.mainDepth = 0;
        impl_->cpu.unlock();
        return;
    }
    --tlCpu.mainDepth;
}

bool Machine::inInterrupt() const { return tlCpu.inMachine && tlCpu.machine == this; }

uint8_t Machine::portReadLocking(uint16_t port) {
    // A read never makes a request deliverable (acknowledging a card lowers its line),
    // so unlike a write it needs no delivery pass.
    cpuLock();
    const uint8_t v = impl_->bus.read(port);
    cpuUnlock();
    return v;
}

uint16_t Machine::portReadWhile(uint16_t port, uint8_t mask, bool high, uint16_t limit) {
    if (tlCpu.inMachine) return bus_->readWhile(port, mask, high, limit);
    uint16_t n = 0;
    while (n < limit && ((portReadLocking(port) & mask) != 0) == high) ++n;
    return n;
}

void Machine::portWrite(uint16_t port, uint8_t value) {
    cpuLock();
    impl_->bus.write(port, value);
    // An EOI or an unmask may have made a request deliverable.
    if (tlCpu.inMachine) deliverLocked();
    cpuUnlock();
}

// ---------------------------------------------------------------------------------------
// Vectors and services

Machine::InterruptFn Machine::vector(uint8_t number) const {
    std::lock_guard lock(impl_->hooksMutex);
    return impl_->vectors[number];
}

void Machine::setVector(uint8_t number, InterruptFn handler) {
    uint32_t far = 0;
    if (handler) {
        std::lock_guard lock(impl_->hooksMutex);
        auto [it, inserted] = impl_->syntheticAddresses.emplace(handler, 0);
        if (inserted) {
            it->second = (kSyntheticSeg << 16) | impl_->nextSyntheticOff;
            impl_->nextSyntheticOff = static_cast<uint16_t>(impl_->nextSyntheticOff + 0x10);
        }
        far = it->second;
    }
    setVector(number, handler, far);
}

void Machine::setVector(uint8_t number, InterruptFn handler, uint32_t farAddress) {
    cpuLock();
    {
        std::lock_guard lock(impl_->hooksMutex);
        impl_->vectors[number] = handler;
    }
    impl_->memory.writeW(number * 4u, static_cast<uint16_t>(farAddress));
    impl_->memory.writeW(number * 4u + 2, static_cast<uint16_t>(farAddress >> 16));
    cpuUnlock();
}

Machine::InterruptFn Machine::handlerAt(uint32_t farAddress) const {
    std::lock_guard lock(impl_->hooksMutex);
    for (const auto& [fn, far] : impl_->syntheticAddresses)
        if (far == farAddress) return fn;
    return nullptr;
}

uint32_t Machine::vectorFarAddress(uint8_t number) const {
    const uint32_t off = impl_->memory.readW(number * 4u);
    const uint32_t seg = impl_->memory.readW(number * 4u + 2);
    return (seg << 16) | off;
}

void Machine::setService(uint8_t vector, ServiceFn fn) {
    std::lock_guard lock(impl_->hooksMutex);
    const ServiceFn* stored = nullptr;
    if (fn) {
        impl_->serviceStore.push_back(std::make_unique<const ServiceFn>(std::move(fn)));
        stored = impl_->serviceStore.back().get();
    }
    impl_->services[vector].store(stored, std::memory_order_release);
}

// ---------------------------------------------------------------------------------------
// Host hooks

void Machine::setDisplayRefresh(std::function<void()> refresh) {
    std::lock_guard lock(impl_->hooksMutex);
    impl_->displayRefresh = std::move(refresh);
}

void Machine::refreshDisplay() {
    std::function<void()> fn;
    {
        std::lock_guard lock(impl_->hooksMutex);
        fn = impl_->displayRefresh;
    }
    if (fn) fn();
}

int Machine::addInputPump(std::function<void()> pump) {
    std::lock_guard lock(impl_->hooksMutex);
    const int token = impl_->nextPumpToken++;
    auto pumps = std::make_shared<std::vector<std::pair<int, std::function<void()>>>>(*impl_->inputPumps);
    pumps->emplace_back(token, std::move(pump));
    impl_->inputPumps = std::move(pumps);
    return token;
}

void Machine::removeInputPump(int token) {
    std::lock_guard lock(impl_->hooksMutex);
    auto pumps = std::make_shared<std::vector<std::pair<int, std::function<void()>>>>(*impl_->inputPumps);
    std::erase_if(*pumps, [token](const auto& p) { return p.first == token; });
    impl_->inputPumps = std::move(pumps);
}

void Machine::pumpInput() {
    Impl& d = *impl_;
    std::shared_ptr<const std::vector<std::pair<int, std::function<void()>>>> pumps;
    {
        std::lock_guard lock(d.hooksMutex);
        if (d.pumping) return; // a pump that polls the keyboard itself does not recurse
        d.pumping = true;
        pumps = d.inputPumps;
    }
    for (const auto& [token, fn] : *pumps) fn();
    std::lock_guard lock(d.hooksMutex);
    d.pumping = false;
}

void Machine::setInputWaitFd(int fd) { impl_->inputFd.store(fd); }

void Machine::waitForInput(uint32_t maxMs) {
    Impl& d = *impl_;
    releaseHostDeviceStarts(); // the program's first screen is up
    pumpInput();
    if (d.keyboard.available()) return;
    if (d.sim) {
        waitNs(static_cast<uint64_t>(maxMs) * 1000000ull);
        pumpInput();
        return;
    }
    if (endRequested()) return; // the program is winding down: nothing to wait for
    // Events may wait for the program while it sleeps here, unless it holds the CPU lock
    // (then nothing runs anyway) or something outside follows the machine in real time.
    // Idle passes (a still main screen, a dialog's 5 ms control loop, ReadKey) defer; the
    // short sleeps of KeyPressed in a busy loop that watches the tick's results do not.
    const bool eventsWait = maxMs >= kMinDeferringWaitMs && !tlCpu.inMachine && tlCpu.mainDepth == 0 &&
                            !followedInRealTime();
    if (eventsWait) {
        std::lock_guard lock(d.eventsMutex);
        d.programAsleepUntilNs = hostNs() + static_cast<uint64_t>(maxMs) * 1000000ull;
        // Back to sleep on time: the dispatcher need not look before this sleep is over.
        if (d.dispatcherDeferring && d.deferTimerFd >= 0) d.armDeferTimer(d.programAsleepUntilNs + kDeferGraceNs);
    }
    // The input descriptor (the terminal driver knows it) and the end request's: a
    // termination signal handled by another thread still ends the wait at once.
    pollfd p[2] = {{d.inputFd.load(), POLLIN, 0}, {endWakeFd(), POLLIN, 0}};
    const int ready = ::poll(p, 2, static_cast<int>(maxMs));
    if (eventsWait) {
        bool notify = false;
        {
            std::lock_guard lock(d.eventsMutex);
            d.programAsleepUntilNs = 0;
            // Woken early: the dispatcher would look again only after the planned time.
            notify = d.dispatcherDeferring && ready != 0;
        }
        if (notify) {
            d.eventsCv.notify_one();
            if (d.deferWakeFd >= 0) d.wakeDeferring();
        }
        runDueHere();
    }
    // A wait that timed out brought nothing to pump (a resize interrupts the poll);
    // the next poll of the program pumps again anyway.
    if (ready == 0) {
        if (p[0].fd >= 0) d.inputEmptyAtNs.store(monotonicNs(), std::memory_order_relaxed);
        return;
    }
    d.inputEmptyAtNs.store(0, std::memory_order_relaxed);
    pumpInput();
}

bool Machine::inputFoundEmptyJustNow() const {
    constexpr uint64_t kEmptyForNs = 1'000'000;
    const uint64_t at = impl_->inputEmptyAtNs.load(std::memory_order_relaxed);
    return at != 0 && monotonicNs() - at < kEmptyForNs;
}

void Machine::endAudioOutputAt(uint64_t bytes) {
    for (const auto& device : impl_->devices) device->endAudioOutputAt(bytes);
}

bool Machine::followedInRealTime() const {
    for (const auto& device : impl_->devices)
        if (device->followedInRealTime()) return true;
    return false;
}

// Real clock, the program's thread, CPU lock not held: runs what became due while it slept.
void Machine::runDueHere() {
    Impl& d = *impl_;
    d.cpu.lock();
    uint64_t due = 0;
    std::function<void()> fn;
    while (d.popDue(hostNs(), due, fn)) runEvent(due, fn, true);
    d.cpu.unlock();
}

void Machine::setConsoleOutput(std::function<void(const std::string&)> out) {
    std::lock_guard lock(impl_->hooksMutex);
    impl_->consoleOut = std::move(out);
}

void Machine::consoleWrite(const std::string& text) {
    std::function<void(const std::string&)> out;
    {
        std::lock_guard lock(impl_->hooksMutex);
        out = impl_->consoleOut;
    }
    if (out) {
        out(text);
        return;
    }
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(1, text.data() + done, text.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
}

PicPair& Machine::pic() { return impl_->pic; }
Pit& Machine::pit() { return *impl_->pit; }
Rtc& Machine::rtc() { return *impl_->rtc; }
DosFiles& Machine::dos() { return impl_->dos; }
KeyboardBuffer& Machine::keyboard() { return impl_->keyboard; }
Joystick& Machine::joystick() { return impl_->joystick; }

Machine& CurrentOutsideHandler() {
    std::lock_guard lock(gMachinesMutex);
    if (gMachines.empty()) {
        // A platform call with no machine is a programming error, in every build type.
        std::fputs("velmora: platform call without a machine\n", stderr);
        std::abort();
    }
    return *gMachines.back();
}

bool HasCurrent() {
    if (tlCpu.machine) return true;
    std::lock_guard lock(gMachinesMutex);
    return !gMachines.empty();
}

} // namespace machine
