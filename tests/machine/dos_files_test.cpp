// DOS file services over a temporary directory tree.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "machine/DosFiles.h"

namespace {

namespace fs = std::filesystem;
using machine::DosFiles;
using machine::DosFindRec;

class DosFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "velmora-dos-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        outer_ = tmpl;
        root_ = outer_ / "c";
        fs::create_directories(root_ / "Snd");
        fs::create_directories(root_ / "PROGS" / "Old");
        put("Snd/aint.wav", "RIFF");
        put("PROGS/test.prg", "12345");
        put("PROGS/two.PRG", "");
        put("longfilename.txt", "long");
        put("POSITION.DAT", "pos");
        put("mixed.Txt", "old contents");
        put(".hidden", "x");
        put("noext", "n");
        put("../outside.txt", "secret"); // next to the drive, not on it
        dos_ = std::make_unique<DosFiles>(root_.string());
    }
    void TearDown() override {
        dos_.reset();
        fs::remove_all(outer_);
    }
    void put(const std::string& rel, const std::string& bytes) {
        std::ofstream(root_ / rel, std::ios::binary) << bytes;
    }
    std::string get(const std::string& rel) {
        std::ifstream in(root_ / rel, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string readAll(std::string_view name) {
        uint16_t h = 0;
        if (dos_->open(name, 0, h) != 0) return "<error>";
        char buf[256];
        uint16_t done = 0;
        dos_->read(h, buf, sizeof buf, done);
        dos_->close(h);
        return std::string(buf, done);
    }
    std::vector<std::string> list(std::string_view pattern, uint8_t attr) {
        std::vector<std::string> out;
        DosFindRec rec;
        for (uint16_t err = dos_->findFirst(pattern, attr, rec); err == 0; err = dos_->findNext(rec))
            out.push_back(rec.name);
        return out;
    }

    fs::path outer_, root_;
    std::unique_ptr<DosFiles> dos_;
};

TEST_F(DosFilesTest, NamesMapCaseInsensitivelyAndNeverLeaveTheDrive) {
    struct Case {
        std::string name;
        uint16_t error;
    };
    const Case cases[] = {
        {"snd\\aint.wav", 0},
        {"SND\\AINT.WAV", 0},
        {"C:\\Snd\\Aint.Wav", 0},
        {"c:snd\\aint.wav", 0},
        {"snd/aint.wav", 0},
        {"\\snd\\.\\aint.wav", 0},
        {"progs\\..\\snd\\aint.wav", 0},
        {"missing.dat", 2},
        {"nodir\\aint.wav", 3},
        {"POSITION.DAT\\x", 3},
        {"..\\outside.txt", 3},
        {"snd\\..\\..\\outside.txt", 3},
        {"C:\\..\\outside.txt", 3},
        {"/etc/passwd", 3},
        {(root_ / "POSITION.DAT").string(), 3}, // an absolute Linux path
        {"D:\\POSITION.DAT", 3},
        {std::string("POSITION.DAT\0.x", 15), 3},
        {std::string("snd\\\0aint.wav", 13), 3},
        {"longfilename.txt", 2}, // DOS truncates to LONGFILE.TXT, which does not exist
        {"", 3},
        {"snd", 5}, // a directory is not a file
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        uint16_t h = 0;
        const uint16_t err = dos_->open(c.name, 0, h);
        EXPECT_EQ(err, c.error);
        if (err == 0) dos_->close(h);
    }
    EXPECT_EQ(dos_->openCount(), 0);
}

TEST_F(DosFilesTest, CreateTruncatesUsesDosNamesAndStaysInside) {
    uint16_t h = 0;
    ASSERT_EQ(dos_->create("new.prg", h), 0);
    uint16_t done = 0;
    EXPECT_EQ(dos_->write(h, "abc", 3, done), 0);
    EXPECT_EQ(done, 3);
    dos_->close(h);
    EXPECT_EQ(get("NEW.PRG"), "abc") << "a new file gets its DOS name";

    ASSERT_EQ(dos_->create("MIXED.TXT", h), 0);
    dos_->close(h);
    EXPECT_EQ(get("mixed.Txt"), "") << "the existing host file is truncated, not doubled";
    EXPECT_FALSE(fs::exists(root_ / "MIXED.TXT"));

    ASSERT_EQ(dos_->create("averylongname.extension", h), 0);
    dos_->close(h);
    EXPECT_TRUE(fs::exists(root_ / "AVERYLON.EXT"));

    EXPECT_EQ(dos_->create("nodir\\x.prg", h), 3);
    EXPECT_EQ(dos_->create("..\\evil.txt", h), 3);
    EXPECT_EQ(dos_->create("/tmp/evil.txt", h), 3);
    EXPECT_EQ(dos_->create("bad*name.txt", h), 3);
    EXPECT_EQ(dos_->create("snd", h), 5);
    EXPECT_FALSE(fs::exists(outer_ / "evil.txt"));
    EXPECT_FALSE(fs::exists(outer_ / "EVIL.TXT"));
}

TEST_F(DosFilesTest, ReadWriteSeekAndAccessModes) {
    uint16_t h = 0;
    ASSERT_EQ(dos_->open("progs\\test.prg", 2, h), 0);
    EXPECT_GE(h, DosFiles::kFirstHandle);
    uint32_t pos = 0;
    uint16_t done = 0;
    EXPECT_EQ(dos_->seek(h, 0, 2, pos), 0);
    EXPECT_EQ(pos, 5u);
    EXPECT_EQ(dos_->write(h, "67", 2, done), 0);
    EXPECT_EQ(dos_->seek(h, -4, 1, pos), 0);
    EXPECT_EQ(pos, 3u);
    char buf[8] = {};
    EXPECT_EQ(dos_->read(h, buf, 8, done), 0);
    EXPECT_EQ(std::string(buf, done), "4567");
    EXPECT_EQ(dos_->read(h, buf, 8, done), 0);
    EXPECT_EQ(done, 0) << "end of file is a short read, not an error";
    EXPECT_EQ(dos_->seek(h, -1, 0, pos), DosFiles::SeekError);
    EXPECT_EQ(dos_->seek(h, 2, 0, pos), 0);
    EXPECT_EQ(dos_->write(h, "", 0, done), 0) << "a write of 0 bytes cuts the file";
    dos_->close(h);
    EXPECT_EQ(get("PROGS/test.prg"), "12");

    ASSERT_EQ(dos_->open("position.dat", 0, h), 0);
    EXPECT_EQ(dos_->write(h, "x", 1, done), 5);
    EXPECT_EQ(dos_->truncate(h), 5);
    dos_->close(h);
    ASSERT_EQ(dos_->open("position.dat", 1, h), 0);
    EXPECT_EQ(dos_->read(h, buf, 1, done), 5);
    EXPECT_EQ(dos_->write(h, "P", 1, done), 0);
    EXPECT_EQ(dos_->truncate(h), 0);
    EXPECT_EQ(dos_->flush(h), 0);
    dos_->close(h);
    EXPECT_EQ(get("POSITION.DAT"), "P");

    EXPECT_EQ(dos_->open("position.dat", 3, h), 12);
    EXPECT_EQ(dos_->close(h), 6) << "closed handle";
    EXPECT_EQ(dos_->read(0, buf, 1, done), 6);
    EXPECT_EQ(dos_->read(999, buf, 1, done), 6);
    EXPECT_EQ(dos_->seek(h, 0, 0, pos), 6);
}

TEST_F(DosFilesTest, AtMostTwentyHandles) {
    std::vector<uint16_t> handles;
    for (int i = 0; i < DosFiles::kMaxOpen; ++i) {
        uint16_t h = 0;
        ASSERT_EQ(dos_->open("noext", 0, h), 0);
        handles.push_back(h);
    }
    uint16_t h = 0;
    EXPECT_EQ(dos_->open("noext", 0, h), 4);
    EXPECT_EQ(dos_->create("more.txt", h), 4);
    dos_->close(handles[7]);
    ASSERT_EQ(dos_->open("noext", 0, h), 0);
    EXPECT_EQ(h, handles[7]) << "the freed handle is reused";
}

TEST_F(DosFilesTest, DeleteAndRename) {
    EXPECT_EQ(dos_->remove("MISSING.TXT"), 2);
    EXPECT_EQ(dos_->remove("snd"), 5);
    EXPECT_EQ(dos_->remove("..\\outside.txt"), 3);
    EXPECT_TRUE(fs::exists(outer_ / "outside.txt"));
    EXPECT_EQ(dos_->remove("noext"), 0);
    EXPECT_FALSE(fs::exists(root_ / "noext"));

    // Rename replaces an existing target (a save writes a temporary file first).
    EXPECT_EQ(dos_->rename("position.dat", "MIXED.TXT"), 0);
    EXPECT_EQ(get("mixed.Txt"), "pos");
    EXPECT_FALSE(fs::exists(root_ / "POSITION.DAT"));
    EXPECT_EQ(dos_->rename("mixed.txt", "progs\\moved.txt"), 0);
    EXPECT_EQ(get("PROGS/MOVED.TXT"), "pos");
    EXPECT_EQ(dos_->rename("missing", "x"), 2);
    EXPECT_EQ(dos_->rename("progs\\moved.txt", "nodir\\x"), 3);
    EXPECT_EQ(dos_->rename("progs\\moved.txt", "..\\stolen.txt"), 3);
    EXPECT_EQ(dos_->rename("progs\\moved.txt", "snd"), 5);
    EXPECT_FALSE(fs::exists(outer_ / "stolen.txt"));
}

TEST_F(DosFilesTest, FindListsEightDotThreeNamesWithAttributes) {
    EXPECT_EQ(list("*.*", 0), (std::vector<std::string>{"MIXED.TXT", "NOEXT", "POSITION.DAT"}))
        << "long names and dot files do not fit 8.3 and are not listed";
    EXPECT_EQ(list("*.*", DosFiles::faDirectory),
              (std::vector<std::string>{"MIXED.TXT", "NOEXT", "POSITION.DAT", "PROGS", "SND"}));
    EXPECT_EQ(list("*", 0), std::vector<std::string>{"NOEXT"}) << "'*' alone means no extension";
    EXPECT_EQ(list("progs\\*.prg", 0), (std::vector<std::string>{"TEST.PRG", "TWO.PRG"}));
    EXPECT_EQ(list("PROGS\\T?ST.*", 0), std::vector<std::string>{"TEST.PRG"});
    EXPECT_EQ(list("C:\\PROGS\\*.*", DosFiles::faDirectory),
              (std::vector<std::string>{".", "..", "OLD", "TEST.PRG", "TWO.PRG"}));

    DosFindRec rec;
    ASSERT_EQ(dos_->findFirst("progs\\test.prg", 0, rec), 0);
    EXPECT_EQ(rec.size, 5u);
    EXPECT_EQ(rec.attr & DosFiles::faDirectory, 0);
    EXPECT_NE(rec.time >> 25, 0u) << "a date after 1980";
    EXPECT_EQ(dos_->findNext(rec), 18);
    ASSERT_EQ(dos_->findFirst("snd", DosFiles::faDirectory, rec), 0);
    EXPECT_EQ(rec.attr & DosFiles::faDirectory, DosFiles::faDirectory);

    EXPECT_EQ(dos_->findFirst("*.xyz", 0, rec), 18);
    EXPECT_EQ(dos_->findFirst("nodir\\*.*", 0, rec), 3);
    EXPECT_EQ(dos_->findFirst("..\\*.*", 0, rec), 3);
}

TEST_F(DosFilesTest, SearchesInterleaveAndSkipEntriesThatVanishOrAreNoFiles) {
    // Two searches taking turns each see their own directory whole.
    std::vector<std::string> a, b;
    DosFindRec ra, rb;
    uint16_t ea = dos_->findFirst("*.*", DosFiles::faDirectory, ra);
    uint16_t eb = dos_->findFirst("progs\\*.*", DosFiles::faDirectory, rb);
    while (ea == 0 || eb == 0) {
        if (ea == 0) {
            a.push_back(ra.name);
            ea = dos_->findNext(ra);
        }
        if (eb == 0) {
            b.push_back(rb.name);
            eb = dos_->findNext(rb);
        }
    }
    EXPECT_EQ(a, list("*.*", DosFiles::faDirectory));
    EXPECT_EQ(b, (std::vector<std::string>{".", "..", "OLD", "TEST.PRG", "TWO.PRG"}));

    // An entry removed during a search, a broken link and a pipe are passed over.
    fs::create_symlink("nowhere", root_ / "PROGS" / "dangling.prg");
    ASSERT_EQ(::mkfifo((root_ / "PROGS" / "pipe.prg").c_str(), 0600), 0);
    DosFindRec rec;
    ASSERT_EQ(dos_->findFirst("progs\\*.prg", 0, rec), 0);
    EXPECT_EQ(rec.name, "TEST.PRG");
    fs::remove(root_ / "PROGS" / "two.PRG");
    EXPECT_EQ(dos_->findNext(rec), 18);

    // A dangling link to a place outside the drive is not written through.
    fs::create_symlink(outer_ / "planted.prg", root_ / "trap.prg");
    uint16_t h = 0;
    EXPECT_EQ(dos_->create("trap.prg", h), 5);
    EXPECT_FALSE(fs::exists(outer_ / "planted.prg"));
}

TEST_F(DosFilesTest, CurrentDirectoryAndExpand) {
    EXPECT_EQ(dos_->curDir(), "C:\\");
    EXPECT_EQ(dos_->chDir("progs"), 0);
    EXPECT_EQ(dos_->curDir(), "C:\\PROGS");
    EXPECT_EQ(readAll("test.prg"), "12345");
    EXPECT_EQ(dos_->expand("x.prg"), "C:\\PROGS\\X.PRG");
    EXPECT_EQ(dos_->expand("..\\snd\\.\\aint.wav"), "C:\\SND\\AINT.WAV");
    EXPECT_EQ(dos_->expand("\\a\\b"), "C:\\A\\B");
    EXPECT_EQ(dos_->chDir("old"), 0);
    EXPECT_EQ(dos_->curDir(), "C:\\PROGS\\OLD");
    EXPECT_EQ(dos_->chDir("..\\.."), 0);
    EXPECT_EQ(dos_->curDir(), "C:\\");
    EXPECT_EQ(dos_->chDir(".."), 3);
    EXPECT_EQ(dos_->chDir("missing"), 3);
    EXPECT_EQ(dos_->chDir("noext"), 3);
    EXPECT_EQ(dos_->chDir("C:\\SND"), 0);
    EXPECT_EQ(dos_->curDir(), "C:\\SND");
}

TEST(DosNames, EightDotThreeForm) {
    struct Case {
        const char* host;
        const char* dos;
    };
    const Case cases[] = {
        {"aint.wav", "AINT.WAV"}, {"README", "README"}, {"a.b", "A.B"},
        {"12345678.123", "12345678.123"}, {"123456789.txt", ""}, {"a.1234", ""},
        {".hidden", ""}, {"a.b.c", ""}, {"name.", ""}, {"with space.txt", ""},
        {"plus+.txt", ""}, {"Äpfel.txt", "\x8E" "PFEL.TXT"}, {"über.dat", "\x9A" "BER.DAT"},
        {"日本.txt", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host);
        EXPECT_EQ(DosFiles::dosName(c.host), c.dos);
    }
}

} // namespace
