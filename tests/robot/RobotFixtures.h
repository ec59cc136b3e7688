#pragma once
// Fixtures of the driver tests: the driver's globals put back to their start values, a
// machine on the simulated clock, and either a scripted card (ports A/B/C as the test sets
// them, every access recorded) or the simulated arm card.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "machine/Machine.h"
#include "machine/RobotCard.h"
#include "robot/Robot.h"

namespace robottest {

inline constexpr uint64_t kTickNs = 3'906'250; // 1/256 s

inline void ResetRobotGlobals() {
    for (auto* e : {&M1_Links, &M1_Rechts, &M2_Links, &M2_Rechts, &M3_Links, &M3_Rechts, &M4_Links,
                    &M4_Rechts})
        *e = true;
    for (auto* s : {&S1, &S2, &S3, &S4}) *s = 1000;
    for (auto* e : {&E1, &E2, &E3, &E4, &M1_Step, &M2_Step, &M3_Step, &M4_Step}) *e = false;
    for (auto* c : {&anfposS1, &anfposS2, &anfposS3, &anfposS4, &endposS1, &endposS2, &endposS3,
                    &endposS4, &halfS1, &halfS2, &halfS3, &V1soll, &V2soll, &V3soll, &R1takt,
                    &R2takt, &R3takt})
        *c = 0;
    for (auto* t : {&T1zaehl, &T2zaehl, &T3zaehl, &T1ist, &T2ist, &T3ist}) *t = 11;
    T1soll = T2soll = T3soll = 0;
    Geber1alt = Geber2alt = Geber3alt = false;
    Takt4 = 0;
    M4_Links_alt = true;
    EX = 0;
    EY = 0;
    Error = 0;
    AlterVektor70 = nullptr;
}

inline machine::MachineConfig QuietConfig(machine::RobotBackend robot) {
    machine::MachineConfig c = machine::MachineConfig::bare(machine::ClockKind::Simulated);
    c.robot = robot;
    return c;
}

// A card whose inputs the test sets; every access to the bus is recorded.
class ScriptedCardTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetRobotGlobals();
        machine_ = std::make_unique<machine::Machine>(QuietConfig(machine::RobotBackend::None));
        token_ = machine_->bus().registerPorts(
            0x300, 12,
            [this](uint16_t port) -> uint8_t {
                switch (port) {
                case 0x300: return portA;
                case 0x301: return portB;
                case 0x302: return portC ? portC() : 0;
                default: return 0xFF;
                }
            },
            [this](uint16_t port, uint8_t v) {
                if (port == 0x300) portA = v;
            });
        observer_ = machine_->bus().addObserver([this](const machine::IoBus::Access& a) { log.push_back(a); });
    }
    void TearDown() override {
        machine_->bus().removeObserver(observer_);
        machine_->bus().unregisterPorts(token_);
        machine_.reset();
        ResetRobotGlobals();
    }

    std::vector<machine::IoBus::Access> writes() const {
        std::vector<machine::IoBus::Access> w;
        for (const auto& a : log)
            if (a.write) w.push_back(a);
        return w;
    }

    uint8_t portA = 0;
    uint8_t portB = 0;
    std::function<uint8_t()> portC;
    std::vector<machine::IoBus::Access> log;
    std::unique_ptr<machine::Machine> machine_;

private:
    int token_ = 0;
    int observer_ = 0;
};

// The simulated arm card with the driver set up as the application's start does it and
// the tick running on the machine's clock.
class SimulatedArmTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetRobotGlobals();
        machine_ = std::make_unique<machine::Machine>(QuietConfig(machine::RobotBackend::Simulated));
        card = machine::findRobotCard(*machine_);
        ASSERT_NE(card, nullptr);
        Init_82C55A();
        Init_8253();
        Init_Routine();
        ticks(2);
    }
    void TearDown() override {
        Notaus();
        DeInit_Routine();
        machine_.reset();
        ResetRobotGlobals();
    }

    void ticks(int n) { machine_->waitNs(kTickNs * static_cast<uint64_t>(n)); }
    // Ticks until done() holds; false when maxTicks passed first.
    bool ticksUntil(const std::function<bool()>& done, int maxTicks) {
        for (int i = 0; i < maxTicks; ++i) {
            if (done()) return true;
            ticks(1);
        }
        return done();
    }
    // Puts motor n (1..4) at a physical position and its count to match it.
    void placeAt(int n, double counts) {
        card->placeMotor(n, counts);
        std::atomic<uint16_t>* s[] = {&S1, &S2, &S3, &S4};
        // Home (-0.5) is count 1000; the first level change after leaving the switch is 1001.
        *s[n - 1] = static_cast<uint16_t>(1001 + static_cast<int>(std::floor(counts)));
        Init_82C55A(); // reseed the pulse levels at the new place
        ticks(2);      // the enables follow the switches
    }
    double armPos(int n) { return card->state().positionCounts[n - 1]; }

    std::unique_ptr<machine::Machine> machine_;
    machine::RobotCard* card = nullptr;
};

} // namespace robottest
