#pragma once
// Fixture for the song tests: a simulated machine with a Sound Blaster 16 and (optionally)
// an EMS board, the sound system initialised, and helpers that write a module into the
// machine's C: drive and load it.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Dos.h"
#include "sound/S3mPlayer.h"
#include "sound/S3mSong.h"
#include "sound/S3mSound.h"
#include "sound/SSSdrv.h"
#include "support/S3mBuilder.h"
#include "support/SimMachineFixture.h"

class S3mFixture : public SimMachineFixture {
protected:
    bool withEms_ = true;

    void configure(machine::MachineConfig& c) override {
        c.sound = machine::SoundModel::Sb16;
        c.emsKb = withEms_ ? 2048 : 0;
    }
    void SetUp() override {
        SimMachineFixture::SetUp();
        resetSoundDriver();
        ASSERT_FALSE(init_SoundSystem(0x220, 5, 1, 5, MAXEMS).failed);
        ASSERT_TRUE(drv.initialised.load());
    }
    void TearDown() override {
        if (drv.active.load()) deactivate_SoundSystem();
        if (drv.initialised.load()) exit_SoundSystem();
        resetSoundDriver();
        SimMachineFixture::TearDown();
    }

    static std::string bytes(const std::vector<uint8_t>& v) { return {v.begin(), v.end()}; }

    // Writes the module as SONG.S3M and loads it; returns 0 or the error code.
    uint16_t load(const std::vector<uint8_t>& file, const std::string& name = "song.s3m") {
        writeFile(name, bytes(file));
        const DrvResult r = load_S3m(name.c_str());
        return r.failed ? static_cast<uint16_t>(r.value) : 0;
    }
    uint16_t load(const s3mtest::S3mBuilder& b) { return load(b.build()); }

    // Largest free block of conventional memory, in paragraphs.
    static uint16_t freeParagraphs() {
        uint16_t seg = 0, largest = 0;
        DosAllocate(0xFFFF, seg, largest);
        return largest;
    }
};
