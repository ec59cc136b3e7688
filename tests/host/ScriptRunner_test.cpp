// The runner against the machine alone: when each key, character and click of a script
// reaches the machine.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "host/ScreenHost.h"
#include "host/Script.h"
#include "host/ScriptRunner.h"
#include "machine/KeyboardBuffer.h"
#include "platform/Bios.h"
#include "support/SimMachineFixture.h"
#include "ui/Screen.h"

namespace {

class ScriptRunnerTest : public SimMachineFixture {
protected:
    void SetUp() override {
        SimMachineFixture::SetUp();
        host::StartScreenDriver(host::DriverKind::Headless);
    }
    void TearDown() override {
        ui::StopScreenDriver();
        SimMachineFixture::TearDown();
    }
};

TEST_F(ScriptRunnerTest, EveryKeyCharacterAndClickIsFollowedBy20Ms) {
    std::vector<script::Line> lines;
    script::ParseError err;
    ASSERT_TRUE(script::Parse("key a b\ntype cd\nclick 3 4\nkey Esc\n", lines, err)) << err.message;
    std::ostringstream out;
    ScriptRunner runner(m(), std::move(lines), out);
    runner.SetQuitStep([] {}); // no program to end here

    std::vector<std::pair<uint16_t, int>> keys; // (low byte of the key, ms it arrived)
    for (int ms = 0; ms <= 150; ++ms) {
        m().pumpInput();
        uint16_t k = 0;
        while (m().keyboard().pop(k)) keys.emplace_back(static_cast<uint16_t>(k & 0xFF), ms);
        advanceMs(1);
    }
    // The click sits between "d" and Esc and takes its 20 ms as well.
    EXPECT_EQ(keys, (std::vector<std::pair<uint16_t, int>>{{'a', 0}, {'b', 20}, {'c', 40}, {'d', 60}, {0x1B, 100}}));
    EXPECT_EQ(runner.status(), ScriptRunner::Status::Done);
    std::ostringstream errOut;
    EXPECT_EQ(runner.Finish(errOut), 0);
    EXPECT_TRUE(errOut.str().empty());
    // The final screen: 25 lines.
    const std::string screen = out.str();
    EXPECT_EQ(std::count(screen.begin(), screen.end(), '\n'), 25);
}

TEST_F(ScriptRunnerTest, AProgramThatDoesNotEndIsHandedToTheHangStepOnceAfter30s) {
    std::vector<script::Line> lines;
    script::ParseError err;
    ASSERT_TRUE(script::Parse("# first\nwait 0.1\nkey a\n", lines, err)) << err.message;
    std::ostringstream out;
    ScriptRunner runner(m(), std::move(lines), out);
    int quitSteps = 0;
    runner.SetQuitStep([&] { ++quitSteps; }); // the program ignores every quit step
    std::vector<std::pair<int, int>> hangs; // (line, ms)
    runner.SetHangStep([&](int line) { hangs.emplace_back(line, static_cast<int>(MachineMillis())); });

    for (int ms = 0; ms <= 32'000; ms += 10) {
        m().pumpInput();
        advanceMs(10);
    }
    EXPECT_EQ(runner.status(), ScriptRunner::Status::Done);
    ASSERT_EQ(hangs.size(), 1u);
    EXPECT_EQ(hangs[0].first, 3); // the script's last line
    EXPECT_GT(hangs[0].second, 30'100);
    EXPECT_LE(hangs[0].second, 30'200);
    EXPECT_GT(quitSteps, 1000); // quit steps every 20 ms before and after
}

} // namespace
