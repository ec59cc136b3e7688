// s3mrender FILE OUT.wav [--rate N] [--mono] [--bits 8|16] [--loop] [--card ...] [--max S]
// Plays a module through the program's sound stack on the simulated machine and writes
// what the emulated card played. Without --loop a song ends at its end mark or where it
// comes back to an order and row it has played with the same pattern loop state; with
// --loop it plays until --max. The file ends with the song. Ends with "duration SECONDS s,
// speed N x real time".
// Exit codes: 0 rendered, 1 no sound card, 2 the module did not load (also a missing file).
#include <CLI/CLI.hpp>

#include <cstdio>
#include <map>

#include "S3mRender.h"

int main(int argc, char** argv) {
    CLI::App app{"Renders an S3M module through the emulated Sound Blaster into a WAV file"};
    s3mrender::RenderOptions o;
    bool mono = false;
    int bits = 16;
    std::string card = "sb16";
    app.add_option("FILE", o.module, "S3M module")->required();
    app.add_option("OUT", o.wavOut, "WAV file to write")->required();
    app.add_option("--rate", o.rateHz, "output rate in Hz (5000..44100)")->check(CLI::Range(5000, 44100));
    app.add_flag("--mono", mono, "mono output");
    app.add_option("--bits", bits, "8 or 16")->check(CLI::IsMember({8, 16}));
    app.add_flag("--loop", o.loop, "loop the song (cut at --max)");
    app.add_option("--card", card, "sb16, sbpro, sb20 or sb1")->check(CLI::IsMember({"sb16", "sbpro", "sb20", "sb1"}));
    app.add_option("--max", o.maxSeconds, "song seconds after which the render is cut")->check(CLI::PositiveNumber);
    CLI11_PARSE(app, argc, argv);

    static const std::map<std::string, machine::SoundModel> cards = {
        {"sb16", machine::SoundModel::Sb16}, {"sbpro", machine::SoundModel::SbPro},
        {"sb20", machine::SoundModel::Sb20}, {"sb1", machine::SoundModel::Sb1}};
    o.card = cards.at(card);
    o.stereo = !mono;
    o.bits = static_cast<uint8_t>(bits);

    const s3mrender::RenderResult r = s3mrender::render(o);
    if (r.exitCode == 1 && r.soundError == 0) {
        std::fprintf(stderr, "s3mrender: cannot render %s (no sound card found)\n", o.module.c_str());
    }
    if (r.exitCode != 0) {
        std::printf("\n");
        return r.exitCode;
    }
    const double speed = r.wallSeconds > 0 ? r.songSeconds / r.wallSeconds : 0;
    std::printf("duration %.3f s%s, speed %.0f x real time\n", r.songSeconds, r.cut ? " cut" : "", speed);
    return 0;
}
