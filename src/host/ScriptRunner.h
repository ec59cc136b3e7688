#pragma once
// Runs a script (host/Script.h) against the program as machine time passes.
//
// The runner is one of the machine's input pumps: every poll of the main program calls
// Pump(), which carries out the script lines that are due at the current machine time
// (keys into the BIOS keyboard buffer, clicks into the mouse queue, stick readings into
// the simulated joystick). Each key, typed character and click is followed by 20 ms of
// machine time. Once the script has stopped (done or failed) it prints the screen and
// calls the quit step every 20 ms until the program has ended (a program still running
// 30 s of machine time later has its motors stopped and is handed to the hang step).
// Keys go through the platform's BIOS keyboard entry; the machine is used for its
// clock, its input pumps, the simulated joystick and the robot card's port A.
//
// Threads: the main program's thread only (pumps run inside its polls).
#include <array>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "host/Script.h"

namespace machine {
class Machine;
}

class ScriptRunner {
public:
    enum class Status { Running, Done, Failed };

    ScriptRunner(machine::Machine& m, std::vector<script::Line> lines, std::ostream& out);
    ~ScriptRunner();
    ScriptRunner(const ScriptRunner&) = delete;
    ScriptRunner& operator=(const ScriptRunner&) = delete;

    // Called every 20 ms of machine time after the script stopped, to bring the program
    // to its end (default: QuitStep below).
    void SetQuitStep(std::function<void()> step) { quitStep_ = std::move(step); }

    // Called once when the program has not ended 30 s of machine time after the script
    // stopped, with the script line to blame; the motors are already off. main ends the
    // process there. Without one the runner keeps sending quit steps.
    void SetHangStep(std::function<void(int line)> step) { hangStep_ = std::move(step); }

    // Called after each `screen` line has printed (tests look at cells and attributes).
    void SetOnScreen(std::function<void()> probe) { onScreen_ = std::move(probe); }

    void Pump();
    Status status() const { return status_; }

    // After the program has ended: prints the final screen (unless printed already) and
    // returns the exit status; on failure writes "Skript Zeile N: ..." to err.
    int Finish(std::ostream& err);

    // "S1=... S2=... S3=... S4=... E1=... E2=... E3=... E4=... A=0x.." (A: port A of the card)
    static std::string StateLine(machine::Machine& m);

private:
    void Stop(Status s, std::string why = {});
    // The steps of a pump: a shift held for the last key let go; after the script has
    // stopped, the quit step (and once the hang step); otherwise the next line, each kind
    // of line by its own step.
    void ReleaseShift();
    void BringProgramToItsEnd(uint64_t now);
    void Step(const script::Line& l, uint64_t now);
    void StepKey(const script::Line& l, uint64_t now);
    void StepUntil(const script::Line& l, uint64_t now);
    void StepJoystick(const script::Line& l);
    void Press(const script::Key& k);
    bool ScreenShows(const std::string& text) const;

    machine::Machine& machine_;
    std::vector<script::Line> lines_;
    std::ostream& out_;
    std::function<void()> quitStep_;
    std::function<void()> onScreen_;
    std::function<void(int)> hangStep_;
    bool hangReported_ = false;
    int pumpToken_ = -1;
    bool inPump_ = false;

    Status status_ = Status::Running;
    std::size_t pc_ = 0;      // next line
    std::size_t sub_ = 0;     // next key of a key/type line
    bool untilArmed_ = false;
    uint64_t untilDeadlineNs_ = 0;
    uint64_t resumeNs_ = 0;   // nothing happens before this machine time
    uint64_t stoppedNs_ = 0;  // when the script stopped
    bool shiftHeld_ = false;
    uint8_t shiftBefore_ = 0;
    int failedLine_ = 0;
    std::string failure_;
    bool screenPrinted_ = false;
    std::array<uint16_t, 80 * 25> lastScreen_{};
};
