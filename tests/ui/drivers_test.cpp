// Event sources: key helpers, and mouse events made from the driver's reports (presses,
// releases, moves, double clicks, auto-repeat on the machine clock).
#include <gtest/gtest.h>

#include "UiFixture.h"

using namespace ui;
using uitest::UiTest;

namespace {

TEST(KeyHelpers, CtrlToArrowMapsTheWordStarKeysOnly) {
    struct Case {
        uint16_t in, out;
    };
    for (Case c : {Case{0x1F13, kbLeft}, Case{0x2004, kbRight}, Case{0x1205, kbUp}, Case{0x2D18, kbDown},
                   Case{0x1E01, kbHome}, Case{0x2106, kbEnd}, Case{0x2207, kbDel}, Case{0x2F16, kbIns},
                   Case{0x1312, kbPgUp}, Case{0x2E03, kbPgDn}, Case{kbBack, kbBack}, Case{kbEnter, kbEnter},
                   Case{0x1E61, 0x1E61}, Case{kbF9, kbF9}}) {
        EXPECT_EQ(CtrlToArrow(c.in), c.out) << std::hex << c.in;
    }
}

TEST(KeyHelpers, AltCodesAndCharsAreInverse) {
    EXPECT_EQ(GetAltCode('x'), kbAltX);
    EXPECT_EQ(GetAltCode('X'), kbAltX);
    EXPECT_EQ(GetAltCode('1'), kbAlt1);
    EXPECT_EQ(GetAltCode('='), kbAltEqual);
    // The German keys at their PC places: Ü 0x1A, Ö 0x27, Ä 0x28, either case (CP437).
    EXPECT_EQ(GetAltCode('\x9A'), 0x1A00);
    EXPECT_EQ(GetAltCode('\x81'), 0x1A00);
    EXPECT_EQ(GetAltCode('\x94'), 0x2700);
    EXPECT_EQ(GetAltCode('\x8E'), 0x2800);
    EXPECT_EQ(GetAltChar(0x1A00), '\x9A');
    EXPECT_EQ(GetAltChar(0x2700), '\x99');
    EXPECT_EQ(GetAltChar(0x2800), '\x8E');
    for (char c = 'A'; c <= 'Z'; ++c) EXPECT_EQ(GetAltChar(GetAltCode(c)), c);
    EXPECT_EQ(GetAltChar(kbF10), 0);
    EXPECT_EQ(GetAltChar(0x2D78), 0) << "a typed 'x' is no Alt key";
}

TEST_F(UiTest, MouseReportsBecomePressMoveReleaseDoubleClickAndAuto) {
    auto next = [] {
        TEvent ev;
        GetMouseEvent(ev);
        return ev;
    };
    EXPECT_EQ(next().What, evNothing);

    PushMouse({5, 6, 1, 0});
    TEvent ev = next();
    EXPECT_EQ(ev.What, evMouseDown);
    EXPECT_EQ(ev.Where, (TPoint{5, 6}));
    EXPECT_EQ(ev.Buttons, mbLeftButton);
    EXPECT_FALSE(ev.Double);

    PushMouse({7, 6, 1, 0});
    ev = next();
    EXPECT_EQ(ev.What, evMouseMove);
    EXPECT_EQ(ev.Buttons, mbLeftButton);

    // Held without a change: auto events after the repeat delay, then faster.
    EXPECT_EQ(next().What, evNothing);
    advanceMs(RepeatDelayMs);
    ev = next();
    EXPECT_EQ(ev.What, evMouseAuto);
    EXPECT_EQ(ev.Where, (TPoint{7, 6}));
    advanceMs(AutoDelayMs - 1);
    EXPECT_EQ(next().What, evNothing);
    advanceMs(1);
    EXPECT_EQ(next().What, evMouseAuto);

    PushMouse({7, 6, 0, 0});
    ev = next();
    EXPECT_EQ(ev.What, evMouseUp);
    EXPECT_EQ(ev.Buttons, mbLeftButton) << "the release names the button that went up";

    // Two quick presses at one place: the second is a double click; a third starts anew.
    for (bool expectDouble : {false, true, false}) {
        PushMouse({7, 6, 1, 0});
        ev = next();
        EXPECT_EQ(ev.What, evMouseDown);
        EXPECT_EQ(ev.Double, expectDouble);
        PushMouse({7, 6, 0, 0});
        EXPECT_EQ(next().What, evMouseUp);
        advanceMs(50);
    }
    // Too slow, or elsewhere: no double click.
    advanceMs(DoubleDelayMs + 1);
    PushMouse({7, 6, 1, 0});
    EXPECT_FALSE(next().Double);
    PushMouse({7, 6, 0, 0});
    next();
    PushMouse({8, 6, 1, 0});
    EXPECT_FALSE(next().Double);
    PushMouse({8, 6, 0, 0});
    next();

    // Wheel reports carry no event of their own.
    PushMouse({8, 6, 0, 1});
    EXPECT_EQ(next().What, evNothing);
}

TEST_F(UiTest, WindowFrameDragsTheWindowWithinTheDesktopAndTheCloseIconClosesIt) {
    auto& a = makeApp();
    auto* w = new TWindow(TRect(10, 5, 40, 15), "Fenster", 1);
    a.InsertWindow(w);
    ASSERT_EQ(DeskTop->Current, w);
    // Press on the title bar, move the mouse 5 right and 3 down, release.
    TPoint grab = w->MakeGlobal({15, 0});
    PushMouse({grab.X, grab.Y, 1, 0});
    a.Then([&] { PushMouse({grab.X + 5, grab.Y + 3, 1, 0}); });
    a.Then([&] { PushMouse({grab.X + 5, grab.Y + 3, 0, 0}); });
    // Then far beyond the top: the window stays below the desktop's top (dmLimitLoY).
    a.Then([&] {
        EXPECT_EQ(w->Origin, (TPoint{15, 8}));
        TPoint g2 = w->MakeGlobal({15, 0});
        PushMouse({g2.X, g2.Y, 1, 0});
    });
    a.Then([&] {
        TPoint g2 = w->MakeGlobal({15, 0});
        PushMouse({g2.X, 0, 1, 0});
    });
    a.Then([&] { PushMouse({grab.X, 0, 0, 0}); });
    a.Then([&] {
        EXPECT_EQ(w->Origin.Y, 0);
        EXPECT_NE(row(1).find("Fenster"), std::string::npos) << row(1);
        TPoint icon = w->MakeGlobal({3, 0});
        PushMouse({icon.X, icon.Y, 1, 0});
    });
    a.Then([&] {
        TPoint icon = w->MakeGlobal({3, 0});
        PushMouse({icon.X, icon.Y, 0, 0});
    });
    a.Then([&] { EXPECT_EQ(DeskTop->Current, nullptr) << "the window closed itself"; });
    a.Keys({kbAltX});
    a.Run();
    EXPECT_EQ(row(1).find("Fenster"), std::string::npos);
}

TEST_F(UiTest, CursorFollowsTheFocusedInputLine) {
    auto& a = makeApp();
    auto* d = new TDialog(TRect(0, 0, 30, 8), "C");
    d->Options |= ofCentered;
    auto* line = new TInputLine(TRect(2, 2, 20, 3), 10);
    d->Insert(line);
    a.Keys({'a', 'b'});
    a.Then([&] {
        TPoint c = line->MakeGlobal({3, 0}); // one column of margin, then two characters
        EXPECT_EQ(line->Cursor, (TPoint{3, 0}));
        EXPECT_TRUE(line->GetState(sfFocused));
        EXPECT_EQ(ScreenChar(c.X - 1, c.Y), 'b');
        d->EndModal(cmCancel);
    });
    DeskTop->ExecView(d);
    delete d;
}

} // namespace
