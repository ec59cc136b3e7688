// Joystick calibration: the finish's ordering and widening, the steps of the dialog on
// the simulated stick, and its two views.
#include "control/ControlFixture.h"
#include "control/JoyCalibrate.h"

namespace {

TEST(CalibrationFinish, OrdersAndWidens) {
    struct Values {
        int16_t minx, miny, maxx, maxy, x0, y0;
    };
    struct Case {
        const char* what;
        Values taken; // corners as taken; x0/y0: the reading at the last release
        Values after;
    };
    const Case cases[] = {
        {"in order", {10, 12, 120, 130, 60, 70}, {10, 12, 120, 130, 60, 70}},
        {"corners swapped", {120, 130, 10, 12, 60, 70}, {10, 12, 120, 130, 60, 70}},
        {"centre near the low corner", {10, 12, 120, 130, 25, 32}, {10, 12, 120, 130, 31, 33}},
        {"centre near the high corner", {10, 12, 50, 130, 40, 70}, {10, 12, 61, 130, 40, 70}},
        {"centre near the high y corner", {10, 12, 120, 80, 60, 70}, {10, 12, 120, 91, 60, 70}},
        {"one point for everything", {60, 60, 60, 60, 60, 60}, {60, 60, 102, 102, 81, 81}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        joystick::minx = c.taken.minx;
        joystick::miny = c.taken.miny;
        joystick::maxx = c.taken.maxx;
        joystick::maxy = c.taken.maxy;
        joystick::x = c.taken.x0;
        joystick::y = c.taken.y0;
        joystick::KalibrierungAbschliessen();
        EXPECT_EQ(joystick::minx, c.after.minx);
        EXPECT_EQ(joystick::miny, c.after.miny);
        EXPECT_EQ(joystick::maxx, c.after.maxx);
        EXPECT_EQ(joystick::maxy, c.after.maxy);
        EXPECT_EQ(joystick::x0, c.after.x0);
        EXPECT_EQ(joystick::y0, c.after.y0);
        // Every side of the dead band keeps a positive span.
        EXPECT_LT(joystick::minx, joystick::x0 - 20);
        EXPECT_GT(joystick::maxx, joystick::x0 + 20);
        EXPECT_LT(joystick::miny, joystick::y0 - 20);
        EXPECT_GT(joystick::maxy, joystick::y0 + 20);
    }
}

class JoyCalibrateTest : public ControlTest {
protected:
    TJoyCalibrate& d() { return *static_cast<TJoyCalibrate*>(dialog_); }
    static std::string Text(int x, int y, int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += static_cast<char>(ui::ScreenCells()[y * ui::ScreenWidth + x + i]);
        return s;
    }
    static uint8_t Attr(int x, int y) { return static_cast<uint8_t>(ui::ScreenCells()[y * ui::ScreenWidth + x] >> 8); }
};

TEST_F(JoyCalibrateTest, AHeldButtonTakesOneStepAndTheCornerComesAtTheRelease) {
    Open(new TJoyCalibrate());
    Stick(10, 12, 1);
    Pass();
    EXPECT_EQ(d().zustand, 1);
    Stick(20, 22, 1); // still held, moved on
    for (int i = 0; i < 5; ++i) Pass();
    EXPECT_EQ(d().zustand, 1);
    Stick(20, 22, 0);
    Pass();
    EXPECT_EQ(d().zustand, 2);
    EXPECT_EQ(joystick::minx, 20);
    EXPECT_EQ(joystick::miny, 22);
    Pass();
    EXPECT_EQ(d().zustand, 2); // the next step needs a new press
    Stick(120, 125, 2);        // the other button serves as well
    Pass();
    Pass();
    EXPECT_EQ(d().zustand, 3);
    Stick(120, 125, 0);
    Pass();
    EXPECT_EQ(d().zustand, 4);
    EXPECT_EQ(joystick::maxx, 120);
    EXPECT_EQ(joystick::maxy, 125);
}

TEST_F(JoyCalibrateTest, TheSecondStickCalibratesWhenActive) {
    joystick::aktstick = 2;
    Open(new TJoyCalibrate());
    m().joystick().setAxes(64, 64, 30, 40);
    m().joystick().setButtons(0x01); // stick A's button: not ours
    Pass();
    EXPECT_EQ(d().zustand, 0);
    m().joystick().setButtons(0x08);
    Pass();
    m().joystick().setButtons(0);
    Pass();
    EXPECT_EQ(joystick::minx, 30);
    EXPECT_EQ(joystick::miny, 40);
}

TEST_F(JoyCalibrateTest, TheViewsShowTheReadingAndLightTheDeflection) {
    auto& c = Open(new TJoyCalibrate());
    Stick(7, 100); // left and down of the centre (55, 66)
    Pass();
    const ui::TPoint pos = c.JoyPos->MakeGlobal({0, 0});
    EXPECT_EQ(Text(pos.X, pos.Y, 9), "(  7,100)");
    EXPECT_EQ(Attr(pos.X, pos.Y), 0x1B);
    const ui::TPoint k = c.Fadenkreuz->MakeGlobal({0, 0});
    EXPECT_EQ(Text(k.X, k.Y + 2, 11), "\x11\xCD\xCD\xCD   \xCD\xCD\xCD\x10");
    EXPECT_EQ(Attr(k.X, k.Y + 2), 0x1F);      // left: lit
    EXPECT_EQ(Attr(k.X + 10, k.Y + 2), 0x17); // right: dark
    EXPECT_EQ(Attr(k.X + 5, k.Y + 4), 0x1F);  // down: lit
    EXPECT_EQ(Attr(k.X + 5, k.Y), 0x17);      // up: dark
    EXPECT_EQ(Attr(k.X + 3, k.Y + 3), 0x1F);  // down left
    EXPECT_EQ(Attr(k.X + 7, k.Y + 3), 0x17);
}

} // namespace
