// The song through the whole stack: driver, mixer and the emulated Sound Blaster on the
// simulated clock, with the card's output captured in a WAV file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "sound/s3m_fixture.h"

using s3mtest::cmd;
using s3mtest::Instrument;
using s3mtest::note;
using s3mtest::S3mBuilder;

// The order inside matters: the capture can be read only after the machine is shut down, so each
// test advances the clock through all its phases first and calls played() last.
class S3mPlayback : public S3mFixture {
protected:
    void configure(machine::MachineConfig& c) override {
        S3mFixture::configure(c);
        c.audio = machine::AudioOut::WavFile;
        c.audioWavFile = (dir() / "out.wav").string();
    }
    // 16-bit stereo frames the card played, read back after the machine is gone.
    std::vector<int16_t> played() {
        stopMachine();
        const std::string wav = readFile("out.wav");
        // A plain PCM WAV header takes 44 bytes, and the rest is two bytes per value. Left and
        // right alternate, so frame n starts at element 2n.
        std::vector<int16_t> s((wav.size() - 44) / 2);
        std::memcpy(s.data(), wav.data() + 44, s.size() * 2);
        return s;
    }
    // Goes down in the reverse of start-up order. The flags are checked first because a song or an
    // activation may already have ended, and a second call would return an error.
    void stopMachine() {
        if (drv.active.load()) deactivate_SoundSystem();
        if (drv.initialised.load()) exit_SoundSystem();
        machine_.reset();
    }
    static S3mBuilder tone() {
        S3mBuilder b(2);
        Instrument square;
        // Unsigned 8-bit samples rest at 0x80, so 0xC0 and 0x40 swing 64 either way. With the loop
        // over all 64 bytes the note never runs out.
        for (int i = 0; i < 64; ++i) square.data.push_back(i < 32 ? 0xC0 : 0x40);
        square.flags = 1;
        square.loopEnd = 64;
        b.instruments = {square};
        b.speed = 6;
        b.tempo = 125;
        b.orders = {0, 0, 0xFF};
        b.pattern(0).at(0, 0) = {note(4, 0), 1, 64, 0xFF, 0xFF};
        b.pattern(0).at(0, 1) = {note(5, 0), 1, 32, cmd('S'), 0x8C};
        return b;
    }
};

TEST_F(S3mPlayback, StopWithFadeThenSilenceAndLastRowKept) {
    ASSERT_EQ(load(tone()), 0);
    activateSoundSystem(44100, STEREO, BIT16, 255, 128, 128, 1);
    ASSERT_EQ(SSSresult, 0);
    startS3m(255, LOOP);
    advanceMs(1000);
    const uint16_t before = static_cast<uint16_t>(getPosition_S3m().value);
    EXPECT_EQ(before >> 8, 0);
    // At speed 6 and tempo 125 a row lasts 6 * 20 = 120 ms, so 1000 ms reaches row 8. Asking for 7
    // leaves one row of slack.
    EXPECT_GE(before & 0xFF, 7);
    stopS3m(2000);
    EXPECT_TRUE(drv.songStarted.load()); // returns at once
    advanceMs(1900);
    EXPECT_TRUE(drv.songStarted.load());
    advanceMs(200);
    EXPECT_FALSE(drv.songStarted.load());
    const uint16_t last = static_cast<uint16_t>(getPosition_S3m().value);
    advanceMs(500);
    EXPECT_EQ(getPosition_S3m().value, last);

    const std::vector<int16_t> s = played();
    ASSERT_GT(s.size(), 2u * 44100 * 3);
    auto peak = [&](double fromS, double toS) {
        int m = 0;
        // Seconds become a whole frame number before doubling, so a window starts on a left value.
        // Widening to int keeps abs(-32768) in range.
        for (std::size_t i = static_cast<std::size_t>(fromS * 44100) * 2; i < static_cast<std::size_t>(toS * 44100) * 2 && i < s.size(); ++i) {
            m = std::max(m, std::abs(int{s[i]}));
        }
        return m;
    };
    // The fade runs from 1 s to 3 s. The three windows lie before it, in its last fifth and after
    // it, clear of the edges.
    const int loud = peak(0.2, 0.9);
    EXPECT_GT(loud, 1000);
    EXPECT_LT(peak(2.6, 2.9), loud);     // fading
    EXPECT_EQ(peak(3.3, 3.5), 0);        // stopped: silence
}

TEST_F(S3mPlayback, NonLoopingSongEndsByItselfAtItsLength) {
    S3mBuilder b = tone();
    // One pass of the pattern instead of two, so the end comes after 7.68 s, between the two
    // checks.
    b.orders = {0, 0xFF};
    ASSERT_EQ(load(b), 0);
    activateSoundSystem(44100, STEREO, BIT16, 255, 128, 128, 1);
    startS3m(255, NOLOOP);
    // 64 rows of 6 ticks at 20 ms: 7.68 s
    advanceMs(7600);
    EXPECT_TRUE(drv.songStarted.load());
    advanceMs(200);
    EXPECT_FALSE(drv.songStarted.load());
    EXPECT_EQ(getPosition_S3m().value >> 8, 0xFFu);
    EXPECT_EQ(drv.subTickRate10.load(), 1020);
}
