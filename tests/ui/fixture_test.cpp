// The scripted fixtures themselves: a step or event that never ran fails the test, so a
// check queued behind a modal view that ended early cannot pass by being skipped.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UiFixture.h"
#include "support/CapturedFailures.h"

using namespace ui;
using uitest::UiTest;

namespace {

// A dialog run modally through the queued steps, then the fixture's own check.
class ScriptCheckTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        makeApp();
        dialog = new TDialog(TRect(10, 5, 40, 15), "Probe");
    }
    void TearDown() override {
        delete dialog;
        UiTest::TearDown();
    }
    // The failures the run and the check report.
    std::vector<std::string> RunAndCheck() {
        return CapturedFailures([this] {
            DeskTop->ExecView(dialog);
            app->ExpectScriptRan();
        });
    }
    TDialog* dialog = nullptr;
};

TEST_F(ScriptCheckTest, StepsLeftBehindAModalViewThatEndedFailTheTest) {
    bool checkRan = false;
    app->Then([this] { dialog->EndModal(cmOK); });
    app->Then([&] {
        checkRan = true;
        ADD_FAILURE() << "the check behind the early close";
    });
    app->Keys({kbEsc});
    auto failures = RunAndCheck();
    EXPECT_FALSE(checkRan);
    ASSERT_EQ(failures.size(), 1);
    EXPECT_NE(failures[0].find("2 scripted step(s) never ran"), std::string::npos) << failures[0];
    EXPECT_TRUE(app->script.empty());
}

TEST_F(ScriptCheckTest, AScriptThatRanThroughPassesTheCheck) {
    bool ran = false;
    app->Then([&] { ran = true; });
    app->Then([this] { dialog->EndModal(cmOK); });
    EXPECT_TRUE(RunAndCheck().empty());
    EXPECT_TRUE(ran);
}

TEST(ScriptedRootFixture, EventsNeverReadFailTheTest) {
    auto failures = CapturedFailures([] {
        uitest::ScriptedRoot root(TRect(0, 0, 10, 5));
        TEvent ev;
        ev.What = evKeyDown;
        ev.KeyCode = kbEnter;
        root.events.push_back(ev);
        root.events.push_back(ev);
        TEvent first;
        root.GetEvent(first);
    });
    ASSERT_EQ(failures.size(), 1);
    EXPECT_NE(failures[0].find("1 scripted event(s) never read"), std::string::npos) << failures[0];
}

} // namespace
