// Driving the arm from the program: to the focused line, through the whole program, and
// home onto the limit switches.
//
// The three runs are busy loops inside a command of the dialog: no events are handled
// while they last. They poll the driver's move flags, counts and switches, which the tick
// handler changes, and the keyboard buffer; any key is the emergency stop. KeyPressed
// gives the CPU away for a moment when no key is waiting, so a long wait costs little.
#include <cmath>

#include "platform/Bios.h"
#include "program/CellText.h"
#include "program/PrgDialog.h"
#include "robot/Drive.h"
#include "robot/Robot.h"
#include "shared/Globals.h"
#include "sound/S3mSound.h"
#include "text/Cp437.h"
#include "ui/App.h"

namespace {

constexpr uint16_t kLineSettleMs = 10; // pause after each line of a run

// Home run speed profile of the base and both arm motors.
constexpr uint16_t kHomeSlow = 150;
constexpr uint16_t kHomeFast = 200;
constexpr uint16_t kNearZoneEnd = 1300; // the speed falls from here to the reference count

// Waits until every counted move has ended or a key is waiting.
void WaitForMoves() {
    while (SchrittAnstehend() && !KeyPressed()) {
    }
}

void DropWaitingKeys() {
    while (KeyPressed()) ReadKey();
}

void ShowAbort(std::string_view text) { MeldeBox(ui::TRect(0, 0, 38, 9), "Notaus"_cp, text); }

// Positions are relative to the reference count; Position takes them as 16-bit words.
void DriveTo(const int32_t (&v)[4]) {
    Position(static_cast<uint16_t>(v[0]), static_cast<uint16_t>(v[1]), static_cast<uint16_t>(v[2]),
             static_cast<uint16_t>(v[3]));
}

// The music of a run: one of three modules in turn, each from its own start order.
void StartRunMusic() {
    deactivateSoundSystem();
    unloadS3m();
    switch (song % 3) {
    case 0: loadS3m("snd\\tales06"); break;
    case 1:
        loadS3m("snd\\cronolog");
        setPositionS3m(15, 0);
        break;
    default:
        loadS3m("snd\\space");
        setPositionS3m(5, 0);
        break;
    }
    activateSoundSystem(44100, STEREO, BIT16, 255, 128, 128, 1);
    startS3m(160, NOLOOP);
}

// Home run speed of one arm motor at count s, having started at a; w is the last speed
// of the far zone, which the near zone ramps down from.
uint16_t HomeSpeed(uint16_t s, uint16_t a, uint16_t& w) {
    if (s > kNearZoneEnd) {
        // One step faster per count travelled; a count that went the other way wraps
        // to a large number and is capped like any other.
        uint16_t v = static_cast<uint16_t>(a - s + kHomeSlow);
        if (v > kHomeFast) v = kHomeFast;
        w = v;
        return v;
    }
    if (s < offsetS1) return kHomeSlow;
    const double ramp = (static_cast<int>(s) - offsetS1) * static_cast<double>(static_cast<int>(w) - kHomeSlow) /
                        (kNearZoneEnd - offsetS1);
    return static_cast<uint16_t>(static_cast<int>(std::trunc(ramp)) + kHomeSlow);
}

// After line l was driven to: the focus goes to the next line, same column; in the last
// row of the page the table scrolls by one line instead, so the focus stays in that row.
void FocusLineBelow(TPrgDialog& d, int16_t l) {
    const int16_t top = static_cast<int16_t>(d.Tabelle->Delta.Y);
    if (l <= top + 14) {
        if (d.FocusNext(false, 4)) d.CurrentRecord = static_cast<int16_t>(d.CurrentRecord + 4);
    } else {
        d.Tabelle->ScrollTo(0, top + 1);
    }
    ui::FlushChangedScreen(); // no event is handled during a run: show the progress now
}

} // namespace

void TPrgDialog::Position_anfahren() {
    Set_V4(kGripperDrive);
    DataUpdate();
    SchrittMerkerLoeschen();
    const int16_t l = FocusedLine();
    int32_t v[4];
    for (int c = 0; c < 4; ++c) v[c] = LineValue(l, c);
    DriveTo(v);
    WaitForMoves();
    if (KeyPressed()) {
        Notaus();
        DropWaitingKeys();
        ShowAbort("\x03" "Anfahren der Position wurde abgebrochen."_cp);
        return;
    }
    if (l < LineCount() - 1) FocusLineBelow(*this, l);
}

void TPrgDialog::Prgstart() {
    Set_V4(kGripperDrive);
    const int16_t r = static_cast<int16_t>(CurrentRecord / 4);
    if (FocusNext(true, static_cast<uint8_t>(4 * r))) CurrentRecord = static_cast<int16_t>(CurrentRecord - 4 * r);
    Tabelle->ScrollTo(0, 0);
    ui::FlushChangedScreen();

    int16_t i = 0;
    SchrittMerkerLoeschen();
    int32_t previous[4] = {0, 0, 0, 0};
    if (Sound) StartRunMusic();
    for (;;) {
        if (i >= LineCount() || KeyPressed()) {
            // Nothing moves now: a waiting key stays for the dialog.
            if (Sound) {
                stopS3m(2000);
                ++song;
            }
            return;
        }
        if (SchrittAnstehend()) continue;
        const TRecord& line = Tabelle->RecordColl->Line(i)->TransferRecord;
        int32_t v[4];
        for (int c = 0; c < 4; ++c)
            if (!ReadCellNumber(line.M[c].View(), v[c])) v[c] = previous[c];
        DriveTo(v);
        WaitForMoves();
        Delay(kLineSettleMs);
        if (KeyPressed()) {
            Notaus();
            if (Sound) stopS3m(2000);
            DropWaitingKeys();
            ShowAbort("\x03" "Programmablauf wurde\x0d\x03gestoppt."_cp);
            return;
        }
        for (int c = 0; c < 4; ++c) previous[c] = v[c];
        if (i < LineCount() - 1) FocusLineBelow(*this, i);
        ++i;
    }
}

void TPrgDialog::Heimposition() {
    // The speed profile of HomeSpeed per arm motor; the restart timer starts at once.
    const uint16_t start[3] = {S1, S2, S3};
    uint16_t farSpeed[3] = {kHomeSlow, kHomeSlow, kHomeSlow};
    const std::atomic<uint16_t>* counts[3] = {&S1, &S2, &S3};
    HomingProfile profile;
    profile.speed = [&](int n) { return HomeSpeed(*counts[n - 1], start[n - 1], farSpeed[n - 1]); };
    profile.restartFromStart = true;
    profile.started = [] {
        if (Sound) startSample(sampleJump, 255, 0, NOLOOP);
    };
    DriveHome(profile);
    if (Sound) stopSample(sampleJump, 2000);
    if (KeyPressed()) {
        Notaus();
        DropWaitingKeys();
        ShowAbort("\x03" "Anfahren der Heimposition wurde abgebrochen."_cp);
    } else {
        TakeHomeCounts();
    }
    Notaus();
}
