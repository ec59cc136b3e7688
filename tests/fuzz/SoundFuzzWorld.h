#pragma once
// The machine the sound fuzz targets share: simulated clock, the default Sound Blaster
// and EMS board, no robot, nothing on the host; the input written to a file in a
// temporary folder (removed at the end), which drive C: shows alone, as s3mrender's
// drive of given files does; the sound system initialised once.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "fuzz/FuzzTempDir.h"
#include "machine/Machine.h"
#include "sound/S3mSound.h"

struct SoundFuzzWorld {
    static constexpr const char* kInputName = "fuzz.s3m";

    FuzzTempDir temp; // first in, last out: the machine lets go of it before
    std::filesystem::path dir;
    std::unique_ptr<machine::Machine> m;

    explicit SoundFuzzWorld(const char* tempPrefix) : temp(tempPrefix), dir(temp.path()) {
        machine::MachineConfig c;
        c.robot = machine::RobotBackend::None;
        c.armStatePersistent = false;
        c.audio = machine::AudioOut::None;
        c.joystick = machine::JoystickKind::None;
        c.driveFiles = {{std::string(kInputName), (dir / kInputName).string()}};
        m = std::make_unique<machine::Machine>(c);
        if (!initSoundSystem(AUTODETECT_PORT, AUTODETECT_IRQ, DMA1, DMA5, MAXEMS)) std::abort();
    }

    // The fuzz input as the file C:\FUZZ.S3M.
    void writeInput(const uint8_t* data, size_t size) const {
        std::ofstream out(dir / kInputName, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
};
