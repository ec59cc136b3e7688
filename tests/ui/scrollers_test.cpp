// Scroll bars and scrollers: indicator position, steps by key and mouse, the change
// broadcast that moves the scroller, limits, and drawing deferred during ScrollTo.
#include <gtest/gtest.h>

#include <deque>

#include "UiFixture.h"
#include "ui/Scrollers.h"

using namespace ui;

namespace {

using Root = uitest::ScriptedRoot;

// Counts its draws and remembers the offset it drew.
struct CountingScroller : TScroller {
    int draws = 0;
    // No offset in these tests is (-1, -1), so a scroller that was never drawn cannot pass a check
    // against drawnDelta.
    TPoint drawnDelta{-1, -1};
    using TScroller::TScroller;
    void Draw() override {
        ++draws;
        drawnDelta = Delta;
        TView::Draw();
    }
};

struct Fixture {
    Root root{TRect(0, 0, 40, 20)};
    TScrollBar* bar = new TScrollBar(TRect(30, 1, 31, 19)); // 18 rows like the program table's
    CountingScroller* scroller = new CountingScroller(TRect(1, 1, 29, 17), nullptr, bar);
    Fixture() {
        root.Insert(bar);
        root.Insert(scroller);
        root.Draw();
        scroller->SetLimit(0, 40);
        // The setup above may already have drawn the scroller, so counting starts over here.
        scroller->draws = 0;
    }
    TEvent mouseDown(int row) {
        TEvent ev;
        ev.What = evMouseDown;
        // Where is in root coordinates and the bar starts at y = 1, so row counts from the bar's
        // own top: 0 is the up arrow, 17 the down arrow, and 1 to 16 are the track.
        ev.Where = {30, 1 + row};
        return ev;
    }
};

TEST(ScrollBar, IndicatorPositionFollowsTheValue) {
    Fixture f;
    // The scroller shows 16 rows (17 - 1), so 40 lines allow offsets 0 to 24, and a page step of
    // 15 keeps one line of the old page in view.
    EXPECT_EQ(f.bar->Max, 40 - 16);
    EXPECT_EQ(f.bar->PgStep, 15);
    struct Case {
        int value, pos;
    };
    // The expected rows fit value * 15 / 24, rounded, plus 1 for the up arrow: 12 gives 7.5, so 8
    // and row 9; 1 gives 0.625, so 1 and row 2.
    for (Case c : {Case{0, 1}, Case{24, 16}, Case{12, 9}, Case{1, 2}}) {
        f.bar->SetValue(c.value);
        EXPECT_EQ(f.bar->GetPos(), c.pos) << c.value;
        EXPECT_EQ(f.root.Buffer[(1 + c.pos) * 40 + 30] & 0xFF, 0xFE) << "indicator drawn at " << c.pos;
    }
    EXPECT_EQ(f.root.Buffer[1 * 40 + 30] & 0xFF, 0x1E);
    EXPECT_EQ(f.root.Buffer[18 * 40 + 30] & 0xFF, 0x1F);
    f.bar->SetRange(0, 0);
    EXPECT_EQ(f.root.Buffer[5 * 40 + 30] & 0xFF, 0xB2) << "a bar without a range shows no indicator";
}

TEST(ScrollBar, KeysAndClicksMoveTheValueAndTheScrollerFollows) {
    Fixture f;
    struct Step {
        const char* name;
        TEvent ev;
        int value;
    };
    auto key = [](uint16_t k) {
        TEvent e;
        e.What = evKeyDown;
        e.KeyCode = k;
        return e;
    };
    // The steps build on each other, so their order matters: each starts from the value the one
    // before it left. The two page clicks depend on where the indicator then stands: at value 1 it
    // is on row 2, so row 10 lies below it and adds 15; at 16 it is on row 11, so row 3 lies above
    // it and takes 15 off.
    std::vector<Step> steps = {
        {"Down", key(kbDown), 1},
        {"PgDn", key(kbPgDn), 16},
        {"Ctrl-PgDn", key(kbCtrlPgDn), 24},
        {"Down at the end", key(kbDown), 24},
        {"Ctrl-PgUp", key(kbCtrlPgUp), 0},
        {"up arrow clicked at the top", f.mouseDown(0), 0},
        {"down arrow clicked", f.mouseDown(17), 1},
        {"page area below the indicator", f.mouseDown(10), 16},
        {"page area above the indicator", f.mouseDown(3), 1},
    };
    for (auto& s : steps) {
        SCOPED_TRACE(s.name);
        f.bar->HandleEvent(s.ev);
        EXPECT_EQ(s.ev.What, evNothing);
        EXPECT_EQ(f.bar->Value, s.value);
        EXPECT_EQ(f.scroller->Delta.Y, s.value);
        EXPECT_EQ(f.scroller->drawnDelta.Y, s.value);
    }
    // Dragging the indicator to the bottom row of the track.
    TEvent down = f.mouseDown(f.bar->GetPos());
    TEvent move;
    move.What = evMouseMove;
    move.Where = {30, 1 + 16};
    // The move has to be queued before the press is handled, because the whole drag runs inside
    // that one HandleEvent call.
    f.root.events = {move};
    f.bar->HandleEvent(down);
    EXPECT_EQ(f.bar->Value, 24);
    EXPECT_EQ(f.scroller->Delta.Y, 24);
}

TEST(Scroller, ScrollToDrawsOnceAndSetLimitClampsTheValue) {
    Fixture f;
    f.scroller->ScrollTo(0, 15);
    EXPECT_EQ(f.scroller->Delta.Y, 15);
    EXPECT_EQ(f.scroller->draws, 1);
    f.scroller->ScrollTo(0, 15);
    EXPECT_EQ(f.scroller->draws, 1) << "no change, no draw";
    f.scroller->SetLimit(0, 20); // four rows past the page
    // 20 lines less 16 rows leave 4, so the old value 15 is pulled down to 4 and the scroller
    // follows with a single further draw.
    EXPECT_EQ(f.bar->Max, 4);
    EXPECT_EQ(f.bar->Value, 4);
    EXPECT_EQ(f.scroller->Delta.Y, 4);
    EXPECT_EQ(f.scroller->draws, 2);
    f.scroller->SetLimit(0, 5); // fewer lines than rows
    // 5 - 16 would be negative; the maximum stops at 0 and the offset returns to the top.
    EXPECT_EQ(f.bar->Max, 0);
    EXPECT_EQ(f.scroller->Delta.Y, 0);
}

TEST(Scroller, ScrollBarsShowOnlyWhileTheScrollerIsActiveAndSelected) {
    Fixture f;
    f.scroller->SetState(sfActive, true);
    EXPECT_TRUE(f.bar->GetState(sfVisible)) << "selected (current) and active";
    f.scroller->SetState(sfActive, false);
    EXPECT_FALSE(f.bar->GetState(sfVisible));
}

} // namespace
