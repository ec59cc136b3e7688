#pragma once
// Whole-program runs: the application on the headless screen and the simulated clock,
// driven by scripts through the same runner as `velmora --headless --script`.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/MyApp.h"
#include "host/ScreenHost.h"
#include "host/Script.h"
#include "host/ScriptRunner.h"
#include "machine/RobotCard.h"
#include "robot/Robot.h"
#include "shared/Ungesichert.h"
#include "sound/SSSdrv.h"
#include "support/S3mBuilder.h"
#include "support/SimMachineFixture.h"
#include "support/WavBuilder.h"
#include "text/Cp437.h"
#include "ui/Screen.h"

namespace scenariotest {

class AppScenario : public SimMachineFixture {
protected:
    struct Result {
        int status = -1;
        std::string out;
        std::string err;
    };

    void configure(machine::MachineConfig& c) override { c.sound = machine::SoundModel::None; }

    // Runs the program with the script; probe(k) runs at the k-th `screen` line, setUp
    // (when given) on the runner before the program starts.
    Result Run(const std::string& text, std::function<void(int)> probe = {},
               std::function<void(ScriptRunner&)> setUp = {}) {
        std::vector<script::Line> lines;
        script::ParseError perr;
        EXPECT_TRUE(script::Parse(text, lines, perr)) << perr.line << ": " << perr.message;
        std::ostringstream out, err;
        resetSoundDriver(); // every run starts like a fresh program
        ScriptRunner runner(m(), std::move(lines), out);
        int k = 0;
        runner.SetOnScreen([&] {
            if (probe) probe(k);
            ++k;
        });
        if (setUp) setUp(runner);
        host::StartScreenDriver(host::DriverKind::Headless);
        {
            TMyApp app;
            app_ = &app;
            app.Run();
            unsaved_ = UngesichertesProgramm(); // what the end of a run leaves as a recovery copy
            app_ = nullptr;
        }
        ui::StopScreenDriver();
        Result r;
        r.status = runner.Finish(err);
        r.out = out.str();
        r.err = err.str();
        return r;
    }

    static uint16_t Cell(int x, int y) { return ui::ScreenCells()[y * ui::ScreenWidth + x]; }
    static uint8_t Attr(int x, int y) { return static_cast<uint8_t>(Cell(x, y) >> 8); }
    static uint8_t Char(int x, int y) { return static_cast<uint8_t>(Cell(x, y)); }
    // Row y of the live screen in UTF-8.
    static std::string Row(int y) {
        std::string all = ScriptRunner::ScreenLines(ui::ScreenCells());
        std::size_t b = 0;
        for (int i = 0; i < y; ++i) b = all.find('\n', b) + 1;
        return all.substr(b, all.find('\n', b) - b);
    }
    // Column of a CP437 text on row y, or -1.
    static int Find(int y, std::string_view cp) {
        std::string row;
        for (int x = 0; x < ui::ScreenWidth; ++x) row += static_cast<char>(Char(x, y));
        auto p = row.find(cp);
        return p == std::string::npos ? -1 : static_cast<int>(p);
    }
    static int FindRow(std::string_view cp, int from = 0) {
        for (int y = from; y < ui::ScreenHeight; ++y)
            if (Find(y, cp) >= 0) return y;
        return -1;
    }
    // The printed state line values.
    static int StateValue(const std::string& out, const std::string& key) {
        auto p = out.rfind(key + "=");
        if (p == std::string::npos) return -1;
        return std::stoi(out.substr(p + key.size() + 1), nullptr, 0);
    }

    machine::RobotCard& Card() { return *machine::findRobotCard(m()); }

    TMyApp* app_ = nullptr;
    std::string unsaved_;
};

// Homing runs: the upper arm held by the coupling, the moment the coupling lets go, and
// the next time its Links line comes on. Sample() runs from an input pump.
struct UpperArmRedrive {
    bool blocked = false;
    uint64_t releasedNs = 0;
    uint64_t restartNs = 0;

    void Sample(machine::Machine& m, machine::RobotCard& card) {
        if (!M3_Links && !E3) blocked = true;
        if (blocked && releasedNs == 0 && M3_Links) releasedNs = m.nowNs();
        if (releasedNs != 0 && restartNs == 0 && (card.state().portA & 0x10)) restartNs = m.nowNs();
    }
    // The upper arm was driven again 50 BIOS ticks after the coupling let go.
    void ExpectFiftyTicks() const {
        ASSERT_TRUE(blocked);
        ASSERT_GT(releasedNs, 0u);
        ASSERT_GT(restartNs, releasedNs);
        const double tickMs = 65536.0 / 1193180.0 * 1000.0;
        const double ms = static_cast<double>(restartNs - releasedNs) / 1e6;
        EXPECT_GE(ms, 49 * tickMs - 5) << ms;
        EXPECT_LE(ms, 50 * tickMs + 5) << ms;
    }
};

// With a Sound Blaster 16, the two effect samples (a short 8-bit mono square wave) and
// the modules in snd\, each of one empty pattern played `orders` times.
class AppScenarioWithCard : public AppScenario {
protected:
    std::vector<std::pair<std::string, int>> modules{{"tales06", 1}}; // name, orders

    void configure(machine::MachineConfig& c) override { c.sound = machine::SoundModel::Sb16; }
    void SetUp() override {
        AppScenario::SetUp();
        std::filesystem::create_directory(dir() / "snd");
        std::string samples; // 8-bit mono, 22050 Hz
        for (uint32_t i = 0; i < 2000; ++i) samples += static_cast<char>(128 + ((i / 10) % 2 ? 40 : -40));
        const std::string wav = wavtest::makeWav(wavtest::pcm(samples, 8, 1, 22050));
        writeFile("snd/aint.wav", wav);
        writeFile("snd/jump.wav", wav);
        for (const auto& [name, orders] : modules) {
            s3mtest::S3mBuilder b(4);
            b.orders.assign(static_cast<std::size_t>(orders), 0);
            b.patterns.emplace_back();
            auto bytes = b.build();
            writeFile("snd/" + name + ".s3m", std::string(bytes.begin(), bytes.end()));
        }
    }
};

} // namespace scenariotest
