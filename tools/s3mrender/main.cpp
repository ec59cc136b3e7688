// s3mrender FILE OUT.wav [--rate N] [--mono] [--bits 8|16] [--loop] [--card ...] [--max S]
//           [--voices TRACE]
// Plays a module through the program's sound stack on the simulated machine and writes
// what the emulated card played. Without --loop a song ends at its end mark or where it
// comes back to an order and row it has played with the same pattern loop state; with
// --loop it plays until --max. The file ends with the song. Ends with "duration SECONDS s,
// speed N x real time" (read by the render checks and the speed benchmark).
// --voices also writes the voice trace that the bare-loop reference s3mbare replays.
// Exit codes: 0 rendered, 1 no sound card, 2 the module did not load (also a missing
// file) or the command line was wrong.
#include <cstdio>
#include <map>

#include "S3mRender.h"
#include "host/CommandLine.h"

int main(int argc, char** argv) {
    CLI::App app{"Spielt ein S3M-Modul über die emulierte Soundkarte ab und schreibt, was sie ausgibt,\n"
                 "in eine WAV-Datei.",
                 "s3mrender"};
    host::commandline::MakeGerman(app);
    s3mrender::RenderOptions o;
    bool mono = false;
    int bits = 16;
    std::string card = "sb16";
    app.add_option("MODUL", o.module, "das S3M-Modul")->required()->type_name("");
    app.add_option("AUSGABE", o.wavOut, "die WAV-Datei, die geschrieben wird")->required()->type_name("");
    app.add_option("--rate", o.rateHz, "Ausgaberate in Hz")->check(host::commandline::Between(5000, 44100))->type_name("HZ");
    app.add_flag("--mono", mono, "Mono-Ausgabe");
    app.add_option("--bits", bits, "Bits je Abtastwert")->check(host::commandline::OneOf({"8", "16"}))->type_name("BITS");
    app.add_flag("--loop", o.loop, "das Lied wiederholen (bis --max)");
    app.add_option("--card", card, "die Soundkarte")
        ->check(host::commandline::OneOf({"sb16", "sbpro", "sb20", "sb1"}))
        ->type_name("KARTE");
    app.add_option("--max", o.maxSeconds, "Liedsekunden, nach denen abgebrochen wird")
        ->check(host::commandline::Positive())
        ->type_name("SEKUNDEN");
    app.add_option("--voices", o.voiceTrace, "schreibt die gemischten Stimmen in diese Datei (für s3mbare)")
        ->type_name("DATEI");
    if (const int status = host::commandline::Parse(app, argc, argv); status >= 0) return status;

    static const std::map<std::string, machine::SoundModel> cards = {
        {"sb16", machine::SoundModel::Sb16}, {"sbpro", machine::SoundModel::SbPro},
        {"sb20", machine::SoundModel::Sb20}, {"sb1", machine::SoundModel::Sb1}};
    o.card = cards.at(card);
    o.stereo = !mono;
    o.bits = static_cast<uint8_t>(bits);

    const s3mrender::RenderResult r = s3mrender::render(o);
    if (r.exitCode == 1 && r.soundError == 0) {
        std::fprintf(stderr, "s3mrender: %s lässt sich nicht abspielen (keine Soundkarte gefunden)\n",
                     o.module.c_str());
    }
    if (r.exitCode != 0) {
        std::printf("\n");
        return r.exitCode;
    }
    const double speed = r.wallSeconds > 0 ? r.songSeconds / r.wallSeconds : 0;
    std::printf("duration %.3f s%s, speed %.0f x real time\n", r.songSeconds, r.cut ? " cut" : "", speed);
    return 0;
}
