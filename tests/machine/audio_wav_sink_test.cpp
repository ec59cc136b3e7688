/*
 * Checks the WAV file sink by playing blocks into it and comparing the bytes on disk with a header
 * from the WAV builder plus the expected samples. The fixture gives each test its own temporary
 * path, reads the whole file back and builds the header to compare with. Some tests look while the
 * sink is open, when full blocks are on disk; the final length is compared after the sink is
 * destroyed, so a scope end or reset must come before that read.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "machine/AudioSink.h"
#include "support/WavBuilder.h"

namespace {

using machine::AudioFormat;

class WavSinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name keep tests that run in parallel out of each other's files.
        path_ = std::filesystem::temp_directory_path() /
                ("velmora-wav-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".wav");
    }
    // Removing a file that was never created is no error, so tests that leave this path unused
    // pass here too.
    void TearDown() override { std::filesystem::remove(path_); }
    std::string contents() const {
        // A file that cannot be opened reads as an empty string, so it shows up as a failed
        // comparison.
        std::ifstream in(path_, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // The spec is built without samples and the data size set afterwards, so a header for any
    // length needs no data.
    static std::string header(const AudioFormat& f, uint32_t data) {
        wavtest::WavSpec w = wavtest::pcm({}, f.bits, f.channels, f.rateHz);
        w.dataSize = data;
        return wavtest::wavHeader(w);
    }
    std::filesystem::path path_;
};

TEST_F(WavSinkTest, FirstFormatStaysAndOtherFormatsAreLeftOut) {
    const AudioFormat mono8{11025, 1, 8, false};
    const std::vector<uint8_t> a(2000, 0x81), b = {1, 2, 3, 4};
    {
        auto sink = machine::makeWavFileSink(path_.string());
        sink->play(mono8, a.data(), a.size(), {});
        sink->play({44100, 2, 16, true}, b.data(), b.size(), {}); // 180 ms in: left out
        sink->play(mono8, b.data(), b.size(), {0.0f, 0.0f});      // gain does not touch the data
    }
    // The refused block has the same four bytes as the last one, so writing it too would give 2008
    // data bytes instead of 2004.
    std::string expected = header(mono8, 2004) + std::string(2000, '\x81') + "\x01\x02\x03\x04";
    EXPECT_EQ(contents(), expected);
}

TEST_F(WavSinkTest, ProbeSampleDoesNotFixTheFormat) {
    const AudioFormat stereo16{44100, 2, 16, true};
    const uint8_t probe = 0x80;
    const std::vector<uint8_t> pcm = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80};
    {
        auto sink = machine::makeWavFileSink(path_.string());
        sink->play({22050, 1, 8, false}, &probe, 1, {});
        sink->play(stereo16, pcm.data(), pcm.size(), {});
    }
    EXPECT_EQ(contents(), header(stereo16, 8) + std::string(pcm.begin(), pcm.end()));
}

TEST_F(WavSinkTest, HeaderIsCurrentWhileTheSinkIsOpen) {
    const AudioFormat mono8{8000, 1, 8, false};
    const std::vector<uint8_t> second(8000, 0x42);
    auto sink = machine::makeWavFileSink(path_.string());
    sink->play(mono8, second.data(), second.size(), {});
    sink->play(mono8, second.data(), 100, {});
    // Flushes every open C output stream, so the separate read below sees what was written.
    std::fflush(nullptr);
    const std::string now = contents();
    ASSERT_GE(now.size(), 44u);
    EXPECT_EQ(now.substr(0, 44), header(mono8, 8000)); // as of the last full second
    sink.reset();
    EXPECT_EQ(contents().substr(0, 44), header(mono8, 8100));
}

TEST_F(WavSinkTest, TheFileEndsWhereItIsToldAlsoPastWhatItHoldsAlready) {
    // A block is a second (8000 bytes): 8100 bytes played leave 8000 in the file and 100
    // in the block when the end is set; 300 more are played after it.
    const AudioFormat mono8{8000, 1, 8, false};
    std::vector<uint8_t> pcm(8400);
    for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<uint8_t>(i * 13 + i / 256);
    // The ends fall inside the written data, on its edge (8000), in the pending block (8050), in
    // the later piece (8250) and past everything (9000, which keeps 8400 without padding).
    for (const uint64_t end : {uint64_t{0}, uint64_t{50}, uint64_t{8000}, uint64_t{8050}, uint64_t{8250}, uint64_t{9000}}) {
        SCOPED_TRACE(end);
        {
            auto sink = machine::makeWavFileSink(path_.string());
            sink->play(mono8, pcm.data(), 8100, {});
            sink->endAt(end);
            sink->play(mono8, pcm.data() + 8100, 300, {});
        }
        const size_t kept = std::min<size_t>(end, pcm.size());
        EXPECT_EQ(contents(), header(mono8, static_cast<uint32_t>(kept)) + std::string(pcm.begin(), pcm.begin() + kept));
    }
}

TEST_F(WavSinkTest, SmallPiecesArriveWholeAndInOrder) {
    // 2.5 s in pieces of 37 bytes (not a divisor of a second): the file holds whole
    // seconds while open, every byte in order after close.
    const AudioFormat mono8{4000, 1, 8, false};
    std::vector<uint8_t> pcm(10000);
    for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<uint8_t>(i * 7 + i / 256);
    auto sink = machine::makeWavFileSink(path_.string());
    for (size_t at = 0; at < pcm.size(); at += 37)
        sink->play(mono8, pcm.data() + at, std::min<size_t>(37, pcm.size() - at), {});
    const std::string open = contents();
    // A shorter file would make the subtraction below wrap around.
    ASSERT_GE(open.size(), 44u);
    const uint32_t held = static_cast<uint32_t>(open.size() - 44);
    EXPECT_GE(held, 8000u);
    EXPECT_EQ(open.substr(0, 44), header(mono8, held));
    sink.reset();
    EXPECT_EQ(contents(), header(mono8, 10000) + std::string(pcm.begin(), pcm.end()));
}

TEST_F(WavSinkTest, APieceLongerThanABlockArrivesWholeAndInOrder) {
    // 44100 Hz 16-bit stereo: a second is longer than the 64 KB block. One piece of three
    // blocks and more: while open the file holds the whole blocks and says so.
    const AudioFormat stereo16{44100, 2, 16, true};
    std::vector<uint8_t> pcm(3 * 65536 + 4000);
    // Dividing by 256 would repeat the pattern every 65536 bytes and hide swapped blocks; with 251
    // the next block starts at 5 instead of 0.
    for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<uint8_t>(i * 13 + i / 251);
    auto sink = machine::makeWavFileSink(path_.string());
    sink->play(stereo16, pcm.data(), pcm.size(), {});
    const std::string open = contents();
    EXPECT_EQ(open, header(stereo16, 3 * 65536) + std::string(pcm.begin(), pcm.begin() + 3 * 65536));
    sink.reset();
    EXPECT_EQ(contents(), header(stereo16, static_cast<uint32_t>(pcm.size())) + std::string(pcm.begin(), pcm.end()));
}

TEST_F(WavSinkTest, NothingPlayedStillGivesAValidFile) {
    machine::makeWavFileSink(path_.string()).reset();
    EXPECT_EQ(contents(), header(AudioFormat{}, 0));
}

TEST_F(WavSinkTest, UnwritablePathPlaysNothing) {
    // The factory must still return a usable sink here, since it is played and destroyed like the
    // others.
    auto sink = machine::makeWavFileSink("/nonexistent-dir/x.wav");
    const uint8_t b[2] = {1, 2};
    sink->play(AudioFormat{}, b, 2, {});
    sink.reset();
    EXPECT_FALSE(std::filesystem::exists("/nonexistent-dir/x.wav"));
}

} // namespace
