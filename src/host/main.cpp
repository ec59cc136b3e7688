// The velmora program: the machine options are read first, then the machine is built, the
// screen driver (and a script runner) hooked to it, and the program runs on it (MyApp
// constructed, Run, destroyed). The one place that decides to end the process early.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>

#include "app/MyApp.h"
#include "host/CommandLine.h"
#include "host/EndSignals.h"
#include "host/RecoveryCopy.h"
#include "host/Script.h"
#include "host/ScriptRunner.h"
#include "host/ScreenHost.h"
#include "machine/EndRequest.h"
#include "machine/HostDeviceStart.h"
#include "machine/InstalledData.h"
#include "machine/Machine.h"
#include "machine/MachineConfig.h"
#include "robot/Robot.h"
#include "shared/Ungesichert.h"
#include "ui/Screen.h"

namespace {

namespace cl = host::commandline;

// The command line as typed, before it is checked against the machine's settings.
struct Options {
    std::string robot = "sim", sound = "sb16", audio = "auto", joystick = "auto";
    std::string sbPort = "0x220";
    unsigned sbIrq = 5, sbDma8 = 1, sbDma16 = 5, emsKb = machine::MachineConfig{}.emsKb;
    std::string armState, scriptFile, armView = "auto", traceFile;
    bool headless = false;
};

// Status for "go on" from the steps that may end the program with a status of their own.
constexpr int kGoOn = -1;

// Base 0 lets the prefix choose the radix, so "0x220" and "544" give the same value. The end
// pointer must reach the end of the string: "0x220x" stops early and is refused. An overflowing
// number comes back as ULONG_MAX, which the caller's range test has to reject.
bool ParseNumber(const std::string& s, unsigned long& v) {
    if (s.empty()) return false;
    char* end = nullptr;
    v = std::strtoul(s.c_str(), &end, 0);
    return end == s.c_str() + s.size();
}

// The options of the robot card and the sound card with its audio output.
void AddCardOptions(CLI::App& cli, Options& o) {
    cli.add_option("--robot", o.robot, "Roboter: sim (simulierter Arm) oder ports (Karte an 0x300)")
        ->check(cl::OneOf({"sim", "ports"}))
        ->type_name("ART")
        ->capture_default_str();
    cli.add_option("--sound", o.sound, "Soundkarte: sb16, sbpro, sb20, sb1 oder none")
        ->check(cl::OneOf({"sb16", "sbpro", "sb20", "sb1", "none"}))
        ->type_name("KARTE")
        ->capture_default_str();
    cli.add_option("--sb-port", o.sbPort, "Port der Soundkarte (0x210, 0x220, ... 0x280)")
        ->type_name("PORT")
        ->capture_default_str();
    cli.add_option("--sb-irq", o.sbIrq, "IRQ der Soundkarte")
        ->check(cl::OneOf({"2", "3", "5", "7", "10"}))
        ->type_name("IRQ")
        ->capture_default_str();
    cli.add_option("--sb-dma8", o.sbDma8, "8-Bit-DMA-Kanal")
        ->check(cl::OneOf({"0", "1", "3"}))
        ->type_name("KANAL")
        ->capture_default_str();
    cli.add_option("--sb-dma16", o.sbDma16, "16-Bit-DMA-Kanal")
        ->check(cl::OneOf({"5", "6", "7"}))
        ->type_name("KANAL")
        ->capture_default_str();
    cli.add_option("--audio", o.audio, "Tonausgabe: auto, none oder wav:DATEI")->type_name("AUSGABE")->capture_default_str();
}

// The options of the joystick, the EMS memory, the arm's state, view and trace, and the
// scripted run.
void AddRunOptions(CLI::App& cli, Options& o) {
    cli.add_option("--joystick", o.joystick,
                   "Joystick: auto (der erste Gamecontroller oder Joystick über SDL2, auch einer, der erst "
                   "später eingesteckt wird; in Ruhe liest er etwa 55/66 wie die Grundkalibrierung), "
                   "sim (ein simulierter Joystick, den Skripte mit 'joystick X Y [B1 B2]' bewegen) "
                   "oder none (kein Joystick: alle Werte 0, das Programm meldet \"Es ist kein Joystick "
                   "angeschlossen.\")")
        ->check(cl::OneOf({"auto", "none", "sim"}))
        ->type_name("ART")
        ->capture_default_str();
    cli.add_option("--ems", o.emsKb, "EMS-Speicher in KB (0: keiner)")
        ->check(cl::Between(0, 32768))
        ->type_name("KB")
        ->capture_default_str();
    cli.add_option("--arm-state", o.armState,
                   "Zustandsdatei des simulierten Arms (mit --headless ohne sie: ein frischer Arm, der "
                   "nichts speichert)")
        ->type_name("DATEI");
    cli.add_option("--arm-view", o.armView,
                   "Armansicht neben dem Programm: auto (wenn das Terminal Platz hat) oder off")
        ->check(cl::OneOf({"auto", "off"}))
        ->type_name("ART")
        ->capture_default_str();
    cli.add_option("--trace", o.traceFile, "Armaufzeichnung: eine CSV-Zeile je Robotertakt in DATEI")
        ->type_name("DATEI");
    cli.add_flag("--headless", o.headless, "ohne Terminal, mit simulierter Uhr (nur mit --script)");
    cli.add_option("--script", o.scriptFile, "Skript, das auf dem Bildschirm ohne Terminal abläuft")->type_name("DATEI");
}

// The machine the options describe; kGoOn, or the status of a command-line error.
int MakeConfig(const CLI::App& cli, const Options& o, machine::MachineConfig& config) {
    config.clock = machine::ClockKind::Real;
    config.sndDataDir = machine::installedSoundDir();
    config.robot = o.robot == "ports" ? machine::RobotBackend::Ports : machine::RobotBackend::Simulated;
    config.sound = o.sound == "sb16"    ? machine::SoundModel::Sb16
                   : o.sound == "sbpro" ? machine::SoundModel::SbPro
                   : o.sound == "sb20"  ? machine::SoundModel::Sb20
                   : o.sound == "sb1"   ? machine::SoundModel::Sb1
                                        : machine::SoundModel::None;
    unsigned long port = 0;
    if (!ParseNumber(o.sbPort, port) || port < 0x210 || port > 0x280 || port % 0x10 != 0)
        return cl::Error(cli, "--sb-port: erlaubt sind 0x210, 0x220, ... 0x280");
    config.sbPort = static_cast<uint16_t>(port);
    config.sbIrq = static_cast<uint8_t>(o.sbIrq);
    config.sbDma8 = static_cast<uint8_t>(o.sbDma8);
    config.sbDma16 = static_cast<uint8_t>(o.sbDma16);
    if (o.audio == "auto") {
        config.audio = machine::AudioOut::Auto;
    } else if (o.audio == "none") {
        config.audio = machine::AudioOut::None;
    } else if (o.audio.rfind("wav:", 0) == 0 && o.audio.size() > 4) {
        config.audio = machine::AudioOut::WavFile;
        config.audioWavFile = o.audio.substr(4);
    } else {
        return cl::Error(cli, "--audio: erlaubt sind auto, none oder wav:DATEI");
    }
    config.joystick = o.joystick == "sim"    ? machine::JoystickKind::Simulated
                      : o.joystick == "none" ? machine::JoystickKind::None
                                             : machine::JoystickKind::Auto;
    config.emsKb = o.emsKb;
    config.armStateFile = o.armState;
    config.traceFile = o.traceFile;
    if (o.headless != !o.scriptFile.empty()) return cl::Error(cli, "--headless und --script gehören zusammen");
    return kGoOn;
}

// Reads and parses the script of a headless run; kGoOn, or 1 with the reason on stderr.
int LoadScript(const std::string& file, std::vector<script::Line>& lines) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        std::error_code ec;
        const auto where = std::filesystem::absolute(file, ec);
        std::cerr << "Skript " << (ec ? file : where.lexically_normal().string()) << " lässt sich nicht lesen\n";
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    script::ParseError error;
    if (!script::Parse(text.str(), lines, error)) {
        std::cerr << "Skript Zeile " << error.line << ": " << error.message << '\n';
        return 1;
    }
    return kGoOn;
}

// A scripted run is self-contained: simulated clock, no sound device, the simulated stick
// unless another one was asked for, and the user's arm left alone: a fresh arm in memory
// unless a state file is named.
void MakeSelfContained(machine::MachineConfig& config) {
    config.clock = machine::ClockKind::Simulated;
    if (config.armStateFile.empty()) config.armStatePersistent = false;
    if (config.audio == machine::AudioOut::Auto) config.audio = machine::AudioOut::None;
    if (config.joystick == machine::JoystickKind::Auto) config.joystick = machine::JoystickKind::Simulated;
}

// The program on the machine: the script runner (headless), the screen driver, TMyApp
// constructed, run and destroyed. Returns the exit status.
int RunProgram(machine::Machine& m, const Options& o, std::vector<script::Line> lines) {
    std::optional<ScriptRunner> runner;
    if (o.headless) {
        runner.emplace(m, std::move(lines), std::cout);
        runner->SetHangStep([](int line) {
            std::fprintf(stderr, "Skript Zeile %d: das Programm ließ sich nicht beenden\n", line);
            std::exit(1);
        });
    }
    if (!host::StartScreenDriver(o.headless ? host::DriverKind::Headless : host::DriverKind::Terminal,
                                 o.armView == "auto")) {
        // Running blind (keys unread, nothing shown) would be worse than stopping here,
        // before the program has started anything.
        std::fprintf(stderr, "%s\n", host::TerminalUnusableMessage().c_str());
        return EXIT_FAILURE;
    }
    std::string unsaved; // the program's ".PRG" form when it holds lines that are in no file
    try {
        TMyApp MyApp;
        MyApp.Run();
        unsaved = UngesichertesProgramm(); // before the program goes with the application
    } catch (const std::exception& e) {
        // Whatever went wrong, the arm must not keep running and the terminal must be
        // usable again before the message is shown.
        Notaus();
        ui::StopScreenDriver();
        std::cerr << "velmora: Programmfehler: " << e.what() << "\nAlle Motoren wurden abgeschaltet.\n";
        return 1;
    }
    ui::StopScreenDriver();
    host::LeaveRecoveryCopy(m.config(), o.headless, unsaved);
    const int scripted = runner ? runner->Finish(std::cerr) : 0;
    // A signal or the loss of the terminal ended the run: 128 + the signal, 1 for the
    // terminal.
    return machine::endRequested() ? machine::endExitStatus() : scripted;
}

// Sanitizer builds end through exit(): their leak check and race summary run from it.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kExitRunsChecks = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kExitRunsChecks = true;
#else
constexpr bool kExitRunsChecks = false;
#endif
#else
constexpr bool kExitRunsChecks = false;
#endif

// The end of a run that went through the program's shutdown and the machine's: what must
// reach a file or the terminal has been written (POSITION.DAT, the arm's state, a recovery
// copy, the restored terminal). What exit() would add is the libraries' own teardown
// (SDL and the fifty below it freeing memory the kernel takes back anyway), so the process
// ends without it, once the streams are flushed.
[[noreturn]] void EndProcess(int status) {
    ui::StopScreenDriver(); // as the atexit handler would; stopped already
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    if (kExitRunsChecks) std::exit(status);
    std::_Exit(status);
}

} // namespace

int main(int argc, char** argv) {
    // First of all: from here on every termination signal switches the motors off and
    // ends the run through the program's own shutdown.
    host::InstallEndSignals();

    CLI::App cli{"Velmora: Lehr- und Steuerprogramm für den Roboterarm.\n"
                 "Die Optionen beschreiben die Maschine, auf der das Programm läuft.",
                 "velmora"};
    cl::MakeGerman(cli);
    Options options;
    AddCardOptions(cli, options);
    AddRunOptions(cli, options);
    if (const int status = cl::Parse(cli, argc, argv); status >= 0) return status;

    machine::MachineConfig config;
    if (const int status = MakeConfig(cli, options, config); status != kGoOn) return status;
    std::vector<script::Line> lines;
    if (options.headless) {
        if (const int status = LoadScript(options.scriptFile, lines); status != kGoOn) return status;
        MakeSelfContained(config);
    }
    // SDL is loaded for the audio device after the first screen, not during the start it
    // would hold up (the program's first wait for input lets it begin).
    machine::holdHostDeviceStarts();
    int status = 0;
    {
        machine::Machine m(config);
        status = RunProgram(m, options, std::move(lines));
    }
    EndProcess(status);
}
