#include "machine/RobotCard.h"

#include "machine/AtomicFile.h"
#include "machine/ArmStateWriter.h"
#include "machine/FatalStop.h"

#include <pwd.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <utility>
#include <vector>

namespace machine {

namespace {

// 82C55A mode word bits that make a port (half) an input.
constexpr uint8_t kModeSet = 0x80, kAInput = 0x10, kBInput = 0x02, kCLowInput = 0x01;

constexpr uint64_t kSaveEveryNs = 3'000'000'000;
constexpr std::size_t kMaxStateBytes = 4096;

// The card whose motors a fatal or termination signal switches off (the first one built;
// a process runs one machine outside the tests). The hook only clears the direction
// latches: an atomic store, safe in a signal handler.
std::atomic<RobotCard*> gStopCard{nullptr};

} // namespace

// The cast yields nullptr when the machine's arm watch is another kind of card, such as the one on
// real ports.
RobotCard* findRobotCard(Machine& machine) { return dynamic_cast<RobotCard*>(findArmWatch(machine)); }

std::string RobotCard::stateFilePath(const MachineConfig& config) {
    if (!config.armStateFile.empty()) return config.armStateFile;
    const char* xdg = std::getenv("XDG_STATE_HOME");
    // An XDG_STATE_HOME that is empty or relative is ignored and the home directory decides.
    if (xdg && xdg[0] == '/') return std::string(xdg) + "/velmora/arm-state";
    std::string home;
    if (const char* h = std::getenv("HOME"); h && h[0]) {
        home = h;
    } else if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) {
        home = pw->pw_dir;
    }
    return home + "/.local/state/velmora/arm-state";
}

RobotCard::RobotCard(DeviceLinks links, const MachineConfig& config)
    : links_(std::move(links)), persistent_(config.armStatePersistent) {
    lastNs_ = links_.nowNs();
    if (persistent_) {
        stateFile_ = stateFilePath(config);
        removeStaleTemporaries(stateFile_);
        loadState();
        writer_ = std::make_unique<ArmStateWriter>([this](const ArmPose& pose) {
            if (!writeArmState(stateFile_, pose, false)) reportSaveFailure();
        });
    }
    takePose();
    lastSaveNs_ = lastNs_;
    ports_ = links_.bus->claim(
        kBase, kPortCount, this,
        [](void* card, uint16_t port) { return static_cast<RobotCard*>(card)->read(port); },
        [](void* card, uint16_t port, uint8_t value) { static_cast<RobotCard*>(card)->write(port, value); },
        [](void* card, uint16_t port, uint8_t& value) { return static_cast<RobotCard*>(card)->steady(port, value); });
    registerArmWatch(links_.bus, this);
    RobotCard* none = nullptr;
    if (gStopCard.compare_exchange_strong(none, this)) addFatalStopHook(switchMotorsOffFromSignal);
}

void RobotCard::switchMotorsOffFromSignal() {
    if (RobotCard* card = gStopCard.load()) {
        // No mutex here, since the interrupted thread may hold it. The latch is cleared before the
        // flag is released, so a catchUp() that sees the flag also sees the zero latch and
        // recomputes the drive.
        card->portA_.store(0, std::memory_order_relaxed);
        card->latchesCut_.store(true, std::memory_order_release);
    }
}

RobotCard::~RobotCard() {
    RobotCard* self = this;
    if (gStopCard.compare_exchange_strong(self, nullptr)) removeFatalStopHook(switchMotorsOffFromSignal);
    unregisterArmWatch(this);
    ports_.reset();
    // A periodic save still being written finishes first; the one below comes last.
    writer_.reset();
    std::lock_guard<PiMutex> lock(mutex_);
    catchUp();
    // Without the machine the motors lose power and coast to rest; save where they stop.
    for (int m = 0; m < 4; ++m) arm_.setDrive(m, 0, 0.0);
    for (int i = 0; i < 200 && arm_.moving(); ++i) arm_.advanceNs(10'000'000);
    if (persistent_) saveLocked();
}

uint8_t RobotCard::read(uint16_t port) {
    // The tick reads port C hundreds of times; with no source attached it stays cheap,
    // small enough to inline into the bus handler.
    uint8_t value;
    return steady(port, value) ? value : readRegister(port);
}

bool RobotCard::steady(uint16_t port, uint8_t& value) {
    // Port C without a pulse source reads 0 and a read changes nothing (see read()).
    if (port != kBase + kPortC || anyPulse_.load(std::memory_order_acquire)) return false;
    value = 0;
    return true;
}

uint8_t RobotCard::readRegister(uint16_t port) {
    const uint16_t reg = port - kBase;
    if (reg == kPortC) {
        std::lock_guard<PiMutex> lock(mutex_);
        return readPortC();
    }
    if (reg == kPortA) {
        // Read back as the output latch; an input port A sees nothing connected.
        return (ppiMode_.load(std::memory_order_relaxed) & kAInput) ? 0xFF
                                                                    : portA_.load(std::memory_order_relaxed);
    }
    if (reg == kPortB) {
        std::lock_guard<PiMutex> lock(mutex_);
        catchUp();
        maybeSave();
        return (ppiMode_ & kBInput) ? arm_.portB() : 0;
    }
    return 0xFF; // control registers and 8253 counters are not read back
}

uint8_t RobotCard::readPortC() {
    uint8_t c = 0;
    for (int bit = 0; bit < 2; ++bit) {
        PulseSource& s = pulse_[bit];
        // Skipping a source without high reads also keeps period above zero for the modulo below.
        if (s.highReads == 0) continue;
        const uint64_t period = uint64_t{s.lowReads} + s.highReads;
        // With lowReads 3 and highReads 2 the period is 5: phases 0, 1, 2 read low, 3 and 4 read
        // high, and phase 5 starts over.
        if (s.phase % period >= s.lowReads) c |= static_cast<uint8_t>(1u << bit);
        ++s.phase;
    }
    if (!(ppiMode_ & kCLowInput)) c = 0;
    return c;
}

void RobotCard::write(uint16_t port, uint8_t value) {
    const uint16_t reg = port - kBase;
    std::lock_guard<PiMutex> lock(mutex_);
    catchUp();
    switch (reg) {
    case kPortA:
        portA_.store(value, std::memory_order_relaxed);
        break;
    case kPortB:
    case kPortC:
        break; // inputs on this card
    case kPpiControl:
        if (value & kModeSet) {
            ppiMode_.store(value, std::memory_order_relaxed);
            portA_.store(0, std::memory_order_relaxed); // a mode word clears the latches
        }
        // Bit set/reset words address port C, which is wired as input: no effect.
        break;
    default:
        timers_.write(reg, value);
        break;
    }
    applyDrive();
    maybeSave();
}

void RobotCard::catchUp() {
    const uint64_t now = links_.nowNs();
    // The comparison guards the unsigned subtraction and skips the model when no time has passed.
    if (now > lastNs_) {
        arm_.advanceNs(now - lastNs_);
        lastNs_ = now;
    }
    // The signal handler cleared the latches: the drive follows from now on.
    if (latchesCut_.exchange(false, std::memory_order_acq_rel)) applyDrive();
}

void RobotCard::applyDrive() {
    const bool aOutput = !(ppiMode_ & kAInput);
    const uint8_t a = portA_.load(std::memory_order_relaxed);
    for (int m = 0; m < 4; ++m) {
        int dir = 0;
        if (aOutput) {
            // Example: a = 0x06 sets bit 1, Rechts of motor 0, giving dir 1, and bit 2, Links of
            // motor 1, giving dir -1. Motors 2 and 3 stay at 0.
            const bool links = (a >> (2 * m)) & 1, rechts = (a >> (2 * m + 1)) & 1;
            dir = links && !rechts ? -1 : rechts && !links ? 1 : 0;
        }
        arm_.setDrive(m, dir, timers_.driveLevel(m));
    }
}

RobotCardState RobotCard::state() {
    std::lock_guard<PiMutex> lock(mutex_);
    catchUp();
    RobotCardState s;
    for (int m = 0; m < 4; ++m) {
        s.positionCounts[m] = arm_.position(m);
        s.speedCountsPerS[m] = arm_.speed(m);
        s.switches[m] = arm_.switchActive(m);
        s.direction[m] = arm_.direction(m);
        s.driveCount[m] = timers_.driveCount(m);
        s.driveLevel[m] = timers_.driveLevel(m);
    }
    s.portA = portA_.load(std::memory_order_relaxed);
    s.portB = arm_.portB();
    return s;
}

void RobotCard::placeMotor(int motor, double counts) {
    if (motor < 1 || motor > 4) return;
    std::lock_guard<PiMutex> lock(mutex_);
    catchUp();
    arm_.place(motor - 1, counts);
}

void RobotCard::attachPulseSource(int bit, uint32_t lowReads, uint32_t highReads) {
    if (bit < 0 || bit > 1) return;
    std::lock_guard<PiMutex> lock(mutex_);
    pulse_[bit] = PulseSource{lowReads, highReads, 0};
    anyPulse_.store(pulse_[0].highReads || pulse_[1].highReads, std::memory_order_release);
}

void RobotCard::saveState() {
    if (!persistent_) return;
    // The mutex keeps the tick from handing over a newer pose meanwhile, so the periodic
    // save being written cannot land after this one.
    std::lock_guard<PiMutex> lock(mutex_);
    catchUp();
    writer_->settle();
    saveLocked();
}

void RobotCard::waitForSaves() {
    if (writer_) writer_->settle();
}

void RobotCard::maybeSave() {
    if (!persistent_ || lastNs_ - lastSaveNs_ < kSaveEveryNs) return;
    lastSaveNs_ = lastNs_;
    for (int m = 0; m < 4; ++m)
        if (arm_.position(m) != savedPose_[m]) {
            takePose();
            writer_->post(savedPose_);
            return;
        }
}

ArmStateParse RobotCard::parseArmState(std::string_view text, std::array<double, 4>& pose) {
    if (text.size() > kMaxStateBytes) return ArmStateParse::Damaged;
    std::istringstream s{std::string(text)};
    std::string header;
    std::getline(s, header);
    if (header != kArmStateHeader) return ArmStateParse::UnknownFormat;
    std::array<double, 4> p{};
    for (int m = 0; m < 4; ++m) {
        const MotorParams& mp = ArmModel::kParams[m];
        if (!(s >> p[m]) || !std::isfinite(p[m]) || p[m] < mp.hardStopLinks || p[m] > mp.hardStopRechts)
            return ArmStateParse::Damaged;
    }
    s >> std::ws;
    if (!s.eof()) return ArmStateParse::Damaged;
    pose = p;
    return ArmStateParse::Ok;
}

void RobotCard::loadState() {
    auto fallBack = [this](const char* why) {
        std::fprintf(stderr, "velmora: Armzustand %s %s, der Arm steht in der Grundstellung\n",
                     stateFile_.c_str(), why);
        arm_.setHome();
    };
    std::ifstream in(stateFile_, std::ios::binary);
    if (!in) return fallBack("fehlt");
    // One byte more than the limit, so that an oversized file arrives as 4097 bytes and is
    // rejected by parseArmState() instead of being cut to a plausible length.
    std::string text(kMaxStateBytes + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    // A file shorter than the buffer makes read() set the fail state, which is expected; gcount()
    // tells how much arrived.
    text.resize(static_cast<std::size_t>(in.gcount()));
    std::array<double, 4> pose{};
    switch (parseArmState(text, pose)) {
    case ArmStateParse::Ok:
        for (int m = 0; m < 4; ++m) arm_.place(m, pose[m]);
        return;
    case ArmStateParse::UnknownFormat:
        return fallBack("hat ein unbekanntes Format");
    case ArmStateParse::Damaged:
        return fallBack("ist beschädigt");
    }
}

void RobotCard::takePose() {
    for (int m = 0; m < 4; ++m) savedPose_[m] = arm_.position(m);
}

void RobotCard::saveLocked() {
    takePose();
    if (!writeArmState(stateFile_, savedPose_, true)) reportSaveFailure();
}

void RobotCard::reportSaveFailure() {
    if (!saveWarned_.exchange(true))
        std::fprintf(stderr, "velmora: Armzustand %s kann nicht geschrieben werden\n", stateFile_.c_str());
}

} // namespace machine
