// The scripted fixtures themselves: a step or event that never ran fails the test, so a
// check queued behind a modal view that ended early cannot pass by being skipped.
#include <gtest/gtest.h>

#include "UiFixture.h"
#include "support/CapturedFailures.h"

using namespace ui;
using tvtest::UiTest;

namespace {

TEST_F(UiTest, StepsLeftBehindAModalViewThatEndedFailTheTest) {
    makeApp();
    auto* d = new TDialog(TRect(10, 5, 40, 15), "Probe");
    bool checkRan = false;
    app->Then([d] { d->EndModal(cmOK); });
    app->Then([&] {
        checkRan = true;
        ADD_FAILURE() << "the check behind the early close";
    });
    app->Keys({kbEsc});
    auto failures = CapturedFailures([&] {
        DeskTop->ExecView(d);
        app->ExpectScriptRan();
    });
    delete d;
    EXPECT_FALSE(checkRan);
    ASSERT_EQ(failures.size(), 1);
    EXPECT_NE(failures[0].find("2 scripted step(s) never ran"), std::string::npos) << failures[0];
    EXPECT_TRUE(app->script.empty());
}

TEST_F(UiTest, AScriptThatRanThroughPassesTheCheck) {
    makeApp();
    auto* d = new TDialog(TRect(10, 5, 40, 15), "Probe");
    bool ran = false;
    app->Then([&] { ran = true; });
    app->Then([d] { d->EndModal(cmOK); });
    auto failures = CapturedFailures([&] {
        DeskTop->ExecView(d);
        app->ExpectScriptRan();
    });
    delete d;
    EXPECT_TRUE(ran);
    EXPECT_EQ(failures.size(), 0);
}

TEST(ScriptedRootFixture, EventsNeverReadFailTheTest) {
    auto failures = CapturedFailures([] {
        tvtest::ScriptedRoot root(TRect(0, 0, 10, 5));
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
