// velmora-sndgen DIR: synthesises the program's two effect sounds as 16-bit mono WAV files
// (22050 Hz, a plain "fmt " chunk followed directly by "data", as the sample loader reads):
//   DIR/aint.wav  the homing run: a motor hum whose pitch rises as it speeds up, ~3 s
//   DIR/jump.wav  a short bright jingle of four rising notes
// The output is deterministic: the same bytes on every run.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kRateHz = 22050;
constexpr double kPi = 3.14159265358979323846;

void putLe16(std::string& s, uint32_t v) {
    s.push_back(static_cast<char>(v & 0xFF));
    s.push_back(static_cast<char>((v >> 8) & 0xFF));
}
void putLe32(std::string& s, uint32_t v) {
    putLe16(s, v & 0xFFFF);
    putLe16(s, v >> 16);
}

bool writeWav(const std::filesystem::path& path, const std::vector<double>& samples) {
    std::string data;
    for (double x : samples) {
        double c = std::fmax(-1.0, std::fmin(1.0, x));
        putLe16(data, static_cast<uint16_t>(static_cast<int16_t>(std::lround(c * 32000.0))));
    }
    std::string f = "RIFF";
    putLe32(f, static_cast<uint32_t>(36 + data.size()));
    f += "WAVEfmt ";
    putLe32(f, 16);
    putLe16(f, 1);             // PCM
    putLe16(f, 1);             // mono
    putLe32(f, kRateHz);
    putLe32(f, kRateHz * 2);   // byte rate
    putLe16(f, 2);             // block align
    putLe16(f, 16);            // bits
    f += "data";
    putLe32(f, static_cast<uint32_t>(data.size()));
    f += data;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(f.data(), static_cast<std::streamsize>(f.size()));
    return static_cast<bool>(out);
}

// A small deterministic noise source (for the brush rattle of the motor).
struct Noise {
    uint32_t state = 0x12345678u;
    double next() {
        state = state * 1664525u + 1013904223u;
        return (static_cast<double>(state >> 8) / 8388608.0) - 1.0;
    }
};

// Motor run: the fundamental rises from 55 Hz to 165 Hz along an easing curve, with the
// harmonics of a DC motor, a gear whine at 9x, brush noise and a fade at both ends.
std::vector<double> motorHum() {
    const double seconds = 3.0;
    const size_t n = static_cast<size_t>(seconds * kRateHz);
    std::vector<double> out(n);
    Noise noise;
    double phase = 0.0, noiseLp = 0.0;
    for (size_t i = 0; i < n; ++i) {
        double t = static_cast<double>(i) / kRateHz;
        double u = t / seconds;
        double speed = 1.0 - std::pow(1.0 - u, 2.2); // spins up quickly, then levels off
        double f = 55.0 + 110.0 * speed;
        phase += 2.0 * kPi * f / kRateHz;
        double hum = 0.50 * std::sin(phase) + 0.25 * std::sin(2 * phase) + 0.16 * std::sin(3 * phase) +
                     0.08 * std::sin(5 * phase) + 0.10 * speed * std::sin(9 * phase);
        noiseLp += 0.15 * (noise.next() - noiseLp);
        double rattle = noiseLp * (0.12 + 0.10 * (0.5 + 0.5 * std::sin(phase * 0.5)));
        double env = std::fmin(1.0, t / 0.15) * std::fmin(1.0, (seconds - t) / 0.25);
        out[i] = 0.8 * env * (hum + rattle);
    }
    return out;
}

// Jingle: four rising notes (C6 E6 G6 C7), square-ish tone with a quick decay and a
// little overlap, then the last note rings a bit longer.
std::vector<double> jingle() {
    const double notes[4] = {1046.50, 1318.51, 1567.98, 2093.00};
    const double noteSeconds = 0.075, lastSeconds = 0.22;
    const double total = 3 * noteSeconds + lastSeconds + 0.03;
    const size_t n = static_cast<size_t>(total * kRateHz);
    std::vector<double> out(n, 0.0);
    for (int k = 0; k < 4; ++k) {
        double start = k * noteSeconds;
        double length = k == 3 ? lastSeconds : noteSeconds + 0.03;
        size_t first = static_cast<size_t>(start * kRateHz);
        size_t count = static_cast<size_t>(length * kRateHz);
        for (size_t j = 0; j < count && first + j < n; ++j) {
            double t = static_cast<double>(j) / kRateHz;
            double p = 2.0 * kPi * notes[k] * t;
            double tone = std::sin(p) + std::sin(3 * p) / 3.0 + std::sin(5 * p) / 6.0;
            double env = std::fmin(1.0, t / 0.004) * std::exp(-t * (k == 3 ? 9.0 : 22.0));
            out[first + j] += 0.45 * env * tone;
        }
    }
    return out;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "Aufruf: %s VERZEICHNIS\n", argv[0]);
        return 2;
    }
    std::filesystem::path dir = argv[1];
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (!writeWav(dir / "aint.wav", motorHum()) || !writeWav(dir / "jump.wav", jingle())) {
        std::fprintf(stderr, "%s: Dateien in %s können nicht geschrieben werden\n", argv[0], dir.c_str());
        return 1;
    }
    return 0;
}
