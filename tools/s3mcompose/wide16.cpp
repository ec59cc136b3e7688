// velmora-s3mwide16 FILE: writes a 32-channel module whose samples are all 16-bit, the
// heaviest load for the mixer's 16-bit voices (a benchmark module, about a minute long).
// Four looped 16-bit instruments (sine, triangle, saw, a decaying noise burst) play on
// every channel, each channel with its own pan, volume and a note change every few rows.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "ModuleBytes.h"
#include "support/S3mBuilder.h"

using s3mtest::Instrument;
using s3mtest::S3mBuilder;
using s3mcompose::push16;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kPeriod = 32;   // frames of one period at C-4
constexpr int kLoop = kPeriod * 16;

Instrument looped(double (*wave)(int), int lead) {
    Instrument in;
    for (int i = 0; i < lead + kLoop; ++i) push16(in.data, wave(i));
    in.flags = 1 | 4; // looped, 16-bit
    in.loopBegin = static_cast<uint32_t>(lead) * 2;
    in.loopEnd = static_cast<uint32_t>(lead + kLoop) * 2;
    return in;
}

double sine(int i) { return 0.8 * std::sin(2 * kPi * i / kPeriod); }
double triangle(int i) {
    const double p = static_cast<double>(i % kPeriod) / kPeriod;
    return 0.8 * (p < 0.5 ? 4 * p - 1 : 3 - 4 * p);
}
double saw(int i) { return 0.7 * (2.0 * (i % kPeriod) / kPeriod - 1); }
double burst(int i) {
    uint32_t s = 0x9E3779B9u * static_cast<uint32_t>(i + 1);
    s ^= s >> 15;
    return (static_cast<double>(s & 0xFFFF) / 32768.0 - 1) * std::exp(-i / 3000.0) * 0.6;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "Aufruf: %s DATEI\n", argv[0]);
        return 2;
    }
    S3mBuilder b(32);
    b.title = "wide16";
    b.speed = 6;
    b.tempo = 125;
    b.masterVolume = 0x80 | 0x30;
    b.defaultPan = 0xFC;
    for (int c = 0; c < 32; ++c) b.panBytes[c] = static_cast<uint8_t>(0x20 | (c * 5 % 16));
    b.instruments = {looped(sine, 0), looped(triangle, 0), looped(saw, 0), looped(burst, 8192)};
    const int scale[8] = {0, 2, 4, 5, 7, 9, 11, 12};
    for (int pi = 0; pi < 4; ++pi) {
        auto& p = b.pattern(static_cast<size_t>(pi));
        for (int c = 0; c < 32; ++c) {
            const int every = 4 + (c % 4) * 4;
            for (int r = (c % 4); r < 64; r += every) {
                const int semis = 36 + (c % 3) * 12 + scale[(r / every + c + pi) % 8];
                auto& cell = p.at(r, c);
                cell.note = s3mtest::note(semis / 12, semis % 12);
                cell.instrument = static_cast<uint8_t>(1 + (c + r / every) % 4);
                cell.volume = static_cast<uint8_t>(24 + (c * 7 + r) % 40);
            }
        }
    }
    b.orders = {0, 1, 2, 3, 0, 1, 2, 3, 0xFF};
    if (!s3mcompose::writeFile(argv[1], b.build())) {
        std::fprintf(stderr, "%s: %s kann nicht geschrieben werden\n", argv[0], argv[1]);
        return 1;
    }
    return 0;
}
