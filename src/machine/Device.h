#pragma once
// A device installed in the machine. The machine constructs its devices after the core
// chips and destroys them before; a device claims its ports and schedules its events in
// its constructor and gives them back in its destructor (its IoBus::Ports handles do the
// ports).
#include <cstdint>
#include <functional>
#include <memory>

namespace machine {

class IoBus;
class Machine;
struct MachineConfig;

// What a device may do to the machine: claim ports, read the machine clock, schedule an
// event at a machine time (fn runs with the CPU lock held) and take it back, and drive
// its interrupt lines. Every device gets the same set; tests build one from a bare bus and
// a hand-driven clock.
struct DeviceLinks {
    IoBus* bus = nullptr;
    std::function<uint64_t()> nowNs;
    std::function<uint64_t(uint64_t dueNs, std::function<void()> fn)> schedule; // returns an id
    std::function<void(uint64_t id)> cancel;
    std::function<void(int line)> raiseIrq;
    std::function<void(int line)> lowerIrq;
};
// The Sound Blaster's tests and tools know the links by this name.
using CardLinks = DeviceLinks;

class Device {
public:
    virtual ~Device() = default;
    // True while something outside the machine follows this device in real time (motors
    // on a real card, a sound device playing): the machine then runs every event on time,
    // also while the program sleeps. Otherwise events may wait for the program to wake.
    virtual bool followedInRealTime() const { return false; }
    // A device that plays sound leaves out what it plays after its first `bytes` bytes.
    virtual void endAudioOutputAt(uint64_t bytes) { (void)bytes; }
};

// Factories of the device families, each in its own file. They return nullptr when the
// configuration asks for no such device.
std::unique_ptr<Device> makeRobotCard(Machine& machine, const MachineConfig& config);
std::unique_ptr<Device> makeSoundHardware(Machine& machine, const MachineConfig& config);
std::unique_ptr<Device> makeEmsBoard(Machine& machine, const MachineConfig& config);
std::unique_ptr<Device> makeArmTracer(Machine& machine, const MachineConfig& config); // after the robot card

} // namespace machine
