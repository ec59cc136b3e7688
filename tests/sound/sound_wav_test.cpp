// The WAV loader: accepted layouts, every rejection with its code, nothing left allocated,
// EMS and conventional placement, and real files made by sox and libsndfile.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "SoundTestSupport.h"
#include "platform/Dos.h"
#include "platform/Memory.h"
#include "sound/SSSdrvMixer.h"
#include "sound/SSSdrvSamples.h"
#include "support/CaseName.h"

using namespace soundtest;

namespace {

// Asks DOS for 0xFFFF paragraphs, more than real mode can hold, so the request fails and the size
// of the largest free block comes back in its place. Nothing is taken, so the call can be repeated
// to compare memory before and after a load.
uint16_t largestFree() {
    uint16_t seg = 0, largest = 0;
    DosAllocate(0xFFFF, seg, largest);
    return largest;
}

// Reads through the host's own file system. A file that can't be opened gives an empty string, not
// an error.
std::string hostFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace

// Brings the sound system up before each test. A failed ASSERT in SetUp keeps the test body from
// running, so the tests can take a working driver for granted.
class WavLoader : public SoundFixture {
protected:
    void SetUp() override {
        SoundFixture::SetUp();
        ASSERT_TRUE(init());
    }
    // Each call writes the same t.wav, so a second load replaces the first file. In the result,
    // value is an error code when failed is set and the handle of the voice record otherwise.
    DrvResult loadBytes(const std::string& bytes) {
        writeFile("t.wav", bytes);
        return load_Sample("t.wav");
    }
};

// The file is held as a function, which the test body calls when it needs the bytes.
struct RejectCase {
    const char* what;
    std::function<std::string()> file;
    uint16_t code;
};

class WavReject : public WavLoader, public ::testing::WithParamInterface<RejectCase> {};

TEST_P(WavReject, FailsWithItsCodeAndLeavesNothingAllocated) {
    // Measured after SetUp, so what init took is already out of the figure. A block left behind by
    // the failed load in the largest free area would make the second figure smaller.
    uint16_t before = largestFree();
    DrvResult r = loadBytes(GetParam().file());
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(r.value, GetParam().code);
    EXPECT_EQ(largestFree(), before);
    EXPECT_EQ(drv.sampleHead, 0);
    EXPECT_EQ(drv.count16, 0);
    // The file was closed: it can be replaced.
    EXPECT_EQ(DosDelete("t.wav"), 0);
}

namespace {
// Takes the spec by value and edits that copy, so kPlain stays as it is for the other cases.
WavSpec with(WavSpec w, std::function<void(WavSpec&)> f) {
    f(w);
    return w;
}
// 64 samples of 16-bit mono, 128 bytes of data. Each case made from it differs in one respect,
// which ties the expected code to that change.
const WavSpec kPlain = pcm(repeat16(100, 64), 16, 1, 22050);
} // namespace

// Literals with zero bytes carry an explicit length, as std::string would otherwise stop at the
// first zero; the "fact" chunk is 4 + 4 + 4 = 12 bytes. The cut at 30 bytes falls inside the fmt
// body: 12 bytes of RIFF header, 8 of chunk header, then 10 of the 16.
INSTANTIATE_TEST_SUITE_P(
    Files, WavReject,
    ::testing::Values(
        // Without a 16-byte fmt size the loader seeks by (size - 16): before the start here.
        RejectCase{"empty", [] { return std::string(); }, errFileRead},
        RejectCase{"short", [] { return std::string("RIFF\x10\0\0\0WAVE", 12); }, errFileRead},
        RejectCase{"short with fmt", [] { return makeWav(kPlain).substr(0, 30); }, errNoWave},
        RejectCase{"not riff", [] { return "RIFX" + makeWav(kPlain).substr(4); }, errNoWave},
        RejectCase{"not wave", [] { std::string s = makeWav(kPlain); s.replace(8, 4, "AVI "); return s; }, errNoWave},
        RejectCase{"chunk between fmt and data",
                   [] { return makeWav(with(kPlain, [](WavSpec& w) { w.between = std::string("fact\4\0\0\0\0\0\0\0", 12); })); },
                   errNoWave},
        RejectCase{"24 bit", [] { return makeWav(with(kPlain, [](WavSpec& w) { w.bits = 24; })); }, errBadBits},
        RejectCase{"format tag 3", [] { return makeWav(with(kPlain, [](WavSpec& w) { w.formatTag = 3; })); },
                   errBadWaveFormat},
        RejectCase{"three channels", [] { return makeWav(with(kPlain, [](WavSpec& w) { w.channels = 3; })); },
                   errBadWaveFormat},
        RejectCase{"no channels", [] { return makeWav(with(kPlain, [](WavSpec& w) { w.channels = 0; })); },
                   errBadWaveFormat},
        RejectCase{"data shorter than its size",
                   [] { return makeWav(with(kPlain, [](WavSpec& w) { w.dataSize = 100000; })); }, errFileRead},
        RejectCase{"data size beyond memory",
                   [] { return makeWav(with(kPlain, [](WavSpec& w) { w.dataSize = 0xFFFFFFFFu; })); },
                   errNoMemoryNoEms},
        RejectCase{"fmt size beyond the file",
                   [] {
                       std::string f = makeWav(kPlain);
                       // Offset 16 is the fmt size field, after the 12-byte RIFF header and the
                       // "fmt " tag. The little-endian bytes make 0x7FFFFF00, still positive as a
                       // signed 32-bit number but far past the end of the file.
                       f.replace(16, 4, std::string("\0\xFF\xFF\x7F", 4));
                       return f;
                   },
                   errNoWave}),
    [](const ::testing::TestParamInfo<RejectCase>& i) { return testsupport::CaseName(i.param.what); });

TEST_F(WavLoader, MissingFileFailsThirteen) {
    EXPECT_EQ(load_Sample("nothere.wav").value, errSampleNotFound);
    // loadSample reports failure differently from load_Sample: it returns 0 and leaves the code in
    // SSSresult, which must be read before another call can change it.
    EXPECT_EQ(loadSample("snd\\nothere"), 0);
    EXPECT_EQ(SSSresult, errSampleNotFound);
}

TEST_F(WavLoader, EighteenByteFmtChunkLoads) {
    // Three distinct bytes, with the first and last checked below, show that the 2 extra fmt bytes
    // were skipped: a wrong start would shift both values.
    WavSpec w = pcm(bytes8({0x10, 0x20, 0x30}), 8, 1, 11025);
    w.fmtSize = 18;
    DrvResult r = loadBytes(makeWav(w));
    ASSERT_FALSE(r.failed) << r.value;
    VoiceRecord v = VoiceRecord::at(static_cast<uint16_t>(r.value));
    EXPECT_EQ(v.length(), 3u);
    EXPECT_EQ(MemB(v.dataRef(), 0), 0x10);
    EXPECT_EQ(MemB(v.dataRef(), 2), 0x30);
}

TEST_F(WavLoader, ShortFmtChunkSeeksBackToTheDataChunk) {
    // A 14-byte fmt chunk (no bits field): the loader reads 2 bytes too far and seeks back.
    // Tag 1, 1 channel, 8000 Hz, byte rate 8000, block align 1.
    WavSpec w = pcm("\x01\x02", 8, 1, 8000);
    // 14 - 16 gives a seek of -2. The letters "da" read as a little-endian word are 0x6164, or
    // 24932 bits.
    w.fmtSize = 14;
    // bitsPerSample is read from the "da" of "data": not 8 or 16.
    EXPECT_EQ(loadBytes(makeWav(w)).value, errBadBits);
}

TEST_F(WavLoader, RecordFields) {
    // One stereo 16-bit frame takes 4 bytes, so 400 bytes give a length of 100 frames. The shift
    // of 2 is the same division: 400 >> 2 = 100.
    DrvResult r = loadBytes(makeWav(pcm(repeat16(0, 200), 16, 2, 44100))); // 400 bytes
    ASSERT_FALSE(r.failed);
    VoiceRecord v = VoiceRecord::at(static_cast<uint16_t>(r.value));
    EXPECT_TRUE(v.hasTag("WAVE"));
    EXPECT_EQ(v.length(), 100u);
    EXPECT_EQ(v.bits(), 16);
    EXPECT_EQ(v.stereo(), 1);
    EXPECT_EQ(v.shift(), 2);
    EXPECT_EQ(v.format(), 1);
    EXPECT_EQ(v.loopStart(), 0u);
    EXPECT_EQ(v.loopEnd(), 100u);
    EXPECT_EQ(v.loopLength(), 100u);
    EXPECT_EQ(v.rate(), 44100);
    EXPECT_EQ(v.rewindOnStart(), 1);
    EXPECT_EQ(v.active(), 0);
    EXPECT_EQ(drv.count16, 1);
    // The data lies in conventional memory here. The EMS test below masks the same field with
    // 0x0FFF to get the handle for emsMap.
    EXPECT_LT(v.dataRef(), 0xF000);
}

TEST_F(WavLoader, ReleasedRecordCarriesXXXX) {
    DrvResult r = loadBytes(makeWav(kPlain));
    uint16_t h = static_cast<uint16_t>(r.value);
    ASSERT_FALSE(unload_Sample(h).failed);
    // Reads the record through its old handle after the release, so nothing may be allocated
    // between the unload and this check.
    EXPECT_TRUE(VoiceRecord::at(h).hasTag("XXXX"));
}

// ---- EMS ----------------------------------------------------------------------------------

class WavEms : public SoundFixture {
protected:
    void SetUp() override {
        // Must be set before the base SetUp runs. 2048 KB is 128 EMS pages of 16 KB. Unlike
        // WavLoader, this fixture doesn't start the driver: each test does, with its own page
        // limit as the last argument.
        emsKb = 2048;
        SoundFixture::SetUp();
    }
};

TEST_F(WavEms, DataGoesToEmsWithinThePageLimitAndPlaysFromThere) {
    ASSERT_EQ(init_SoundSystem(0, 0, 1, 5, 2).value, 1u);
    EXPECT_TRUE(drv.emsPresent);
    std::string data;
    // 251 doesn't divide the page size of 16384, so the two pages start with different bytes and a
    // wrongly mapped page shows up.
    for (int i = 0; i < 20000; ++i) data.push_back(static_cast<char>(i % 251));
    // 20000 bytes fill one page and 3616 bytes of a second, which uses up the limit of 2 given to
    // init_SoundSystem.
    uint16_t h = load("e.wav", pcm(data, 8, 1, 22050)); // 2 pages
    VoiceRecord v = VoiceRecord::at(h);
    ASSERT_TRUE(v.dataInEms());
    EXPECT_EQ(drv.pagesHeld, 2);
    // Beyond the limit: conventional memory.
    uint16_t c = load("c.wav", pcm(repeat8(0x80, 100), 8, 1, 22050));
    EXPECT_FALSE(VoiceRecord::at(c).dataInEms());
    EXPECT_EQ(drv.pagesHeld, 2);

    // The data read back through the page frame, across the page boundary.
    ASSERT_TRUE(emsMap(v.dataRef() & 0x0FFF, 1, 0));
    // Logical page 1 starts at byte 16384 of the data, and 16384 % 251 = 69. Page 0 would show 0
    // here.
    EXPECT_EQ(MemB(drv.pageFrame, 0), static_cast<uint8_t>(16384 % 251));
    ASSERT_FALSE(unload_Sample(h).failed);
    EXPECT_EQ(drv.pagesHeld, 0);
}

TEST_F(WavEms, FullDataSizeFailsFifteenWithEmsPresent) {
    ASSERT_EQ(init_SoundSystem(0, 0, 1, 5, MAXEMS).value, 1u);
    WavSpec w = kPlain;
    // The same size as in the reject case above, but with EMS present the code is errNoMemory in
    // place of errNoMemoryNoEms.
    w.dataSize = 0xFFFFFFFFu;
    writeFile("t.wav", makeWav(w));
    EXPECT_EQ(load_Sample("t.wav").value, errNoMemory);
    EXPECT_EQ(drv.pagesHeld, 0);
}

TEST_F(WavEms, TruncatedEmsDataFailsTwentyThreeAndFreesThePages) {
    ASSERT_EQ(init_SoundSystem(0, 0, 1, 5, MAXEMS).value, 1u);
    WavSpec w = kPlain;
    // 40000 bytes need 3 pages, while the file holds 128 bytes of data. The failure comes from the
    // read, not from the allocation, so pages already taken have to be given back.
    w.dataSize = 40000;
    writeFile("t.wav", makeWav(w));
    EXPECT_EQ(load_Sample("t.wav").value, errFileRead);
    EXPECT_EQ(drv.pagesHeld, 0);
}

// ---- real files, made by sox and libsndfile ---------------------------------------------------

namespace {

// The commands that make each file (sox's -D: no dither, so the bytes are the same on every
// run); the files with added chunks are copies of another with libsndfile's metadata.
struct MadeFile {
    const char* name;
    // Run in order, and the last one must leave a file called name.
    std::vector<std::string> commands;
};

// Rows with added chunks repeat the sox command of their source file, because each test works in a
// new, empty folder and can't use another test's output.
const MadeFile kMadeFiles[] = {
    {"u8_mono_22050.wav",
     {"sox -D -n -r 22050 -b 8 -e unsigned-integer -c 1 u8_mono_22050.wav synth 0.5 sine 440"}},
    {"s16_stereo_44100.wav",
     {"sox -D -n -r 44100 -b 16 -e signed-integer -c 2 s16_stereo_44100.wav synth 0.5 sine 440 sine 660"}},
    {"s16_mono_11025.wav", {"sox -D -n -r 11025 -b 16 -e signed-integer -c 1 s16_mono_11025.wav synth 0.5 sine 1000"}},
    {"s16_mono_11025_list.wav",
     {"sox -D -n -r 11025 -b 16 -e signed-integer -c 1 s16_mono_11025.wav synth 0.5 sine 1000",
      "sndfile-metadata-set --str-title 'list chunk test' --str-comment 'made by sndfile-metadata-set' "
      "s16_mono_11025.wav s16_mono_11025_list.wav"}},
    {"s16_stereo_44100_bext.wav",
     {"sox -D -n -r 44100 -b 16 -e signed-integer -c 2 s16_stereo_44100.wav synth 0.5 sine 440 sine 660",
      "sndfile-metadata-set --bext-description 'bext chunk test' --str-title 'stereo bext' "
      "s16_stereo_44100.wav s16_stereo_44100_bext.wav"}},
    {"f32_mono_22050.wav", {"sox -D -n -r 22050 -b 32 -e floating-point -c 1 f32_mono_22050.wav synth 0.1 sine 440"}},
    {"s24_mono_22050_extensible.wav",
     {"sox -D -n -r 22050 -b 24 -e signed-integer -c 1 s24_mono_22050_extensible.wav synth 0.1 sine 440"}},
};

// A folder of its own for the made files, removed with it.
class MadeFileDir {
public:
    MadeFileDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "velmora-wav-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in tmpl itself, so tmpl holds the real folder name
        // afterwards. On failure path_ stays empty, which the test checks for.
        if (mkdtemp(tmpl.data())) path_ = tmpl;
    }
    ~MadeFileDir() {
        // The error_code overload reports a failed removal without throwing, which matters in a
        // destructor.
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Runs the commands for `name` in `dir`; "" when the file is there, else what went wrong.
std::string makeFile(const std::filesystem::path& dir, const std::string& name) {
    for (const MadeFile& f : kMadeFiles) {
        if (name != f.name) continue;
        const std::string log = (dir / "commands.log").string();
        for (const std::string& c : f.commands) {
            // The cd makes the relative names in the commands land in dir. Each command overwrites
            // the log, so after a failure it holds the output of the failed command alone.
            const std::string line = "cd '" + dir.string() + "' && " + c + " >'" + log + "' 2>&1";
            // On POSIX this is a wait status, not the plain exit code: a missing tool, exit code
            // 127 from the shell, shows as 32512.
            const int status = std::system(line.c_str());
            if (status != 0) {
                const char* tool = c.rfind("sox", 0) == 0 ? "sox (Debian package sox)"
                                                          : "sndfile-metadata-set (Debian package sndfile-programs)";
                return "'" + c + "' failed (status " + std::to_string(status) + "; needs " + tool + "): " +
                       hostFile(log);
            }
        }
        // A command can report success without writing the expected file, so the file itself is
        // checked too.
        return std::filesystem::exists(dir / name) ? "" : name + " was not made";
    }
    return "no commands for " + name;
}

} // namespace

struct RealFile {
    const char* name;
    uint16_t code; // 0: loads
    // Counted per channel: a stereo pair is one frame.
    uint32_t frames;
    uint8_t bits, stereo;
    uint16_t rate;
    std::vector<int> first; // first values (8-bit: raw bytes; 16-bit: signed, interleaved)
};

class WavMadeFile : public WavLoader, public ::testing::WithParamInterface<RealFile> {};

TEST_P(WavMadeFile, LoadsWithItsFormatOrFailsWithItsCode) {
    const RealFile& f = GetParam();
    // Lives until the test returns, so the folder is also removed when an ASSERT below ends the
    // test early.
    MadeFileDir dir;
    ASSERT_FALSE(dir.path().empty());
    const std::string problem = makeFile(dir.path(), f.name);
    ASSERT_EQ(problem, "");
    // The bytes are copied to t.wav, so the long host name never reaches the loader.
    DrvResult r = loadBytes(hostFile((dir.path() / f.name).string()));
    // For a rejected file the remaining fields of the row are unused, hence their zeros.
    if (f.code) {
        EXPECT_TRUE(r.failed);
        EXPECT_EQ(r.value, f.code);
        return;
    }
    ASSERT_FALSE(r.failed) << r.value;
    VoiceRecord v = VoiceRecord::at(static_cast<uint16_t>(r.value));
    EXPECT_EQ(v.length(), f.frames);
    EXPECT_EQ(v.bits(), f.bits);
    EXPECT_EQ(v.stereo(), f.stereo);
    EXPECT_EQ(v.rate(), f.rate);
    for (size_t i = 0; i < f.first.size(); ++i) {
        // Index i counts single values, not frames: in stereo, i = 2 is the left value of the
        // second frame, at byte 4. The int16_t cast restores the sign, so 0xFFFF compares as -1.
        int got = f.bits == 8 ? MemB(v.dataRef(), static_cast<uint16_t>(i))
                              : static_cast<int16_t>(MemW(v.dataRef(), static_cast<uint16_t>(2 * i)));
        EXPECT_EQ(got, f.first[i]) << i;
    }
}

// Frames are half a second at the file's rate: 22050 / 2 = 11025, and 11025 / 2 = 5512.5, stored
// as 5512. The list file expects the same values as its source, since the added text must not
// alter the sound.
INSTANTIATE_TEST_SUITE_P(
    MadeFiles, WavMadeFile,
    ::testing::Values(RealFile{"u8_mono_22050.wav", 0, 11025, 8, 0, 22050, {0x81, 0x8B, 0x96, 0xA1}},
                      RealFile{"s16_stereo_44100.wav", 0, 22050, 16, 1, 44100, {47, 70, 1429, 2142, 2904, 4342}},
                      RealFile{"s16_mono_11025.wav", 0, 5512, 16, 0, 11025, {1388, 12234, 21113, 22785}},
                      RealFile{"s16_mono_11025_list.wav", 0, 5512, 16, 0, 11025, {1388, 12234, 21113, 22785}},
                      // The data chunk must follow "fmt " directly: bext, fact in between.
                      RealFile{"s16_stereo_44100_bext.wav", errNoWave, 0, 0, 0, 0, {}},
                      RealFile{"f32_mono_22050.wav", errNoWave, 0, 0, 0, 0, {}},
                      RealFile{"s24_mono_22050_extensible.wav", errNoWave, 0, 0, 0, 0, {}}),
    [](const ::testing::TestParamInfo<RealFile>& i) {
        std::string n = i.param.name;
        // GoogleTest allows only letters, digits and underscores in these names, so the part from
        // the dot on is cut: u8_mono_22050.wav becomes u8_mono_22050. The results must stay
        // unique.
        return n.substr(0, n.find('.'));
    });
