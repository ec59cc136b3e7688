#pragma once
// The robot interface card at 0x300..0x30B, simulated, wired to the arm model.
//
//   0x300  82C55A port A   direction lines, output latch (read back)
//   0x301  82C55A port B   bits 0..3 limit switches (1 = active), bits 4..6 encoders 1..3
//   0x302  82C55A port C   bit 0 / bit 1: pulse sources (none attached: 0)
//   0x303  82C55A control  mode set (bit 7) or port C bit set/reset (ignored: C is input)
//   0x304..0x306  first 8253 counters 0..2: prescaler, drive period, one-shot motor 1
//   0x307         first 8253 control
//   0x308..0x30A  second 8253 counters 0..2: one-shots of motors 2, 3, 4
//   0x30B         second 8253 control
//
// Port A bit layout: motor n (1..4) Links = bit 2(n-1), Rechts = bit 2(n-1)+1. A motor runs
// when exactly one of its lines is on; both or none leave it unpowered.
//
// Emulated subset: the 82C55A in mode 0 (a mode word clears the output latch, as on the
// chip; port A drives the motors only while it is an output); the 8253s as count
// registers (CardTimers.h; counters read 0xFF), which set each motor's drive level.
//
// Threads: port handlers run under the machine's CPU lock (main program or interrupt
// dispatcher); the card's own mutex also covers the queries below, which tools and tests
// make from any thread without that lock. Physics is brought up to the machine's time
// on each access to ports A/B and the counters, so it is deterministic on the simulated
// clock. The pose persists in the arm-state file (when the configuration asks for it),
// saved atomically on destruction and every few seconds of machine time while it changes;
// those periodic saves are handed to a writer thread (ArmStateWriter.h), since the tick
// that notices them runs on the real-time dispatcher. A fatal signal writes nothing: the
// last completed save stays.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "machine/ArmModel.h"
#include "machine/ArmStateWriter.h"
#include "machine/ArmWatch.h"
#include "machine/CardTimers.h"
#include "machine/Device.h"
#include "machine/IoBus.h"
#include "machine/Machine.h"
#include "machine/MachineConfig.h"
#include "machine/PiMutex.h"
#include "machine/PortMap.h"

namespace machine {

// The arm-state file: a header line "velmora-arm-state 1", then the four motor positions
// in counts (decimal, whitespace separated), each within its motor's hard stops.
enum class ArmStateParse { Ok, UnknownFormat, Damaged };

class RobotCard : public Device, public ArmWatch {
public:
    static constexpr uint16_t kBase = ports::kRobotCard;
    // Register offsets from kBase.
    static constexpr uint16_t kPortA = 0, kPortB = 1, kPortC = 2, kPpiControl = 3;
    // 4..11: the two 8253s (CardTimers.h).
    static constexpr uint16_t kPortCount = 12;

    // Claims its ports on links.bus.
    RobotCard(DeviceLinks links, const MachineConfig& config);
    ~RobotCard() override;
    RobotCard(const RobotCard&) = delete;
    RobotCard& operator=(const RobotCard&) = delete;

    RobotCardState state() override;
    // Puts motor (1..4) at rest at a position; tests and tools.
    void placeMotor(int motor, double counts);
    // A pulse source on port C bit 0 or 1: low for lowReads reads of port C, then high for
    // highReads reads, repeating. highReads 0 removes it.
    void attachPulseSource(int bit, uint32_t lowReads, uint32_t highReads);
    // Writes the arm-state file now, after any periodic save still being written (no-op
    // when the state is not persistent).
    void saveState();
    // Waits until the periodic saves handed to the writer are written (tests, tools).
    void waitForSaves();
    const std::string& stateFile() const { return stateFile_; }

    // The path of the arm-state file for a configuration (the configured one, else
    // $XDG_STATE_HOME/velmora/arm-state, else ~/.local/state/velmora/arm-state).
    static std::string stateFilePath(const MachineConfig& config);
    // Reads the text of an arm-state file; pose is set only when the result is Ok.
    static ArmStateParse parseArmState(std::string_view text, std::array<double, 4>& pose);

private:
    // A fatal-stop hook: the direction latches of port A cleared (async-signal-safe).
    static void switchMotorsOffFromSignal();
    static_assert(std::atomic<uint8_t>::is_always_lock_free);

    uint8_t read(uint16_t port);
    bool steady(uint16_t port, uint8_t& value); // IoBus::SteadyHandler
    [[gnu::noinline]] uint8_t readRegister(uint16_t port); // all but the idle port C read
    void write(uint16_t port, uint8_t value);
    void catchUp();      // physics up to the machine's time; mutex held
    void applyDrive();   // drive from port A and the counters; mutex held
    uint8_t readPortC(); // mutex held
    void loadState();
    void saveLocked(); // now, synced to disk; mutex held
    void maybeSave();  // every few seconds of machine time while the pose changes
    void takePose();   // savedPose_ from the arm
    void reportSaveFailure();

    struct PulseSource {
        uint32_t lowReads = 0;
        uint32_t highReads = 0;
        uint64_t phase = 0;
    };

    DeviceLinks links_;
    PiMutex mutex_;
    ArmModel arm_;
    uint64_t lastNs_ = 0;
    std::atomic<uint8_t> ppiMode_{0x9B}; // after reset every port is an input
    std::atomic<uint8_t> portA_{0};
    std::atomic<bool> latchesCut_{false}; // by the fatal-stop hook, not applied yet
    CardTimers timers_;
    std::array<PulseSource, 2> pulse_{};
    std::atomic<bool> anyPulse_{false};
    IoBus::Ports ports_;
    bool persistent_ = false;
    std::string stateFile_;
    ArmPose savedPose_{};
    uint64_t lastSaveNs_ = 0;
    std::atomic<bool> saveWarned_{false};
    std::unique_ptr<ArmStateWriter> writer_; // the periodic saves (persistent state only)
};

// The simulated card installed in this machine, or nullptr.
RobotCard* findRobotCard(Machine& machine);

// The real card through Linux I/O-port access (ioperm/inb/outb on 0x300..0x30B). When
// access is refused it says so once on standard error and the ports read 0xFF.
std::unique_ptr<Device> makeRobotPortsCard(IoBus& bus);

} // namespace machine
