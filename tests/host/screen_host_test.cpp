// Starting a screen driver: an unusable terminal is reported to the caller (only main
// decides to end the process) and leaves nothing installed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "host/ScreenHost.h"
#include "support/SimMachineFixture.h"
#include "ui/Screen.h"

namespace {

using ScreenHostTest = SimMachineFixture;

TEST_F(ScreenHostTest, AnUnknownTerminalIsReportedAndNothingStarts) {
    const char* before = std::getenv("TERM");
    const std::string saved = before ? before : "";
    setenv("TERM", "velmora-no-such-terminal", 1);
    // In a child: curses keeps what it allocated for the refused terminal until the
    // process ends, which the leak checker would count against this test.
    EXPECT_EXIT(
        {
            const bool started = host::StartScreenDriver(host::DriverKind::Terminal);
            std::_Exit(!started && !ui::ScreenDriverRunning() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(host::TerminalUnusableMessage(),
              "Das Terminal \"velmora-no-such-terminal\" kann nicht benutzt werden (TERM prüfen).");
    if (before) setenv("TERM", saved.c_str(), 1); else unsetenv("TERM");
}

} // namespace
