// velmora-plot TRACE.csv OUT.svg|OUT.png: draws an arm trace written by velmora --trace
// with gnuplot: the four joints over time (pulses from each switch point), the limit
// switches below them and the times each motor was driven (up: Rechts, middle: aus,
// down: Links), each panel with its legend.
//
// The trace is checked first, row by row: a missing, empty or malformed file ends with
// status 2 and one line that names the line it could not read; a failing gnuplot with
// status 1. gnuplot gets only the points that change the picture at its size (see
// PlotPoints.h), so a long trace gives a small file.
// --help and --version (alone) print to standard output and exit 0.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "PlotPoints.h"
#include "machine/ArmTrace.h"

namespace {

bool Ends(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// Reads the trace into rows; false after saying on standard error what is wrong.
bool ReadTrace(const std::string& path, std::vector<velmoraplot::TraceRow>& rows) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::cerr << "velmora-plot: " << path << " lässt sich nicht lesen (" << std::strerror(errno) << ")\n";
        return false;
    }
    std::string line;
    const std::string_view header = machine::kTraceHeader.substr(0, machine::kTraceHeader.size() - 1);
    if (!std::getline(in, line)) {
        std::cerr << "velmora-plot: " << path << " Zeile 1: die Datei ist leer\n";
        return false;
    }
    if (line != header) {
        std::cerr << "velmora-plot: " << path << " Zeile 1: keine Kopfzeile einer Armaufzeichnung\n";
        return false;
    }
    for (long number = 2; std::getline(in, line); ++number) {
        std::string why;
        if (!machine::checkTraceRow(line, why)) {
            std::cerr << "velmora-plot: " << path << " Zeile " << number << ": " << why << '\n';
            return false;
        }
        rows.push_back(velmoraplot::ParseTraceRow(line));
    }
    if (rows.empty()) {
        std::cerr << "velmora-plot: " << path << " Zeile 2: keine Datenzeile\n";
        return false;
    }
    return true;
}

// gnuplot string literal (single quotes, doubled inside).
std::string Quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("''") : std::string(1, c);
    return q + "'";
}

// One inline data block of the script: "name << EOD", the points, "EOD".
void DataBlock(std::ostringstream& g, const std::string& name, const std::vector<velmoraplot::Point>& points) {
    g << '$' << name << " << EOD\n";
    char buf[64];
    for (const velmoraplot::Point& p : points) {
        std::snprintf(buf, sizeof buf, "%.4f %.3f\n", p.t, p.v);
        g << buf;
    }
    g << "EOD\n";
}

std::string PlotScript(const std::string& trace, const std::vector<velmoraplot::TraceRow>& rows, const std::string& out,
                       bool png) {
    using namespace velmoraplot;
    static const char* const kJoint[4] = {"Sockel", "Unterarm", "Oberarm", "Zange"};
    std::ostringstream g;
    const double t0 = rows.front().timeS, t1 = std::max(rows.back().timeS, t0 + 1e-3);
    for (int j = 0; j < 4; ++j) {
        DataBlock(g, "J" + std::to_string(j + 1), ReduceLine(JointCurve(rows, j), t0, t1, kPlotPixels));
        DataBlock(g, "E" + std::to_string(j + 1), ReduceSteps(SwitchCurve(rows, j), t0, t1, kPlotPixels));
        DataBlock(g, "M" + std::to_string(j + 1), ReduceSteps(MotorCurve(rows, j), t0, t1, kPlotPixels));
    }
    g << (png ? "set terminal pngcairo size " : "set terminal svg size ") << kPictureWidth << ',' << kPictureHeight
      << (png ? " font 'sans,10'\n" : " dynamic font 'sans,10'\n");
    g << "set output " << Quoted(out) << "\n"
      << "set key outside right top\n"
      << "set grid\n"
      << "set xrange [" << t0 << ':' << t1 << "]\n"
      << "set multiplot layout 3,1 title " << Quoted("Armaufzeichnung " + trace) << " noenhanced\n"
      << "set lmargin 12\nset rmargin 20\n"
      // Joints: pulses from each switch point.
      << "set size 1,0.46\nset origin 0,0.5\n"
      << "set ylabel 'Impulse ab Schaltpunkt'\nunset xlabel\n"
      << "plot $J1 using 1:2 with lines lw 2 title 'Sockel', $J2 using 1:2 with lines lw 2 title 'Unterarm', \\\n"
      << "     $J3 using 1:2 with lines lw 2 title 'Oberarm', $J4 using 1:2 with lines lw 2 title 'Zange'\n"
      // Switches: one band each, high while active.
      << "set size 1,0.22\nset origin 0,0.28\n"
      << "set ylabel 'Endschalter'\nset yrange [-0.2:4.2]\nset ytics ('E1' 0.4, 'E2' 1.4, 'E3' 2.4, 'E4' 3.4)\n"
      << "plot";
    for (int j = 0; j < 4; ++j)
        g << " $E" << j + 1 << " using 1:2 with steps lw 2 title 'E" << j + 1 << ' ' << kJoint[j] << "',";
    g << " keyentry title 'hoch: betätigt', keyentry title 'tief: frei'\n"
      // Drive: per motor +0.4 while Rechts, -0.4 while Links, in its band.
      << "set size 1,0.28\nset origin 0,0\n"
      << "set ylabel 'Motoren'\nset xlabel 'Zeit (s)'\nset yrange [-0.6:3.6]\n"
      << "set ytics ('M1' 0, 'M2' 1, 'M3' 2, 'M4' 3)\n"
      << "plot";
    for (int j = 0; j < 4; ++j)
        g << " $M" << j + 1 << " using 1:2 with steps lw 2 title 'M" << j + 1 << ' ' << kJoint[j] << "',";
    g << " keyentry title 'oben: Rechts', keyentry title 'Mitte: aus', keyentry title 'unten: Links'\n"
      << "unset multiplot\n";
    return g.str();
}

int RunGnuplot(const std::string& script) {
    FILE* p = popen("gnuplot", "w");
    if (!p) {
        std::cerr << "velmora-plot: gnuplot lässt sich nicht starten (" << std::strerror(errno) << ")\n";
        return 1;
    }
    std::fwrite(script.data(), 1, script.size(), p);
    const int status = pclose(p);
    if (status == -1 || !WIFEXITED(status)) {
        std::cerr << "velmora-plot: gnuplot ist abgebrochen\n";
        return 1;
    }
    if (WEXITSTATUS(status) == 127) {
        std::cerr << "velmora-plot: gnuplot fehlt (Debian-Paket gnuplot-nox)\n";
        return 1;
    }
    if (WEXITSTATUS(status) != 0) {
        std::cerr << "velmora-plot: gnuplot meldet einen Fehler (Status " << WEXITSTATUS(status) << ")\n";
        return 1;
    }
    return 0;
}

constexpr const char* kUsage = "Aufruf: velmora-plot AUFZEICHNUNG.csv BILD.svg|BILD.png\n";

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
        std::cout << kUsage
                  << "Zeichnet eine Armaufzeichnung (velmora --trace) mit gnuplot: die vier Gelenke über der\n"
                     "Zeit in Impulsen ab Schaltpunkt, darunter die Endschalter (hoch: betätigt) und die\n"
                     "Motoren (oben: Rechts, Mitte: aus, unten: Links). Die Endung des Bildes wählt das\n"
                     "Format (SVG oder PNG).\n"
                     "Optionen:\n"
                     "  -h, --help     diese Hilfe zeigen und beenden\n"
                     "  --version      die Versionsnummer zeigen und beenden\n";
        return 0;
    }
    if (argc == 2 && std::string_view(argv[1]) == "--version") {
        std::cout << "velmora-plot " << VELMORA_VERSION << '\n';
        return 0;
    }
    if (argc != 3 || !(Ends(argv[2], ".svg") || Ends(argv[2], ".png"))) {
        std::cerr << kUsage;
        return 2;
    }
    const std::string trace = argv[1], out = argv[2];
    std::vector<velmoraplot::TraceRow> rows;
    if (!ReadTrace(trace, rows)) return 2;
    if (const int rc = RunGnuplot(PlotScript(trace, rows, out, Ends(out, ".png"))); rc != 0) return rc;
    if (access(out.c_str(), F_OK) != 0) {
        std::cerr << "velmora-plot: " << out << " wurde nicht geschrieben\n";
        return 1;
    }
    return 0;
}
