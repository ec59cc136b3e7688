/*
 * Puts the arm's motors into a known state and homes them. DriveHome polls enables and switch
 * states that the tick handler refreshes, so homing needs that handler running. TakeHomeCounts
 * then replaces the counts.
 */
#include "robot/Drive.h"

#include "platform/Bios.h"
#include "platform/Ports.h"
#include "robot/Robot.h"

namespace {

constexpr uint16_t kHomeSettleMs = 500;

} // namespace

void SchrittMerkerLoeschen() {
    M1_Step = false;
    M2_Step = false;
    M3_Step = false;
    M4_Step = false;
}

bool SchrittAnstehend() { return M1_Step || M2_Step || M3_Step || M4_Step; }

bool KeineBewegung() { return !SchrittAnstehend() && PortIn(PortA) == 0; }

void SetBaseDrive(uint16_t gripper) {
    Set_V1(0);
    Set_V2(0);
    Set_V3(0);
    Set_V4(gripper);
}

void AntriebGrundstellung(uint16_t zange) {
    SetBaseDrive(zange);
    SchrittMerkerLoeschen();
    Notaus();
}

void DriveHome(const HomingProfile& profile) {
    Set_V4(kGripperDrive);
    SchrittMerkerLoeschen();
    // Links refuses a motor whose opposite line is on, so all lines go off first.
    Notaus();
    if (profile.started) profile.started();
    for (uint16_t n = 1; n <= 4; ++n) Links(n);
    bool armed = profile.restartFromStart;
    uint32_t T0 = armed ? TT() : 0;
    do {
        Set_V1(profile.speed(1));
        Set_V2(profile.speed(2));
        Set_V3(profile.speed(3));
        if (armed && TT() - T0 == kHomeRestartTicks) {
            Links(2);
            Links(3);
        }
        // With S2 = 1500 and S3 = 1100, 1460 <= 1500 bars motor 3 until motor 2 has brought S2
        // below 1460.
        if (!M3_Links) {
            Links(2);
            T0 = TT();
            armed = true;
        }
        if (!M2_Links) {
            Links(3);
            T0 = TT();
            armed = true;
        }
    } while (!KeyPressed() && !(E1 && E2 && E3 && E4));
}

void TakeHomeCounts() {
    // Pulses from an arm still moving would shift counts set earlier.
    Delay(kHomeSettleMs);
    S1 = offsetS1;
    S2 = offsetS2;
    S3 = offsetS3;
    S4 = offsetS4;
}
