// Where s3mrender ends a song: at the end mark, or where the song comes back to a row it
// has played with the same pattern loop state; with --loop only at --max. The WAV file
// ends with the song (its only extra is the lead-in before the first tick: the driver's two
// chunks of silence, and the ring the card may play before the driver's first pass).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "S3mRender.h"
#include "sound/SSSdrv.h"
#include "support/S3mBuilder.h"

using s3mtest::cmd;
using s3mtest::S3mBuilder;

namespace {

constexpr double kTick = 0.01; // speed 1, tempo 250: one row per 10 ms tick

// One channel playing a looped sample from row 0, one row per tick.
S3mBuilder fastSong(std::vector<uint8_t> orders, int patterns) {
    S3mBuilder b(1);
    b.speed = 1;
    b.tempo = 250;
    s3mtest::Instrument in;
    for (int i = 0; i < 256; ++i) in.data.push_back(static_cast<uint8_t>(i));
    in.flags = 1;
    in.loopEnd = 256;
    b.instruments = {in};
    b.orders = std::move(orders);
    for (int p = 0; p < patterns; ++p) b.pattern(static_cast<std::size_t>(p));
    b.pattern(0).at(0, 0) = {s3mtest::note(4, 0), 1, 0xFF, 0xFF, 0xFF};
    return b;
}

struct Rendered {
    s3mrender::RenderResult result;
    double wavSeconds = 0;
    double soundingSeconds = 0; // from the first to the last byte that is not silence
};

double soundingSeconds(const std::filesystem::path& wav, uint32_t rateHz) {
    std::ifstream in(wav, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::size_t first = 0, last = 0;
    bool any = false;
    for (std::size_t i = 44; i < bytes.size(); ++i) {
        if (static_cast<uint8_t>(bytes[i]) == 0x80) continue; // 8-bit silence
        if (!any) first = i;
        any = true;
        last = i;
    }
    return any ? static_cast<double>(last + 1 - first) / rateHz : 0.0;
}

Rendered renderSong(const S3mBuilder& b, bool loop, double maxSeconds) {
    const auto dir = std::filesystem::temp_directory_path();
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    const auto module = dir / ("velmora-render-" + name + ".s3m");
    const auto wav = dir / ("velmora-render-" + name + ".wav");
    {
        const std::vector<uint8_t> bytes = b.build();
        std::ofstream(module, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                      static_cast<std::streamsize>(bytes.size()));
    }
    resetSoundDriver();
    s3mrender::RenderOptions o;
    o.module = module.string();
    o.wavOut = wav.string();
    o.rateHz = 11025;
    o.stereo = false;
    o.bits = 8;
    o.loop = loop;
    o.maxSeconds = maxSeconds;
    Rendered r;
    r.result = s3mrender::render(o);
    resetSoundDriver();
    const auto bytes = std::filesystem::file_size(wav);
    r.wavSeconds = static_cast<double>(bytes - 44) / o.rateHz;
    r.soundingSeconds = soundingSeconds(wav, o.rateHz);
    std::filesystem::remove(module);
    std::filesystem::remove(wav);
    return r;
}

struct EndCase {
    const char* what;
    S3mBuilder song;
    int ticks; // rows played before the song ends
};

std::vector<EndCase> endCases() {
    std::vector<EndCase> cases;
    {
        S3mBuilder b = fastSong({0, 0xFF}, 1);
        cases.push_back({"end mark after one pattern", b, 64});
    }
    {
        // Order 1 jumps back to order 0 on its row 3: order 0, row 0 comes round again.
        S3mBuilder b = fastSong({0, 1, 0xFF}, 2);
        b.pattern(1).at(3, 0) = {0xFF, 0, 0xFF, cmd('B'), 0};
        cases.push_back({"jump back to order 0", b, 64 + 4});
    }
    {
        // Rows 0..3 three times over (SB0, then SB2 on row 3), rows 4..7, then a break
        // into the end mark. The repeats differ in their loop count, so they play.
        S3mBuilder b = fastSong({0, 0xFF}, 1);
        b.pattern(0).at(0, 0).command = cmd('S');
        b.pattern(0).at(0, 0).info = 0xB0;
        b.pattern(0).at(3, 0) = {0xFF, 0, 0xFF, cmd('S'), 0xB2};
        b.pattern(0).at(7, 0) = {0xFF, 0, 0xFF, cmd('C'), 0};
        cases.push_back({"pattern loop", b, 3 * 4 + 4});
    }
    {
        // A break on row 2 leaves the loop started on row 0 open; order 1 jumps back to
        // order 0, whose row 0 now starts with that loop state (new) and whose row 1
        // then repeats the first pass.
        S3mBuilder b = fastSong({0, 1, 0xFF}, 2);
        b.pattern(0).at(0, 0).command = cmd('S');
        b.pattern(0).at(0, 0).info = 0xB0;
        b.pattern(0).at(2, 0) = {0xFF, 0, 0xFF, cmd('C'), 0};
        b.pattern(0).at(4, 0) = {0xFF, 0, 0xFF, cmd('S'), 0xB1};
        b.pattern(1).at(0, 0) = {0xFF, 0, 0xFF, cmd('B'), 0};
        cases.push_back({"break inside a loop", b, 3 + 1 + 1});
    }
    return cases;
}

} // namespace

TEST(S3mRenderEnd, SongsEndWhereTheyRepeatOrAtTheEndMark) {
    for (const EndCase& c : endCases()) {
        SCOPED_TRACE(c.what);
        const Rendered r = renderSong(c.song, false, 30);
        ASSERT_EQ(r.result.exitCode, 0);
        EXPECT_FALSE(r.result.cut);
        EXPECT_NEAR(r.result.songSeconds, c.ticks * kTick, kTick / 2);
        // The file holds the lead-in and the song, no more.
        EXPECT_GE(r.wavSeconds, r.result.songSeconds);
        EXPECT_LT(r.wavSeconds - r.result.songSeconds, 0.1);
        // Its note sounds from the first tick to the last: none of the song is cut off.
        EXPECT_NEAR(r.soundingSeconds, r.result.songSeconds, kTick);
    }
}

TEST(S3mRenderEnd, LoopPlaysOnUntilTheCut) {
    S3mBuilder b = fastSong({0, 1, 0xFF}, 2);
    b.pattern(1).at(3, 0) = {0xFF, 0, 0xFF, cmd('B'), 0};
    const Rendered r = renderSong(b, true, 2.5);
    ASSERT_EQ(r.result.exitCode, 0);
    EXPECT_TRUE(r.result.cut);
    EXPECT_NEAR(r.result.songSeconds, 2.5, 1e-3);
    EXPECT_LT(r.wavSeconds - r.result.songSeconds, 0.1);
    EXPECT_NEAR(r.soundingSeconds, r.result.songSeconds, kTick);
}
