// ".PRG" files: the exact bytes written, loading good, missing and damaged files, the
// overwrite question, and saves that fail without costing the old file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/capability.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "app/ProgramFiles.h"
#include "platform/Dos.h"
#include "program/RobotPrg.h"
#include "shared/FarbTxt.h"
#include "shared/Globals.h"
#include "support/ForeignPrg.h"
#include "support/PrgBuilder.h"
#include "ui/App.h"
#include "ui/UiFixture.h"

namespace {

using Bytes = std::string;
using prgtest::Line;

Bytes Le(std::initializer_list<int> words) { return prgtest::Words(words); }

// Fills the cells from index 0 in list order, so the list must not be longer than M; the tests
// pass four strings.
TRecord Rec(std::initializer_list<const char*> cells) {
    TRecord r;
    int i = 0;
    for (const char* c : cells) r.M[i++].Assign(c);
    return r;
}

// Gives the tests a running application and a new global RecCollection, on which NeueZeile,
// SavePrg and LoadProg work. A test that expects a message box calls Answer before the call that
// opens it, because the box waits for a key inside that call. The screens noted on the way gather
// in shown, where Shown looks for the message text.
class ProgramFilesTest : public uitest::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        RegisterRobotPrg();
        makeApp();
        // Limit 10 and delta 5 come back as the third and fourth header words in the expected
        // files.
        RecCollection = new TRecCollection(10, 5);
    }
    void TearDown() override {
        delete RecCollection;
        RecCollection = nullptr;
        UiTest::TearDown();
    }
    // Answers the next modal box with key after noting what the screen showed.
    void Answer(uint16_t key) {
        // The screen is noted before the key is sent, since the box disappears once it is
        // answered.
        app->Then([this] { shown.push_back(ui::ScreenText()); });
        app->Keys({key});
    }
    bool Shown(const std::string& utf8) const {
        for (const auto& s : shown)
            if (s.find(utf8) != std::string::npos) return true;
        return false;
    }
    // Lists the top level of the test directory in no particular order, so a test expecting
    // several names has to sort them.
    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir())) names.push_back(e.path().filename().string());
        return names;
    }
    std::vector<std::string> shown;
};

TEST_F(ProgramFilesTest, FreshProgramOfOneEmptyLineIsThirtyBytes) {
    NeueZeile(TRecord{});
    ASSERT_TRUE(SavePrg("NONAME.PRG", false));
    // Four header words make 8 bytes. A line takes 22: a type word and four cells of one length
    // byte plus four characters. Together that is 30.
    EXPECT_EQ(readFile("NONAME.PRG"), Le({1202, 1, 10, 5}) + Line({"", "", "", ""}));
    EXPECT_TRUE(shown.empty());
}

TEST_F(ProgramFilesTest, TaughtProgramSavedLoadedAndSavedAgainGivesTheSameBytes) {
    NeueZeile(Rec({"123", "10", "", "-1"}));
    NeueZeile(Rec({"3600", "", "1100", "100"}));
    NeueZeile(Rec({"", "", "", ""}));
    // An edit that shortened a value leaves the old bytes after the length.
    RecCollection->Line(1)->TransferRecord.M[0].Assign("7");
    ASSERT_TRUE(SavePrg("TEST.PRG", false));
    Bytes expected = Le({1202, 3, 10, 5}) + Line({"123", "10", "", "-1"}) + Line({"7600", "", "1100", "100"}) +
                     Line({"", "", "", ""});
    // Offset 32 skips the 8 header bytes, the first 22-byte line and the type word of the second
    // line.
    expected[8 + 22 + 2] = 1; // the length byte of "7"; "600" stays behind it
    const Bytes first = readFile("TEST.PRG");
    EXPECT_EQ(first, expected);

    // The collection is emptied first, so the three lines counted below must come from the file.
    RecCollection->FreeAll();
    ASSERT_TRUE(LoadProg("TEST.PRG"));
    ASSERT_EQ(RecCollection->Count, 3);
    EXPECT_EQ(RecCollection->Line(1)->TransferRecord.M[0].View(), "7");
    ASSERT_TRUE(SavePrg("AGAIN.PRG", false));
    // Comparing raw bytes shows that the leftover "600" survives loading too, which View cannot
    // show because it stops at the length.
    EXPECT_EQ(readFile("AGAIN.PRG"), first);
    // Nothing but the two programs is left in the directory.
    auto names = Entries();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"AGAIN.PRG", "TEST.PRG"}));
}

TEST_F(ProgramFilesTest, LoadedProgramKeepsLimitAndDeltaOfItsFile) {
    // Limit 40 and delta 9 differ from the fixture's 10 and 5, so finding them later proves that
    // they were read from the file.
    writeFile("OLD.PRG", Le({1202, 1, 40, 9}) + Line({"1", "2", "3", "4"}));
    ASSERT_TRUE(LoadProg("old.prg")); // DOS names match in any case
    EXPECT_EQ(RecCollection->Limit, 40);
    EXPECT_EQ(RecCollection->Delta, 9);
    ASSERT_TRUE(SavePrg("OLD.PRG", false));
    EXPECT_EQ(readFile("OLD.PRG"), Le({1202, 1, 40, 9}) + Line({"1", "2", "3", "4"}));
}

TEST_F(ProgramFilesTest, FileThatCannotBeOpenedLeavesTheProgramAsItWas) {
    // This line is the marker: after each failed load it must still be there with its "5".
    NeueZeile(Rec({"5", "", "", ""}));
    std::filesystem::create_directory(dir() / "SUB");
    struct Case {
        const char* name;
        const char* message;
    } cases[] = {
        {"MISSING.PRG", "Programmdatei nicht gefunden !"},
        {"NODIR\\X.PRG", "Fehler beim Lesen der Programmdatei !"}, // path not found
        {"SUB", "Fehler beim Lesen der Programmdatei !"},          // a directory
    };
    for (const Case& c : cases) {
        // Two of the cases share a message, so an older screen left in the list could satisfy the
        // check for the wrong file.
        shown.clear();
        Answer(ui::kbEsc);
        EXPECT_FALSE(LoadProg(c.name)) << c.name;
        EXPECT_TRUE(Shown(c.message)) << c.name;
        ASSERT_EQ(RecCollection->Count, 1) << c.name;
        EXPECT_EQ(RecCollection->Line(0)->TransferRecord.M[0].View(), "5");
    }
}

// Unlike a file that cannot be opened, one that opens but proves damaged costs the program in
// memory: the collection ends up empty, yet still exists.
TEST_F(ProgramFilesTest, DamagedFileGivesTheReadBoxAndAnEmptyProgram) {
    // 8 header bytes and two lines of 22 make 52 bytes, from which the damaged variants are cut or
    // patched.
    const Bytes good = Le({1202, 2, 10, 5}) + Line({"1", "", "", ""}) + Line({"2", "", "", ""});
    Bytes longString = good;
    // Index 10 is the first cell's length byte, after 8 header bytes and the 2-byte line type.
    longString[10] = 5; // a length above 4
    // The rows aim at one defect at a time. The count above the limit, for example, announces 3
    // lines with a limit of 2 and does supply three lines, so the file is not also too short.
    struct Case {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"empty file", ""},
        {"truncated in the header", good.substr(0, 5)},
        {"truncated in a line", good.substr(0, good.size() - 3)},
        {"wrong collection type", Le({1203}) + good.substr(2)},
        {"wrong line type", Le({1202, 1, 10, 5, 1202}) + Line({"1", "", "", ""}).substr(2)},
        {"negative count", Le({1202, -1, 10, 5})},
        {"count above the limit", Le({1202, 3, 2, 5}) + good.substr(8) + Line({"3", "", "", ""})},
        {"count above 16380", Le({1202, 16381, 16381, 5})},
        {"length above 4", longString},
        {"trailing garbage", good + "x"},
    };
    for (const Case& c : cases) {
        // The previous case left the collection empty, so a line is added again; otherwise a count
        // of 0 would prove nothing.
        NeueZeile(Rec({"9", "", "", ""}));
        writeFile("BAD.PRG", c.bytes);
        shown.clear();
        Answer(ui::kbEnter);
        EXPECT_FALSE(LoadProg("BAD.PRG")) << c.what;
        EXPECT_TRUE(Shown("Fehler beim Lesen der Programmdatei !")) << c.what;
        // The pointer has to stay valid, as the next round adds a line to this collection and
        // TearDown deletes it.
        ASSERT_NE(RecCollection, nullptr);
        EXPECT_EQ(RecCollection->Count, 0) << c.what;
    }
}

// A file that starts with any other registered type, or holds one of the forms that
// once crashed the loader, is refused with the read box, and nothing of that type is
// built: a probe type registered for the test is never loaded.
struct LoadProbe : ui::TStreamable {
    // Counts constructions from a stream, the way a registered type is built on loading.
    static inline int loads = 0;
    explicit LoadProbe(ui::TStream&) { ++loads; }
    void Store(ui::TStream&) const override {}
};
constexpr uint16_t kProbeType = 0xBEEF;
const ui::TStreamRec RLoadProbe = ui::StreamRecOf<LoadProbe>(kProbeType);

TEST_F(ProgramFilesTest, FileOfAnyOtherTypeIsRefusedBeforeAnythingIsBuilt) {
    // The foreign types are registered so that the refusal cannot be explained by the stream
    // simply not knowing them.
    ui::RegisterApp(); // every type the program registers
    ui::RegisterObjects();
    RegisterFarbTxt();
    ASSERT_TRUE(ui::RegisterType(RLoadProbe));
    const auto files = prgtest::ForeignFiles();
    // Guards against a short or empty list, with which the loop below would pass without testing
    // much.
    ASSERT_GE(files.size(), 25u);
    for (const auto& [what, bytes] : files) {
        NeueZeile(Rec({"9", "", "", ""}));
        writeFile("FOREIGN.PRG", bytes);
        shown.clear();
        Answer(ui::kbEnter);
        EXPECT_FALSE(LoadProg("FOREIGN.PRG")) << what;
        EXPECT_TRUE(Shown("Fehler beim Lesen der Programmdatei !")) << what;
        ASSERT_NE(RecCollection, nullptr);
        EXPECT_EQ(RecCollection->Count, 0) << what;
    }
    // Checked once after the loop, so it covers the whole set of files.
    EXPECT_EQ(LoadProbe::loads, 0);
}

TEST_F(ProgramFilesTest, OverwriteQuestionDecidesWhetherAnExistingFileIsReplaced) {
    NeueZeile(Rec({"1", "", "", ""}));
    writeFile("KEEP.PRG", "old bytes");
    struct Case {
        uint16_t key;
        // The two refusals come first because they need the old contents intact; 'j' replaces the
        // file and so has to be last.
        bool written;
    } cases[] = {{'n', false}, {ui::kbEsc, false}, {'j', true}};
    for (const Case& c : cases) {
        shown.clear();
        Answer(c.key);
        EXPECT_EQ(SavePrg("KEEP.PRG", true), c.written) << c.key;
        EXPECT_TRUE(Shown("Die Datei KEEP.PRG existiert")) << (shown.empty() ? "" : shown[0]);
        // Compares two truth values: the old bytes must be there exactly when the answer was a
        // refusal.
        EXPECT_EQ(readFile("KEEP.PRG") == "old bytes", !c.written);
    }
    // A new name is written without a question.
    shown.clear();
    EXPECT_TRUE(SavePrg("NEW.PRG", true));
    EXPECT_TRUE(shown.empty());
}

TEST_F(ProgramFilesTest, EmptyNameFailsWithTheWriteBoxAndLeavesNoFile) {
    NeueZeile(TRecord{});
    Answer(ui::kbEsc);
    EXPECT_FALSE(SavePrg("", true));
    EXPECT_TRUE(Shown("Fehler beim Schreiben der"));
    EXPECT_TRUE(Entries().empty());
}

// A directory whose entries cannot change (even for root): nothing can be created in it.
class ImmutableDir {
public:
    // Reads the current flags and adds the immutable bit, keeping the others. If opening, reading
    // or setting fails, ok() stays false and the test skips itself.
    explicit ImmutableDir(const std::filesystem::path& p) {
        fd_ = ::open(p.c_str(), O_RDONLY | O_DIRECTORY);
        int flags = 0;
        if (fd_ >= 0 && ::ioctl(fd_, FS_IOC_GETFLAGS, &flags) == 0) {
            flags |= FS_IMMUTABLE_FL;
            ok_ = ::ioctl(fd_, FS_IOC_SETFLAGS, &flags) == 0;
        }
    }
    // Takes back the bit only if this object set it. While it is set, the directory and its
    // entries cannot be deleted, which would block cleaning up after the test.
    ~ImmutableDir() {
        if (ok_) {
            int flags = 0;
            ::ioctl(fd_, FS_IOC_GETFLAGS, &flags);
            flags &= ~FS_IMMUTABLE_FL;
            ::ioctl(fd_, FS_IOC_SETFLAGS, &flags);
        }
        if (fd_ >= 0) ::close(fd_);
    }
    bool ok() const { return ok_; }

private:
    int fd_ = -1;
    bool ok_ = false;
};

TEST_F(ProgramFilesTest, DirectoryThatRefusesWritesKeepsTheOldFile) {
    std::filesystem::create_directory(dir() / "RO");
    writeFile("RO/PRG.PRG", "the old program");
    NeueZeile(Rec({"1", "", "", ""}));
    // Declared outside the block so that the result outlives the lock, which is released before
    // the checks.
    bool saved = true;
    {
        ImmutableDir lock(dir() / "RO");
        // The skip returns from the test at once, so it stands before Answer queues a key that no
        // box would take.
        if (!lock.ok()) GTEST_SKIP() << "this file system cannot make a directory immutable";
        Answer(ui::kbEsc);
        saved = SavePrg("RO\\PRG.PRG", false);
    }
    EXPECT_FALSE(saved);
    EXPECT_TRUE(Shown("Fehler beim Schreiben der"));
    EXPECT_EQ(readFile("RO/PRG.PRG"), "the old program");
}

// While it lives, this thread obeys file permissions even when it runs as root.
class FilePermissionsObeyed {
public:
    // Drops the two override capabilities from the effective set alone. They stay in the permitted
    // set, which is what lets the destructor raise them again. Version 3 of the interface passes
    // two data structs; both bits lie in the first.
    FilePermissionsObeyed() {
        if (::syscall(SYS_capget, &header_, old_) != 0) return;
        __user_cap_data_struct lowered[2] = {old_[0], old_[1]};
        lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        ok_ = ::syscall(SYS_capset, &header_, lowered) == 0;
    }
    ~FilePermissionsObeyed() {
        if (ok_) ::syscall(SYS_capset, &header_, old_);
    }
    bool ok() const { return ok_; }

private:
    // Process id 0 addresses the calling thread.
    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct old_[2]{};
    bool ok_ = false;
};

// The directory stays writable, so renaming a new file over this one would succeed despite mode
// 0444. The refusal therefore has to come from looking at the permissions of the file itself.
TEST_F(ProgramFilesTest, WriteProtectedFileIsNotReplaced) {
    writeFile("LOCKED.PRG", "the protected program");
    ::chmod((dir() / "LOCKED.PRG").c_str(), 0444);
    NeueZeile(Rec({"1", "", "", ""}));
    bool saved = true;
    {
        FilePermissionsObeyed obeyed;
        if (!obeyed.ok()) GTEST_SKIP() << "cannot give up the permission override";
        Answer(ui::kbEsc);
        saved = SavePrg("LOCKED.PRG", false);
    }
    EXPECT_FALSE(saved);
    EXPECT_TRUE(Shown("Fehler beim Schreiben der"));
    EXPECT_EQ(readFile("LOCKED.PRG"), "the protected program");
    // The single entry also shows that no temporary file stayed behind.
    EXPECT_EQ(Entries(), std::vector<std::string>{"LOCKED.PRG"});
}

// Files may not grow past a few hundred bytes, as on a nearly full disk.
class SmallFileLimit {
public:
    explicit SmallFileLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        // Exceeding the limit raises SIGXFSZ, which ends the process by default. With the signal
        // ignored, the write fails with an error that the program can handle, so this comes before
        // the limit is lowered.
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit r = old_;
        // Only the soft limit changes; the hard limit stays, so the destructor may raise the soft
        // one again without privileges.
        r.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &r);
    }
    ~SmallFileLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldHandler_);
    }

private:
    rlimit old_{};
    void (*oldHandler_)(int) = nullptr;
};

TEST_F(ProgramFilesTest, WriteThatFailsHalfWayKeepsTheOldFileWhole) {
    const Bytes old = Le({1202, 1, 10, 5}) + Line({"1", "2", "3", "4"});
    writeFile("BIG.PRG", old);
    // 8 + 100 * 22 = 2208, well above the limit of 1500 set below, while the old file has just 30
    // bytes.
    for (int i = 0; i < 100; ++i) NeueZeile(Rec({"10", "20", "30", "40"})); // 2208 bytes
    bool saved = true;
    {
        // The limit holds for the whole process, so the block ends it before the checks run.
        SmallFileLimit limit(1500);
        Answer(ui::kbEsc);
        saved = SavePrg("BIG.PRG", false);
    }
    EXPECT_FALSE(saved);
    EXPECT_TRUE(Shown("Fehler beim Schreiben der"));
    EXPECT_EQ(readFile("BIG.PRG"), old);
    EXPECT_EQ(Entries(), std::vector<std::string>{"BIG.PRG"}); // the partial file is gone
}

TEST_F(ProgramFilesTest, SavingIntoADirectoryLeavesNoTemporaryAndClearsOneOfAKilledRun) {
    std::filesystem::create_directory(dir() / "SUB");
    // Stands in for a leftover temporary file; the save has to remove it as well as its own.
    writeFile("SUB/~FFFFFFF.$00", "left by a run that was killed before its rename");
    ASSERT_TRUE(SavePrg("SUB\\X.PRG", false));
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(dir() / "SUB")) left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"X.PRG"});
}

} // namespace

// In C:\AAAAAAAA\...\AAAA\ (71 characters) a name of eight characters makes a full path of
// 79, the DOS limit; one more character passes it. A name past the limit is refused whole:
// the error box, no file written, read, cut or replaced.
class DeepFolderTest : public ProgramFilesTest {
protected:
    void SetUp() override {
        ProgramFilesTest::SetUp();
        std::filesystem::path deep = dir();
        // The host path and the DOS path are built side by side: "C:" plus seven times 9
        // characters plus "\AAAA" gives 70, and the closing backslash makes 71.
        std::string dos = "C:";
        for (const char* part : {"AAAAAAAA", "AAAAAAAA", "AAAAAAAA", "AAAAAAAA", "AAAAAAAA", "AAAAAAAA",
                                 "AAAAAAAA", "AAAA"}) {
            deep /= part;
            dos += std::string("\\") + part;
        }
        std::filesystem::create_directories(deep);
        ASSERT_EQ(ChDir(dos), 0);
        ASSERT_EQ(GetCurDir().size() + 1, 71u);
        folder = deep;
    }
    void TearDown() override {
        // Goes back to the root before the base class takes the test environment down, so the deep
        // folder is no longer current.
        ChDir("C:\\");
        ProgramFilesTest::TearDown();
    }
    // Like Entries, but for the deep folder and sorted, so results compare directly with a list.
    std::vector<std::string> Here() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    std::filesystem::path folder;
};

TEST_F(DeepFolderTest, NameThatPassesTheLimitIsNeitherSavedNorLoadedNorCut) {
    NeueZeile(Rec({"7", "", "", ""}));
    ASSERT_TRUE(SavePrg("ABCD.PRG", false)); // 79 characters: fits
    ASSERT_TRUE(LoadProg("ABCD.PRG"));
    EXPECT_EQ(RecCollection->Count, 1);

    // What a cut name would have hit: the first 79 characters of the long name.
    std::filesystem::copy_file(folder / "ABCD.PRG", folder / "ABCDE.PR");
    const Bytes before = readFile("AAAAAAAA/AAAAAAAA/AAAAAAAA/AAAAAAAA/AAAAAAAA/AAAAAAAA/AAAAAAAA/AAAA/ABCDE.PR");
    // The first two names give 80 and 81 characters. The third would be 76 with ".." resolved but
    // is 88 as written, so it must be refused by its written length.
    for (const char* name : {"ABCDE.PRG", "TARGET.PRG", "C:\\AAAAAAAA\\..\\AAAAAAAA\\AAAAAAAA\\AAAAAAAA\\AAAAAAAA\\AAAAAAAA\\"
                                                        "AAAAAAAA\\AAAAAAAA\\AAAA\\X.PRG"}) {
        shown.clear();
        Answer(ui::kbEnter);
        EXPECT_FALSE(SavePrg(name, true)) << name;
        EXPECT_TRUE(Shown("Fehler beim Schreiben der")) << name;
        // The length must be judged before the overwrite question, or the user would be asked
        // about a file that cannot be saved.
        EXPECT_FALSE(Shown("existiert bereits")) << name;
    }
    // Neither a full nor a shortened form of the three names may have appeared.
    EXPECT_EQ(Here(), (std::vector<std::string>{"ABCD.PRG", "ABCDE.PR"}));
    EXPECT_EQ(readFile("AAAAAAAA/AAAAAAAA/AAAAAAAA/AAAAAAAA/AAAAAAAA/AAAAAAAA/AAAAAAAA/AAAA/ABCDE.PR"), before);

    // A file of the long name that exists (made outside the program) is not read either,
    // and the program stays as it was.
    std::filesystem::copy_file(folder / "ABCD.PRG", folder / "ABCDE.PRG");
    shown.clear();
    Answer(ui::kbEnter);
    EXPECT_FALSE(LoadProg("ABCDE.PRG"));
    EXPECT_TRUE(Shown("Fehler beim Lesen der Programmdatei !"));
    ASSERT_EQ(RecCollection->Count, 1);
    EXPECT_EQ(RecCollection->Line(0)->TransferRecord.M[0].View(), "7");
}
