#pragma once
// A device installed in the machine. The machine constructs its devices after the core
// chips and destroys them before; a device registers its ports and events in its
// constructor and removes them in its destructor.
#include <memory>

namespace machine {

class Machine;
struct MachineConfig;

class Device {
public:
    virtual ~Device() = default;
};

// Factories of the device families, each in its own file. They return nullptr when the
// configuration asks for no such device.
std::unique_ptr<Device> makeRobotCard(Machine& machine, const MachineConfig& config);
std::unique_ptr<Device> makeSoundHardware(Machine& machine, const MachineConfig& config);

} // namespace machine
