/*
 * Plays a parsed script from inside the machine's input pump. Each Pump carries out lines as long
 * as resumeNs_ is not in the future; a step either moves pc_ on, sets a later resumeNs_, or stops
 * the script. After a stop the same loop sends quit steps instead of lines. Once the program has
 * ended, Finish turns status_ and pc_ into messages and an exit status.
 */
#include "host/ScriptRunner.h"

#include <cstdio>
#include <cstring>
#include <sstream>

#include "machine/Joystick.h"
#include "machine/Machine.h"
#include "machine/RobotCard.h"
#include "platform/Bios.h"
#include "platform/Ports.h"
#include "robot/Robot.h"
#include "ui/Screen.h"

namespace {

constexpr uint64_t kMs = 1'000'000;
constexpr uint64_t kKeyGapNs = 20 * kMs;
constexpr uint64_t kQuitLimitNs = 30'000 * kMs; // machine time allowed for the program to end
constexpr uint16_t kEsc = 0x011B;
constexpr uint16_t kF10 = 0x4400;

uint64_t SecondsToNs(double s) { return static_cast<uint64_t>(s * 1e9 + 0.5); }

} // namespace

ScriptRunner::ScriptRunner(machine::Machine& m, std::vector<script::Line> lines, std::ostream& out)
    : machine_(m), lines_(std::move(lines)), out_(out) {
    // Until the program has ended: Esc closes whatever is open, F10 quits the main screen.
    quitStep_ = [esc = true]() mutable {
        // With a full buffer the turn is not used up, so Esc and F10 keep alternating.
        if (BiosKeyRoom() == 0) return;
        BiosPushKey(esc ? kEsc : kF10);
        esc = !esc;
    };
    pumpToken_ = machine_.addInputPump([this] { Pump(); });
}

ScriptRunner::~ScriptRunner() {
    // The pump's lambda holds this, so it has to go before the runner does; the machine must
    // outlive the runner.
    if (pumpToken_ >= 0) machine_.removeInputPump(pumpToken_);
}

// The shift bits stay set after the key is pushed, so that the program still sees them when it
// takes the key. Pump lets them go before its next step; a second Press before that would save the
// held bits as the state to return to.
void ScriptRunner::Press(const script::Key& k) {
    if (k.shift != 0) {
        shiftBefore_ = GetShiftState();
        SetShiftState(static_cast<uint8_t>(shiftBefore_ | k.shift));
        shiftHeld_ = true;
    }
    BiosPushKey(k.code);
}

bool ScriptRunner::ScreenShows(const std::string& text) const {
    return ui::ScreenText().find(text) != std::string::npos;
}

// pc_ must still point at the failing line here, since its number is taken from it.
void ScriptRunner::Stop(Status s, std::string why) {
    status_ = s;
    stoppedNs_ = machine_.nowNs();
    if (s == Status::Failed) {
        failedLine_ = pc_ < lines_.size() ? lines_[pc_].number : 0;
        failure_ = std::move(why);
    }
    out_ << ui::ScreenText();
    out_.flush();
    screenPrinted_ = true;
}

void ScriptRunner::Pump() {
    // A poll made while a step is running would call Pump again; it returns at once so that no
    // line is carried out twice.
    if (inPump_) return;
    inPump_ = true;
    // Finish prints this copy if the program ends before the script has stopped.
    std::memcpy(lastScreen_.data(), ui::ScreenCells(), sizeof lastScreen_);
    const uint64_t now = machine_.nowNs();
    // Lines that leave resumeNs_ alone, such as screen, state or an until already met, are
    // followed by the next line in the same pump.
    while (now >= resumeNs_) {
        ReleaseShift();
        if (status_ != Status::Running) {
            BringProgramToItsEnd(now);
            break;
        }
        if (pc_ >= lines_.size()) {
            Stop(Status::Done);
            continue;
        }
        Step(lines_[pc_], now);
    }
    inPump_ = false;
}

void ScriptRunner::ReleaseShift() {
    if (!shiftHeld_) return;
    SetShiftState(shiftBefore_);
    shiftHeld_ = false;
}

void ScriptRunner::BringProgramToItsEnd(uint64_t now) {
    if (now - stoppedNs_ > kQuitLimitNs && !hangReported_) {
        // A program that does not end would hang the scripted run for good. The motors go
        // off first: the hang step may end the process without the program's shutdown.
        hangReported_ = true;
        Notaus();
        // The line to blame is the failed one, else the script's last, or 0 for an empty script.
        const int last = failedLine_ != 0 ? failedLine_ : lines_.empty() ? 0 : lines_.back().number;
        if (hangStep_) hangStep_(last);
    }
    if (quitStep_) quitStep_();
    resumeNs_ = now + kKeyGapNs;
}

void ScriptRunner::Step(const script::Line& l, uint64_t now) {
    switch (l.op) {
    case script::Op::Key:
    case script::Op::Type: StepKey(l, now); break;
    case script::Op::Wait:
        resumeNs_ = now + SecondsToNs(l.seconds);
        ++pc_;
        break;
    case script::Op::Until: StepUntil(l, now); break;
    case script::Op::Click:
    case script::Op::DClick:
        // One click is a report with the button down and one with it up at the same cell; a double
        // click queues both pairs at once, with no machine time between.
        for (int n = l.op == script::Op::Click ? 1 : 2; n > 0; --n) {
            ui::PushMouse({l.x, l.y, 1, 0});
            ui::PushMouse({l.x, l.y, 0, 0});
        }
        resumeNs_ = now + kKeyGapNs;
        ++pc_;
        break;
    case script::Op::Joystick: StepJoystick(l); break;
    case script::Op::Screen:
        out_ << ui::ScreenText();
        out_.flush();
        if (onScreen_) onScreen_();
        ++pc_;
        break;
    case script::Op::State:
        out_ << StateLine(machine_) << '\n';
        out_.flush();
        ++pc_;
        break;
    }
}

void ScriptRunner::StepKey(const script::Line& l, uint64_t now) {
    // Set before the room check, so a full buffer means another try 20 ms later with sub_
    // unchanged. One key goes out per call: "type abc" sends at 0, 20 and 40 ms, and the next line
    // starts at 60 ms at the earliest.
    resumeNs_ = now + kKeyGapNs;
    // A full keyboard buffer holds the script back, as the terminal's queue holds a typist
    // back: the key comes once the program has read some.
    if (BiosKeyRoom() == 0) return;
    Press(l.keys[sub_++]);
    if (sub_ >= l.keys.size()) {
        sub_ = 0;
        ++pc_;
    }
}

void ScriptRunner::StepUntil(const script::Line& l, uint64_t now) {
    // The time limit counts from the first look, not from each retry. The screen is checked before
    // the deadline, so a limit of 0 still gets one look.
    if (!untilArmed_) {
        untilArmed_ = true;
        untilDeadlineNs_ = now + SecondsToNs(l.seconds);
    }
    if (ScreenShows(l.text)) {
        untilArmed_ = false;
        ++pc_;
    } else if (now >= untilDeadlineNs_) {
        std::ostringstream why;
        why << "\"" << l.text << "\" erschien nicht innerhalb von " << l.seconds << " s";
        Stop(Status::Failed, why.str());
    } else {
        resumeNs_ = now + kMs; // look again after the program had time to draw
    }
}

void ScriptRunner::StepJoystick(const script::Line& l) {
    auto& js = machine_.joystick();
    if (js.kind() != machine::Joystick::Kind::Simulated) {
        Stop(Status::Failed, "kein simulierter Joystick (--joystick=sim)");
        return;
    }
    js.setAxis(0, static_cast<uint8_t>(l.x));
    js.setAxis(1, static_cast<uint8_t>(l.y));
    // B1 is bit 0 and B2 is bit 1, so "1 1" gives 3; a line without buttons releases both.
    js.setButtons(static_cast<uint8_t>((l.b1 ? 1 : 0) | (l.b2 ? 2 : 0)));
    ++pc_;
}

int ScriptRunner::Finish(std::ostream& err) {
    if (!screenPrinted_) {
        out_ << ui::ScreenText(lastScreen_.data());
        out_.flush();
        screenPrinted_ = true;
    }
    // Failure is tested first, because a failed script also has pc_ short of the end. If all lines
    // were done but the program ended before the next pump could stop the script, that counts as
    // success.
    if (status_ == Status::Failed) {
        err << "Skript Zeile " << failedLine_ << ": " << failure_ << '\n';
        return 1;
    }
    if (pc_ < lines_.size()) {
        err << "Skript Zeile " << lines_[pc_].number << ": das Programm endete vor dem Skript\n";
        return 1;
    }
    return 0;
}

std::string ScriptRunner::StateLine(machine::Machine& m) {
    uint8_t portA = 0;
    if (auto* card = machine::findRobotCard(m))
        portA = card->state().portA;
    else
        portA = PortIn(PortA);
    char buf[160];
    std::snprintf(buf, sizeof buf, "S1=%u S2=%u S3=%u S4=%u E1=%d E2=%d E3=%d E4=%d A=0x%02X",
                  unsigned{S1.load()}, unsigned{S2.load()}, unsigned{S3.load()}, unsigned{S4.load()},
                  int{E1.load()}, int{E2.load()}, int{E3.load()}, int{E4.load()}, unsigned{portA});
    return buf;
}
