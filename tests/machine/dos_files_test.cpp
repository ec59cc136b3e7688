// DOS file services over a temporary directory tree.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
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

// Gives each test a fresh drive in root_, which is the directory "c" inside a private temporary
// directory outer_. The extra level lets tests put files beside the drive and check that DOS names
// do not reach them.
class DosFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so it needs a writable string, and the
        // directory is read back from tmpl afterwards.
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
        // The stream is a temporary that closes at the end of the statement, so the bytes are in
        // the file when put returns. The path is a host path and may lead out of root_ with "..".
        std::ofstream(root_ / rel, std::ios::binary) << bytes;
    }
    std::string get(const std::string& rel) {
        std::ifstream in(root_ / rel, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Reads through the DOS layer with a single call of at most 256 bytes, enough for the short
    // files used here. A failed open gives "<error>", which differs from an empty file.
    std::string readAll(std::string_view name) {
        uint16_t h = 0;
        if (dos_->open(name, 0, h) != 0) return "<error>";
        char buf[256];
        uint16_t done = 0;
        dos_->read(h, buf, sizeof buf, done);
        dos_->close(h);
        return std::string(buf, done);
    }
    // rec holds the position of the search between the calls. Any error ends the loop, so a
    // missing directory and a pattern without matches both give an empty list; tests that care
    // about the difference call findFirst themselves.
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
    // The DOS error codes: 2 is file not found, 3 is path not found, 5 is access denied. A missing
    // last part gives 2, while a missing directory on the way, a path that leaves the drive,
    // another drive letter, an embedded zero byte or an empty name gives 3.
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
    // The refused opens must not have used up a handle either.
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

    // The name is cut to eight and three characters and stored in upper case.
    ASSERT_EQ(dos_->create("averylongname.extension", h), 0);
    dos_->close(h);
    EXPECT_TRUE(fs::exists(root_ / "AVERYLON.EXT"));

    EXPECT_EQ(dos_->create("nodir\\x.prg", h), 3);
    EXPECT_EQ(dos_->create("..\\evil.txt", h), 3);
    EXPECT_EQ(dos_->create("/tmp/evil.txt", h), 3);
    EXPECT_EQ(dos_->create("bad*name.txt", h), 3);
    EXPECT_EQ(dos_->create("snd", h), 5);
    // Both spellings are checked because a new file is stored under its upper-case DOS name.
    EXPECT_FALSE(fs::exists(outer_ / "evil.txt"));
    EXPECT_FALSE(fs::exists(outer_ / "EVIL.TXT"));
}

TEST_F(DosFilesTest, ReadWriteSeekAndAccessModes) {
    uint16_t h = 0;
    // Access mode 0 is read only, 1 is write only and 2 is both.
    ASSERT_EQ(dos_->open("progs\\test.prg", 2, h), 0);
    EXPECT_GE(h, DosFiles::kFirstHandle);
    uint32_t pos = 0;
    uint16_t done = 0;
    // The third argument is the origin: 0 the start, 1 the current position, 2 the end. The file
    // holds 5 bytes, so the end is 5; after two more bytes the position is 7, and 4 back from
    // there is 3.
    EXPECT_EQ(dos_->seek(h, 0, 2, pos), 0);
    EXPECT_EQ(pos, 5u);
    EXPECT_EQ(dos_->write(h, "67", 2, done), 0);
    EXPECT_EQ(dos_->seek(h, -4, 1, pos), 0);
    EXPECT_EQ(pos, 3u);
    char buf[8] = {};
    // The file is now "1234567", so from position 3 only four of the eight bytes asked for are
    // left.
    EXPECT_EQ(dos_->read(h, buf, 8, done), 0);
    EXPECT_EQ(std::string(buf, done), "4567");
    EXPECT_EQ(dos_->read(h, buf, 8, done), 0);
    EXPECT_EQ(done, 0) << "end of file is a short read, not an error";
    EXPECT_EQ(dos_->seek(h, -1, 0, pos), DosFiles::SeekError);
    EXPECT_EQ(dos_->seek(h, 2, 0, pos), 0);
    // The cut is made at the current position, here 2, which leaves "12" of the seven bytes.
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
    // After one byte is written the position is 1, so the cut removes the "os" that remained of
    // "pos".
    EXPECT_EQ(dos_->truncate(h), 0);
    EXPECT_EQ(dos_->flush(h), 0);
    dos_->close(h);
    EXPECT_EQ(get("POSITION.DAT"), "P");

    // 3 is not one of the three access modes, and DOS reports that as error 12. Error 6 in the
    // lines below means an invalid handle, which covers handle 0 and numbers far above the table
    // as well as closed ones.
    EXPECT_EQ(dos_->open("position.dat", 3, h), 12);
    EXPECT_EQ(dos_->close(h), 6) << "closed handle";
    EXPECT_EQ(dos_->read(0, buf, 1, done), 6);
    EXPECT_EQ(dos_->read(999, buf, 1, done), 6);
    EXPECT_EQ(dos_->seek(h, 0, 0, pos), 6);
}

TEST_F(DosFilesTest, AtMostTwentyHandles) {
    std::vector<uint16_t> handles;
    // Each open of the same file takes a handle of its own, so one file is enough to fill the
    // table.
    for (int i = 0; i < DosFiles::kMaxOpen; ++i) {
        uint16_t h = 0;
        ASSERT_EQ(dos_->open("noext", 0, h), 0);
        handles.push_back(h);
    }
    uint16_t h = 0;
    // Error 4 is too many open files, and create is held to the same limit as open.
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
    // The replaced file keeps its host spelling, while a target that did not exist, as MOVED.TXT
    // below, gets the upper-case DOS name.
    EXPECT_EQ(get("mixed.Txt"), "pos");
    EXPECT_FALSE(fs::exists(root_ / "POSITION.DAT"));
    EXPECT_EQ(dos_->rename("mixed.txt", "progs\\moved.txt"), 0);
    EXPECT_EQ(get("PROGS/MOVED.TXT"), "pos");
    EXPECT_EQ(dos_->rename("missing", "x"), 2);
    EXPECT_EQ(dos_->rename("progs\\moved.txt", "nodir\\x"), 3);
    EXPECT_EQ(dos_->rename("progs\\moved.txt", "..\\stolen.txt"), 3);
    // An existing directory is no valid target: it is neither replaced nor used as the place to
    // move the file into.
    EXPECT_EQ(dos_->rename("progs\\moved.txt", "snd"), 5);
    EXPECT_FALSE(fs::exists(outer_ / "stolen.txt"));
}

TEST_F(DosFilesTest, FindListsEightDotThreeNamesWithAttributes) {
    EXPECT_EQ(list("*.*", 0), (std::vector<std::string>{"MIXED.TXT", "NOEXT", "POSITION.DAT"}))
        << "long names and dot files do not fit 8.3 and are not listed";
    // The directory attribute adds directories to the plain files instead of selecting directories
    // alone. Entries come in the order of their DOS names, both kinds mixed. The root has no "."
    // and "..", but a subdirectory lists them first.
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
    // The upper 16 bits of a packed DOS time are the date, and the top seven of those count years
    // from 1980. Shifting by 25 leaves just the year, so a file made today gives a non-zero value.
    EXPECT_NE(rec.time >> 25, 0u) << "a date after 1980";
    EXPECT_EQ(dos_->findNext(rec), 18);
    ASSERT_EQ(dos_->findFirst("snd", DosFiles::faDirectory, rec), 0);
    EXPECT_EQ(rec.attr & DosFiles::faDirectory, DosFiles::faDirectory);

    // 18 is no more files: the directory exists but nothing in it matches. A directory that is
    // missing or outside the drive gives 3 instead.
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
    // Takes one step of each search in turn until both have ended. If the position were kept in
    // dos_ instead of in each record, one search would continue in the other's directory.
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
    // In name order DANGLING.PRG and PIPE.PRG come before TEST.PRG, so findFirst has already
    // passed over both. TWO.PRG is the one match left and is deleted before findNext gets to it.
    ASSERT_EQ(dos_->findFirst("progs\\*.prg", 0, rec), 0);
    EXPECT_EQ(rec.name, "TEST.PRG");
    fs::remove(root_ / "PROGS" / "two.PRG");
    EXPECT_EQ(dos_->findNext(rec), 18);

    // A dangling link to a place outside the drive is not written through.
    fs::create_symlink(outer_ / "planted.prg", root_ / "trap.prg");
    uint16_t h = 0;
    // Creating through the link would make the file it names outside the drive, so a link without
    // a target is refused.
    EXPECT_EQ(dos_->create("trap.prg", h), 5);
    EXPECT_FALSE(fs::exists(outer_ / "planted.prg"));
}

TEST_F(DosFilesTest, CurrentDirectoryAndExpand) {
    EXPECT_EQ(dos_->curDir(), "C:\\");
    EXPECT_EQ(dos_->chDir("progs"), 0);
    EXPECT_EQ(dos_->curDir(), "C:\\PROGS");
    EXPECT_EQ(readAll("test.prg"), "12345");
    // expand works on the text of the name from the current directory and does not need the file
    // to exist. It resolves "." and "..", adds the drive and turns the result to upper case.
    EXPECT_EQ(dos_->expand("x.prg"), "C:\\PROGS\\X.PRG");
    EXPECT_EQ(dos_->expand("..\\snd\\.\\aint.wav"), "C:\\SND\\AINT.WAV");
    EXPECT_EQ(dos_->expand("\\a\\b"), "C:\\A\\B");
    EXPECT_EQ(dos_->chDir("old"), 0);
    EXPECT_EQ(dos_->curDir(), "C:\\PROGS\\OLD");
    EXPECT_EQ(dos_->chDir("..\\.."), 0);
    EXPECT_EQ(dos_->curDir(), "C:\\");
    // The current directory is the root here, so ".." would leave the drive. A name that belongs
    // to a file, as noext below, is also reported as path not found.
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
    // An empty result means that the host name has no 8.3 form. Umlauts are turned to upper case
    // and become one byte of the DOS code page, Ä as 8E and Ü as 9A. The literals are split after
    // the escape because the B and E of "BER" would otherwise be read as further hex digits.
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

// What a file entry is decides what opening, creating and replacing may do with it: the
// DOS layer never blocks on a FIFO, never replaces a read-only file, follows links to the
// file they name and cleans up after a run that was killed in the middle of a save.
class DosFileKindsTest : public DosFilesTest {
protected:
    // A complete new file in a temporary of the DOS layer, ready to be renamed.
    std::string newTemp(const std::string& bytes) {
        // createTemp chooses the name and returns it with an open handle. The handle is closed
        // before the name is handed out, so a test can rename the file at once.
        std::string name;
        uint16_t h = 0;
        EXPECT_EQ(dos_->createTemp("", name, h), 0);
        uint16_t done = 0;
        dos_->write(h, bytes.data(), static_cast<uint16_t>(bytes.size()), done);
        dos_->close(h);
        return name;
    }
    mode_t modeOf(const fs::path& p) {
        // lstat looks at the entry itself, so a link is not mistaken for its target. The result
        // also holds the file type, which is why callers mask it with 0777 to compare permissions.
        struct stat st{};
        ::lstat(p.c_str(), &st);
        return st.st_mode;
    }
    std::vector<std::string> temporaries() {
        std::vector<std::string> out;
        for (auto& e : fs::directory_iterator(root_))
            if (e.path().filename().string().starts_with("~")) out.push_back(e.path().filename().string());
        return out;
    }
    // Returns the id of a process that has certainly ended. The child leaves with _exit so that it
    // runs no exit handlers and flushes no buffers copied from the test. Without waitpid it would
    // stay a zombie, whose id still counts as existing.
    static pid_t deadPid() {
        const pid_t child = ::fork();
        if (child == 0) ::_exit(0);
        int status = 0;
        ::waitpid(child, &status, 0);
        return child;
    }
};

TEST_F(DosFileKindsTest, EntriesThatAreNoRegularFileAreRefusedAtOnce) {
    // A normal open of a FIFO for reading waits until somebody writes to it. Nobody does here, so
    // a missing check would hang the test instead of failing it.
    ASSERT_EQ(::mkfifo((root_ / "FIFO.DAT").c_str(), 0644), 0);
    const std::string temp = newTemp("new");
    uint16_t h = 0;
    for (uint8_t mode : {0, 1, 2}) EXPECT_EQ(dos_->open("FIFO.DAT", mode, h), 5) << int(mode);
    EXPECT_EQ(dos_->create("fifo.dat", h), 5);
    EXPECT_EQ(dos_->rename(temp, "FIFO.DAT"), 5);
    EXPECT_TRUE(S_ISFIFO(modeOf(root_ / "FIFO.DAT")));
    EXPECT_EQ(readAll(temp), "new"); // the refused temporary is still there to be deleted
}

TEST_F(DosFileKindsTest, ReadOnlyFilesStayAndReplacedFilesKeepTheirMode) {
    // The owner's write bit counts, also for root (who could write anyway).
    fs::permissions(root_ / "POSITION.DAT", fs::perms::owner_read | fs::perms::group_read);
    const std::string temp = newTemp("new");
    uint16_t h = 0;
    EXPECT_EQ(dos_->create("POSITION.DAT", h), 5);
    EXPECT_EQ(dos_->rename(temp, "POSITION.DAT"), 5);
    EXPECT_EQ(get("POSITION.DAT"), "pos");
    // 0440 is the owner and group read permission set above: the refused calls changed neither the
    // bytes nor the mode.
    EXPECT_EQ(modeOf(root_ / "POSITION.DAT") & 0777, 0440u);
    EXPECT_EQ(dos_->open("POSITION.DAT", 0, h), 0); // reading is fine
    dos_->close(h);

    ::chmod((root_ / "mixed.Txt").c_str(), 0640);
    // The temporary survived the refused rename and is used again. A plain host rename would bring
    // the temporary's own mode along, so the mode of the replaced file has to be carried over.
    EXPECT_EQ(dos_->rename(temp, "MIXED.TXT"), 0);
    EXPECT_EQ(get("mixed.Txt"), "new");
    EXPECT_EQ(modeOf(root_ / "mixed.Txt") & 0777, 0640u);
}

TEST_F(DosFileKindsTest, ALinkIsFollowedToTheFileItNames) {
    // The link on the drive, its file in a directory beside it (where a user keeps data).
    fs::create_directories(outer_ / "data");
    std::ofstream(outer_ / "data" / "pos.bin") << "old";
    ::chmod((outer_ / "data" / "pos.bin").c_str(), 0600);
    fs::remove(root_ / "POSITION.DAT");
    fs::create_symlink(outer_ / "data" / "pos.bin", root_ / "POSITION.DAT");

    EXPECT_EQ(readAll("POSITION.DAT"), "old");
    // A plain host rename would put the new file in place of the link. Here the link must stay,
    // and the file it names gets the new bytes while keeping its mode 0600.
    EXPECT_EQ(dos_->rename(newTemp("renamed"), "position.dat"), 0);
    EXPECT_TRUE(fs::is_symlink(root_ / "POSITION.DAT"));
    EXPECT_EQ(get("../data/pos.bin"), "renamed");
    EXPECT_EQ(modeOf(outer_ / "data" / "pos.bin") & 0777, 0600u);

    uint16_t h = 0;
    // This link leads to an existing file, so create empties that file through it, unlike the
    // dangling link, which is refused with 5.
    ASSERT_EQ(dos_->create("POSITION.DAT", h), 0);
    uint16_t done = 0;
    dos_->write(h, "created", 7, done);
    dos_->close(h);
    EXPECT_TRUE(fs::is_symlink(root_ / "POSITION.DAT"));
    EXPECT_EQ(get("../data/pos.bin"), "created");
    EXPECT_TRUE(temporaries().empty());
}

TEST_F(DosFileKindsTest, TemporariesOfKilledRunsGoAtTheNextStart) {
    char dead[16], alive[16], mine[16];
    // The name of a temporary carries the id of the process that made it as seven hex digits after
    // the tilde: process 1 gives ~0000001.$00.
    std::snprintf(dead, sizeof dead, "~%07X.$00", static_cast<unsigned>(deadPid()));
    std::snprintf(alive, sizeof alive, "~%07X.$00", 1u); // init never ends
    std::snprintf(mine, sizeof mine, "~%07X.$03", static_cast<unsigned>(::getpid()));
    for (const char* n : {dead, alive, mine}) put(n, "half a save");
    put("~KEEP.$00", "a user's file that only looks alike");

    // The constructor does the cleaning, and it runs before the old object is destroyed by the
    // assignment. A file with this process's own id goes too, since the new object has not made a
    // temporary yet.
    dos_ = std::make_unique<DosFiles>(root_.string()); // the next start
    std::vector<std::string> left = temporaries();
    std::sort(left.begin(), left.end());
    // The file of the living process 1 stays, and so does ~KEEP.$00, whose name holds no process
    // id. Digits sort before letters, which gives this order.
    EXPECT_EQ(left, (std::vector<std::string>{alive, "~KEEP.$00"}));

    // A temporary of this run has a DOS name and is renamed like any file.
    const std::string temp = newTemp("21 bytes");
    // Tilde, seven digits, dot and three characters make 12, the longest name that 8.3 allows.
    EXPECT_EQ(temp.size(), 12u);
    EXPECT_EQ(dos_->rename(temp, "NEW.DAT"), 0);
    EXPECT_EQ(get("NEW.DAT"), "21 bytes");
    std::string name;
    uint16_t h = 0;
    EXPECT_EQ(dos_->createTemp("NODIR", name, h), 3);
    ASSERT_EQ(dos_->createTemp("progs\\", name, h), 0);
    dos_->close(h);
    // The returned name includes the directory that was passed in, so it can go to rename or
    // remove as it is.
    EXPECT_TRUE(name.starts_with("progs\\~")) << name;
}

// C:\SND\ backed by the installed sound folder (a path with blanks and non-ASCII
// letters): files the drive lacks are read from there, and nothing but reading them
// ever reaches it.
class DosSoundFallbackTest : public DosFilesTest {
protected:
    void SetUp() override {
        DosFilesTest::SetUp();
        data_ = outer_ / "Daten für Velmora" / "snd";
        fs::create_directories(data_);
        putData("aint.wav", "installed aint");
        putData("JUMP.WAV", "installed jump");
        putData("tales06.s3m", "installed song");
        dos_ = std::make_unique<DosFiles>(root_.string(), data_.string());
        plain_ = std::make_unique<DosFiles>(root_.string());
    }
    void putData(const std::string& name, const std::string& bytes) {
        std::ofstream(data_ / name, std::ios::binary) << bytes;
    }
    // Every entry of the data folder with its bytes and time, to see it never changes.
    std::vector<std::string> dataSnapshot() {
        std::vector<std::string> out;
        for (auto& e : fs::directory_iterator(data_)) {
            std::ifstream in(e.path(), std::ios::binary);
            std::ostringstream bytes;
            bytes << in.rdbuf();
            out.push_back(e.path().filename().string() + "=" + bytes.str() + "@" +
                          std::to_string(fs::last_write_time(e.path()).time_since_epoch().count()));
        }
        std::sort(out.begin(), out.end());
        return out;
    }
    uint16_t openError(DosFiles& dos, std::string_view name, uint8_t mode = 0) {
        uint16_t h = 0;
        const uint16_t err = dos.open(name, mode, h);
        if (err == 0) dos.close(h);
        return err;
    }

    fs::path data_;
    std::unique_ptr<DosFiles> plain_; // the same drive without the data folder
};

TEST_F(DosSoundFallbackTest, TheDrivesOwnFileWinsAndAMissingOneIsReadFromTheDataFolder) {
    EXPECT_EQ(readAll("snd\\aint.wav"), "RIFF");
    EXPECT_EQ(readAll("snd\\jump.wav"), "installed jump");
    EXPECT_EQ(readAll("C:\\SND\\Tales06.S3M"), "installed song");
    ASSERT_EQ(dos_->chDir("progs"), 0);
    EXPECT_EQ(readAll("..\\snd\\jump.wav"), "installed jump");
    EXPECT_EQ(readAll("\\snd\\.\\jump.wav"), "installed jump");
    EXPECT_EQ(openError(*dos_, "..\\snd\\cronolog.s3m"), 2) << "missing in both";

    // Without an SND folder on the drive every sound comes from the data folder.
    fs::remove_all(root_ / "Snd");
    EXPECT_EQ(readAll("\\snd\\aint.wav"), "installed aint");
    EXPECT_EQ(openError(*dos_, "\\snd\\cronolog.s3m"), 3) << "as without the data folder";

    // A file a user puts there later wins again.
    fs::create_directories(root_ / "SND");
    put("SND/jump.wav", "own jump");
    EXPECT_EQ(readAll("\\snd\\jump.wav"), "own jump");
}

TEST_F(DosSoundFallbackTest, NamesOutsideTheSoundFolderNeverFallBack) {
    for (const char* name : {"jump.wav", "tales06.s3m", "progs\\jump.wav", "snd\\old\\jump.wav", "sndx\\jump.wav",
                             "snd", "snd\\", "snd\\*.wav", "snd\\jump.wav\\x", "D:\\snd\\jump.wav",
                             "..\\snd\\jump.wav", "snd\\..\\jump.wav"}) {
        EXPECT_EQ(openError(*dos_, name), openError(*plain_, name)) << name;
        EXPECT_NE(openError(*dos_, name), 0) << name;
    }
}

TEST_F(DosSoundFallbackTest, WritingCreatingRenamingAndDeletingNeverTouchTheDataFolder) {
    const auto before = dataSnapshot();
    uint16_t h = 0;
    for (uint8_t mode : {1, 2, 0x42}) EXPECT_EQ(openError(*dos_, "snd\\jump.wav", mode), 2) << int(mode);

    // A handle from the data folder reads only.
    ASSERT_EQ(dos_->open("snd\\tales06.s3m", 0x20, h), 0);
    uint16_t done = 0;
    EXPECT_EQ(dos_->write(h, "x", 1, done), 5);
    EXPECT_EQ(dos_->write(h, "", 0, done), 5) << "no truncation either";
    EXPECT_EQ(dos_->truncate(h), 5);
    dos_->close(h);

    EXPECT_EQ(dos_->remove("snd\\tales06.s3m"), 2);
    EXPECT_EQ(dos_->rename("snd\\tales06.s3m", "song.s3m"), 2);
    EXPECT_FALSE(fs::exists(root_ / "SONG.S3M"));

    // Creating and renaming onto a name of the data folder make the drive's own file.
    ASSERT_EQ(dos_->create("snd\\jump.wav", h), 0);
    dos_->write(h, "new jump", 8, done);
    dos_->close(h);
    EXPECT_EQ(get("Snd/JUMP.WAV"), "new jump");
    EXPECT_EQ(readAll("snd\\jump.wav"), "new jump");
    EXPECT_EQ(dos_->rename("noext", "snd\\tales06.s3m"), 0);
    EXPECT_EQ(get("Snd/TALES06.S3M"), "n");

    std::string temp;
    ASSERT_EQ(dos_->createTemp("snd", temp, h), 0);
    dos_->close(h);
    EXPECT_TRUE(fs::exists(root_ / "Snd" / temp.substr(4))) << temp;

    // Searches list the drive alone.
    EXPECT_EQ(list("snd\\*.*", 0), (std::vector<std::string>{"AINT.WAV", "JUMP.WAV", "TALES06.S3M", temp.substr(4)}));
    fs::remove_all(root_ / "Snd");
    EXPECT_EQ(dos_->create("snd\\aint.wav", h), 3) << "no SND folder on the drive: as without the data folder";
    EXPECT_EQ(before, dataSnapshot());
}

TEST_F(DosSoundFallbackTest, AMissingOrUnusableDataFolderIsLikeNone) {
    fs::remove_all(root_ / "Snd"); // so every sound would come from the data folder
    const fs::path notAFolder = outer_ / "a file";
    std::ofstream(notAFolder) << "x";
    fs::create_directories(data_ / "cronolog.s3m"); // a folder where a file should be
    ASSERT_EQ(::mkfifo((data_ / "space.s3m").c_str(), 0644), 0);
    for (const fs::path& dir : {outer_ / "nowhere" / "snd", notAFolder, data_}) {
        DosFiles dos(root_.string(), dir.string());
        for (const char* name : {"snd\\cronolog.s3m", "snd\\space.s3m", "snd\\missing.wav"})
            EXPECT_EQ(openError(dos, name), openError(*plain_, name)) << dir << " " << name;
    }
    if (::geteuid() != 0) { // root reads every folder
        fs::permissions(data_, fs::perms::none);
        DosFiles dos(root_.string(), data_.string());
        EXPECT_EQ(openError(dos, "snd\\jump.wav"), 3);
        fs::permissions(data_, fs::perms::owner_all);
    }
}

// A drive of given files: those alone, under their DOS names, for reading.
class DosGivenFilesTest : public DosFilesTest {
protected:
    void SetUp() override {
        DosFilesTest::SetUp();
        dos_ = std::make_unique<DosFiles>(std::vector<std::pair<std::string, std::string>>{
            {"song.s3m", (root_ / "PROGS/test.prg").string()},
            {"Mixed.txt", (root_ / "mixed.Txt").string()},
            {"not a dos name", (root_ / "noext").string()},
            {"SONG.S3M", (root_ / "noext").string()}, // a second SONG.S3M: the first wins
            {"gone.s3m", (root_ / "nothere").string()}});
    }
};

TEST_F(DosGivenFilesTest, ShowsTheGivenFilesAloneForReading) {
    EXPECT_EQ(readAll("C:\\SONG.S3M"), "12345");
    EXPECT_EQ(readAll("song.s3m"), "12345");
    EXPECT_EQ(readAll("\\.\\mixed.txt"), "old contents");
    struct Case {
        std::string name;
        uint8_t mode;
        uint16_t err;
    };
    for (const Case& c : std::vector<Case>{{"POSITION.DAT", 0, 2}, // in the directory the files are in: not shown
                                           {"noext", 0, 2},
                                           {"gone.s3m", 0, 2},
                                           {"PROGS\\TEST.PRG", 0, 3},
                                           {"..\\song.s3m", 0, 3},
                                           {"song.s3m", 1, 5},
                                           {"song.s3m", 2, 5}}) {
        uint16_t h = 0;
        EXPECT_EQ(dos_->open(c.name, c.mode, h), c.err) << c.name << " mode " << int{c.mode};
    }
    EXPECT_EQ(list("*.*", DosFiles::faDirectory), (std::vector<std::string>{"MIXED.TXT", "SONG.S3M"}))
        << "a given file that is missing is not listed";
    DosFindRec rec;
    ASSERT_EQ(dos_->findFirst("s*.s3m", 0, rec), 0);
    EXPECT_EQ(rec.size, 5u);
    EXPECT_EQ(rec.attr, DosFiles::faArchive | DosFiles::faReadOnly);
    EXPECT_EQ(dos_->findFirst("progs\\*.*", 0, rec), 3);
    EXPECT_EQ(dos_->chDir("\\"), 0);
    EXPECT_EQ(dos_->chDir("progs"), 3);
    EXPECT_EQ(dos_->curDir(), "C:\\");
}

TEST_F(DosGivenFilesTest, RefusesEveryChange) {
    uint16_t h = 0;
    std::string temp;
    EXPECT_EQ(dos_->create("song.s3m", h), 5);
    EXPECT_EQ(dos_->create("new.txt", h), 5);
    EXPECT_EQ(dos_->createTemp("", temp, h), 5);
    EXPECT_EQ(dos_->remove("mixed.txt"), 5);
    EXPECT_EQ(dos_->rename("mixed.txt", "other.txt"), 5);
    ASSERT_EQ(dos_->open("mixed.txt", 0, h), 0);
    uint16_t done = 0;
    EXPECT_EQ(dos_->write(h, "x", 1, done), 5);
    EXPECT_EQ(dos_->truncate(h), 5);
    dos_->close(h);
    EXPECT_EQ(get("mixed.Txt"), "old contents");
    EXPECT_EQ(get("PROGS/test.prg"), "12345");
    EXPECT_FALSE(fs::exists(root_ / "NEW.TXT"));
    EXPECT_FALSE(fs::exists(root_ / "OTHER.TXT"));
}
