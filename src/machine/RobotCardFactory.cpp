#include "machine/Device.h"

namespace machine {

// Placeholder until the robot interface card exists.
std::unique_ptr<Device> makeRobotCard(Machine&, const MachineConfig&) { return nullptr; }

} // namespace machine
