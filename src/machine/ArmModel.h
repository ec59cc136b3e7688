#pragma once
// Physics of the simulated four-axis arm behind the robot interface card.
//
// Each motor is a DC motor whose speed follows its drive with a first-order lag (so it
// coasts after switch-off). Positions are in encoder counts measured from the point where
// the motor's limit switch (at the Links end) lets go: the switch is active at and below
// 0. Mechanical hard stops lie a little past both ends of the travel; a motor driven into
// one stands still and gives no pulses. Motors 1..3 have pulse encoders: the encoder line
// changes its level once per count. The gripper (motor 4) has no encoder.
//
// Pure model: no machine, no threads; the card feeds it drive and elapsed time.
#include <array>
#include <cstdint>

namespace machine {

struct MotorParams {
    double countsPerSecond; // steady speed per unit of drive above the dead band
    double deadBand;        // drive level the motor needs before it turns at all
    double lagS;            // time constant of the speed (inertia)
    double hardStopLinks;   // end of travel on the switch side (counts, < 0)
    double hardStopRechts;  // end of travel on the far side (counts)
};

class ArmModel {
public:
    static constexpr int kMotors = 4;
    static const std::array<MotorParams, kMotors> kParams;
    static constexpr double kHomeCounts = -0.5; // at home every switch is active

    ArmModel();

    // Drive of motor m (0-based): direction -1 Links, 0 off, +1 Rechts; level 0..1.
    void setDrive(int m, int direction, double level);
    // Lets the given time pass.
    void advanceNs(uint64_t ns);

    double position(int m) const { return pos_[m]; }
    double speed(int m) const { return vel_[m]; }
    int direction(int m) const { return dir_[m]; }
    bool moving() const {
        for (double v : vel_)
            if (v != 0.0) return true;
        return false;
    }
    // Places a motor at rest at the given position (clamped to its hard stops).
    void place(int m, double counts);
    void setHome();

    bool switchActive(int m) const { return pos_[m] <= 0.0; }
    bool encoderLevel(int m) const;
    // Port B: bits 0..3 switches (1 = active), bits 4..6 encoder levels of motors 1..3.
    uint8_t portB() const;

private:
    void step(int m, double dtS);
    double targetSpeed(int m) const; // the speed motor m's drive makes it tend to

    std::array<double, kMotors> pos_{};
    std::array<double, kMotors> vel_{};
    std::array<int, kMotors> dir_{};
    std::array<double, kMotors> level_{};
};

} // namespace machine
