// The real robot interface card through Linux I/O-port access. Needs the permission to
// call ioperm (root or CAP_SYS_RAWIO); without it the card is absent and reads 0xFF.
// What passes over the ports feeds an ArmFollower, so the host side can show the arm.
#include <atomic>
#include <cstdio>
#include <cstring>
#include <cerrno>

#include "machine/ArmFollower.h"
#include "machine/ArmWatch.h"
#include "machine/FatalStop.h"
#include "machine/RobotCard.h"

#if defined(__x86_64__) || defined(__i386__)
#include <sys/io.h>
#define VELMORA_HAVE_IOPORTS 1
#endif

namespace machine {

namespace {

#ifdef VELMORA_HAVE_IOPORTS
// Set while this process may write the card's ports: the fatal-signal hook switches every
// direction line off, so a crash never leaves a motor running.
std::atomic<bool> gPortsGranted{false};
void switchMotorsOff() {
    if (gPortsGranted.load()) outb(0, RobotCard::kBase);
}
#endif

class RobotPortsCard : public Device, public ArmWatch {
public:
    bool followedInRealTime() const override { return true; } // real motors

    explicit RobotPortsCard(IoBus& bus) {
#ifdef VELMORA_HAVE_IOPORTS
        if (ioperm(RobotCard::kBase, kCount, 1) == 0) {
            granted_ = true;
            gPortsGranted.store(true);
            addFatalStopHook(switchMotorsOff);
        } else {
            std::fprintf(stderr, "velmora: kein Zugriff auf die Ports 0x300-0x30B der Roboterkarte (%s)\n",
                         std::strerror(errno));
        }
#else
        std::fprintf(stderr, "velmora: keine I/O-Ports 0x300-0x30B für die Roboterkarte auf diesem Rechner\n");
#endif
        ports_ = bus.claim(
            RobotCard::kBase, kCount, [this](uint16_t port) { return read(port); },
            [this](uint16_t port, uint8_t value) { write(port, value); });
        registerArmWatch(&bus, this);
    }
    ~RobotPortsCard() override {
        unregisterArmWatch(this);
        ports_.reset();
#ifdef VELMORA_HAVE_IOPORTS
        if (granted_) {
            removeFatalStopHook(switchMotorsOff);
            gPortsGranted.store(false);
            ioperm(RobotCard::kBase, kCount, 0);
        }
#endif
    }
    RobotPortsCard(const RobotPortsCard&) = delete;
    RobotPortsCard& operator=(const RobotPortsCard&) = delete;

    RobotCardState state() override { return follower_.state(); }

private:
    static constexpr unsigned long kCount = RobotCard::kPortCount;

    static constexpr uint16_t kPortA = RobotCard::kBase + RobotCard::kPortA;
    static constexpr uint16_t kPortB = RobotCard::kBase + RobotCard::kPortB;

    uint8_t read(uint16_t port) {
        uint8_t value = 0xFF;
#ifdef VELMORA_HAVE_IOPORTS
        if (granted_) value = inb(port);
#endif
        if (port == kPortB) follower_.portBRead(value);
        return value;
    }
    void write(uint16_t port, uint8_t value) {
#ifdef VELMORA_HAVE_IOPORTS
        if (granted_) outb(value, port);
#endif
        if (port == kPortA) follower_.portAWritten(value);
        else follower_.timerWritten(static_cast<uint16_t>(port - RobotCard::kBase), value);
    }

    IoBus::Ports ports_;
    ArmFollower follower_;
    bool granted_ = false;
};

} // namespace

std::unique_ptr<Device> makeRobotPortsCard(IoBus& bus) {
    return std::make_unique<RobotPortsCard>(bus);
}

} // namespace machine
