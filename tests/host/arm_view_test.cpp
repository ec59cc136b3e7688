// The arm view: where the panel goes for a terminal size, what it shows for an arm state
// (lamps, motor lines, angles, both layouts), and the panel the terminal driver keeps
// (drawn whole once, then only changed cells, the arm read at most 30 times a second).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/ArmPanel.h"
#include "host/ArmView.h"

namespace {

using host::PanelCell;
using machine::RobotCardState;

TEST(ArmViewPlace, RightWhenFortyColumnsAreFreeElseBelowWhenTwelveRowsAre) {
    struct Case {
        int cols, rows;
        bool shown;
        int x, y, w, h;
    };
    const Case cases[] = {
        {80, 25, false, 0, 0, 0, 0},   {119, 40, true, 0, 25, 80, 15}, {120, 25, true, 80, 0, 40, 25},
        {130, 30, true, 80, 0, 50, 30}, {200, 60, true, 80, 0, 64, 30}, {100, 37, true, 0, 25, 80, 12},
        {80, 50, true, 0, 25, 80, 16},  {100, 36, false, 0, 0, 0, 0}, {79, 40, false, 0, 0, 0, 0},
        {130, 24, false, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.cols) + "x" + std::to_string(c.rows));
        const host::PanelPlace p = host::PlaceArmView(c.cols, c.rows);
        EXPECT_EQ(p.shown, c.shown);
        if (!c.shown) continue;
        EXPECT_EQ(p.x, c.x);
        EXPECT_EQ(p.y, c.y);
        EXPECT_EQ(p.width, c.w);
        EXPECT_EQ(p.height, c.h);
    }
}

RobotCardState Home() {
    RobotCardState s;
    s.positionCounts = {-0.5, -0.5, -0.5, -0.5};
    s.switches = {true, true, true, true};
    return s;
}

RobotCardState FarEnd() {
    RobotCardState s;
    s.positionCounts = {3600, 1100, 1100, 100};
    return s;
}

std::u32string Row(const std::vector<PanelCell>& cells, int width, int y) {
    std::u32string r;
    for (int x = 0; x < width; ++x) r += cells[static_cast<std::size_t>(y * width + x)].ch;
    return r;
}

bool Contains(const std::vector<PanelCell>& cells, int width, int height, const std::u32string& text) {
    for (int y = 0; y < height; ++y)
        if (Row(cells, width, y).find(text) != std::u32string::npos) return true;
    return false;
}

TEST(ArmViewRender, ShowsLampsAnglesAndMotorLinesInBothLayouts) {
    struct Layout {
        int w, h;
        bool named; // the tall layout names the motors
    };
    for (const Layout l : {Layout{40, 25, true}, Layout{80, 12, false}, Layout{64, 30, true}}) {
        SCOPED_TRACE(std::to_string(l.w) + "x" + std::to_string(l.h));
        const auto home = host::RenderArmView(Home(), l.w, l.h, false);
        ASSERT_EQ(home.size(), static_cast<std::size_t>(l.w * l.h));
        EXPECT_EQ(home.front().ch, U'┌');
        EXPECT_EQ(home.back().ch, U'┘');
        EXPECT_TRUE(Contains(home, l.w, l.h, U"Arm (simuliert)"));
        EXPECT_TRUE(Contains(home, l.w, l.h, U"E1●  E2●  E3●  E4●"));
        EXPECT_TRUE(Contains(home, l.w, l.h, U"-150.0°"));
        EXPECT_TRUE(Contains(home, l.w, l.h, U"100.0°"));
        EXPECT_TRUE(Contains(home, l.w, l.h, l.named ? U"M1 Sockel    ·" : U"M1 ·"));

        RobotCardState far = FarEnd();
        far.portA = 0x06 | 0xC0; // M1 Rechts, M2 Links, M4 both lines: a fault
        far.driveLevel = {0.301, 0.2, 0.0, 0.221};
        const auto moved = host::RenderArmView(far, l.w, l.h, true);
        EXPECT_TRUE(Contains(moved, l.w, l.h, U"Arm an der Roboterkarte"));
        EXPECT_TRUE(Contains(moved, l.w, l.h, U"E1○  E2○  E3○  E4○"));
        EXPECT_TRUE(Contains(moved, l.w, l.h, U"150.0°"));
        EXPECT_TRUE(Contains(moved, l.w, l.h, U"-70.0°"));
        EXPECT_TRUE(Contains(moved, l.w, l.h, l.named ? U"M1 Sockel    ▶ ███░░░░░░░  30%" : U"M1 ▶ ███░░░░░░░  30%"));
        EXPECT_TRUE(Contains(moved, l.w, l.h, l.named ? U"M2 Unterarm  ◀" : U"M2 ◀"));
        EXPECT_TRUE(Contains(moved, l.w, l.h, l.named ? U"M4 Zange     !" : U"M4 !"));
        // The drawing itself moves: some braille cell differs between the two poses.
        bool drawingDiffers = false;
        for (std::size_t i = 0; i < home.size(); ++i)
            drawingDiffers |= home[i].ch >= 0x2800 && home[i].ch <= 0x28FF && !(home[i] == moved[i]);
        EXPECT_TRUE(drawingDiffers);
    }
    // No room: nothing but blanks.
    for (const PanelCell& c : host::RenderArmView(Home(), 39, 25, false)) EXPECT_EQ(c.ch, U' ');
}

// A cell's attribute at the first place the text starts.
uint8_t AttrAt(const std::vector<PanelCell>& cells, int width, int height, const std::u32string& text, std::size_t at) {
    for (int y = 0; y < height; ++y) {
        const std::size_t x = Row(cells, width, y).find(text);
        if (x != std::u32string::npos) return cells[static_cast<std::size_t>(y * width) + x + at].attr;
    }
    return 0;
}

TEST(ArmViewRender, MotorRowShowsOffWithoutPercentAndARunningMotorsDirectionAndDrive) {
    struct Case {
        const char* what;
        uint8_t portA; // motor 2's lines: bit 2 Links, bit 3 Rechts
        std::u32string row;
        uint8_t barAttr;
    };
    // The timer keeps its last load after a move; only the lines say whether the motor runs.
    const Case cases[] = {
        {"off", 0x00, U"M2 · ░░░░░░░░░░  aus", 0x08},
        {"Links", 0x04, U"M2 ◀ ██░░░░░░░░  20%", 0x0A},
        {"Rechts", 0x08, U"M2 ▶ ██░░░░░░░░  20%", 0x0A},
    };
    for (const Case& c : cases)
        for (const auto& [w, h] : {std::pair{80, 12}, std::pair{40, 25}}) {
            SCOPED_TRACE(std::string(c.what) + " " + std::to_string(w) + "x" + std::to_string(h));
            RobotCardState s = Home();
            s.portA = c.portA;
            s.driveLevel = {0.2, 0.2, 0.2, 0.2};
            const auto cells = host::RenderArmView(s, w, h, false);
            std::u32string row = c.row;
            if (w == 40) row.replace(0, 2, U"M2 Unterarm ");
            EXPECT_TRUE(Contains(cells, w, h, row)) << "missing row";
            const std::size_t bar = row.find(U'░') - (c.barAttr == 0x08 ? 0 : 2);
            EXPECT_EQ(AttrAt(cells, w, h, row, bar), c.barAttr);
            // The other three motors are off and say so.
            EXPECT_TRUE(Contains(cells, w, h, w == 40 ? U"M1 Sockel    · ░░░░░░░░░░  aus" : U"M1 · ░░░░░░░░░░  aus"));
        }
}

TEST(ArmViewRender, LegendExplainsLampsAndMotorRowsBesideAndBelow) {
    // 40 x 25 and 64 x 30 stand beside the screen, 80 x 12 and 80 x 16 below it.
    for (const auto& [w, h] : {std::pair{40, 25}, std::pair{64, 30}, std::pair{80, 12}, std::pair{80, 16}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        const auto cells = host::RenderArmView(Home(), w, h, false);
        EXPECT_EQ(Row(cells, w, h - 3).substr(2, 30), U"● Endschalter betätigt  ○ frei");
        EXPECT_EQ(Row(cells, w, h - 2).substr(2, 35), U"◀ Links  ▶ Rechts  · aus  █ Antrieb");
        EXPECT_EQ(AttrAt(cells, w, h, U"● Endschalter", 0), 0x0A);
        EXPECT_EQ(AttrAt(cells, w, h, U"◀ Links", 0), 0x0D);
        EXPECT_EQ(AttrAt(cells, w, h, U"▶ Rechts", 0), 0x0C);
        // Lamps and motors keep their own rows.
        EXPECT_TRUE(Contains(cells, w, h, U"E1●  E2●  E3●  E4●"));
        EXPECT_TRUE(Contains(cells, w, h, U"M4"));
    }
}

class CountingArm : public machine::ArmWatch {
public:
    RobotCardState state() override {
        ++reads;
        return s;
    }
    RobotCardState s = Home();
    int reads = 0;
};

constexpr uint64_t kMs = 1'000'000;

TEST(ArmPanel, DrawsWholeThenOnlyChangesAtMostThirtyTimesASecond) {
    CountingArm arm;
    host::ArmPanel panel(&arm, false, true);
    std::vector<host::ArmPanel::Change> changes;
    panel.resize(130, 30);
    ASSERT_TRUE(panel.update(1000 * kMs, changes));
    EXPECT_EQ(changes.size(), 50u * 30u);
    for (const auto& c : changes) {
        EXPECT_GE(c.x, 80);
        EXPECT_LT(c.x, 130);
    }
    // Within 1/30 s the arm is not even read; after it, an unchanged arm draws nothing.
    changes.clear();
    arm.s.switches[0] = false;
    EXPECT_FALSE(panel.update(1020 * kMs, changes));
    EXPECT_EQ(arm.reads, 1);
    arm.s.switches[0] = true;
    EXPECT_FALSE(panel.update(1040 * kMs, changes));
    EXPECT_EQ(arm.reads, 2);
    // A coasting fraction of a count redraws nothing either.
    arm.s.positionCounts[0] = -0.7;
    EXPECT_FALSE(panel.update(1080 * kMs, changes));
    EXPECT_TRUE(changes.empty());
    // A switch that lets go changes a few cells, its lamp among them.
    arm.s.switches[0] = false;
    ASSERT_TRUE(panel.update(1120 * kMs, changes));
    EXPECT_LT(changes.size(), 10u);
    bool lamp = false;
    for (const auto& c : changes) lamp |= c.cell.ch == U'○';
    EXPECT_TRUE(lamp);
    // A resize draws it whole again; no room hides it without reading the arm.
    changes.clear();
    panel.resize(80, 37);
    ASSERT_TRUE(panel.update(1121 * kMs, changes));
    EXPECT_EQ(changes.size(), 80u * 12u);
    EXPECT_EQ(changes.front().y, 25);
    const int reads = arm.reads;
    panel.resize(80, 25);
    EXPECT_FALSE(panel.update(2000 * kMs, changes));
    EXPECT_EQ(arm.reads, reads);
}

TEST(ArmPanel, OffOrWithoutAnArmShowsNothing) {
    CountingArm arm;
    std::vector<host::ArmPanel::Change> changes;
    host::ArmPanel off(&arm, false, false);
    off.resize(200, 60);
    EXPECT_FALSE(off.place().shown);
    EXPECT_FALSE(off.update(0, changes));
    host::ArmPanel none(nullptr, false, true);
    none.resize(200, 60);
    EXPECT_FALSE(none.update(0, changes));
    EXPECT_EQ(arm.reads, 0);
    EXPECT_TRUE(changes.empty());
}

} // namespace
