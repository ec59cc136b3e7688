// The playback engine, tick by tick: timing, order and row control, cell processing and
// the effects, on modules built in code. The song's ticks are driven by hand at 44100 Hz
// (songTick / songMixPass) without starting the card's output.
#include <gtest/gtest.h>

#include <functional>

#include "sound/S3mFormat.h"
#include "sound/SSSdrvCard.h"
#include "sound/SSSdrvMixer.h"
#include "sound/s3m_fixture.h"
#include "support/CaseName.h"

using namespace s3m;
using s3mtest::Cell;
using s3mtest::cmd;
using s3mtest::Instrument;
using s3mtest::note;
using s3mtest::S3mBuilder;

namespace {

// The data counts 0 to 255 and starts over. With loop set, the loop covers the whole sample.
Instrument ramp(std::size_t frames, uint8_t volume = 50, bool loop = false) {
    Instrument in;
    for (std::size_t i = 0; i < frames; ++i) in.data.push_back(static_cast<uint8_t>(i));
    in.volume = volume;
    if (loop) {
        in.flags = 1;
        in.loopBegin = 0;
        in.loopEnd = static_cast<uint32_t>(frames);
    }
    return in;
}

} // namespace

// Tests change the song in b first and then call start(), which loads it; later changes to b have
// no effect on the loaded song. The engine's state is in the globals song, play, chans and drv,
// which the tests read directly.
class S3mEngine : public S3mFixture {
protected:
    S3mBuilder b{2};

    void SetUp() override {
        S3mFixture::SetUp();
        b.speed = 6;
        b.tempo = 125;
        // Cells count instruments from 1: instrument 1 has 20000 frames at volume 50 without a
        // loop, instrument 2 has 8000 looped frames at volume 40. 0 in a cell means no instrument.
        b.instruments = {ramp(20000), ramp(8000, 40, true)};
        // 0xFF ends the order list and is not played.
        b.orders = {0, 1, 0xFF};
        b.pattern(0);
        b.pattern(1);
    }
    void start(uint8_t loop = 0, uint8_t volume = 64) {
        ASSERT_EQ(load(b), 0);
        // Nothing activates the card here, so the output rate, from which step and chunk size are
        // worked out, must be set by hand before the song starts.
        drv.outputRate = 44100;
        ASSERT_FALSE(start_S3m(volume, loop).failed);
    }
    // The result is a handle on the channel's voice, not a copy: a value set through it is still
    // there when voice() is called again.
    static VoiceRecord voice(unsigned c) { return VoiceRecord::at(song.channels[c]); }
    // The order is in the high byte and the row in the low byte, so 0x010C is order 1, row 12.
    static uint16_t position() { return static_cast<uint16_t>(getPosition_S3m().value); }
    // Calls the song tick directly, past the division into sub-ticks and the fades that
    // songMixPass handles. The first tick after start() plays row 0.
    static void ticks(int n) {
        for (int i = 0; i < n; ++i) songTick(dmaRandomByte);
    }
    // The engine's own integer division, giving frames per output frame as 16.16 fixed point.
    // Period 1712 stands for 14317056 / 1712 = about 8363 Hz.
    uint32_t stepOf(uint32_t period) const { return play.stepConst / period; }
};

TEST_F(S3mEngine, Speed6Tempo125TicksAre882FramesAndRowsSixTicks) {
    start();
    // Tempo 125 gives 125 * 2 / 5 = 50 ticks per second, and 44100 / 50 = 882 frames.
    EXPECT_EQ(drv.chunkFrames.load(), 882);
    EXPECT_EQ(drv.subTicksPerTick.load(), 1);
    // The product needs 64 bits; only the quotient fits into 32.
    EXPECT_EQ(play.stepConst, static_cast<uint32_t>(14317056ull * 65536 / 44100));
    // The first sub-tick reads order 0, row 0; then a row every six sub-ticks.
    songMixPass(dmaRandomByte);
    EXPECT_EQ(position(), 0x0000);
    for (int i = 0; i < 5; ++i) songMixPass(dmaRandomByte);
    EXPECT_EQ(position(), 0x0000);
    songMixPass(dmaRandomByte);
    EXPECT_EQ(position(), 0x0001);
    // Row 1 has just begun, so 63 rows of six ticks lead past row 63 to row 0 of order 1.
    for (int i = 0; i < 6 * 63; ++i) songMixPass(dmaRandomByte);
    EXPECT_EQ(position(), 0x0100);
}

// Tempo 50 gives 20 ticks per second, that is 2205 frames per tick. Split in two and rounded down
// to an even number this is 1102. At speed 1 a row then lasts two mix passes.
TEST_F(S3mEngine, Tempo50TickSpansTwoChunks) {
    b.tempo = 50;
    b.speed = 1;
    start();
    EXPECT_EQ(drv.subTicksPerTick.load(), 2);
    EXPECT_EQ(drv.chunkFrames.load(), 1102);
    songMixPass(dmaRandomByte);
    EXPECT_EQ(position(), 0x0000);
    songMixPass(dmaRandomByte);
    EXPECT_EQ(position(), 0x0000);
    songMixPass(dmaRandomByte);
    EXPECT_EQ(position(), 0x0001);
}

TEST_F(S3mEngine, TempoCommandAbove32Only) {
    // 0x20 is 32 and is ignored; 0x21 is 33, the lowest tempo the command accepts.
    b.pattern(0).at(0, 0) = {0xFF, 0, 0xFF, cmd('T'), 0x20};
    b.pattern(0).at(1, 0) = {0xFF, 0, 0xFF, cmd('T'), 0x21};
    start();
    ticks(1);
    EXPECT_EQ(play.tempo, 125);
    EXPECT_EQ(drv.chunkFrames.load(), 882);
    ticks(6);
    EXPECT_EQ(play.tempo, 33);
    EXPECT_EQ(drv.subTicksPerTick.load(), 4); // q = 132
    // 441000 / 528 is 835 after rounding down, and the next lower even number is 834.
    EXPECT_EQ(drv.chunkFrames.load(), 834);   // 441000 / 528, even
}

TEST_F(S3mEngine, SpeedCommand) {
    b.pattern(0).at(0, 1) = {0xFF, 0, 0xFF, cmd('A'), 3};
    b.pattern(0).at(1, 1) = {0xFF, 0, 0xFF, cmd('A'), 0}; // 0 ignored
    start();
    ticks(1);
    EXPECT_EQ(play.speed, 3);
    // Row 0 already lasts only three ticks, so the new speed applies to the row that sets it.
    ticks(3);
    EXPECT_EQ(position(), 0x0001);
    // Had the 0 in row 1 been taken as a speed, row 2 would not come exactly three ticks later.
    ticks(3);
    EXPECT_EQ(position(), 0x0002);
}

TEST_F(S3mEngine, PatternBreakGoesToTheBcdRowOfTheNextOrder) {
    struct Case { uint8_t info; uint16_t expect; };
    // The info byte is read as two decimal digits: 0x12 is row 12 (0x0C). 0x70 would be row 70 and
    // is held at the last row, 63 (0x3F).
    for (const Case c : {Case{0x12, 0x010C}, Case{0x00, 0x0100}, Case{0x70, 0x013F}}) {
        SCOPED_TRACE(c.info);
        b.pattern(0).at(0, 0) = {0xFF, 0, 0xFF, cmd('C'), c.info};
        start();
        ticks(1);
        // The break waits for the end of its row, so the position is still order 0, row 0 after
        // the first tick.
        EXPECT_EQ(position(), 0x0000);
        ticks(6);
        EXPECT_EQ(position(), c.expect);
        unload_S3m();
    }
}

TEST_F(S3mEngine, JumpPastTheOrderCountGoesToOrderZeroAndJumpThenBreak) {
    b.orders = {0, 1, 2, 0xFF};
    b.pattern(2);
    b.pattern(1).at(0, 0) = {0xFF, 0, 0xFF, cmd('B'), 3};
    b.pattern(0).at(0, 0) = {0xFF, 0, 0xFF, cmd('B'), 2};
    b.pattern(0).at(0, 1) = {0xFF, 0, 0xFF, cmd('C'), 0x05};
    start(1);
    ticks(1);
    ticks(6);
    EXPECT_EQ(position(), 0x0205); // B then C in a later channel: row 5 of order 2
    // The new position takes effect at the next row change, which is why six more ticks are run
    // before it is checked.
    setPosition_S3m(1, 0);
    ticks(6);
    EXPECT_EQ(position(), 0x0100);
    ticks(6);
    EXPECT_EQ(position(), 0x0000); // B 3 >= orderCount 3 -> order 0
}

TEST_F(S3mEngine, OrderListWithMarkerEndsOrLoops) {
    // The marker 0xFE is passed over but keeps its place in the numbering, so pattern 5 is played
    // as order 2, not as order 1.
    b.orders = {3, 0xFE, 5, 0xFF};
    // Each pattern carries its own number as the volume in row 0, so cell[2] tells which pattern
    // is being played.
    for (int p = 0; p < 6; ++p) b.pattern(p).at(0, 0).volume = static_cast<uint8_t>(p);
    b.speed = 1;
    for (const uint8_t loop : {uint8_t{0}, uint8_t{1}}) {
        SCOPED_TRACE(int(loop));
        start(loop);
        ticks(1);
        EXPECT_EQ(position(), 0x0000);
        EXPECT_EQ(chans[0].cell[2], 3);
        ticks(64);
        EXPECT_EQ(position(), 0x0200); // the marker is skipped
        EXPECT_EQ(chans[0].cell[2], 5);
        // Ticks 1 to 64 play order 0 and ticks 65 to 128 order 2. The song is still on its last
        // row here; tick 129 ends it or starts it over.
        ticks(63);
        EXPECT_TRUE(drv.songStarted.load());
        ticks(1);
        if (loop) {
            EXPECT_TRUE(drv.songStarted.load());
            EXPECT_EQ(position(), 0x0000);
            EXPECT_EQ(chans[0].cell[2], 3);
        } else {
            EXPECT_FALSE(drv.songStarted.load());
            EXPECT_FALSE(drv.songRunning.load());
            // After the end the order byte reads 0xFF, which tells a finished song from one at
            // order 0.
            EXPECT_EQ(position() >> 8, 0xFF);
            EXPECT_EQ(drv.subTickRate10.load(), 1020); // idle tempo again
        }
        unload_S3m();
    }
}

TEST_F(S3mEngine, AnUnstoredPatternPlays64RowsWithoutCells) {
    // Pattern 2 packs to 64 bare end marks (length word 66) and is not stored.
    b.orders = {2, 0, 0xFF};
    b.pattern(2);
    b.pattern(0).at(0, 0) = {note(4, 0), 1, 0xFF, cmd('D'), 0x01};
    b.speed = 2;
    start();
    EXPECT_EQ(song.orderList[0], 0xFD);
    // At speed 2 tick 127 is the first tick of row 63, since (127 - 1) / 2 = 63.
    ticks(2 * 64 - 1);
    EXPECT_EQ(position(), 0x003F);
    EXPECT_EQ(voice(0).active(), 0);
    // Tick 129 starts order 1, whose note shows that playback goes on normally after the empty
    // pattern.
    ticks(2);
    EXPECT_EQ(position(), 0x0100);
    EXPECT_EQ(voice(0).active(), 1);
}

TEST_F(S3mEngine, CellsOfADisabledChannelBelowTheCountAreNotRead) {
    b.channelSettings[1] = 0x81; // disabled; channel 2 keeps the count at 3
    b.channelSettings[2] = 2;
    // The note and the speed command both leave a trace if this cell is read: the voice would
    // become active and the speed would drop to 2.
    b.pattern(0).at(0, 1) = {note(4, 0), 1, 0xFF, cmd('A'), 2};
    b.pattern(0).at(0, 2) = {note(4, 0), 1, 0xFF, 0xFF, 0xFF};
    start();
    ticks(1);
    ASSERT_EQ(song.channelCount, 3);
    EXPECT_EQ(voice(1).active(), 0);
    EXPECT_EQ(chans[1].cell[0], 0xFF);
    EXPECT_EQ(play.speed, 6);
    EXPECT_EQ(voice(2).active(), 1);
}

TEST_F(S3mEngine, ToneportamentoDoesNotRetrigger) {
    b.pattern(0).at(0, 0) = {note(4, 0), 1, 0xFF, 0xFF, 0xFF};
    b.pattern(0).at(1, 0) = {note(4, 4), 1, 0xFF, cmd('G'), 0x10};
    b.pattern(0).at(2, 0) = {0xFF, 0, 0xFF, cmd('G'), 0x00}; // goes on with the stored speed
    start();
    ticks(1);
    const uint32_t c4 = periodOf(note(4, 0), 8363);
    EXPECT_EQ(chans[0].period, c4);
    EXPECT_EQ(voice(0).step(), stepOf(c4));
    ticks(5);
    // The position is set to a value of the test's own: a restarted note would set it back to 0, a
    // slide leaves it alone. songTick does not mix, so it does not move by itself.
    voice(0).setPosInt(777);
    ticks(1); // row 1
    EXPECT_EQ(voice(0).posInt(), 777u);
    // The first tick of a row only stores the target. The slide runs on the remaining ticks, 0x10
    // * 4 = 64 period units each.
    EXPECT_EQ(chans[0].period, c4);
    EXPECT_EQ(chans[0].portaTarget, periodOf(note(4, 4), 8363));
    ticks(1);
    EXPECT_EQ(chans[0].period, c4 - 64);
    ticks(4);
    // Five sliding ticks in a row of six make 5 * 64 = 320.
    EXPECT_EQ(chans[0].period, c4 - 5 * 64);
    // The first of these ticks starts row 2 and does not slide; the second covers the rest of the
    // way and is stopped at the target.
    ticks(2);
    EXPECT_EQ(chans[0].period, periodOf(note(4, 4), 8363)); // never past the target
}

TEST_F(S3mEngine, InstrumentOnlyCellResetsVolumeWithoutRestart) {
    b.pattern(0).at(0, 0) = {note(4, 0), 1, 20, 0xFF, 0xFF};
    b.pattern(0).at(1, 0) = {0xFF, 1, 0xFF, 0xFF, 0xFF};
    b.pattern(0).at(2, 0) = {0xFF, 3, 0xFF, 0xFF, 0xFF}; // instrument 3 is empty (length 0)
    // Channel 1 has not played a note, so an instrument alone makes it active without starting the
    // sample.
    b.pattern(0).at(2, 1) = {0xFF, 1, 0xFF, 0xFF, 0xFF}; // silent channel: active, not running
    b.pattern(0).at(3, 0) = {0xFF, 4, 0xFF, 0xFF, 0xFF}; // instrument 4 does not exist
    // This becomes instrument 3; instrument 4 in row 3 is thus one past the end.
    b.instruments.push_back(Instrument{});
    start();
    ticks(1);
    EXPECT_EQ(voice(0).chanVolume(), 20);
    // The position shows whether the sample is restarted. The volume has to go from the cell's 20
    // to the instrument's own 50.
    voice(0).setPosInt(1234);
    ticks(6);
    EXPECT_EQ(voice(0).chanVolume(), 50);
    EXPECT_EQ(voice(0).posInt(), 1234u);
    EXPECT_EQ(voice(0).running(), 1);
    // 10 matches no instrument's volume, so it shows that neither the empty nor the unknown
    // instrument sets one.
    voice(0).setChanVolume(10);
    ticks(6);
    EXPECT_EQ(voice(0).chanVolume(), 10);
    EXPECT_EQ(voice(1).active(), 1);
    EXPECT_EQ(voice(1).running(), 0);
    ticks(6);
    EXPECT_EQ(voice(0).chanVolume(), 10);
}

TEST_F(S3mEngine, NoteOffStopsTheChannel) {
    b.pattern(0).at(0, 0) = {note(4, 0), 1, 0xFF, 0xFF, 0xFF};
    b.pattern(0).at(1, 0) = {s3mtest::kNoteOff, 0, 0xFF, 0xFF, 0xFF};
    start();
    ticks(1);
    EXPECT_EQ(voice(0).active(), 1);
    ticks(6);
    EXPECT_EQ(voice(0).active(), 0);
    EXPECT_EQ(voice(0).running(), 0);
}

TEST_F(S3mEngine, NoteDelayAndNoteCut) {
    // SDx holds the whole cell back for x ticks after the row's first tick, and SCx silences the
    // note x ticks after it. A delay of 7 does not fit into a row of six ticks.
    b.pattern(0).at(0, 0) = {note(4, 0), 1, 0xFF, cmd('S'), 0xD3};
    b.pattern(0).at(0, 1) = {note(4, 0), 1, 0xFF, cmd('S'), 0xD7};
    b.pattern(1).at(0, 0) = {note(4, 0), 1, 0xFF, cmd('S'), 0xC2};
    start();
    ticks(1);
    EXPECT_EQ(voice(0).active(), 0);
    ticks(2);
    EXPECT_EQ(voice(0).active(), 0); // elapsed 2
    ticks(1);
    EXPECT_EQ(voice(0).active(), 1); // third tick after the row
    EXPECT_EQ(voice(0).running(), 1);
    ticks(2);
    EXPECT_EQ(voice(1).active(), 0); // SD7 at speed 6 never plays

    // Six ticks have passed, so row 0 is complete and the next tick starts order 1.
    setPosition_S3m(1, 0);
    ticks(1);
    EXPECT_EQ(voice(0).active(), 1);
    ticks(1);
    EXPECT_EQ(voice(0).active(), 1);
    ticks(1);
    EXPECT_EQ(voice(0).active(), 0); // two ticks after the row
}

TEST_F(S3mEngine, NoteCutInMemoryActsBeforeADelayedNote) {
    // M does nothing but leaves 0xC2 in the info memory; the delayed cell of row 1 is
    // processed only on its tick, so until then the memory cuts the sounding note.
    b.pattern(0).at(0, 0) = {note(4, 0), 1, 0xFF, cmd('M'), 0xC2};
    b.pattern(0).at(1, 0) = {note(4, 4), 1, 0xFF, cmd('S'), 0xD4};
    start();
    // Six ticks of row 0 and the first of row 1. The note from row 0 still sounds, because the
    // delayed cell has not been processed.
    ticks(7); // row 1
    EXPECT_EQ(voice(0).active(), 1);
    ticks(1);
    EXPECT_EQ(voice(0).active(), 1);
    ticks(1);
    EXPECT_EQ(voice(0).active(), 0); // elapsed 2: cut
    ticks(2);
    EXPECT_EQ(voice(0).active(), 1); // elapsed 4: the delayed note
    EXPECT_EQ(chans[0].lastNote, note(4, 4));
    // The delayed cell replaces the memory only when it is played, so 0xC2 no longer acts after
    // that.
    EXPECT_EQ(chans[0].infoMemory, 0xD4);
}

TEST_F(S3mEngine, SampleOffset) {
    // The offset counts in units of 256 frames: 0x10 * 256 = 4096.
    b.pattern(0).at(0, 0) = {note(4, 0), 1, 0xFF, cmd('O'), 0x10};
    b.pattern(0).at(1, 0) = {note(4, 0), 1, 0xFF, cmd('O'), 0x50}; // 20480 >= 20000 frames
    start();
    ticks(1);
    EXPECT_EQ(voice(0).posInt(), 4096u);
    EXPECT_EQ(voice(0).active(), 1);
    ticks(6);
    // An offset behind the end of the sample stops the voice; it neither wraps nor starts from the
    // beginning.
    EXPECT_EQ(voice(0).active(), 0);
    EXPECT_EQ(voice(0).running(), 0);
}

TEST_F(S3mEngine, Retrigger) {
    // The low digit is the distance in ticks, the high digit the volume change. 8 leaves the
    // volume alone, while 2 takes off 2, so channel 1 goes from 40 to 38.
    b.pattern(0).at(0, 0) = {note(4, 0), 1, 40, cmd('Q'), 0x83};
    b.pattern(0).at(0, 1) = {note(4, 0), 1, 40, cmd('Q'), 0x23};
    start();
    ticks(1);
    struct Step { uint32_t pos0; uint8_t vol1; };
    // The row rewinds; then every third tick (4 and 7). Positions are set by hand before
    // each tick to see the rewind.
    const Step expect[] = {{55, 40}, {55, 40}, {0, 38}, {55, 38}, {55, 38}};
    int t = 2;
    for (const Step& s : expect) {
        voice(0).setPosInt(55);
        ticks(1);
        EXPECT_EQ(voice(0).posInt(), s.pos0) << "tick " << t;
        EXPECT_EQ(voice(0).chanVolume(), 40) << "tick " << t; // x = 8: no change
        EXPECT_EQ(voice(1).chanVolume(), s.vol1) << "tick " << t;
        ++t;
    }
}

TEST_F(S3mEngine, GlobalVolumeAndSongVolume) {
    // 0x50 is 80 and above the maximum of 64, so the global volume stays at 64. 0x20 in the next
    // row halves it.
    b.pattern(0).at(0, 0) = {note(4, 0), 1, 32, cmd('V'), 0x50};
    b.pattern(0).at(1, 0) = {0xFF, 0, 0xFF, cmd('V'), 0x20};
    b.globalVolume = 64;
    start(0, 200);
    ticks(1);
    EXPECT_EQ(play.globalVolume, 64);
    EXPECT_EQ(int824(voice(0).volume()), 200);
    EXPECT_EQ(voice(0).effVolume(), (202 * 32) >> 8);
    ticks(6);
    EXPECT_EQ(play.globalVolume, 32);
    // Song volume times global volume over 64: 200 * 32 / 64 = 100.
    EXPECT_EQ(int824(voice(0).volume()), 100);
    // The change also reaches a channel that has played no note.
    EXPECT_EQ(int824(voice(1).volume()), 100);
}

TEST_F(S3mEngine, SyncFlagIsReadOnce) {
    b.pattern(0).at(0, 0) = {0xFF, 0, 0xFF, cmd('W'), 5};
    start();
    EXPECT_EQ(getSync_S3m(5).value, 0u);
    ticks(1);
    // Asking for another number must not use up flag 5; reading flag 5 itself clears it.
    EXPECT_EQ(getSync_S3m(4).value, 0u);
    EXPECT_EQ(getSync_S3m(5).value, 1u);
    EXPECT_EQ(getSync_S3m(5).value, 0u);
}

TEST_F(S3mEngine, VibratoIsDroppedOnTheNextRowWithoutIt) {
    // Speed 4 moves the vibrato position by 16 per tick, and depth 8 scales the sine.
    b.pattern(0).at(0, 0) = {note(4, 0), 1, 0xFF, cmd('H'), 0x48};
    b.pattern(0).at(1, 0) = {0xFF, 0, 0xFF, 0xFF, 0xFF};
    start();
    ticks(1);
    const uint32_t base = stepOf(periodOf(note(4, 0), 8363));
    EXPECT_EQ(voice(0).step(), base);
    ticks(1); // vibPos 0: sine 0
    // The position is used first and advanced afterwards, so this tick still takes sine 0 and
    // changes nothing audible.
    EXPECT_EQ(chans[0].vibPos, 16);
    ticks(1); // pos 16: sine[4] = 98, depth 8: +24
    // 98 * 8 = 784, and 784 >> 5 = 24 period units are added for the step only.
    EXPECT_EQ(voice(0).step(), stepOf(periodOf(note(4, 0), 8363) + ((98 * 8) >> 5)));
    // These end row 0 with the vibrato still bending the step; the next tick starts row 1, which
    // must bring back the plain one.
    ticks(3);
    EXPECT_NE(voice(0).step(), base);
    ticks(1);
    EXPECT_EQ(voice(0).step(), base);
}

// Effects whose state over the ticks of two rows (speed 3) is a table.
struct TickCase {
    const char* name;
    Cell row0, row1;
    // Called after each tick and reduces the engine's state to one number, so volume, period, step
    // and note cases fit the same table.
    std::function<uint32_t()> probe;
    // The first three values belong to row 0 and the last three to row 1, so the fourth shows what
    // the first tick of a new row does.
    std::vector<uint32_t> expect; // after each of the six ticks
};

class S3mEngineTicks : public S3mEngine, public ::testing::WithParamInterface<int> {};

// Period of C-4 for a sample at 8363 Hz, to which the portamento cases add and subtract.
const uint32_t kC4 = 1712;
uint32_t volume0() { return VoiceRecord::at(song.channels[0]).chanVolume(); }
uint32_t period0() { return chans[0].period; }
uint32_t step0() { return VoiceRecord::at(song.channels[0]).step(); }
// The note (of octaves 4 and 5) that channel 0's step plays, 0 if none.
uint32_t note0() {
    // The high digit is the octave and the low digit the semitone, so the codes with a low digit
    // of 12 to 15 are no notes and are skipped.
    for (uint8_t n = 0x40; n < 0x60; ++n) {
        if ((n & 15) < 12 && play.stepConst / periodOf(n, 8363) == step0()) return n;
    }
    return 0;
}

// Built on the first call and shared by the test body and the test names. Info 0 repeats the
// stored one, so D00 goes on with 2 per tick. E10 adds 0x10 * 4 = 64 per tick, and the fine EF2
// adds 2 * 4 = 8 once: 1712 + 128 + 8 = 1848. FE3 takes off 3 once without the factor 4. Tremor
// I21 is silent for 1 + 1 ticks and then sounds for 2 + 1, across the row change.
const std::vector<TickCase>& tickCases() {
    static const std::vector<TickCase> cases = {
        {"D02 slides down on ticks", {0x40, 1, 32, cmd('D'), 0x02}, {0xFF, 0, 0xFF, cmd('D'), 0x00}, volume0, {32, 30, 28, 28, 26, 24}},
        {"D20 slides up on ticks", {0x40, 1, 60, cmd('D'), 0x20}, {0xFF, 0, 0xFF, cmd('D'), 0x00}, volume0, {60, 62, 64, 64, 64, 64}},
        {"DF2 fine down on the row", {0x40, 1, 32, cmd('D'), 0xF2}, {0xFF, 0, 0xFF, cmd('D'), 0x00}, volume0, {30, 30, 30, 28, 28, 28}},
        {"D3F fine up on the row", {0x40, 1, 32, cmd('D'), 0x3F}, {0xFF, 0, 0xFF, 0xFF, 0xFF}, volume0, {35, 35, 35, 35, 35, 35}},
        {"D0F slides down by 15", {0x40, 1, 32, cmd('D'), 0x0F}, {0xFF, 0, 0xFF, 0xFF, 0xFF}, volume0, {32, 17, 2, 2, 2, 2}},
        {"E10 portamento down on ticks", {0x40, 1, 0xFF, cmd('E'), 0x10}, {0xFF, 0, 0xFF, cmd('E'), 0xF2}, period0, {kC4, kC4 + 64, kC4 + 128, kC4 + 136, kC4 + 136, kC4 + 136}},
        {"FE3 extra fine up on the row", {0x40, 1, 0xFF, cmd('F'), 0xE3}, {0xFF, 0, 0xFF, cmd('F'), 0x01}, period0, {kC4 - 3, kC4 - 3, kC4 - 3, kC4 - 3, kC4 - 7, kC4 - 11}},
        {"J37 arpeggio", {0x40, 1, 0xFF, cmd('J'), 0x37}, {0xFF, 0, 0xFF, 0xFF, 0xFF}, note0, {0x40, 0x43, 0x47, 0x40, 0x40, 0x40}},
        {"I21 tremor", {0x40, 1, 32, cmd('I'), 0x21}, {0xFF, 0, 0xFF, cmd('I'), 0x21}, volume0, {0, 0, 32, 32, 32, 0}},
        {"R tremolo square", {0x40, 1, 32, cmd('S'), 0x42}, {0xFF, 0, 0xFF, cmd('R'), 0x84}, volume0, {32, 32, 32, 32, 40, 40}},
        {"K keeps vibrato and slides", {0x40, 1, 32, cmd('H'), 0x11}, {0xFF, 0, 0xFF, cmd('K'), 0x02}, volume0, {32, 32, 32, 32, 30, 28}},
    };
    return cases;
}

TEST_P(S3mEngineTicks, TickByTick) {
    const TickCase& c = tickCases()[GetParam()];
    SCOPED_TRACE(c.name);
    // Two rows at speed 3 give the six ticks for which each case lists a value.
    b.speed = 3;
    b.pattern(0).at(0, 0) = c.row0;
    b.pattern(0).at(1, 0) = c.row1;
    start();
    for (std::size_t t = 0; t < c.expect.size(); ++t) {
        ticks(1);
        EXPECT_EQ(c.probe(), c.expect[t]) << "tick " << t + 1;
    }
}

// The upper bound is exclusive and must equal the number of table entries: a case added without
// raising it is not run, and a bound that is too high reads past the table.
INSTANTIATE_TEST_SUITE_P(Effects, S3mEngineTicks, ::testing::Range(0, 11), [](const ::testing::TestParamInfo<int>& i) {
    return testsupport::CaseName(tickCases()[static_cast<std::size_t>(i.param)].name);
});

TEST_F(S3mEngine, PatternLoopAndPatternDelay) {
    b.speed = 1;
    // SB0 marks row 2 as the start of the loop and SB1 in row 4 repeats it once; the second pass
    // goes on to row 5. SE2 there holds the row for two further row lengths.
    b.pattern(0).at(2, 0) = {0xFF, 0, 0xFF, cmd('S'), 0xB0};
    b.pattern(0).at(4, 0) = {0xFF, 0, 0xFF, cmd('S'), 0xB1};
    b.pattern(0).at(5, 0) = {0xFF, 0, 0xFF, cmd('S'), 0xE2};
    start();
    std::vector<uint16_t> rows;
    for (int i = 0; i < 9; ++i) {
        ticks(1);
        rows.push_back(position());
    }
    // 0 1 2 3 4 (loop back to 2) 2 3 4 5, then row 5 held for two more rows
    EXPECT_EQ(rows, (std::vector<uint16_t>{0, 1, 2, 3, 4, 2, 3, 4, 5}));
    // At speed 1 each tick is a row, so ticks 10 and 11 are the two held ones and tick 12 moves
    // on.
    ticks(2);
    EXPECT_EQ(position(), 5);
    ticks(1);
    EXPECT_EQ(position(), 6);
}

TEST_F(S3mEngine, PanningAndFinetuneSpecials) {
    b.pattern(0).at(0, 0) = {0xFF, 0, 0xFF, cmd('S'), 0x8F};
    b.pattern(0).at(0, 1) = {0xFF, 0, 0xFF, cmd('S'), 0x2F};
    // There is no instrument in this cell, so the rate set by the finetune command in row 0 stays
    // in force and decides the period.
    b.pattern(0).at(1, 1) = {note(4, 0), 0, 0xFF, 0xFF, 0xFF};
    start();
    ticks(1);
    EXPECT_EQ(int824(voice(0).panning()), 64);
    EXPECT_EQ(voice(1).c2spd(), 8757);
    ticks(6);
    EXPECT_EQ(chans[1].period, periodOf(note(4, 0), 8757));
}

TEST_F(S3mEngine, SetPositionBeforeStartAndStartAtThatOrder) {
    b.orders.clear();
    // 18 orders, so that order 15 exists; only the two patterns from SetUp are needed.
    for (int i = 0; i < 18; ++i) b.orders.push_back(static_cast<uint8_t>(i % 2));
    b.orders.push_back(0xFF);
    ASSERT_EQ(load(b), 0);
    drv.outputRate = 44100;
    // Set between loading and starting, and therefore without the start() helper, which does both
    // at once. This form of the call reports its result in SSSresult.
    setPositionS3m(15, 0);
    EXPECT_EQ(SSSresult, 0);
    startS3m(160, NOLOOP);
    songMixPass(dmaRandomByte);
    EXPECT_EQ(position(), 0x0F00);

    // A later start without a new position begins at the top again.
    stop_S3m(0);
    startS3m(160, NOLOOP);
    songMixPass(dmaRandomByte);
    EXPECT_EQ(position(), 0x0000);

    // setPosition_S3m(0, 12) on a playing song continues at row 12 of order 0.
    setPosition_S3m(0, 12);
    // Five passes finish row 0 and the sixth starts the row that was asked for.
    for (int i = 0; i < 6; ++i) songMixPass(dmaRandomByte);
    EXPECT_EQ(position(), 0x000C);
}

TEST_F(S3mEngine, StopWithFadeKeepsReportingTheLastRow) {
    b.speed = 1;
    start(1, 160);
    for (int i = 0; i < 10; ++i) songMixPass(dmaRandomByte);
    EXPECT_EQ(position(), 9);
    stopS3m(2000);
    EXPECT_EQ(SSSresult, 0);
    // With a fade time the song goes on playing until the fade is done; only then do the flags
    // drop.
    EXPECT_TRUE(drv.songStarted.load());
    // 2000 ms at 50 sub-ticks per second (tempo 125) is 100 sub-ticks; the step rounds
    // down, so a 101st sub-tick reaches the target and stops without a song tick.
    int passes = 0;
    while (drv.songStarted.load() && passes < 1000) {
        songMixPass(dmaRandomByte);
        ++passes;
    }
    EXPECT_EQ(passes, 101);
    EXPECT_FALSE(drv.songRunning.load());
    // 10 ticks before the fade and 100 during it make 110, so the last row played is number 109
    // from the start: row 45 of order 1.
    EXPECT_EQ(position(), 0x0100 | (9 + 100 - 64));
    const uint16_t last = position();
    EXPECT_EQ(getPosition_S3m().value, last);
}

TEST_F(S3mEngine, PauseAndContinueWithFades) {
    b.speed = 1;
    start(1, 100);
    songMixPass(dmaRandomByte);
    ASSERT_FALSE(pause_S3m(0).failed);
    // A paused song does not run but still counts as started, which lets it be continued.
    EXPECT_FALSE(drv.songRunning.load());
    EXPECT_TRUE(drv.songStarted.load());
    ASSERT_FALSE(continue_S3m(200).failed);
    EXPECT_TRUE(drv.songRunning.load());
    // 200 ms at 50 sub-ticks per second are ten passes, after which the old volume must be reached
    // and the fade over.
    for (int i = 0; i < 10; ++i) songMixPass(dmaRandomByte);
    EXPECT_EQ(int824(play.songVolume), 100);
    EXPECT_EQ(songFade.dir.load(), 0);
}

TEST_F(S3mEngine, SongOperationsWithoutASong) {
    EXPECT_EQ(start_S3m(1, 0).value, errNoSong);
    EXPECT_EQ(stop_S3m(0).value, errNoSong);
    EXPECT_EQ(pause_S3m(0).value, errNoSong);
    EXPECT_EQ(continue_S3m(0).value, errNoSong);
    EXPECT_EQ(setVolume_S3m(1, 0, 0).value, errNoSong);
    EXPECT_EQ(setPosition_S3m(0, 0).value, errNoSong);
    EXPECT_EQ(getPosition_S3m().value, errNoSong);
    EXPECT_EQ(getSync_S3m(0).value, errNoSong);
    // The same start through the form that returns nothing and leaves its result in SSSresult.
    startS3m(10, LOOP);
    EXPECT_EQ(SSSresult, errNoSong);
}

TEST_F(S3mEngine, BreakOutOfTheLastOrderEndsASongWithoutLoop) {
    b.speed = 1;
    // Order 1 is the last one, so the break has no next order to go to: the song either ends or
    // goes back to order 0.
    b.pattern(1).at(3, 0) = {0xFF, 0, 0xFF, cmd('C'), 0x00};
    for (const uint8_t loop : {uint8_t{0}, uint8_t{1}}) {
        SCOPED_TRACE(int(loop));
        start(loop);
        // 64 ticks play order 0 and four more reach row 3; the break then acts on the following
        // tick.
        ticks(64 + 4); // order 1, row 3
        EXPECT_EQ(position(), 0x0103);
        ticks(1);
        if (loop) {
            EXPECT_EQ(position(), 0x0000);
        } else {
            EXPECT_FALSE(drv.songStarted.load());
            EXPECT_EQ(position() >> 8, 0xFF);
        }
        unload_S3m();
    }
}
