/*
 * Turns one snapshot of the arm into a grid of coloured character cells. The joint counts become
 * angles once, in a Pose, and both drawings and the readings work from it. The drawings are
 * plotted as fine dots in a Dots buffer and then copied into the Panel, while texts, bars and
 * lamps go into the Panel directly. PlaceArmView chooses position and size, and the height it
 * gives decides which of two layouts RenderArmView uses. Nothing is kept between calls; KeyOf
 * gives the caller a value to compare two snapshots by.
 */
#include "host/ArmView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "machine/ArmGeometry.h"

namespace host {

namespace {

using machine::ArmGeometry;

// Colours: PC attributes on black.
constexpr uint8_t kFrame = 0x08, kText = 0x07, kBright = 0x0F, kArm = 0x0B, kJoint = 0x0E, kDim = 0x08;
constexpr uint8_t kOn = 0x0A, kLinks = 0x0D, kRechts = 0x0C, kFault = 0x4F;

constexpr double kPi = 3.14159265358979323846;
double Rad(double deg) { return deg * kPi / 180.0; }

class Panel {
public:
    Panel(int w, int h) : w_(w), h_(h), cells_(static_cast<std::size_t>(w * h)) {}
    void put(int x, int y, char32_t ch, uint8_t attr) {
        // Clips each cell on its own, so a text that is too long ends at the right edge instead of
        // running on into the next row.
        if (x < 0 || y < 0 || x >= w_ || y >= h_) return;
        cells_[static_cast<std::size_t>(y * w_ + x)] = PanelCell{ch, attr};
    }
    void text(int x, int y, const std::u32string& s, uint8_t attr) {
        for (char32_t c : s) put(x++, y, c, attr);
    }
    void frame(const std::u32string& title) {
        for (int x = 1; x < w_ - 1; ++x) {
            put(x, 0, U'─', kFrame);
            put(x, h_ - 1, U'─', kFrame);
        }
        for (int y = 1; y < h_ - 1; ++y) {
            put(0, y, U'│', kFrame);
            put(w_ - 1, y, U'│', kFrame);
        }
        put(0, 0, U'┌', kFrame);
        put(w_ - 1, 0, U'┐', kFrame);
        put(0, h_ - 1, U'└', kFrame);
        put(w_ - 1, h_ - 1, U'┘', kFrame);
        // The title overwrites the top border, so it has to come after the lines. "Arm
        // (simuliert)" has 15 characters: blanks go to columns 2 and 18, the text to 3..17.
        put(2, 0, U' ', kBright);
        text(3, 0, title, kBright);
        put(3 + static_cast<int>(title.size()), 0, U' ', kBright);
    }
    // Moves the cells out, so this must be the last call on a panel.
    std::vector<PanelCell> take() { return std::move(cells_); }

private:
    int w_, h_;
    std::vector<PanelCell> cells_;
};

// Braille dots: each cell holds 2 x 4 dots; a cell takes the colour drawn into it last.
class Dots {
public:
    Dots(int cols, int rows) : cols_(cols), rows_(rows), bits_(static_cast<std::size_t>(cols * rows)),
                               attr_(static_cast<std::size_t>(cols * rows), kDim) {}
    int width() const { return cols_ * 2; }
    int height() const { return rows_ * 4; }
    void dot(int x, int y, uint8_t attr) {
        // Must come before the divisions: they round towards zero, so x = -1 would otherwise land
        // in cell column 0.
        if (x < 0 || y < 0 || x >= width() || y >= height()) return;
        // Unicode numbers the braille dots down the left column, then down the right, and adds the
        // bottom row last, hence 0x40 and 0x80 there. Dot (5, 6) falls into cell column 2, row 1,
        // and sets bit 0x20.
        static constexpr uint8_t kBit[4][2] = {{0x01, 0x08}, {0x02, 0x10}, {0x04, 0x20}, {0x40, 0x80}};
        const auto i = static_cast<std::size_t>((y / 4) * cols_ + x / 2);
        bits_[i] |= kBit[y % 4][x % 2];
        attr_[i] = attr;
    }
    void line(double x0, double y0, double x1, double y1, uint8_t attr) {
        // One step more than the longer axis needs: neighbouring points lie less than a dot apart,
        // so the line has no gaps, and a line of length zero still has a step to divide by. From
        // (0, 0) to (10, 4) there are 11 steps, 12 points.
        const int steps = static_cast<int>(std::ceil(std::max(std::fabs(x1 - x0), std::fabs(y1 - y0)))) + 1;
        for (int i = 0; i <= steps; ++i) {
            const double t = static_cast<double>(i) / steps;
            dot(static_cast<int>(std::lround(x0 + (x1 - x0) * t)), static_cast<int>(std::lround(y0 + (y1 - y0) * t)),
                attr);
        }
    }
    void blob(double x, double y, uint8_t attr) {
        const int cx = static_cast<int>(std::lround(x)), cy = static_cast<int>(std::lround(y));
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) dot(cx + dx, cy + dy, attr);
    }
    void copyTo(Panel& p, int x, int y) const {
        for (int r = 0; r < rows_; ++r)
            for (int c = 0; c < cols_; ++c) {
                const auto i = static_cast<std::size_t>(r * cols_ + c);
                // Cells without a dot are skipped and leave the panel as it was. The bit pattern
                // is the offset into Unicode's braille block at 0x2800.
                if (bits_[i]) p.put(x + c, y + r, static_cast<char32_t>(0x2800 + bits_[i]), attr_[i]);
            }
    }

private:
    int cols_, rows_;
    std::vector<uint8_t> bits_;
    std::vector<uint8_t> attr_;
};

struct Pose {
    double baseDeg, lowerDeg, upperDeg, gripDeg;
};

// Only the gripper is held at 0 or above: a negative opening would let the drawn jaws cross.
Pose PoseOf(const machine::RobotCardState& s) {
    const auto& j = ArmGeometry::kJoint;
    return {j[0].angleDeg(s.positionCounts[0]), j[1].angleDeg(s.positionCounts[1]),
            j[2].angleDeg(s.positionCounts[2]), std::max(0.0, j[3].angleDeg(s.positionCounts[3]))};
}

// Side view in the arm's plane: table, pillar, lower and upper arm, the gripper's jaws.
void DrawSide(Dots& d, const Pose& p) {
    constexpr double kShoulderMm = 100.0, kLeftMm = -140.0, kRightMm = 420.0, kBottomMm = -20.0, kTopMm = 460.0;
    // One scale for both axes keeps the arm's proportions; the tighter side sets it and the other
    // is centred. With 124 x 56 dots, 56 / 480 = 0.117 dots per mm beats 124 / 560 = 0.221.
    const double scale = std::min(d.width() / (kRightMm - kLeftMm), d.height() / (kTopMm - kBottomMm));
    const double ox = (d.width() - (kRightMm - kLeftMm) * scale) / 2 - kLeftMm * scale;
    // Dot rows count downwards, so Y subtracts the height from oy. In the 124 x 56 example oy is
    // about 53.7, which puts the table on dot row 54 with a little room below it.
    const double oy = d.height() - (d.height() - (kTopMm - kBottomMm) * scale) / 2 + kBottomMm * scale;
    auto X = [&](double mm) { return ox + mm * scale; };
    auto Y = [&](double mm) { return oy - mm * scale; };

    d.line(0, Y(0), d.width() - 1, Y(0), kDim);
    for (double x : {-15.0, 15.0}) d.line(X(x), Y(0), X(x), Y(kShoulderMm), kText);
    d.line(X(-15), Y(kShoulderMm), X(15), Y(kShoulderMm), kText);

    // Both angles are measured from the horizontal. The upper arm's angle is not added to the
    // lower arm's, so moving the lower arm alone shifts the upper arm without tilting it.
    const double ex = ArmGeometry::kLowerArmMm * std::cos(Rad(p.lowerDeg));
    const double ey = kShoulderMm + ArmGeometry::kLowerArmMm * std::sin(Rad(p.lowerDeg));
    const double wx = ex + ArmGeometry::kUpperArmMm * std::cos(Rad(p.upperDeg));
    const double wy = ey + ArmGeometry::kUpperArmMm * std::sin(Rad(p.upperDeg));
    d.line(X(0), Y(kShoulderMm), X(ex), Y(ey), kArm);
    d.line(X(ex), Y(ey), X(wx), Y(wy), kArm);
    for (int side : {-1, 1}) {
        // Each jaw takes half the opening plus 4 degrees, so a closed gripper still shows two
        // jaws, 8 degrees apart; an opening of 60 puts them at 34 degrees either side.
        const double a = Rad(p.upperDeg + side * (p.gripDeg / 2 + 4));
        d.line(X(wx), Y(wy), X(wx + ArmGeometry::kGripperMm * std::cos(a)), Y(wy + ArmGeometry::kGripperMm * std::sin(a)),
               kBright);
    }
    // The joints come last because a cell keeps its latest colour; drawn earlier, they would be
    // painted over by the arm.
    d.blob(X(0), Y(kShoulderMm), kJoint);
    d.blob(X(ex), Y(ey), kJoint);
    d.blob(X(wx), Y(wy), kJoint);
}

// Top view: the base's travel as a circle, forward up, the arm's reach along its turn.
void DrawTop(Dots& d, const Pose& p) {
    // The centre lies between the middle dots: 24 x 24 dots give 11.5 and a radius of 11, so the
    // circle stays inside the buffer.
    const double cx = d.width() / 2.0 - 0.5, cy = d.height() / 2.0 - 0.5;
    const double r = std::min(d.width(), d.height()) / 2.0 - 1;
    for (int i = 0; i < 72; ++i) {
        const double a = Rad(i * 5.0);
        d.dot(static_cast<int>(std::lround(cx + r * std::cos(a))), static_cast<int>(std::lround(cy + r * std::sin(a))),
              kDim);
    }
    const auto& base = ArmGeometry::kJoint[0];
    // Marks both ends of the base's travel with a tick from 60 % of the radius to the rim. With
    // -sin and -cos, 0 degrees points up and positive angles turn to the left.
    for (double end : {base.referenceDeg, base.farEndDeg}) {
        const double a = Rad(end);
        d.line(cx - 0.6 * r * std::sin(a), cy - 0.6 * r * std::cos(a), cx - r * std::sin(a), cy - r * std::cos(a), kDim);
    }
    const double full = ArmGeometry::kLowerArmMm + ArmGeometry::kUpperArmMm + ArmGeometry::kGripperMm;
    // The horizontal extent of the arm; the gripper counts as a continuation of the upper arm.
    // Stretched out level it equals full, and it turns negative when the arm leans back past the
    // pillar, which flips the line to the other side.
    const double reach = ArmGeometry::kLowerArmMm * std::cos(Rad(p.lowerDeg)) +
                         (ArmGeometry::kUpperArmMm + ArmGeometry::kGripperMm) * std::cos(Rad(p.upperDeg));
    double len = r * reach / full;
    // An upright arm would shrink to nothing under the joint's blob, which reaches one dot from
    // the centre; two dots keep its direction visible.
    if (std::fabs(len) < 2) len = len < 0 ? -2 : 2;
    const double a = Rad(p.baseDeg);
    d.line(cx, cy, cx - len * std::sin(a), cy - len * std::cos(a), kArm);
    d.blob(cx, cy, kJoint);
}

// Makes one character of each byte, so it suits ASCII only; Angle therefore appends the degree
// sign itself. The detour over unsigned char prevents sign extension.
std::u32string Ascii(const char* s) {
    std::u32string u;
    for (; *s; ++s) u += static_cast<char32_t>(static_cast<unsigned char>(*s));
    return u;
}

std::u32string Angle(const char* name, double deg) {
    char buf[40];
    // With a name of up to nine characters the field is 9 + 7 columns and the degree sign makes
    // 17, the width of the gripper's bar in Readings.
    std::snprintf(buf, sizeof buf, "%-9s%7.1f", name, deg);
    std::u32string u = Ascii(buf);
    u += U'°';
    return u;
}

void Bar(Panel& p, int x, int y, int width, double level, uint8_t attr) {
    // Level 0.3 on a width of 10 fills 3 cells; levels outside 0..1 end at an empty or a full bar.
    const int filled = std::clamp(static_cast<int>(std::lround(level * width)), 0, width);
    for (int i = 0; i < width; ++i) p.put(x + i, y, i < filled ? U'█' : U'░', i < filled ? attr : kDim);
}

// "M1 ◀ ███░░░░░░░  30%": the motor's lines and its drive level. A motor with neither line
// on stands still whatever its timer is loaded with, so it shows "aus" and an empty bar.
void Motor(Panel& p, int x, int y, int m, const machine::RobotCardState& s, bool named) {
    // Each motor has two neighbouring bits in portA, Links in the lower one: M3 (m = 2) uses bits
    // 4 and 5, so 0x20 means M3 Rechts.
    const bool links = (s.portA >> (2 * m)) & 1, rechts = (s.portA >> (2 * m + 1)) & 1;
    std::u32string label = U"M";
    label += static_cast<char32_t>(U'1' + m);
    if (named) {
        char buf[16];
        std::snprintf(buf, sizeof buf, " %-9s", ArmGeometry::kJoint[static_cast<std::size_t>(m)].name);
        label += Ascii(buf);
    }
    p.text(x, y, label, kText);
    x += static_cast<int>(label.size()) + 1;
    if (links && rechts) p.put(x, y, U'!', kFault);
    else if (links) p.put(x, y, U'◀', kLinks);
    else if (rechts) p.put(x, y, U'▶', kRechts);
    else p.put(x, y, U'·', kDim);
    if (!links && !rechts) {
        Bar(p, x + 2, y, 10, 0.0, kDim);
        // Five characters wide like the percentage below, so the column lines up.
        p.text(x + 12, y, U"  aus", kDim);
        return;
    }
    const double level = std::clamp(s.driveLevel[static_cast<std::size_t>(m)], 0.0, 1.0);
    // With both lines on the motor does not count as driven: the level is still shown, but dimmed
    // beside the "!".
    const bool driven = links != rechts;
    Bar(p, x + 2, y, 10, level, driven ? kOn : kDim);
    char pct[8];
    std::snprintf(pct, sizeof pct, "%4d%%", static_cast<int>(std::lround(level * 100)));
    p.text(x + 12, y, Ascii(pct), driven ? kBright : kDim);
}

// Two lines under the drawing that say what the lamps and the motor rows mean.
void Legend(Panel& p, int x, int y) {
    // The offsets are fixed columns that depend on the length of each word. The second row ends at
    // x + 34, which fits a panel 40 wide when x is 2.
    p.put(x, y, U'●', kOn);
    p.text(x + 2, y, U"Endschalter betätigt", kText);
    p.put(x + 24, y, U'○', kDim);
    p.text(x + 26, y, U"frei", kText);
    p.put(x, y + 1, U'◀', kLinks);
    p.text(x + 2, y + 1, U"Links", kText);
    p.put(x + 9, y + 1, U'▶', kRechts);
    p.text(x + 11, y + 1, U"Rechts", kText);
    p.put(x + 19, y + 1, U'·', kText);
    p.text(x + 21, y + 1, U"aus", kText);
    p.put(x + 26, y + 1, U'█', kOn);
    p.text(x + 28, y + 1, U"Antrieb", kText);
}

void Lamps(Panel& p, int x, int y, const machine::RobotCardState& s) {
    for (int m = 0; m < 4; ++m) {
        p.put(x, y, U'E', kText);
        p.put(x + 1, y, static_cast<char32_t>(U'1' + m), kText);
        p.put(x + 2, y, s.switches[static_cast<std::size_t>(m)] ? U'●' : U'○',
              s.switches[static_cast<std::size_t>(m)] ? kOn : kDim);
        x += 5;
    }
}

void Readings(Panel& p, int x, int y, const Pose& pose) {
    const auto& j = ArmGeometry::kJoint;
    p.text(x, y, Angle(j[0].name, pose.baseDeg), kText);
    p.text(x, y + 1, Angle(j[1].name, pose.lowerDeg), kText);
    p.text(x, y + 2, Angle(j[2].name, pose.upperDeg), kText);
    std::u32string grip = Angle(j[3].name, pose.gripDeg);
    grip += U" offen";
    p.text(x, y + 3, grip, kText);
    // The bar is full when the opening equals the gripper's reference angle.
    Bar(p, x, y + 4, 17, pose.gripDeg / j[3].referenceDeg, kBright);
}

} // namespace

PanelPlace PlaceArmView(int cols, int rows) {
    constexpr int kScreenW = 80, kScreenH = 25;
    if (rows < kScreenH || cols < kScreenW) return {};
    // The right side is tried first, and the limits fit the layouts: beside the screen the panel
    // is at least 25 rows high and gets the tall one, below it at most 16 and gets the wide one. A
    // 132 x 43 terminal gives 52 x 30 at column 80; 100 x 50 has only 20 columns free and gives 80
    // x 16 at row 25.
    if (cols - kScreenW >= 40) return {true, kScreenW, 0, std::min(cols - kScreenW, 64), std::min(rows, 30)};
    if (rows - kScreenH >= 12) return {true, 0, kScreenH, kScreenW, std::min(rows - kScreenH, 16)};
    return {};
}

ArmViewKey KeyOf(const machine::RobotCardState& s) {
    ArmViewKey k;
    // floor keeps the steps even across zero: 0.5 gives 0 and -0.5 gives -1, where a plain cast
    // would make both 0. Anything new the panel shows that these fields do not cover has to be
    // added to the key.
    for (std::size_t m = 0; m < 4; ++m) k.pulses[m] = static_cast<int32_t>(std::floor(s.positionCounts[m]));
    k.switches = s.switches;
    k.driveCount = s.driveCount;
    k.portA = s.portA;
    return k;
}

std::vector<PanelCell> RenderArmView(const machine::RobotCardState& s, int width, int height, bool realCard) {
    Panel p(width, height);
    // A panel this small comes back blank and without a frame, but still with width x height
    // cells.
    if (width < 40 || height < 12) return p.take();
    p.frame(realCard ? U"Arm an der Roboterkarte" : U"Arm (simuliert)");
    const Pose pose = PoseOf(s);
    const int iw = width - 2, ih = height - 2;
    if (ih >= 23) {
        // Tall: side view on top, top view with the readings, the motors, the lamps, the
        // legend.
        const int sideRows = ih - 14;
        // The 14 rows kept free are 6 for the top view, 1 blank, 4 motors, 1 for the lamps and 2
        // for the legend. At ih = 23 the side view gets 9.
        Dots side(iw, sideRows);
        DrawSide(side, pose);
        side.copyTo(p, 1, 1);
        Dots top(12, 6);
        DrawTop(top, pose);
        top.copyTo(p, 1, 1 + sideRows);
        Readings(p, 15, 1 + sideRows, pose);
        for (int m = 0; m < 4; ++m) Motor(p, 2, 2 + sideRows + 6 + m, m, s, true);
        Lamps(p, 2, ih - 2, s);
        Legend(p, 2, ih - 1);
    } else {
        // Wide: side view at the left with the legend under it, the top view, readings,
        // motors and lamps beside it.
        const int sideCols = std::min(38, iw - 40);
        // Two rows stay free for the legend. At a width of 80, iw is 78 and the drawing takes 38
        // columns, leaving 40 for what stands beside it.
        Dots side(sideCols, ih - 2);
        DrawSide(side, pose);
        side.copyTo(p, 1, 1);
        const int x = 2 + sideCols;
        Dots top(12, std::min(6, ih - 4));
        DrawTop(top, pose);
        top.copyTo(p, x, 1);
        Readings(p, x + 14, 1, pose);
        Lamps(p, x + 14, 6, s);
        // Rows 1..6 hold the top view, the readings and the lamps. At height 12, ih is 10 and M4
        // takes row 10, the last one inside the frame.
        for (int m = 0; m < 4 && 7 + m <= ih; ++m) Motor(p, x, 7 + m, m, s, false);
        Legend(p, 2, ih - 1);
    }
    return p.take();
}

} // namespace host
