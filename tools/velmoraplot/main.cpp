// velmora-plot TRACE.csv OUT.svg|OUT.png: draws an arm trace written by velmora --trace
// with gnuplot: the four joints over time, the limit switches below them and the times
// each motor was driven (up: Rechts, down: Links).
//
// The trace is checked first, row by row: a missing, empty or malformed file ends with
// status 2 and one line that names the line it could not read; a failing gnuplot with
// status 1. The plot itself is gnuplot's (the trace is handed to it as it is).
// --help and --version (alone) print to standard output and exit 0.
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>

#include "machine/ArmTrace.h"

namespace {

bool Ends(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// Returns the number of data rows, or -1 after saying on standard error what is wrong.
long CheckTrace(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::cerr << "velmora-plot: " << path << " lässt sich nicht lesen (" << std::strerror(errno) << ")\n";
        return -1;
    }
    std::string line;
    const std::string_view header = machine::kTraceHeader.substr(0, machine::kTraceHeader.size() - 1);
    if (!std::getline(in, line)) {
        std::cerr << "velmora-plot: " << path << " Zeile 1: die Datei ist leer\n";
        return -1;
    }
    if (line != header) {
        std::cerr << "velmora-plot: " << path << " Zeile 1: keine Kopfzeile einer Armaufzeichnung\n";
        return -1;
    }
    long rows = 0;
    for (long number = 2; std::getline(in, line); ++number) {
        std::string why;
        if (!machine::checkTraceRow(line, why)) {
            std::cerr << "velmora-plot: " << path << " Zeile " << number << ": " << why << '\n';
            return -1;
        }
        ++rows;
    }
    if (rows == 0) {
        std::cerr << "velmora-plot: " << path << " Zeile 2: keine Datenzeile\n";
        return -1;
    }
    return rows;
}

// gnuplot string literal (single quotes, doubled inside).
std::string Quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("''") : std::string(1, c);
    return q + "'";
}

std::string PlotScript(const std::string& trace, const std::string& out, bool png) {
    std::ostringstream g;
    g << (png ? "set terminal pngcairo size 1200,800 font 'sans,10'\n"
              : "set terminal svg size 1200,800 dynamic font 'sans,10'\n");
    g << "set output " << Quoted(out) << "\n"
      << "set datafile separator ','\n"
      << "set key outside right top\n"
      << "set grid\n"
      << "set multiplot layout 3,1 title " << Quoted("Armaufzeichnung " + trace) << " noenhanced\n"
      << "set lmargin 12\nset rmargin 18\n"
      // Joints: pulses from each reference end.
      << "set size 1,0.46\nset origin 0,0.5\n"
      << "set ylabel 'Impulse'\nunset xlabel\n"
      << "plot " << Quoted(trace) << " every ::1 using 1:2 with lines lw 2 title 'Sockel', \\\n"
      << "     '' every ::1 using 1:3 with lines lw 2 title 'Unterarm', \\\n"
      << "     '' every ::1 using 1:4 with lines lw 2 title 'Oberarm', \\\n"
      << "     '' every ::1 using 1:5 with lines lw 2 title 'Zange'\n"
      // Switches: one band each, high while active.
      << "set size 1,0.22\nset origin 0,0.28\n"
      << "set ylabel 'Endschalter'\nset yrange [-0.2:4.2]\nset ytics ('E1' 0.4, 'E2' 1.4, 'E3' 2.4, 'E4' 3.4)\n"
      << "plot for [n=1:4] " << Quoted(trace)
      << " every ::1 using 1:(column(5+n)*0.8+n-1) with steps lw 2 title sprintf('E%d', n)\n"
      // Drive: per motor +1 while Rechts, -1 while Links, scaled into its band.
      << "set size 1,0.28\nset origin 0,0\n"
      << "set ylabel 'Motor an'\nset xlabel 'Zeit (s)'\nset yrange [-0.6:3.6]\n"
      << "set ytics ('M1' 0, 'M2' 1, 'M3' 2, 'M4' 3)\n"
      << "dir(a, n) = ((int(a) >> (2*(n-1))) & 3) == 1 ? -1 : ((int(a) >> (2*(n-1))) & 3) == 2 ? 1 : 0\n"
      << "plot for [n=1:4] " << Quoted(trace)
      << " every ::1 using 1:(n-1+0.4*dir(column(10), n)) with steps lw 2 title sprintf('M%d', n)\n"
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
                     "Zeit, darunter die Endschalter und wann jeder Motor lief. Die Endung des Bildes wählt\n"
                     "das Format (SVG oder PNG).\n"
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
    if (CheckTrace(trace) < 0) return 2;
    if (const int rc = RunGnuplot(PlotScript(trace, out, Ends(out, ".png"))); rc != 0) return rc;
    if (access(out.c_str(), F_OK) != 0) {
        std::cerr << "velmora-plot: " << out << " wurde nicht geschrieben\n";
        return 1;
    }
    return 0;
}
