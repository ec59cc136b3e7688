// How often the idle pass comes on the real clock: about every 5 ms while the screen
// changes or a dialog's loop runs, less often on a main screen that stands still.
// Bounds are loose (a loaded machine only makes passes rarer, never more frequent): 500 ms
// give about 100 passes at 5 ms and about 12 at 50 ms.
#include <gtest/gtest.h>

#include "UiFixture.h"
#include "ui/ScreenFlush.h"

namespace {

using namespace ui;

class PaceApp : public TApplication {
public:
    bool changing = false;
    bool inDialog = false;
    uint64_t endMs = 0;
    int passes = 0;

    PaceApp() { Init(); }
    void Idle() override {
        TApplication::Idle();
        ++passes;
        if (changing) {
            ScreenCells()[0] ^= 1;
            MarkScreenChanged();
        }
        if (MachineMillis() < endMs) return;
        if (inDialog && TheTopView != nullptr) {
            TheTopView->EndModal(cmCancel);
        } else {
            TEvent quit;
            quit.What = evCommand;
            quit.Command = cmQuit;
            PutEvent(quit);
        }
    }
};

class IdlePaceTest : public uitest::UiTest {
protected:
    void configure(machine::MachineConfig& c) override { c.clock = machine::ClockKind::Real; }

    int passesIn(uint64_t ms, bool changing, bool inDialog) {
        PaceApp a;
        a.changing = changing;
        a.inDialog = inDialog;
        a.endMs = MachineMillis() + ms;
        if (inDialog) {
            auto* d = new TDialog(TRect(0, 0, 30, 8), "Warten");
            DeskTop->ExecView(d);
            delete d;
        } else {
            a.Run();
        }
        return a.passes;
    }
};

TEST_F(IdlePaceTest, StillMainScreenWakesRarelyWhileChangesAndDialogsKeepTheFastPass) {
    struct Case {
        const char* what;
        bool changing, inDialog;
        int atLeast, atMost;
    };
    for (const Case c : {Case{"main screen, nothing changes", false, false, 5, 30},
                         Case{"main screen, a cell changes every pass", true, false, 25, 1000},
                         Case{"dialog open, nothing changes", false, true, 25, 1000}}) {
        SCOPED_TRACE(c.what);
        const int passes = passesIn(500, c.changing, c.inDialog);
        EXPECT_GE(passes, c.atLeast);
        EXPECT_LE(passes, c.atMost);
    }
}

} // namespace
