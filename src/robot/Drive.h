#pragma once
// The arm's drive set-up that the program's dialogs and runs share: clearing the move
// flags, the base drive values, and the homing loop that drives every motor onto its
// limit switch. Built on the driver's operations (robot/Robot.h) only.
//
// Threads: the main program; the loop polls cells the tick handler writes.
#include <cstdint>
#include <functional>

// Ticks after the last restart at which a homing run drives lower and upper arm again
// (about 2.7 s).
inline constexpr uint32_t kHomeRestartTicks = 50;

// Clears the four move flags (M1_Step..M4_Step): no counted move is pending.
void SchrittMerkerLoeschen();

// True while a counted move is pending (any of M1_Step..M4_Step).
bool SchrittAnstehend();

// True while nothing drives the arm: no counted move pending and every direction line of
// port A off. Only then may a control dialog say "Roboter steht.".
bool KeineBewegung();

// Drive values of base, lower and upper arm 0, the gripper's `gripper`.
void SetBaseDrive(uint16_t gripper);

// The drive in a defined state: SetBaseDrive(zange), no counted move pending, every
// motor off.
void AntriebGrundstellung(uint16_t zange);

// What tells one homing run from another.
struct HomingProfile {
    // Drive value of motor n (1 base, 2 lower arm, 3 upper arm) for this pass, asked for
    // just before it is set at the start of every pass (the gripper keeps kGripperDrive).
    std::function<uint16_t(int n)> speed;
    // true: the restart after kHomeRestartTicks counts from the start of the run;
    // false: only once lower or upper arm has been restarted.
    bool restartFromStart = false;
    // Runs once the drive is set up, just before the motors are switched on (the run's
    // sound).
    std::function<void()> started;
};

// The homing loop: gripper at kGripperDrive, the move flags cleared, Notaus, `started`,
// then all four motors Links. Each pass sets the speeds and restarts lower and upper arm:
// whichever the tick handler stopped (the coupling holds one against the other) drives
// the other again, and both once more kHomeRestartTicks after the last restart (an exact
// tick comparison: the loop passes through every tick value). The end is tested after
// each pass, so the speeds are set at least once: it returns when a key is waiting (the
// key stays) or all four switches are active. The motors still run.
void DriveHome(const HomingProfile& profile);

// After a homing run that reached the switches: 500 ms for the arm to settle, then every
// count set to its reference value (offsetS1..offsetS4).
void TakeHomeCounts();
