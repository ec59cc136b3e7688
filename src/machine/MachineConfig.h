#pragma once
// What hardware the machine has: parsed from the command line before the program starts
// (see the program's --help), or set by tests.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace machine {

enum class ClockKind { Real, Simulated };
enum class RobotBackend { Simulated, Ports, None };
enum class SoundModel { None, Sb1, Sb20, SbPro, Sb16 }; // DSP 1.05, 2.00, 3.02, 4.05
enum class AudioOut { Auto, None, WavFile };
enum class JoystickKind { Auto, None, Simulated };

struct MachineConfig {
    ClockKind clock = ClockKind::Simulated;
    RobotBackend robot = RobotBackend::Simulated;
    std::string armStateFile;       // empty: $XDG_STATE_HOME/velmora/arm-state (or ~/.local/state)
    bool armStatePersistent = true; // tests switch the state file off
    SoundModel sound = SoundModel::Sb16;
    uint16_t sbPort = 0x220;
    uint8_t sbIrq = 5;
    uint8_t sbDma8 = 1;
    uint8_t sbDma16 = 5;
    AudioOut audio = AudioOut::Auto;
    std::string audioWavFile;
    JoystickKind joystick = JoystickKind::Auto;
    uint32_t emsKb = 2048; // 0: no EMS board
    std::string workDir;   // Linux directory shown as C:\ (empty: the current directory)
    std::string sndDataDir; // Linux folder read for files of C:\SND\ the drive lacks (empty: none)
    // When set, C:\ shows these Linux files (DOS 8.3 name, Linux path) and nothing else,
    // for reading only, in place of workDir: a tool that reads one given file needs no
    // directory made for it.
    std::optional<std::vector<std::pair<std::string, std::string>>> driveFiles;
    std::string traceFile; // CSV trace of the arm, one row per robot tick (empty: none)

    // The core chips and the simulated arm only: no arm-state file, no sound card, no
    // EMS, nothing on the host's audio or joystick. Tools and tests start from it and
    // switch on what they need.
    static MachineConfig bare(ClockKind clockKind) {
        MachineConfig c;
        c.clock = clockKind;
        c.armStatePersistent = false;
        c.sound = SoundModel::None;
        c.audio = AudioOut::None;
        c.joystick = JoystickKind::None;
        c.emsKb = 0;
        return c;
    }
};

} // namespace machine
