#pragma once
// The points of a plot: the trace's rows turned into the curves velmora-plot draws, and
// each curve cut down to the points that change the picture at its output size. A
// one-minute trace has 15360 rows a curve; the plot is about a thousand pixels across,
// so every pixel would get fifteen points that draw over each other.
#include <string_view>
#include <vector>

namespace velmoraplot {

// The picture's size, and the width of its plot area (the picture less the margins of
// the axis labels and the legend).
inline constexpr int kPictureWidth = 1200, kPictureHeight = 800;
inline constexpr int kPlotPixels = 1000;

struct TraceRow {
    double timeS = 0;
    double joint[4] = {};
    bool switches[4] = {};
    int portA = 0;
};

// A checked data row of the trace (machine::checkTraceRow said yes).
TraceRow ParseTraceRow(std::string_view line);

struct Point {
    double t = 0, v = 0;
    bool operator==(const Point&) const = default;
};

// Joint j's pulses; switch j's band (j + 0.8 while active, j while free); motor j's band
// (j + 0.4 while Rechts, j - 0.4 while Links, j while off or both lines are on).
std::vector<Point> JointCurve(const std::vector<TraceRow>& rows, int j);
std::vector<Point> SwitchCurve(const std::vector<TraceRow>& rows, int j);
std::vector<Point> MotorCurve(const std::vector<TraceRow>& rows, int j);

// A curve drawn with lines over [t0, t1] on a plot `pixels` across: the inside of a run of
// equal values goes (its two ends draw it), and where more points remain than pixels,
// each column of two pixels keeps its lowest and its highest point, in time order.
std::vector<Point> ReduceLine(const std::vector<Point>& in, double t0, double t1, int pixels);
// A curve drawn with steps: the first point, each point whose value differs from the one
// before, and the last; more than `pixels` of them are cut down as above.
std::vector<Point> ReduceSteps(const std::vector<Point>& in, double t0, double t1, int pixels);

} // namespace velmoraplot
