/*
 * Turns trace lines into curves and thins those to what the plot can show. ParseTraceRow fills the
 * rows, from which the curve builders pick one joint, switch or motor as points of time and value.
 * ReduceLine and ReduceSteps each drop repeated values by their own rule, then pass the rest to
 * PerColumn, which limits the count. The reduction relies on ascending times and on t1 lying above
 * t0.
 */
#include "PlotPoints.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace velmoraplot {

// Field 0 is the time, 1 to 4 the joints, 5 to 8 the switches and 9 port A; fields the line lacks
// stay 0.
TraceRow ParseTraceRow(std::string_view line) {
    double v[14] = {};
    std::size_t at = 0;
    for (double& x : v) {
        const std::size_t comma = line.find(',', at);
        // In the last field comma is npos and substr stops at the end of the line. The copy gives
        // strtod its terminating null.
        x = std::strtod(std::string(line.substr(at, comma - at)).c_str(), nullptr);
        if (comma == std::string_view::npos) break;
        at = comma + 1;
    }
    TraceRow r;
    r.timeS = v[0];
    for (int j = 0; j < 4; ++j) {
        r.joint[j] = v[1 + j];
        r.switches[j] = v[5 + j] != 0;
    }
    r.portA = static_cast<int>(v[9]);
    return r;
}

std::vector<Point> JointCurve(const std::vector<TraceRow>& rows, int j) {
    std::vector<Point> c;
    c.reserve(rows.size());
    for (const TraceRow& r : rows) c.push_back({r.timeS, r.joint[j]});
    return c;
}

std::vector<Point> SwitchCurve(const std::vector<TraceRow>& rows, int j) {
    std::vector<Point> c;
    c.reserve(rows.size());
    for (const TraceRow& r : rows) c.push_back({r.timeS, j + (r.switches[j] ? 0.8 : 0.0)});
    return c;
}

std::vector<Point> MotorCurve(const std::vector<TraceRow>& rows, int j) {
    std::vector<Point> c;
    c.reserve(rows.size());
    for (const TraceRow& r : rows) {
        // Two bits per motor: with portA 0x24, motor 1 reads 1 and is drawn at 0.6, motor 2 reads
        // 2 and is drawn at 2.4.
        const int lines = (r.portA >> (2 * j)) & 3;
        c.push_back({r.timeS, j + (lines == 2 ? 0.4 : lines == 1 ? -0.4 : 0.0)});
    }
    return c;
}

namespace {

// At most two points (the lowest and the highest, in time order) per two-pixel column.
std::vector<Point> PerColumn(const std::vector<Point>& in, double t0, double t1, int pixels) {
    if (static_cast<int>(in.size()) <= pixels) return in;
    const int columns = std::max(1, pixels / 2);
    const double width = (t1 - t0) / columns;
    std::vector<Point> out;
    out.reserve(static_cast<std::size_t>(pixels) + 2);
    // The first and last points bypass the columns, so the curve keeps its full extent.
    out.push_back(in.front());
    std::size_t i = 1;
    while (i + 1 < in.size()) {
        // The clamp puts a point at exactly t1 into the last column instead of one past it.
        const int column = std::clamp(static_cast<int>((in[i].t - t0) / width), 0, columns - 1);
        std::size_t lo = i, hi = i;
        for (; i + 1 < in.size() && std::clamp(static_cast<int>((in[i].t - t0) / width), 0, columns - 1) == column; ++i) {
            if (in[i].v < in[lo].v) lo = i;
            if (in[i].v > in[hi].v) hi = i;
        }
        out.push_back(in[std::min(lo, hi)]);
        if (lo != hi) out.push_back(in[std::max(lo, hi)]);
    }
    if (in.size() > 1) out.push_back(in.back());
    return out;
}

} // namespace

std::vector<Point> ReduceLine(const std::vector<Point>& in, double t0, double t1, int pixels) {
    std::vector<Point> kept;
    kept.reserve(in.size());
    // Values 4 4 4 7 keep the first, third and fourth point, so the slope to 7 starts at the right
    // time.
    for (std::size_t i = 0; i < in.size(); ++i)
        if (i == 0 || i + 1 == in.size() || in[i].v != in[i - 1].v || in[i].v != in[i + 1].v) kept.push_back(in[i]);
    return PerColumn(kept, t0, t1, pixels);
}

std::vector<Point> ReduceSteps(const std::vector<Point>& in, double t0, double t1, int pixels) {
    std::vector<Point> kept;
    // Values 4 4 4 7 7 keep the first, fourth and fifth point; a step holds its value until the
    // next one.
    for (std::size_t i = 0; i < in.size(); ++i)
        if (i == 0 || i + 1 == in.size() || in[i].v != in[i - 1].v) kept.push_back(in[i]);
    return PerColumn(kept, t0, t1, pixels);
}

} // namespace velmoraplot
