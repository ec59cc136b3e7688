// robotconsole: watch and drive the arm through the robot driver in real time.
//
// The machine runs on the real clock with the simulated arm (--robot=ports: the real
// card); the driver's tick runs at 256 Hz on the machine's dispatcher thread. Commands
// come line by line on standard input; while anything moves a status line (under 80
// columns) is printed four times a second. "wait" holds back the commands after it until
// every move has ended, so a piped script runs move after move. EOF (after the moves a
// "wait" waits for), "quit" and Ctrl-C switch every motor off, remove the tick and shut
// the machine down, which writes the arm-state file.
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "machine/Machine.h"
#include "machine/RobotCard.h"
#include "robot/Robot.h"

namespace {

volatile sig_atomic_t gInterrupted = 0;
void OnSignal(int) { gInterrupted = 1; }

std::atomic<uint16_t>* const kS[4] = {&S1, &S2, &S3, &S4};
std::atomic<bool>* const kE[4] = {&E1, &E2, &E3, &E4};
std::atomic<bool>* const kStep[4] = {&M1_Step, &M2_Step, &M3_Step, &M4_Step};
void (*const kSetV[4])(uint16_t) = {Set_V1, Set_V2, Set_V3, Set_V4};

const char* const kHelp =
    "Befehle:\n"
    "  step N ZÄHLER links|rechts  Motor N (1..4) um ZÄHLER Schritte fahren\n"
    "  pos P1 P2 P3 P4             alle Motoren auf Position (Zählerstand - 1000)\n"
    "  home                        links bis zu den Endschaltern, dann Zähler 1000\n"
    "  wait                        warten, bis alle Bewegungen beendet sind\n"
    "                              (Fahrten, Referenzfahrt und Nachlauf der Motoren)\n"
    "  notaus                      alle Motoren aus\n"
    "  status                      Zählerstände, Endschalter, Port A, Armstellung\n"
    "  quit                        beenden (auch Strg-C oder Dateiende)\n"
    "  help                        diese Übersicht\n";

class Console {
public:
    explicit Console(machine::Machine& m) : card_(machine::findRobotCard(m)) {}

    void start() {
        // The application's start order: chips, tick, speeds 0, no moves, all enables on.
        Init_82C55A();
        Init_8253();
        Init_Routine();
        for (auto* set : kSetV) set(0);
        for (auto* f : kStep) *f = false;
        for (auto* e : {&M1_Links, &M1_Rechts, &M2_Links, &M2_Rechts, &M3_Links, &M3_Rechts,
                        &M4_Links, &M4_Rechts})
            *e = true;
    }
    void stop() {
        Notaus();
        DeInit_Routine();
    }

    // One input line; false ends the program.
    bool command(const std::string& line) {
        std::istringstream in(line);
        std::string cmd;
        if (!(in >> cmd)) return true;
        if (cmd == "quit" || cmd == "exit") return false;
        if (cmd == "help" || cmd == "?") {
            std::cout << kHelp;
        } else if (cmd == "status") {
            printStatus();
        } else if (cmd == "notaus") {
            Notaus();
            homing_ = false;
            std::cout << "Not-Aus: alle Motoren aus.\n";
        } else if (cmd == "step") {
            step(in);
        } else if (cmd == "pos") {
            pos(in);
        } else if (cmd == "home") {
            home();
        } else if (cmd == "wait") {
            waiting_ = true;
        } else {
            std::cout << "Unbekannter Befehl \"" << cmd << "\". help zeigt die Befehle.\n";
        }
        std::cout.flush();
        return true;
    }

    // Called a few times a second: homing progress and the status line while moving; a
    // pending "wait" ends once nothing moves any more.
    void poll() {
        if (homing_) homingStep();
        const bool moving = anythingMoves();
        if (moving || wasMoving_) printStatus();
        wasMoving_ = moving;
        if (waiting_ && !homing_ && !moving && !stepping()) {
            waiting_ = false;
            std::cout << "Alle Bewegungen beendet.\n";
            std::cout.flush();
        }
    }

    // True while a "wait" holds back the following commands.
    bool waiting() const { return waiting_; }

private:
    static bool ReadNumber(std::istringstream& in, long lo, long hi, long& v) {
        return (in >> v) && v >= lo && v <= hi;
    }

    bool busy(int m) {
        if (!*kStep[m]) return false;
        std::cout << "Motor " << m + 1 << " fährt noch.\n";
        return true;
    }

    void step(std::istringstream& in) {
        long n = 0, a = 0;
        std::string dir;
        if (!ReadNumber(in, 1, 4, n) || !ReadNumber(in, 0, 65535, a) || !(in >> dir) ||
            (dir != "links" && dir != "rechts")) {
            std::cout << "Eingabe: step N ZÄHLER links|rechts (N 1..4, ZÄHLER 0..65535).\n";
            return;
        }
        if (busy(static_cast<int>(n - 1))) return;
        homing_ = false;
        (dir == "links" ? StepLinks : StepRechts)(static_cast<uint16_t>(n), static_cast<uint16_t>(a));
        if (Error != 0) std::cout << "Richtung gesperrt.\n";
    }

    void pos(std::istringstream& in) {
        static constexpr long kMax[4] = {3600, 1100, 1100, 100};
        long p[4];
        for (int k = 0; k < 4; ++k) {
            if (!ReadNumber(in, 0, kMax[k], p[k])) {
                std::cout << "Eingabe: pos P1 P2 P3 P4 (Sockel 0..3600, Unterarm und Oberarm "
                             "0..1100, Zange 0..100).\n";
                return;
            }
        }
        for (int k = 0; k < 4; ++k)
            if (busy(k)) return;
        homing_ = false;
        Position(static_cast<uint16_t>(p[0]), static_cast<uint16_t>(p[1]), static_cast<uint16_t>(p[2]),
                 static_cast<uint16_t>(p[3]));
    }

    void home() {
        Notaus();
        Set_V1(200);
        Set_V2(200);
        Set_V3(200);
        Set_V4(220);
        for (bool& d : homed_) d = false;
        for (bool& d : onSwitch_) d = false;
        homing_ = true;
        homingStarted_ = std::chrono::steady_clock::now();
        std::cout << "Referenzfahrt...\n";
        homingStep();
    }

    void homingStep() {
        bool all = true;
        for (int m = 0; m < 4; ++m) {
            if (homed_[m]) continue;
            if (*kE[m]) {
                // On the switch: off, and the reference once it has coasted to rest
                // (coasting pulses would count on).
                Stop(static_cast<uint16_t>(m + 1));
                const auto now = std::chrono::steady_clock::now();
                if (!onSwitch_[m]) {
                    onSwitch_[m] = true;
                    switchSeen_[m] = now;
                }
                if (now - switchSeen_[m] >= std::chrono::milliseconds(500)) {
                    *kS[m] = 1000;
                    homed_[m] = true;
                    continue;
                }
                all = false;
                continue;
            }
            onSwitch_[m] = false;
            all = false;
            Links(static_cast<uint16_t>(m + 1)); // again each pass: a coupling may free it later
        }
        if (all) {
            homing_ = false;
            std::cout << "Referenzfahrt beendet.\n";
        } else if (std::chrono::steady_clock::now() - homingStarted_ > std::chrono::seconds(90)) {
            Notaus();
            homing_ = false;
            std::cout << "Referenzfahrt abgebrochen: Endschalter nicht erreicht.\n";
        }
    }

    static bool stepping() { return M1_Step || M2_Step || M3_Step || M4_Step; }

    bool anythingMoves() {
        if (PortIn(0x300) != 0) return true;
        if (!card_) return false;
        for (double v : card_->state().speedCountsPerS)
            if (v != 0.0) return true;
        return false;
    }

    // One line of 79 columns, so it never wraps on an 80-column terminal (the arm model's
    // hard stops keep every pose within the field widths):
    // S1..S4 1060 1000 1000 1000  E1..E4 0111  A 02  Arm   60.2    0.0    0.0   0.0 *
    void printStatus() {
        char line[128];
        const uint8_t a = PortIn(0x300);
        int n = std::snprintf(line, sizeof line, "S1..S4 %4u %4u %4u %4u  E1..E4 %d%d%d%d  A %02X", S1.load(),
                              S2.load(), S3.load(), S4.load(), E1.load(), E2.load(), E3.load(), E4.load(), a);
        if (card_ && n > 0 && n < static_cast<int>(sizeof line)) {
            const auto s = card_->state();
            std::snprintf(line + n, sizeof line - n, "  Arm %6.1f %6.1f %6.1f %5.1f", s.positionCounts[0],
                          s.positionCounts[1], s.positionCounts[2], s.positionCounts[3]);
        }
        std::cout << line << (stepping() ? " *" : "") << '\n';
        std::cout.flush();
    }

    machine::RobotCard* card_;
    bool wasMoving_ = false;
    bool waiting_ = false;
    bool homing_ = false;
    bool homed_[4] = {};
    bool onSwitch_[4] = {};
    std::chrono::steady_clock::time_point switchSeen_[4]{};
    std::chrono::steady_clock::time_point homingStarted_{};
};

// A command-line error: the message, a hint, exit status 2.
int CommandLineError(const std::string& what) {
    std::fprintf(stderr, "robotconsole: %s\nrobotconsole --help zeigt die Optionen.\n", what.c_str());
    return 2;
}

int Usage() {
    std::printf("Aufruf: robotconsole [--robot=sim|ports] [--arm-state DATEI]\n"
                "Optionen:\n"
                "  --robot=sim|ports           simulierter Arm (Vorgabe) oder Karte an 0x300\n"
                "  --arm-state DATEI           Zustandsdatei des simulierten Arms\n"
                "  -h, --help                  diese Hilfe zeigen und beenden\n"
                "  --version                   die Versionsnummer zeigen und beenden\n"
                "%s",
                kHelp);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    machine::MachineConfig config;
    config.clock = machine::ClockKind::Real;
    config.robot = machine::RobotBackend::Simulated;
    config.sound = machine::SoundModel::None;
    config.audio = machine::AudioOut::None;
    config.joystick = machine::JoystickKind::None;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") return Usage();
        if (arg == "--version") {
            std::printf("robotconsole %s\n", VELMORA_VERSION);
            return 0;
        }
        if (arg == "--robot=sim") {
            config.robot = machine::RobotBackend::Simulated;
        } else if (arg == "--robot=ports") {
            config.robot = machine::RobotBackend::Ports;
        } else if (arg == "--arm-state" && i + 1 < argc) {
            config.armStateFile = argv[++i];
        } else if (arg.rfind("--arm-state=", 0) == 0) {
            config.armStateFile = arg.substr(12);
        } else {
            return CommandLineError(arg == "--arm-state" ? "--arm-state braucht eine Datei"
                                                         : "unbekannte Option " + arg);
        }
    }

    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0; // no restart: poll returns on Ctrl-C
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);

    auto m = std::make_unique<machine::Machine>(config);
    Console console(*m);
    console.start();
    usleep(30'000); // a few ticks, so the switches and enables are current
    std::cout << "Velmora Robot-Konsole. help zeigt die Befehle.\n";
    console.command("status");

    // Input is read as it comes; commands run one by one unless a "wait" holds them back.
    // At end of input the rest runs, and the program ends once no "wait" is pending.
    std::string pending;
    bool running = true, inputEnded = false;
    while (running && !gInterrupted) {
        size_t nl;
        while (running && !console.waiting() && (nl = pending.find('\n')) != std::string::npos) {
            running = console.command(pending.substr(0, nl));
            pending.erase(0, nl + 1);
        }
        if (running && inputEnded && !console.waiting()) {
            if (pending.empty()) break;
            running = console.command(pending); // a last line without its newline
            pending.clear();
            continue;
        }
        // After the end of input the poll only paces the loop (a negative fd is skipped).
        pollfd p{inputEnded ? -1 : STDIN_FILENO, POLLIN, 0};
        const int r = ::poll(&p, 1, 250);
        if (r < 0 && errno != EINTR) break;
        if (r > 0 && !inputEnded) {
            char buf[512];
            const ssize_t got = ::read(STDIN_FILENO, buf, sizeof buf);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) inputEnded = true;
            else pending.append(buf, static_cast<size_t>(got));
        }
        console.poll();
    }
    console.stop();
    m.reset(); // the card writes the arm-state file
    std::cout << "Motoren aus. Ende.\n";
    return 0;
}
