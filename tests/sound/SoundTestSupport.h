#pragma once
// Fixtures of the sound driver tests: a simulated machine with a chosen Sound Blaster
// model, the driver reset around every test, WAV file bytes made in code, and the PCM the
// card played (through the WAV file sink) read back.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "sound/S3mSound.h"
#include "sound/SSSdrv.h"
#include "sound/SSSdrvCard.h"
#include "support/SimMachineFixture.h"
#include "support/WavBuilder.h"

namespace soundtest {

using wavtest::makeWav;
using wavtest::pcm;
using wavtest::putLe16;
using wavtest::putLe32;
using wavtest::WavSpec;

inline std::string bytes8(std::initializer_list<int> v) {
    std::string s;
    for (int x : v) s.push_back(static_cast<char>(x));
    return s;
}
inline std::string repeat8(uint8_t value, size_t n) { return std::string(n, static_cast<char>(value)); }
inline std::string repeat16(int16_t value, size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) putLe16(s, static_cast<uint16_t>(value));
    return s;
}

// The card's name in test case names.
inline const char* ModelName(machine::SoundModel m) {
    switch (m) {
    case machine::SoundModel::Sb1: return "Sb1";
    case machine::SoundModel::Sb20: return "Sb20";
    case machine::SoundModel::SbPro: return "SbPro";
    case machine::SoundModel::Sb16: return "Sb16";
    case machine::SoundModel::None: break;
    }
    return "NoCard";
}

} // namespace soundtest

// A machine with a sound card; the driver is reset before and taken down after each test.
class SoundFixture : public SimMachineFixture {
protected:
    machine::SoundModel model = machine::SoundModel::Sb16;
    uint16_t port = 0x220;
    uint8_t irq = 5;
    uint32_t emsKb = 0;
    bool capture = false; // the card's PCM into play.wav in the test directory

    void configure(machine::MachineConfig& c) override {
        c.sound = model;
        c.sbPort = port;
        c.sbIrq = irq;
        c.sbDma8 = 1;
        c.sbDma16 = 5;
        c.emsKb = emsKb;
        if (capture) {
            c.audio = machine::AudioOut::WavFile;
            c.audioWavFile = (dir_ / "play.wav").string();
        }
    }
    void SetUp() override {
        resetSoundDriver();
        SSSresult = 0;
        SimMachineFixture::SetUp();
    }
    void TearDown() override {
        if (drv.active) deactivate_SoundSystem();
        if (drv.initialised) exit_SoundSystem();
        resetSoundDriver();
        SimMachineFixture::TearDown();
    }

    bool init(uint16_t p = 0, uint8_t i = 0) { return init_SoundSystem(p, i, 1, 5, NOEMS).value == 1; }
    void activate(uint16_t rate = 44100, uint8_t stereo = 0, uint8_t bits = 16, uint8_t channels = 4) {
        DrvResult r = activate_SoundSystem(rate, stereo, bits, 255, 128, 128, channels);
        ASSERT_FALSE(r.failed) << r.value;
    }
    uint16_t load(const std::string& name, const soundtest::WavSpec& w) {
        writeFile(name, soundtest::makeWav(w));
        DrvResult r = load_Sample(name.c_str());
        EXPECT_FALSE(r.failed) << r.value;
        return r.failed ? 0 : static_cast<uint16_t>(r.value);
    }

    // Stops the machine (the WAV sink writes its file) and returns the PCM data bytes.
    std::string capturedPcm() {
        if (drv.active) deactivate_SoundSystem();
        if (drv.initialised) exit_SoundSystem();
        machine_.reset();
        std::string f = readFile("play.wav");
        return f.size() > 44 ? f.substr(44) : std::string();
    }
};
