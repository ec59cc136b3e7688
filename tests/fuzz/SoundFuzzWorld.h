#pragma once
// The machine the sound fuzz targets share: simulated clock, the default Sound Blaster
// and EMS board, no robot, nothing on the host; a temporary C: drive the input is written
// to (removed at the end); the sound system initialised once.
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
    FuzzTempDir temp; // first in, last out: the machine lets go of it before
    std::filesystem::path dir;
    std::unique_ptr<machine::Machine> m;

    explicit SoundFuzzWorld(const char* tempPrefix) : temp(tempPrefix), dir(temp.path()) {
        machine::MachineConfig c;
        c.robot = machine::RobotBackend::None;
        c.armStatePersistent = false;
        c.audio = machine::AudioOut::None;
        c.joystick = machine::JoystickKind::None;
        c.workDir = dir.string();
        m = std::make_unique<machine::Machine>(c);
        if (!initSoundSystem(AUTODETECT_PORT, AUTODETECT_IRQ, DMA1, DMA5, MAXEMS)) std::abort();
    }

    // The fuzz input as the file `name` on drive C:.
    void writeInput(const char* name, const uint8_t* data, size_t size) const {
        std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
};
