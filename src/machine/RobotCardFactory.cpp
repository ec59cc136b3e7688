/*
 * Turns the configured robot backend into the device to install: the simulated card, the real card
 * behind I/O ports, or nullptr when none is selected.
 */
#include "machine/Device.h"
#include "machine/Machine.h"
#include "machine/MachineConfig.h"
#include "machine/RobotCard.h"

namespace machine {

std::unique_ptr<Device> makeRobotCard(Machine& machine, const MachineConfig& config) {
    switch (config.robot) {
    case RobotBackend::Simulated:
        return std::make_unique<RobotCard>(machine.deviceLinks(), config);
    case RobotBackend::Ports:
        return makeRobotPortsCard(*machine.deviceLinks().bus);
    case RobotBackend::None:
        break;
    }
    return nullptr;
}

} // namespace machine
