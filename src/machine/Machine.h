#pragma once
// The emulated PC. One Machine is current at a time; the platform layer forwards every
// program call to it. It owns time (real or simulated), the CPU interrupt lock, the port
// bus, the 1 MB address space and the devices.
//
// Contract for devices (they reach all of it through deviceLinks()):
//  - claim ports on the bus and keep the IoBus::Ports handle; unhandled ports read 0xFF;
//  - schedule(dueNs, fn) runs fn at that machine time with the CPU lock held: on the real
//    clock in the dispatcher thread, on the simulated clock inside the main program's next
//    wait or poll, in time order;
//  - raiseIrq(line) requests an interrupt on the 8259 pair (edge); the handler on the
//    vector runs when the line is unmasked and no higher-priority request is in service.
// Contract for the platform: waitNs() lets time pass for the main program.
//
// Threads and the CPU lock: one mutex stands for the CPU interrupt flag. Events and
// interrupt handlers run with it held (the dispatcher thread on the real clock, the main
// program's thread inside waitNs/runDue on the simulated clock). cpuLock/cpuUnlock nest
// in the main program and are no-ops inside a handler. portRead/portWrite hold the lock
// for the one access, so a device's port handlers never run concurrently with its events.
// Port claims happen while the dispatcher is not running (device constructors and
// destructors run inside the Machine's own constructor and destructor).
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "machine/CpuRegs.h"
#include "machine/Device.h"
#include "machine/IoBus.h"
#include "machine/MachineConfig.h"

namespace machine {

class AddressSpace;
class DosFiles;
class KeyboardBuffer;
class Joystick;
class PicPair;
class Pit;
class Rtc;

using EventId = uint64_t;

class Machine;

namespace detail {
// Per-thread view of the CPU lock, kept by Machine.cpp. Declared here only so that a port
// access and Current() inside a handler inline to a thread-local load: the robot tick
// reads port C hundreds of times per interrupt.
struct ThreadCpu {
    Machine* machine = nullptr; // the machine whose event or handler this thread runs
    int mainDepth = 0;          // InterruptsOff nesting of the main program
    bool inMachine = false;     // running an event or a handler (lock held by the caller)
    bool deferDelivery = false; // simulated event inside an InterruptsOff section
    bool haveEventDue = false;  // real clock: nowNs() reads the running event's due time
    uint64_t eventDueNs = 0;
};
extern thread_local constinit ThreadCpu tlCpu;
} // namespace detail

class Machine {
public:
    explicit Machine(const MachineConfig& config);
    ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    const MachineConfig& config() const;
    // The links every device is built with: this machine's bus, clock, events and IRQs.
    DeviceLinks deviceLinks();

    // Time in ns since the machine started. Inside an event (and the handlers it runs)
    // this is the event's due time on both clocks, so periodic sources schedule from it
    // without drift. On the real clock that can be earlier than a value the main program
    // read a moment before: compare, don't subtract blindly.
    uint64_t nowNs() const;
    bool simulated() const;
    // Real clock: wall time since the machine started, also inside an event (where
    // nowNs() reads the event's due time). Simulated: nowNs().
    uint64_t hostNs() const;
    // The main program waits this long (sim: runs every event due in the interval).
    void waitNs(uint64_t ns);
    // Runs every event that is due now (sim: nothing advances).
    void runDue();
    // Real clock, inside an event the dispatcher runs: when the dispatcher found it due
    // and when it then held the CPU lock (host ns like hostNs()). Splits a late event's
    // delay into the wake-up and the wait for the lock; both 0 on other threads.
    struct DispatchStamps {
        uint64_t foundDueNs = 0;
        uint64_t lockedNs = 0;
    };
    DispatchStamps dispatchStamps() const;

    // Events: fn runs at dueNs with the CPU lock held.
    EventId schedule(uint64_t dueNs, std::function<void()> fn);
    void cancel(EventId id);

    // Interrupts
    void raiseIrq(int line);
    void lowerIrq(int line);
    void cpuLock();   // InterruptsOff of the main program (nests)
    void cpuUnlock(); // InterruptsOn
    bool inInterrupt() const; // true in the thread that runs a handler right now

    // The main program's port access: one access, atomic with respect to handlers.
    // Inside a handler the lock is held already and a read goes straight to the bus (the
    // lock bookkeeping would be a no-op there).
    uint8_t portRead(uint16_t port) {
        if (detail::tlCpu.inMachine) return bus_->read(port);
        return portReadLocking(port);
    }
    void portWrite(uint16_t port, uint8_t value);
    // IoBus::readWhile. Inside a handler in one go; in the main program read by read, each
    // atomic on its own, as portRead in a loop.
    uint16_t portReadWhile(uint16_t port, uint8_t mask, bool high, uint16_t limit);

    // The interrupt vector table. Each vector holds a handler function and the real-mode
    // far address stored at 0000:vector*4 (synthetic for handlers installed with
    // setVector; a device that needs a particular address, like the EMS driver's segment,
    // passes it).
    using InterruptFn = void (*)();
    InterruptFn vector(uint8_t number) const;
    void setVector(uint8_t number, InterruptFn handler);
    void setVector(uint8_t number, InterruptFn handler, uint32_t farAddress);
    uint32_t vectorFarAddress(uint8_t number) const;
    // The handler that owns a far address handed out by setVector (nullptr if none):
    // lets DOS function 25h restore a vector saved with function 35h.
    InterruptFn handlerAt(uint32_t farAddress) const;

    // Software interrupt services (INT n with a register record). Built in: 15h (83h,
    // 84h, 86h) and 21h (48h, 49h); setService adds or replaces a vector's service (the EMS
    // board answers 67h). Unknown functions return carry set and AH = 86h.
    using ServiceFn = std::function<void(CpuRegs&)>;
    void setService(uint8_t vector, ServiceFn fn);
    // Inline: the EMS board is called for each run the mixer takes from a page.
    void callService(uint8_t vector, CpuRegs& regs) {
        const ServiceFn* fn = services_[vector].load(std::memory_order_acquire);
        if (fn == nullptr) [[unlikely]] {
            regs.setAh(0x86);
            regs.setCarry(true);
            return;
        }
        (*fn)(regs);
    }

    // The framework's event wait: returns when input may be waiting or after maxMs.
    // Simulated: runs the input pumps, then lets maxMs pass. Real: waits on the input fd
    // (setInputWaitFd; the terminal driver knows it) or sleeps.
    void waitForInput(uint32_t maxMs);
    void setInputWaitFd(int fd);
    // True for a moment (1 ms) after an input wait timed out with nothing on the input
    // descriptor: a poll of it now would find nothing either, and what comes meanwhile the
    // next wait finds at once. Lets the terminal's pumps skip that poll.
    bool inputFoundEmptyJustNow() const;

    // The sound output leaves out what the card plays after its first `bytes` bytes (a WAV
    // file ends there); for a tool that learns where its output ends only after the card
    // has played past it.
    void endAudioOutputAt(uint64_t bytes);

    // DOS string output (function 09h) goes here; default: standard output.
    void setConsoleOutput(std::function<void(const std::string&)> out);
    void consoleWrite(const std::string& text);

    // The core chips, for devices and tests.
    PicPair& pic();
    Pit& pit();
    Rtc& rtc();

    IoBus& bus() { return *bus_; }
    AddressSpace& memory() { return *memory_; }
    DosFiles& dos();
    KeyboardBuffer& keyboard();
    Joystick& joystick();

    // Host hooks: the screen driver refreshes the text screen; input pumps run on every
    // poll of the main program (keyboard, mouse, scripts).
    void setDisplayRefresh(std::function<void()> refresh);
    void refreshDisplay();
    int addInputPump(std::function<void()> pump);
    void removeInputPump(int token);
    void pumpInput();

    struct Impl;

private:
    void runEvent(uint64_t dueNs, std::function<void()>& fn, bool lockHeld);
    bool followedInRealTime() const;
    void runDueHere();
    void dispatchLoop();
    void deliverLocked();
    uint8_t portReadLocking(uint16_t port);

    std::unique_ptr<Impl> impl_;
    // impl_'s bus, memory and service slots, reachable from the inline accessors.
    IoBus* bus_ = nullptr;
    AddressSpace* memory_ = nullptr;
    std::atomic<const ServiceFn*>* services_ = nullptr; // 256 slots, one per vector
};

// The machine the platform layer talks to: inside an event or handler the machine running
// it, otherwise the last one constructed that still exists.
// The machine whose event or handler this thread runs, or nullptr.
inline Machine* HandlerMachine() { return detail::tlCpu.machine; }
Machine& CurrentOutsideHandler();
inline Machine& Current() {
    if (Machine* m = HandlerMachine()) return *m;
    return CurrentOutsideHandler();
}
bool HasCurrent();

} // namespace machine
