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
#include "support/SimMachineFixture.h"
#include "tv/Screen.h"

namespace {

class ScriptRunnerTest : public SimMachineFixture {
protected:
    void SetUp() override {
        SimMachineFixture::SetUp();
        host::StartScreenDriver(host::DriverKind::Headless);
    }
    void TearDown() override {
        tv::StopScreenDriver();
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

} // namespace
