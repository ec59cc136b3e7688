// velmora-s3mcompose DIR: composes the program's three songs and writes them as S3M
// modules: DIR/tales06.s3m (start-up), DIR/cronolog.s3m (program runs, entered at order
// 15) and DIR/space.s3m (entered at order 5). Every instrument is synthesised here:
// a Karplus-Strong plucked string, a square lead, a 16-bit sine pad, a 16-bit triangle
// bass, a noise hi-hat and a swept-sine kick. Sample lengths and loop points are written
// as byte counts, which is how the program's loader reads them.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "ModuleBytes.h"
#include "support/S3mBuilder.h"

using s3mtest::Cell;
using s3mtest::cmd;
using s3mtest::Instrument;
using s3mtest::Pattern;
using s3mtest::S3mBuilder;
using s3mcompose::push16;
using s3mcompose::writeFile;

namespace {

constexpr double kRate = 8363.0; // c2spd of every instrument: C-4 plays the data as stored
constexpr double kPi = 3.14159265358979323846;

// Deterministic noise (the files must be identical from run to run).
struct Lcg {
    uint32_t s = 0x12345678;
    double next() {
        s = s * 1664525u + 1013904223u;
        return static_cast<double>(s >> 8) / 8388608.0 - 1.0;
    }
};

uint8_t to8(double v) { return static_cast<uint8_t>(std::lround(std::clamp(v, -1.0, 1.0) * 127.0) + 128); }

// One period of 32 frames at 8363 Hz is C-4 (261 Hz); loops hold 8 periods.
constexpr int kPeriod = 32;
constexpr int kLoopFrames = kPeriod * 8;

Instrument pluck() {
    Lcg rng;
    std::vector<double> line(kPeriod);
    for (double& x : line) x = rng.next() * 0.9;
    Instrument in;
    in.name = "pluck";
    double last = 0;
    for (int i = 0; i < 14000; ++i) {
        const double x = line[i % kPeriod];
        const double y = 0.5 * (x + line[(i + 1) % kPeriod]) * 0.996;
        line[i % kPeriod] = y;
        last = x;
        in.data.push_back(to8(last));
    }
    in.volume = 56;
    return in;
}

Instrument squareLead() {
    Instrument in;
    in.name = "square";
    for (int i = 0; i < kLoopFrames * 2; ++i) {
        const int phase = i % kPeriod;
        in.data.push_back(to8(phase < kPeriod / 2 ? 0.45 : -0.45));
    }
    in.flags = 1;
    in.loopBegin = kLoopFrames;
    in.loopEnd = kLoopFrames * 2;
    in.volume = 40;
    return in;
}

Instrument sinePad() {
    Instrument in;
    in.name = "pad";
    // Slow attack into a looped pair of detuned sines, 16-bit.
    const int attack = 1024;
    for (int i = 0; i < attack + kLoopFrames; ++i) {
        const double env = i < attack ? static_cast<double>(i) / attack : 1.0;
        const double t = 2 * kPi * i / kPeriod;
        push16(in.data, env * 0.5 * (std::sin(t) + 0.3 * std::sin(2 * t)));
    }
    in.flags = 1 | 4;
    in.loopBegin = attack * 2; // bytes
    in.loopEnd = (attack + kLoopFrames) * 2;
    in.volume = 48;
    return in;
}

Instrument triangleBass() {
    Instrument in;
    in.name = "bass";
    for (int i = 0; i < kLoopFrames; ++i) {
        const double p = static_cast<double>(i % kPeriod) / kPeriod;
        push16(in.data, 0.8 * (p < 0.5 ? 4 * p - 1 : 3 - 4 * p));
    }
    in.flags = 1 | 4;
    in.loopBegin = 0;
    in.loopEnd = kLoopFrames * 2;
    in.volume = 60;
    return in;
}

Instrument hat() {
    Lcg rng;
    rng.s = 99;
    Instrument in;
    in.name = "hihat";
    double prev = 0;
    for (int i = 0; i < 1400; ++i) {
        const double n = rng.next();
        const double hp = n - prev; // crude high-pass
        prev = n;
        in.data.push_back(to8(0.5 * hp * std::exp(-i / 260.0)));
    }
    in.volume = 36;
    return in;
}

Instrument kick() {
    Instrument in;
    in.name = "kick";
    double phase = 0;
    for (int i = 0; i < 2600; ++i) {
        const double f = 45 + 110 * std::exp(-i / 300.0);
        phase += 2 * kPi * f / kRate;
        in.data.push_back(to8(0.95 * std::sin(phase) * std::exp(-i / 900.0)));
    }
    in.volume = 64;
    return in;
}

enum Ins : uint8_t { iPluck = 1, iSquare, iPad, iBass, iHat, iKick };

constexpr uint8_t N(int octave, int semitone) { return static_cast<uint8_t>(octave * 16 + semitone); }
// Semitone of a degree of the minor scale rooted at `root`.
int degree(int root, int d) {
    static constexpr int steps[7] = {0, 2, 3, 5, 7, 8, 10};
    const int oct = d >= 0 ? d / 7 : (d - 6) / 7;
    return root + steps[((d % 7) + 7) % 7] + 12 * oct;
}
uint8_t noteFrom(int semitonesFromC0) { return N(semitonesFromC0 / 12, semitonesFromC0 % 12); }

void put(Pattern& p, int row, int ch, uint8_t note, uint8_t ins, uint8_t vol = 0xFF, uint8_t command = 0xFF,
         uint8_t info = 0xFF) {
    Cell& c = p.at(row, ch);
    c.note = note;
    c.instrument = ins;
    c.volume = vol;
    c.command = command;
    c.info = info;
}
void effect(Pattern& p, int row, int ch, uint8_t command, uint8_t info) {
    Cell& c = p.at(row, ch);
    c.command = command;
    c.info = info;
}

void addInstruments(S3mBuilder& b) {
    b.instruments = {pluck(), squareLead(), sinePad(), triangleBass(), hat(), kick()};
}

// A four-bar groove over a chord root (semitones from C-0), with optional lead.
void groove(Pattern& p, int root, bool hats, bool kickDrum, int rowsPerBeat = 4) {
    for (int r = 0; r < 64; ++r) {
        if (kickDrum && r % (rowsPerBeat * 2) == 0) put(p, r, 4, N(4, 0), iKick);
        if (hats && r % 2 == 0) put(p, r, 3, N(4, 0), iHat, r % 4 == 0 ? 40 : 24);
    }
    for (int bar = 0; bar < 4; ++bar) {
        const int r = bar * 16;
        put(p, r, 2, noteFrom(root - 12), iBass);
        put(p, r + 8, 2, noteFrom(root - 12 + 7), iBass, 48);
    }
}

S3mBuilder tales06() {
    S3mBuilder b(6);
    b.title = "tales";
    b.speed = 6;
    b.tempo = 112;
    b.globalVolume = 60;
    b.masterVolume = 0x80 | 0x30;
    addInstruments(b);
    const int roots[4] = {57, 53, 48, 55}; // A-4 F-4 C-4 G-4
    for (int pi = 0; pi < 4; ++pi) {
        Pattern& p = b.pattern(pi);
        const int root = roots[pi];
        groove(p, root, pi > 0, pi > 1);
        // plucked arpeggio of the chord, four notes per bar
        for (int r = 0; r < 64; r += 4) {
            const int d = (r / 4) % 4;
            const int chord[4] = {0, 2, 4, 7};
            put(p, r, 0, noteFrom(degree(root, chord[d])), iPluck, 0xFF);
        }
        // pad: one long note per pattern with vibrato, and a slow fade out
        put(p, 0, 1, noteFrom(root), iPad, 40);
        effect(p, 16, 1, cmd('H'), 0x23);
        effect(p, 48, 1, cmd('D'), 0x02);
        // square melody with arpeggio on the last bar
        const int melody[8] = {4, 3, 2, 0, 2, 4, 5, 4};
        for (int k = 0; k < 8; ++k) put(p, k * 6 + 2, 5, noteFrom(degree(root, melody[k]) + 12), iSquare, 32);
        effect(p, 56, 5, cmd('J'), 0x37);
    }
    b.orders = {0, 1, 2, 3, 0, 1, 2, 3, 0xFF};
    return b;
}

S3mBuilder cronolog() {
    S3mBuilder b(6);
    b.title = "cronolog";
    b.speed = 4;
    b.tempo = 140;
    b.globalVolume = 64;
    b.masterVolume = 0x80 | 0x30;
    addInstruments(b);
    const int roots[6] = {50, 50, 46, 48, 53, 45};
    for (int pi = 0; pi < 6; ++pi) {
        Pattern& p = b.pattern(pi);
        const int root = roots[pi];
        groove(p, root, true, true);
        // a ticking clock: retriggered hats on every beat in the later patterns
        if (pi >= 3) {
            for (int r = 4; r < 64; r += 16) put(p, r, 3, N(5, 0), iHat, 30, cmd('Q'), 0x82);
        }
        // square lead with tone portamento between notes
        for (int r = 0; r < 64; r += 8) {
            const int d = ((r / 8) * 3 + pi) % 7;
            if ((r / 8) % 2 == 0) {
                put(p, r, 5, noteFrom(degree(root, d) + 12), iSquare, 30);
            } else {
                put(p, r, 5, noteFrom(degree(root, d) + 12), 0, 0xFF, cmd('G'), 0x20);
            }
        }
        // plucks panned from side to side
        for (int r = 2; r < 64; r += 8) {
            put(p, r, 0, noteFrom(degree(root, (r / 8) % 5)), iPluck, 0xFF, cmd('S'), static_cast<uint8_t>(0x80 | ((r / 8) % 2 ? 0x3 : 0xC)));
        }
        put(p, 0, 1, noteFrom(root + 7), iPad, 28);
    }
    // Faster ending pattern.
    effect(b.pattern(5), 0, 4, cmd('T'), 150);
    b.orders = {0, 1, 0, 2, 3, 4, 0, 1, 2, 3, 4, 5, 0, 1, 3, 2, 4, 5, 0xFF};
    return b;
}

S3mBuilder space() {
    S3mBuilder b(5);
    b.title = "space";
    b.speed = 8;
    b.tempo = 100;
    b.globalVolume = 56;
    b.masterVolume = 0x80 | 0x30;
    b.defaultPan = 0xFC;
    const uint8_t pans[5] = {0x22, 0x2D, 0x27, 0x28, 0x27};
    for (int c = 0; c < 5; ++c) b.panBytes[c] = pans[c];
    addInstruments(b);
    const int roots[4] = {52, 48, 55, 50};
    for (int pi = 0; pi < 4; ++pi) {
        Pattern& p = b.pattern(pi);
        const int root = roots[pi];
        put(p, 0, 0, noteFrom(root), iPad, 36, cmd('R'), 0x42);
        put(p, 0, 1, noteFrom(root + 7), iPad, 30, cmd('H'), 0x14);
        put(p, 32, 1, 0xFF, 0, 0xFF, cmd('U'), 0x28);
        put(p, 0, 2, noteFrom(root - 12), iBass, 44);
        effect(p, 32, 2, cmd('E'), 0x02); // bass sinks slowly
        for (int r = 4; r < 64; r += 12) put(p, r, 3, noteFrom(degree(root, r % 7) + 12), iPluck, 40);
        for (int r = 8; r < 64; r += 16) put(p, r, 4, noteFrom(degree(root, 4) + 24), iSquare, 20, cmd('F'), 0x01);
        effect(p, 60, 0, cmd('D'), 0x40 - 0x30 + 0x04); // D14: slide down by 4
    }
    // Pattern 4: a short coda that breaks out early.
    Pattern& coda = b.pattern(4);
    put(coda, 0, 0, noteFrom(52), iPad, 40, cmd('D'), 0x01);
    put(coda, 0, 2, noteFrom(40), iBass, 40);
    effect(coda, 31, 1, cmd('C'), 0x00);
    b.orders = {0, 1, 2, 3, 0xFE, 1, 2, 3, 4, 0xFF};
    return b;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "Aufruf: %s VERZEICHNIS\n", argv[0]);
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    const struct { const char* name; S3mBuilder song; } songs[] = {
        {"tales06.s3m", tales06()}, {"cronolog.s3m", cronolog()}, {"space.s3m", space()}};
    for (const auto& s : songs) {
        if (!writeFile(dir / s.name, s.song.build())) {
            std::fprintf(stderr, "%s: %s kann nicht geschrieben werden\n", argv[0], (dir / s.name).c_str());
            return 1;
        }
    }
    return 0;
}
