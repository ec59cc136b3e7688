#pragma once
// Whole-program runs: the application on the headless screen and the simulated clock,
// driven by scripts through the same runner as `velmora --headless --script`.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "app/MyApp.h"
#include "host/ScreenHost.h"
#include "host/Script.h"
#include "host/ScriptRunner.h"
#include "machine/RobotCard.h"
#include "sound/SSSdrv.h"
#include "support/SimMachineFixture.h"
#include "text/Cp437.h"
#include "tv/Screen.h"

namespace scenariotest {

class AppScenario : public SimMachineFixture {
protected:
    struct Result {
        int status = -1;
        std::string out;
        std::string err;
    };

    void configure(machine::MachineConfig& c) override { c.sound = machine::SoundModel::None; }

    // Runs the program with the script; probe(k) runs at the k-th `screen` line.
    Result Run(const std::string& text, std::function<void(int)> probe = {}) {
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
        host::StartScreenDriver(host::DriverKind::Headless);
        {
            TMyApp app;
            app_ = &app;
            app.Run();
            app_ = nullptr;
        }
        tv::StopScreenDriver();
        Result r;
        r.status = runner.Finish(err);
        r.out = out.str();
        r.err = err.str();
        return r;
    }

    static uint16_t Cell(int x, int y) { return tv::ScreenCells()[y * tv::ScreenWidth + x]; }
    static uint8_t Attr(int x, int y) { return static_cast<uint8_t>(Cell(x, y) >> 8); }
    static uint8_t Char(int x, int y) { return static_cast<uint8_t>(Cell(x, y)); }
    // Row y of the live screen in UTF-8.
    static std::string Row(int y) {
        std::string all = ScriptRunner::ScreenLines(tv::ScreenCells());
        std::size_t b = 0;
        for (int i = 0; i < y; ++i) b = all.find('\n', b) + 1;
        return all.substr(b, all.find('\n', b) - b);
    }
    // Column of a CP437 text on row y, or -1.
    static int Find(int y, std::string_view cp) {
        std::string row;
        for (int x = 0; x < tv::ScreenWidth; ++x) row += static_cast<char>(Char(x, y));
        auto p = row.find(cp);
        return p == std::string::npos ? -1 : static_cast<int>(p);
    }
    static int FindRow(std::string_view cp, int from = 0) {
        for (int y = from; y < tv::ScreenHeight; ++y)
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
};

} // namespace scenariotest
