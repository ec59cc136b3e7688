#pragma once
// What the arm looks like right now, for the host side (arm view, traces): the pose, the
// switches, the direction lines and the drive levels. The simulated card answers from
// its arm model; a real card is followed through the encoder pulses it delivers.
#include <array>
#include <cstdint>

namespace machine {

class IoBus;
class Machine;

struct RobotCardState {
    std::array<double, 4> positionCounts{}; // from the reference end (the switch point)
    std::array<double, 4> speedCountsPerS{};
    std::array<bool, 4> switches{};
    std::array<int, 4> direction{};       // -1 Links, 0 off, +1 Rechts (as the lines drive it)
    std::array<uint16_t, 4> driveCount{}; // one-shot counts
    std::array<double, 4> driveLevel{};   // one-shot over period, 0 until the timers are loaded
    uint8_t portA = 0;
    uint8_t portB = 0;
};

class ArmWatch {
public:
    virtual ~ArmWatch() = default;
    // Any thread; brings the state up to the machine's time.
    virtual RobotCardState state() = 0;
};

// The card of this machine that reports its arm, or nullptr. A card registers itself, by
// the bus it sits on, in its constructor and leaves in its destructor.
ArmWatch* findArmWatch(Machine& machine);
void registerArmWatch(const IoBus* bus, ArmWatch* watch);
void unregisterArmWatch(ArmWatch* watch);

} // namespace machine
