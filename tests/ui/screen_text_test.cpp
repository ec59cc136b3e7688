/*
 * Checks the text screen end to end: characters and attributes written straight into video memory
 * must come back through the cell readers and, after a flush, through the UTF-8 dump. The fixture
 * starts a headless screen driver on top of the simulated machine and stops it before that machine
 * is torn down. Further tests cover the first-in, first-out order of the mouse queue and the
 * starting and stopping of the driver.
 */
#include <gtest/gtest.h>

#include <string>

#include "host/ScreenHost.h"
#include "machine/AddressSpace.h"
#include "text/Cp437.h"
#include "support/SimMachineFixture.h"
#include "ui/Screen.h"

namespace {

class ScreenTextTest : public SimMachineFixture {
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

// Decodes the dump back to one code point per cell.
std::u32string decode(const std::string& utf8) {
    std::u32string out;
    // The loop has no step of its own: DecodeUtf8 has to move i past the bytes it used.
    for (std::size_t i = 0; i < utf8.size();) out += cp437::DecodeUtf8(utf8, i);
    return out;
}

TEST_F(ScreenTextTest, AllCp437CharactersRoundTripThroughTheDump) {
    uint16_t* cells = ui::ScreenCells();
    ASSERT_EQ(cells, reinterpret_cast<uint16_t*>(m().memory().real(0xB800, 0)));
    for (int i = 0; i < ui::ScreenWidth * ui::ScreenHeight; ++i) cells[i] = 0x0720;
    for (int c = 0; c < 256; ++c) cells[c] = static_cast<uint16_t>(0x1F00 | c); // rows 0..3
    ui::FlushScreen();
    std::string text = ui::ScreenText();
    std::u32string points = decode(text);
    ASSERT_EQ(points.size(), 25u * 81u);
    for (int c = 0; c < 256; ++c) {
        // A dump row is 80 cells plus a newline, hence the stride of 81: c = 255 lies at row 3,
        // column 15, which is index 3 * 81 + 15 = 258.
        int row = c / 80, col = c % 80;
        char32_t shown = points[static_cast<std::size_t>(row * 81 + col)];
        SCOPED_TRACE(c);
        EXPECT_EQ(shown, cp437::kToUnicode[c]);
        // Each glyph but the blank-like ones leads back to its own byte.
        if (c != 0x00 && c != 0x20 && c != 0xFF) {
            EXPECT_EQ(cp437::UnicodeToCp437(shown), c);
        }
        EXPECT_EQ(ui::ScreenChar(col, row), c);
        EXPECT_EQ(ui::ScreenAttr(col, row), 0x1F);
    }
    for (int row = 0; row < 25; ++row) EXPECT_EQ(points[static_cast<std::size_t>(row * 81 + 80)], U'\n');
    EXPECT_EQ(points[4 * 81], U' '); // cell 320 (row 4) untouched
    EXPECT_EQ(ui::ScreenAttr(79, 24), 0x07);
    EXPECT_EQ(ui::ScreenAttr(80, 0), 0); // outside
}

TEST_F(ScreenTextTest, MouseQueueKeepsOrder) {
    ui::MouseReport r;
    // Empties the queue first, so that the last PollMouse can prove that only the two pushed
    // reports were in it.
    while (ui::PollMouse(r)) {
    }
    ui::PushMouse({3, 4, 1, 0});
    ui::PushMouse({5, 6, 0, -1});
    ASSERT_TRUE(ui::PollMouse(r));
    EXPECT_EQ(r.x, 3);
    EXPECT_EQ(r.buttons, 1);
    ASSERT_TRUE(ui::PollMouse(r));
    EXPECT_EQ(r.wheel, -1);
    EXPECT_FALSE(ui::PollMouse(r));
}

TEST_F(ScreenTextTest, DriverStartsAndStops) {
    EXPECT_TRUE(ui::ScreenDriverRunning());
    ui::StopScreenDriver();
    EXPECT_FALSE(ui::ScreenDriverRunning());
    ui::StopScreenDriver(); // twice is harmless
}

} // namespace
