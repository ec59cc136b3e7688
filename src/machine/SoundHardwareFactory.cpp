#include "machine/Device.h"

namespace machine {

// Placeholder until the sound hardware (DMA controllers, Sound Blaster, EMS board) exists.
std::unique_ptr<Device> makeSoundHardware(Machine&, const MachineConfig&) { return nullptr; }

} // namespace machine
