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

#include "RenderCommandLine.h"
#include "S3mRender.h"

int main(int argc, char** argv) {
    s3mrender::RenderOptions o;
    if (const int status = s3mrender::parseCommandLine(argc, argv, o); status >= 0) return status;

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
