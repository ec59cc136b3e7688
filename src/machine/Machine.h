#pragma once
// The emulated PC. One Machine is current at a time; the platform layer forwards every
// program call to it. It owns time (real or simulated), the CPU interrupt lock, the port
// bus, the 1 MB address space and the devices.
//
// Contract for devices:
//  - register ports on bus(); unhandled ports read 0xFF;
//  - schedule(dueNs, fn) runs fn at that machine time with the CPU lock held: on the real
//    clock in the dispatcher thread, on the simulated clock inside the main program's next
//    wait or poll, in time order;
//  - raiseIrq(line) requests an interrupt on the 8259 pair (edge); the handler on the
//    vector runs when the line is unmasked and no higher-priority request is in service.
// Contract for the platform: waitNs()/pollYield() let time pass for the main program.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "machine/IoBus.h"
#include "machine/MachineConfig.h"

namespace machine {

class AddressSpace;
class DosFiles;
class KeyboardBuffer;
class Joystick;

using EventId = uint64_t;

class Machine {
public:
    explicit Machine(const MachineConfig& config);
    ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    const MachineConfig& config() const;

    // Time
    uint64_t nowNs() const;
    bool simulated() const;
    // The main program waits this long (sim: runs every event due in the interval).
    void waitNs(uint64_t ns);
    // Runs every event that is due now (sim: nothing advances).
    void runDue();

    // Events: fn runs at dueNs with the CPU lock held.
    EventId schedule(uint64_t dueNs, std::function<void()> fn);
    void cancel(EventId id);

    // Interrupts
    void raiseIrq(int line);
    void lowerIrq(int line);
    void cpuLock();   // InterruptsOff of the main program (nests)
    void cpuUnlock(); // InterruptsOn
    bool inInterrupt() const; // true in the thread that runs a handler right now

    IoBus& bus();
    AddressSpace& memory();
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
    std::unique_ptr<Impl> impl_;
};

// The machine the platform layer talks to (the last one constructed that still exists).
Machine& Current();
bool HasCurrent();

} // namespace machine
