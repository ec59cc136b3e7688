// The velmora program: the machine options are read first, then the machine is built, the
// screen driver (and a script runner) hooked to it, and the program runs on it (MyApp
// constructed, Run, destroyed). The one place that decides to end the process early.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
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
#include "machine/InstalledData.h"
#include "machine/Machine.h"
#include "machine/MachineConfig.h"
#include "robot/Robot.h"
#include "shared/Ungesichert.h"
#include "ui/Screen.h"

namespace {

bool ParseNumber(const std::string& s, unsigned long& v) {
    if (s.empty()) return false;
    char* end = nullptr;
    v = std::strtoul(s.c_str(), &end, 0);
    return end == s.c_str() + s.size();
}

} // namespace

int main(int argc, char** argv) {
    // First of all: from here on every termination signal switches the motors off and
    // ends the run through the program's own shutdown.
    host::InstallEndSignals();
    machine::MachineConfig config;
    config.clock = machine::ClockKind::Real;
    config.sndDataDir = machine::installedSoundDir();

    namespace cl = host::commandline;
    CLI::App cli{"Velmora: Lehr- und Steuerprogramm für den Roboterarm.\n"
                 "Die Optionen beschreiben die Maschine, auf der das Programm läuft.",
                 "velmora"};
    cl::MakeGerman(cli);
    std::string robot = "sim", sound = "sb16", audio = "auto", joystick = "auto";
    std::string sbPort = "0x220";
    unsigned sbIrq = 5, sbDma8 = 1, sbDma16 = 5, emsKb = config.emsKb;
    std::string armState, scriptFile, armView = "auto", traceFile;
    bool headless = false;

    cli.add_option("--robot", robot, "Roboter: sim (simulierter Arm) oder ports (Karte an 0x300)")
        ->check(cl::OneOf({"sim", "ports"}))
        ->type_name("ART")
        ->capture_default_str();
    cli.add_option("--sound", sound, "Soundkarte: sb16, sbpro, sb20, sb1 oder none")
        ->check(cl::OneOf({"sb16", "sbpro", "sb20", "sb1", "none"}))
        ->type_name("KARTE")
        ->capture_default_str();
    cli.add_option("--sb-port", sbPort, "Port der Soundkarte (0x210, 0x220, ... 0x280)")
        ->type_name("PORT")
        ->capture_default_str();
    cli.add_option("--sb-irq", sbIrq, "IRQ der Soundkarte")
        ->check(cl::OneOf({"2", "3", "5", "7", "10"}))
        ->type_name("IRQ")
        ->capture_default_str();
    cli.add_option("--sb-dma8", sbDma8, "8-Bit-DMA-Kanal")
        ->check(cl::OneOf({"0", "1", "3"}))
        ->type_name("KANAL")
        ->capture_default_str();
    cli.add_option("--sb-dma16", sbDma16, "16-Bit-DMA-Kanal")
        ->check(cl::OneOf({"5", "6", "7"}))
        ->type_name("KANAL")
        ->capture_default_str();
    cli.add_option("--audio", audio, "Tonausgabe: auto, none oder wav:DATEI")->type_name("AUSGABE")->capture_default_str();
    cli.add_option("--joystick", joystick,
                   "Joystick: auto (der erste Gamecontroller oder Joystick über SDL2, auch einer, der erst "
                   "später eingesteckt wird; in Ruhe liest er etwa 55/66 wie die Grundkalibrierung), "
                   "sim (ein simulierter Joystick, den Skripte mit 'joystick X Y [B1 B2]' bewegen) "
                   "oder none (kein Joystick: alle Werte 0, das Programm meldet \"Es ist kein Joystick "
                   "angeschlossen.\")")
        ->check(cl::OneOf({"auto", "none", "sim"}))
        ->type_name("ART")
        ->capture_default_str();
    cli.add_option("--ems", emsKb, "EMS-Speicher in KB (0: keiner)")
        ->check(cl::Between(0, 32768))
        ->type_name("KB")
        ->capture_default_str();
    cli.add_option("--arm-state", armState,
                   "Zustandsdatei des simulierten Arms (mit --headless ohne sie: ein frischer Arm, der "
                   "nichts speichert)")
        ->type_name("DATEI");
    cli.add_option("--arm-view", armView,
                   "Armansicht neben dem Programm: auto (wenn das Terminal Platz hat) oder off")
        ->check(cl::OneOf({"auto", "off"}))
        ->type_name("ART")
        ->capture_default_str();
    cli.add_option("--trace", traceFile, "Armaufzeichnung: eine CSV-Zeile je Robotertakt in DATEI")
        ->type_name("DATEI");
    cli.add_flag("--headless", headless, "ohne Terminal, mit simulierter Uhr (nur mit --script)");
    cli.add_option("--script", scriptFile, "Skript, das auf dem Bildschirm ohne Terminal abläuft")->type_name("DATEI");

    if (const int status = cl::Parse(cli, argc, argv); status >= 0) return status;

    config.robot = robot == "ports" ? machine::RobotBackend::Ports : machine::RobotBackend::Simulated;
    config.sound = sound == "sb16"    ? machine::SoundModel::Sb16
                   : sound == "sbpro" ? machine::SoundModel::SbPro
                   : sound == "sb20"  ? machine::SoundModel::Sb20
                   : sound == "sb1"   ? machine::SoundModel::Sb1
                                      : machine::SoundModel::None;
    unsigned long port = 0;
    if (!ParseNumber(sbPort, port) || port < 0x210 || port > 0x280 || port % 0x10 != 0)
        return cl::Error(cli, "--sb-port: erlaubt sind 0x210, 0x220, ... 0x280");
    config.sbPort = static_cast<uint16_t>(port);
    config.sbIrq = static_cast<uint8_t>(sbIrq);
    config.sbDma8 = static_cast<uint8_t>(sbDma8);
    config.sbDma16 = static_cast<uint8_t>(sbDma16);
    if (audio == "auto") {
        config.audio = machine::AudioOut::Auto;
    } else if (audio == "none") {
        config.audio = machine::AudioOut::None;
    } else if (audio.rfind("wav:", 0) == 0 && audio.size() > 4) {
        config.audio = machine::AudioOut::WavFile;
        config.audioWavFile = audio.substr(4);
    } else {
        return cl::Error(cli, "--audio: erlaubt sind auto, none oder wav:DATEI");
    }
    config.joystick = joystick == "sim"    ? machine::JoystickKind::Simulated
                      : joystick == "none" ? machine::JoystickKind::None
                                           : machine::JoystickKind::Auto;
    config.emsKb = emsKb;
    config.armStateFile = armState;
    config.traceFile = traceFile;

    if (headless != !scriptFile.empty()) return cl::Error(cli, "--headless und --script gehören zusammen");
    std::vector<script::Line> lines;
    if (headless) {
        std::ifstream in(scriptFile, std::ios::binary);
        if (!in) {
            std::error_code ec;
            const auto where = std::filesystem::absolute(scriptFile, ec);
            std::cerr << "Skript " << (ec ? scriptFile : where.lexically_normal().string())
                      << " lässt sich nicht lesen\n";
            return 1;
        }
        std::stringstream text;
        text << in.rdbuf();
        script::ParseError error;
        if (!script::Parse(text.str(), lines, error)) {
            std::cerr << "Skript Zeile " << error.line << ": " << error.message << '\n';
            return 1;
        }
        // A scripted run is self-contained: simulated clock, no sound device, the
        // simulated stick unless another one was asked for, and the user's arm left
        // alone: a fresh arm in memory unless a state file is named.
        config.clock = machine::ClockKind::Simulated;
        if (armState.empty()) config.armStatePersistent = false;
        if (config.audio == machine::AudioOut::Auto) config.audio = machine::AudioOut::None;
        if (config.joystick == machine::JoystickKind::Auto) config.joystick = machine::JoystickKind::Simulated;
    }

    machine::Machine m(config);
    std::optional<ScriptRunner> runner;
    if (headless) {
        runner.emplace(m, std::move(lines), std::cout);
        runner->SetHangStep([](int line) {
            std::fprintf(stderr, "Skript Zeile %d: das Programm ließ sich nicht beenden\n", line);
            std::exit(1);
        });
    }
    if (!host::StartScreenDriver(headless ? host::DriverKind::Headless : host::DriverKind::Terminal,
                                 armView == "auto")) {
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
    host::LeaveRecoveryCopy(config, headless, unsaved);
    const int scripted = runner ? runner->Finish(std::cerr) : 0;
    // A signal or the loss of the terminal ended the run: 128 + the signal, 1 for the
    // terminal.
    return machine::endRequested() ? machine::endExitStatus() : scripted;
}
