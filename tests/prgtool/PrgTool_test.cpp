// velmora-prg on real files: what each command prints, its exit status, bad input
// (damaged programs, directories, FIFOs, unreadable files) and outputs that replace an
// existing file atomically.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "PrgTool.h"
#include "support/PrgBuilder.h"

namespace fs = std::filesystem;

namespace {

// The -1 lies outside the 0, 1 and 2 the tests expect, so a run that never set the status cannot
// look like a real result.
struct Result {
    int status = -1;
    std::string out, err;
};

// Every test gets a fresh directory of its own, so a listing of it shows exactly what the tool
// left behind. The commands run inside the test process through prgtool::Run, with string streams
// in place of the standard ones.
class PrgTool : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the six X in place, so it needs a writable string, and dir is taken
        // only after the call has filled in the name.
        std::string tmpl = (fs::temp_directory_path() / "velmora-prg-test-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
    }
    void TearDown() override {
        // Tests change permissions, so the owner's rights are added back before the tree is
        // removed. The error_code overloads keep a failed cleanup from throwing.
        std::error_code ec;
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(dir, ec);
    }

    std::string P(const std::string& name) const { return (dir / name).string(); }
    void Write(const std::string& name, const std::string& bytes) const {
        // The temporary stream is closed at the end of the statement, so the bytes are in the file
        // before the tool opens it.
        std::ofstream(dir / name, std::ios::binary) << bytes;
    }
    std::string Read(const std::string& name) const {
        std::ifstream in(dir / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    Result Run(std::vector<std::string> args) const {
        std::ostringstream out, err;
        Result r;
        r.status = prgtool::Run(args, out, err);
        r.out = out.str();
        r.err = err.str();
        return r;
    }
    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
        // A directory is listed in no particular order. Sorting goes by byte value, which puts
        // upper case first: OLD.PRG comes before bad.csv in the expected lists.
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path dir;
};

// Passes the check right at its edge: with Oberarm 0 the Unterarm may be at most 370. The blanks
// in front of the second line's numbers must survive each conversion.
const std::string kGood = prgtest::File({{"100", "200", "300", "50"}, {"", " 370", "   0", ""}});
const std::string kFaulty = prgtest::File({{"0", "0", "0", "0"}, {"", "371", "", ""}, {"", "1210", "839", ""}});

TEST_F(PrgTool, ShowPrintsTheTableWithCountLimitAndDelta) {
    Write("A.PRG", prgtest::File({{"100", "", "  -5", "x"}}, 7, 3));
    const Result r = Run({"show", P("A.PRG")});
    EXPECT_EQ(r.status, 0) << r.err;
    // Cells are right-aligned whatever blanks they carry, and the letter x is printed as it is:
    // show does not judge values.
    EXPECT_EQ(r.out, P("A.PRG") + ": 1 Zeile, Limit 7, Delta 3\n"
                     "  Nr.    Sockel    Unterarm    Oberarm     Zange  │\n"
                     "──────┬──────────┬──────────┬──────────┬──────────┤\n"
                     "   1  │      100 │          │       -5 │        x │\n");
}

TEST_F(PrgTool, ExportAndImportRoundTripThroughFiles) {
    Write("A.PRG", kGood);
    Result r = Run({"export", P("A.PRG"), "-o", P("A.csv")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Read("A.csv"), "# Limit 10, Delta 5\nNr;Sockel;Unterarm;Oberarm;Zange\n1;100;200;300;50\n2;; 370;   0;\n");
    // Without -o the CSV goes to the output stream, with the same text as the file.
    r = Run({"export", P("A.PRG")});
    EXPECT_EQ(r.out, Read("A.csv"));
    r = Run({"import", P("A.csv"), "-o", P("B.PRG")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Read("B.PRG"), kGood);
}

TEST_F(PrgTool, ImportRefusesAndWritesNothing) {
    // Two bad cells in different lines, so that the messages can show that import goes on after
    // the first fault and names the line of each.
    Write("bad.csv", "Nr;Sockel;Unterarm;Oberarm;Zange\n1;12a;;;\n2;;1300;;\n");
    Result r = Run({"import", P("bad.csv"), "-o", P("NEW.PRG")});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(P("bad.csv") + ":2: Programmzeile 1, Sockel: „12a“"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(P("bad.csv") + ":3: Programmzeile 2, Unterarm: „1300“ liegt außerhalb von 0 bis 1210"),
              std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir / "NEW.PRG"));
    Write("OLD.PRG", kGood);
    // The same refusal with an existing target: its old content must survive, so nothing may touch
    // the target until the whole CSV has been accepted.
    r = Run({"import", P("bad.csv"), "-o", P("OLD.PRG")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(Read("OLD.PRG"), kGood);
    // --roh takes the letters; a value out of range is no fault of the format.
    r = Run({"import", "--roh", P("bad.csv"), "-o", P("OLD.PRG")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Read("OLD.PRG"), prgtest::File({{"12a", "", "", ""}, {"", "1300", "", ""}}));
    // NEW.PRG from the refused run is absent, and so is any temporary file from the three runs.
    EXPECT_EQ(Entries(), (std::vector<std::string>{"OLD.PRG", "bad.csv"}));
}

TEST_F(PrgTool, ImportSaysWhenItRaisesTheLimit) {
    Write("a.csv", "# Limit 1, Delta 5\nNr;Sockel;Unterarm;Oberarm;Zange\n1;;;;\n2;;;;\n");
    const Result r = Run({"import", P("a.csv"), "-o", P("A.PRG")});
    EXPECT_EQ(r.status, 0);
    // Raising the limit is a notice, not a failure: it goes to the error stream while the status
    // stays 0 and the file is written with limit 2.
    EXPECT_NE(r.err.find("2 Programmzeilen, mehr als Limit 1: Limit auf 2 erhöht"), std::string::npos) << r.err;
    EXPECT_EQ(Read("A.PRG"), prgtest::File({{"", "", "", ""}, {"", "", "", ""}}, 2, 5));
}

TEST_F(PrgTool, CheckListsEveryFindingAndExitsByTheWorstFile) {
    Write("GOOD.PRG", kGood);
    Write("BAD.PRG", kFaulty);
    Result r = Run({"check", P("GOOD.PRG")});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, P("GOOD.PRG") + ": in Ordnung (2 Zeilen)\n");
    r = Run({"check", P("BAD.PRG"), P("GOOD.PRG")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, P("BAD.PRG") + ": Fehler in Zeile 2: Für Oberarm = 0 sind für den Unterarm nur Werte zwischen 0  und  370  möglich.\n" +
                         P("BAD.PRG") + ": Fehler in Zeile 3: Für Unterarm = 1210 sind für den Oberarm nur Werte zwischen 840  und  1160  möglich.\n" +
                         P("GOOD.PRG") + ": in Ordnung (2 Zeilen)\n");
    // The missing file stands in the middle on purpose: the one after it must still be checked,
    // and status 2 for an unreadable file outranks the 1 from BAD.PRG.
    r = Run({"check", P("BAD.PRG"), P("NONE.PRG"), P("GOOD.PRG")});
    EXPECT_EQ(r.status, 2) << "a file that cannot be read wins over a finding";
    EXPECT_EQ(r.err, "velmora-prg: " + P("NONE.PRG") + ": Programmdatei nicht gefunden !\n");
    EXPECT_NE(r.out.find(P("GOOD.PRG") + ": in Ordnung"), std::string::npos) << "the other files are checked";
}

TEST_F(PrgTool, DiffShowsTheChangedRowsOnly) {
    std::vector<prgtest::Cells> a;
    for (int i = 0; i < 30; ++i) a.push_back({std::to_string(i), "", "", ""});
    std::vector<prgtest::Cells> b = a;
    b.insert(b.begin() + 5, {"new", "", "", ""});
    b[20][1] = "7";
    Write("A.PRG", prgtest::File(a, 31));
    Write("B.PRG", prgtest::File(b, 31));
    Result r = Run({"diff", P("A.PRG"), P("B.PRG")});
    EXPECT_EQ(r.status, 1);
    // Removed rows carry A's line numbers and added rows B's. The rows that merely moved from 6 to
    // 7 and so on are not listed, so the comparison goes by content and not by position.
    EXPECT_EQ(r.out, "--- " + P("A.PRG") + "\n+++ " + P("B.PRG") + "\n"
                     "    Nr.    Sockel    Unterarm    Oberarm     Zange  │\n"
                     "  ──────┬──────────┬──────────┬──────────┬──────────┤\n"
                     "+    6  │      new │          │          │          │\n"
                     "-   20  │       19 │          │          │          │\n"
                     "+   21  │       19 │        7 │          │          │\n");
    // Bytes past a cell's text do not count; limit and delta do.
    std::string same = prgtest::File(a, 31);
    // Byte 10 is the length of the first cell, byte 11 its single character "0", and byte 12 the
    // first one past the text.
    same[12] = 'Q'; // behind the one-character text of line 1's Sockel
    Write("C.PRG", same);
    r = Run({"diff", P("A.PRG"), P("C.PRG")});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    Write("D.PRG", prgtest::File(a, 35));
    // The rows are equal here; the limit alone is enough for status 1.
    r = Run({"diff", P("A.PRG"), P("D.PRG")});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("- Limit 31, Delta 5\n+ Limit 35, Delta 5\n"), std::string::npos) << r.out;
}

TEST_F(PrgTool, DamagedProgramsGiveTheProgramsReadError) {
    const std::string good = kGood;
    std::string wrongLength = good;
    wrongLength[10] = 5; // a string longer than four characters
    // Each case breaks one rule of the format: the total length, the type word, a count that
    // matches the lines, or a cell length of at most 4. The last two are plain noise and an empty
    // file. All must end in the same message, with no partial output taken for a program.
    const std::string cases[] = {
        good.substr(0, good.size() - 1),                       // truncated
        good.substr(0, 7),                                     // shorter than the header
        good + "x",                                            // something after the program
        prgtest::Words({1201}) + good.substr(2),               // another registered type
        prgtest::Words({1202, 3, 10, 5}) + good.substr(8),     // a count beyond the lines
        prgtest::Words({1202, -1, 10, 5}),                     // a negative count
        wrongLength,
        std::string(kGood.size(), '\xFF'),
        "",
    };
    for (const std::string& bytes : cases) {
        Write("X.PRG", bytes);
        for (const char* command : {"show", "export", "check"}) {
            const Result r = Run({command, P("X.PRG")});
            EXPECT_EQ(r.status, 2) << command;
            EXPECT_EQ(r.err, "velmora-prg: " + P("X.PRG") + ": Fehler beim Lesen der Programmdatei !\n") << command;
        }
    }
    std::string huge = prgtest::File({});
    // Starts with a valid header for no lines and goes on with zeros, well beyond the 360368 bytes
    // of the largest program.
    huge.resize(600000, '\0');
    Write("X.PRG", huge);
    EXPECT_EQ(Run({"show", P("X.PRG")}).err, "velmora-prg: " + P("X.PRG") + ": Fehler beim Lesen der Programmdatei !\n");
}

TEST_F(PrgTool, InputsThatAreNoFilesAreNamedAsSuch) {
    fs::create_directory(dir / "SUB.PRG");
    // Opening a FIFO for reading blocks until a writer appears, so a tool that opened it without
    // looking first would hang this test.
    ASSERT_EQ(::mkfifo(P("FIFO.PRG").c_str(), 0644), 0);
    Result r = Run({"show", P("SUB.PRG")});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "velmora-prg: " + P("SUB.PRG") +
                         ": Fehler beim Lesen der Programmdatei ! (ist ein Verzeichnis, keine Datei)\n");
    r = Run({"check", P("FIFO.PRG")}); // returns at once: nothing waits for a writer
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("ist keine gewöhnliche Datei, sondern eine FIFO"), std::string::npos) << r.err;
    ::mkfifo(P("f.csv").c_str(), 0644);
    r = Run({"import", P("f.csv"), "-o", P("OUT.PRG")});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("Fehler beim Lesen der CSV-Datei ! (ist keine gewöhnliche Datei"), std::string::npos) << r.err;
    // The input fails before the output is begun, so no empty x.csv may remain.
    r = Run({"export", P("SUB.PRG"), "-o", P("x.csv")});
    EXPECT_EQ(r.status, 2);
    EXPECT_FALSE(fs::exists(dir / "x.csv"));
}

// An unreadable file, looked at by an ordinary user (the test may run as root, who reads
// everything): the tool runs in a child that gives up root first.
TEST_F(PrgTool, AnUnreadableFileIsRefused) {
    Write("LOCKED.PRG", kGood);
    fs::permissions(P("LOCKED.PRG"), fs::perms::none);
    // mkdtemp gives the directory to its owner alone. The child may run under another user, who
    // needs the execute bit to reach the file by its path; otherwise the error would be about the
    // directory and not about the file.
    fs::permissions(dir, fs::perms::owner_all | fs::perms::others_exec | fs::perms::group_exec);
    int pipeFd[2];
    ASSERT_EQ(::pipe(pipeFd), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::close(pipeFd[0]);
        // The group goes first, because after setuid the process no longer has the right to change
        // it. Status 99 tells a failed change of user from any result of the tool, and _exit
        // leaves without running the test program's exit handlers a second time.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(99);
        std::ostringstream out, err;
        const int status = prgtool::Run({"show", P("LOCKED.PRG")}, out, err);
        const std::string e = err.str();
        // The child's string streams live in its own copy of memory, so the message has to travel
        // through the pipe.
        if (::write(pipeFd[1], e.data(), e.size()) < 0) ::_exit(98);
        ::_exit(status);
    }
    ::close(pipeFd[1]);
    std::string err;
    char buf[512];
    // Reads until the pipe reports its end, which comes only when no write end is open. That is
    // why the parent has closed its own copy first; otherwise this loop would wait forever.
    for (ssize_t n; (n = ::read(pipeFd[0], buf, sizeof buf)) > 0;) err.append(buf, static_cast<std::size_t>(n));
    ::close(pipeFd[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_EQ(err, "velmora-prg: " + P("LOCKED.PRG") +
                       ": Fehler beim Lesen der Programmdatei ! (keine Leseberechtigung)\n");
}

TEST_F(PrgTool, AnOutputReplacesTheOldFileAtOnceAndKeepsItsMode) {
    Write("A.PRG", kGood);
    Write("out.csv", "old content");
    fs::permissions(P("out.csv"), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    struct stat before{};
    ASSERT_EQ(::stat(P("out.csv").c_str(), &before), 0);
    // Holds the old file open across the export. Its inode stays in use that way and its number
    // cannot be given to the new file, which makes the comparison of st_ino below reliable.
    const int oldFd = ::open(P("out.csv").c_str(), O_RDONLY);
    ASSERT_GE(oldFd, 0);
    Result r = Run({"export", P("A.PRG"), "-o", P("out.csv")});
    ASSERT_EQ(r.status, 0) << r.err;
    struct stat after{};
    ASSERT_EQ(::stat(P("out.csv").c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino) << "a new file took the name, the old one was never written into";
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    char old[16] = {};
    // "old content" has 11 bytes. Read through the old descriptor they must still be there, and
    // the zeroed buffer ends the string for the comparison.
    EXPECT_EQ(::read(oldFd, old, sizeof old), 11);
    EXPECT_STREQ(old, "old content");
    ::close(oldFd);
    EXPECT_EQ(Entries(), (std::vector<std::string>{"A.PRG", "out.csv"})) << "no temporary file is left";

    // Through a link the file it names is replaced; a read-only file stays as it is.
    fs::create_symlink("out.csv", dir / "link.csv");
    r = Run({"import", P("link.csv"), "-o", P("link.PRG")});
    ASSERT_EQ(r.status, 0) << r.err;
    fs::create_symlink("A.PRG", dir / "toA.PRG");
    // The target is a link: the file behind it is replaced, and the link itself must not turn into
    // a plain file.
    r = Run({"import", P("out.csv"), "-o", P("toA.PRG")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::is_symlink(dir / "toA.PRG"));
    EXPECT_EQ(Read("A.PRG"), kGood);
    Write("RO.PRG", "keep");
    // Replacing a file by rename needs rights on the directory only, so the refusal has to come
    // from a look at the target itself.
    fs::permissions(P("RO.PRG"), fs::perms::owner_read);
    r = Run({"import", P("out.csv"), "-o", P("RO.PRG")});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "velmora-prg: " + P("RO.PRG") +
                         ": Fehler beim Schreiben der Programmdatei ! (schreibgeschützt oder keine Schreibberechtigung)\n");
    EXPECT_EQ(Read("RO.PRG"), "keep");
    r = Run({"import", P("out.csv"), "-o", P("nowhere/X.PRG")});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("(Verzeichnis nicht gefunden)"), std::string::npos) << r.err;
    r = Run({"export", P("A.PRG"), "-o", dir.string()});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("Fehler beim Schreiben der CSV-Datei ! (ist ein Verzeichnis, keine Datei)"), std::string::npos)
        << r.err;
}

TEST_F(PrgTool, CommandLineErrorsExitWith2) {
    Write("A.PRG", kGood);
    // In order: no command, an unknown one, too few or too many files, options that are unknown or
    // belong to another command, -o without a name, import without -o or with two, and check and
    // diff with too few files.
    const std::vector<std::vector<std::string>> wrong = {
        {},
        {"zeige", P("A.PRG")},
        {"show"},
        {"show", P("A.PRG"), P("A.PRG")},
        {"show", P("A.PRG"), "-o", P("x")},
        {"show", "--schnell", P("A.PRG")},
        {"export", P("A.PRG"), "-o"},
        {"export", P("A.PRG"), "--roh"},
        {"import", P("a.csv")},
        {"import", P("a.csv"), "-o", P("x"), "-o", P("y")},
        {"check"},
        {"diff", P("A.PRG")},
    };
    for (const auto& args : wrong) {
        const Result r = Run(args);
        EXPECT_EQ(r.status, 2) << (args.empty() ? "" : args[0]);
        // Status 2 also stands for unreadable files, and a.csv does not exist here. The usage text
        // shows that the command line was refused before any file was looked at.
        EXPECT_NE(r.err.find("Aufruf: velmora-prg"), std::string::npos);
        EXPECT_EQ(r.out, "");
    }
    Result r = Run({"--version"});
    EXPECT_EQ(r.out, "velmora-prg 2.0\n");
    // Help is given after a command too, even though the file that show needs is missing.
    r = Run({"show", "--help"});
    EXPECT_EQ(r.status, 0);
    for (const char* word : {"show DATEI.PRG", "export DATEI.PRG [-o DATEI.csv]", "import DATEI.csv -o DATEI.PRG",
                             "check DATEI.PRG...", "diff A.PRG B.PRG", "--roh", "--version", "-h, --help",
                             "Rückgabewert"})
        EXPECT_NE(r.out.find(word), std::string::npos) << word;
    // "--" ends the options: a file may begin with a dash.
    Write("-x.PRG", kGood);
    EXPECT_EQ(Run({"show", "--", P("-x.PRG")}).status, 0);
}

TEST_F(PrgTool, TheInstalledProgramReportsThroughItsExitStatus) {
    const std::string tool = std::string(VELMORA_BINARY_DIR) + "/tools/velmoraprg/velmora-prg";
    if (!fs::exists(tool)) GTEST_SKIP() << tool << " not built";
    Write("BAD.PRG", kFaulty);
    auto status = [](const std::string& cmd) {
        // std::system returns a wait status, not the exit status, so it is unpacked; -1 stands for
        // a shell that did not exit normally. Output is discarded because only the status counts
        // here.
        const int s = std::system((cmd + " >/dev/null 2>&1").c_str());
        return WIFEXITED(s) ? WEXITSTATUS(s) : -1;
    };
    EXPECT_EQ(status(tool + " --version"), 0);
    // The quotes keep a temporary path with blanks in it together as one argument for the shell.
    EXPECT_EQ(status(tool + " check '" + P("BAD.PRG") + "'"), 1);
    EXPECT_EQ(status(tool + " show '" + P("NONE.PRG") + "'"), 2);
}

} // namespace
