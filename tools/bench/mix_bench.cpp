// Cost of the software mixer: one second of output (44100 Hz, 16-bit stereo) mixed by the
// mixing pass, with the program's usual 2 effect samples and with 18 voices. The counter
// audio_s_per_s is seconds of output mixed per second of CPU; its inverse is the share of
// one core the mixer needs in real time.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>

#include "machine/Machine.h"
#include "machine/MachineConfig.h"
#include "sound/SSSdrv.h"
#include "sound/SSSdrvCard.h"
#include "support/WavBuilder.h"

namespace {

// A 16-bit mono WAV of a sine with a few harmonics.
std::string toneWav(double hz, double seconds, uint32_t rate) {
    std::string data;
    size_t n = static_cast<size_t>(seconds * rate);
    for (size_t i = 0; i < n; ++i) {
        double p = 2 * 3.14159265358979 * hz * static_cast<double>(i) / rate;
        double x = 0.6 * std::sin(p) + 0.2 * std::sin(3 * p);
        wavtest::putLe16(data, static_cast<uint16_t>(static_cast<int16_t>(x * 30000)));
    }
    return wavtest::makeWav(wavtest::pcm(std::move(data), 16, 1, rate));
}

void mixOneSecond(benchmark::State& state, int voices) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "velmora-mixbench-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) {
        state.SkipWithError("no temp dir");
        return;
    }
    std::filesystem::path dir = tmpl;
    {
        machine::MachineConfig c;
        c.clock = machine::ClockKind::Simulated;
        c.robot = machine::RobotBackend::None;
        c.sound = machine::SoundModel::Sb16;
        c.audio = machine::AudioOut::None;
        c.joystick = machine::JoystickKind::None;
        c.workDir = dir.string();
        machine::Machine m(c);
        resetSoundDriver();
        init_SoundSystem(0, 0, 1, 5, 0);
        std::vector<uint16_t> handles;
        for (int i = 0; i < voices; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "V%d.WAV", i);
            std::ofstream(dir / name, std::ios::binary) << toneWav(110.0 * (1 + i % 7), 0.3 + 0.01 * i, 22050);
            handles.push_back(static_cast<uint16_t>(load_Sample(name).value));
        }
        if (activate_SoundSystem(44100, 1, 16, 255, 128, 128, static_cast<uint8_t>(voices)).failed) {
            state.SkipWithError("activation failed");
            return;
        }
        for (int i = 0; i < voices; ++i) start_Sample(handles[i], 200, static_cast<uint8_t>(i * 255 / voices), 1);
        // Every pass mixes: the output is taken as always behind.
        drv.threshold = 0xFFFFFFFFu;
        const uint32_t passes = (drv.outputRate + drv.chunkFrames.load() - 1) / drv.chunkFrames.load();
        for (auto _ : state) {
            for (uint32_t p = 0; p < passes; ++p) runMixingPass();
            benchmark::ClobberMemory();
        }
        state.counters["audio_s_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                             benchmark::Counter::kIsRate);
        state.counters["passes"] = passes;
        deactivate_SoundSystem();
        exit_SoundSystem();
        resetSoundDriver();
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

void BM_MixTwoSamples(benchmark::State& state) { mixOneSecond(state, 2); }
void BM_MixEighteenVoices(benchmark::State& state) { mixOneSecond(state, 18); }

} // namespace

BENCHMARK(BM_MixTwoSamples)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MixEighteenVoices)->Unit(benchmark::kMicrosecond);
