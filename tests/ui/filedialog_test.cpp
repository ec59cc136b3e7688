// The file dialog on a temporary drive C:: the list's order and marks, awkward directory
// entries, the information pane, name expansion, and the dialog's checks when the user
// types names or picks entries (wild cards, directories, bad names, never above C:\).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "UiFixture.h"
#include "text/Cp437.h"
#include "ui/FileDialog.h"

using namespace ui;

namespace {

namespace fs = std::filesystem;

// Checks the file dialog and its helpers on a small directory tree that stands for drive C:. Some
// tests call name expansion, the list or the dialog's checks directly. The others first queue keys
// and check steps on the application and then run the dialog modally, so the queued lambdas
// execute in order inside ExecuteDialog, not where they are written. Texts inside the dialog are
// CP437, while screen searches use UTF-8.
TEST(FileNames, DosDateAndTimeInGerman) {
    // Packs the date into the upper 16 bits (years since 1980 from bit 9, month from bit 5, day)
    // and the time into the lower 16 (hour from bit 11, minute from bit 5). The seconds stay 0.
    // For 24 December 2026, 14:05, the halves are 0x5D98 and 0x70A0.
    auto packed = [](unsigned y, unsigned mo, unsigned d, unsigned h, unsigned mi) {
        return (((y - 1980) << 9 | mo << 5 | d) << 16) | (h << 11 | mi << 5);
    };
    EXPECT_EQ(FormatDosDateTime(packed(2026, 12, 24, 14, 5)), "24. Dez 2026  14:05");
    EXPECT_EQ(FormatDosDateTime(packed(1994, 3, 1, 0, 0)), " 1. M\x84r 1994  00:00");
    EXPECT_EQ(FormatDosDateTime(packed(1980, 0, 0, 23, 59)), " 0. ??? 1980  23:59") << "a broken date shows no month";
}

// Gives each test the same tree: three files and two directories in the root, and one file in sub.
// The lists expected below depend on exactly these names, so a new entry here changes several
// tests.
class FileDialogTest : public uitest::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // Its 5 bytes are the size the information pane must show.
        writeFile("test.prg", "12345");
        writeFile("alpha.prg", "");
        writeFile("notes.txt", "");
        fs::create_directories(dir() / "sub");
        fs::create_directories(dir() / "archiv");
        writeFile("sub/inner.prg", "");
    }
    // One test takes away permissions, which would keep the tree from being read or emptied. They
    // are given back before the base class cleans up. The loop changes an entry before the
    // iterator descends into it, so a closed directory is open again in time. Errors, such as
    // those from dangling links, are ignored.
    void TearDown() override {
        std::error_code ec;
        for (const auto& e : fs::recursive_directory_iterator(dir(), ec))
            fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
        UiTest::TearDown();
    }
    // Returns the list's items as displayed, in order, with directories marked by a trailing
    // backslash.
    static std::vector<std::string> texts(TFileList& list) {
        std::vector<std::string> out;
        for (int16_t i = 0; i < list.Range; ++i) out.push_back(list.GetText(i, 20));
        return out;
    }
    // Keys for typed text ('\r' is Enter; otherwise any scan code, the input line reads
    // the character).
    static std::vector<uint16_t> typed(std::string_view s) {
        std::vector<uint16_t> out;
        // Going through unsigned char keeps CP437 letters above 0x7F from being sign-extended,
        // which would destroy the upper byte of the key code.
        for (unsigned char c : s) out.push_back(c == '\r' ? uint16_t{kbEnter} : static_cast<uint16_t>(0x1E00 | c));
        return out;
    }
    // Only queues the keys, and needs makeApp to have been called before.
    void type(std::string_view s) {
        for (uint16_t k : typed(s)) app->Keys({k});
    }
    static bool onScreen(const std::string& utf8) { return ScreenText().find(utf8) != std::string::npos; }
    // Reads n cells of one row as raw CP437 bytes. x and y count from the view's own corner, so
    // the result does not depend on where the dialog stands, but the view must be on the screen.
    static std::string cells(TView* v, int x, int y, int n) {
        const TPoint p = v->MakeGlobal({x, y});
        std::string s;
        for (int i = 0; i < n; ++i) s += static_cast<char>(ScreenChar(p.X + i, p.Y));
        return s;
    }
    // Tests that run the dialog through ExecuteDialog do not delete it afterwards. The others
    // delete it themselves.
    TFileDialog* dialog() { return new TFileDialog("*.PRG", "Programm laden", "~D~ateiname", fdOpenButton); }
};

TEST_F(FileDialogTest, ExpandAgainstTheDialogsDirectory) {
    struct Case {
        const char* dir;
        const char* name;
        const char* full;
    };
    const Case cases[] = {
        {"C:\\PROGS\\", "test.prg", "C:\\PROGS\\TEST.PRG"},
        {"C:\\PROGS\\", "..\\x", "C:\\X"},
        {"C:\\PROGS\\", "..\\..\\..\\x", "C:\\X"},
        {"C:\\PROGS\\", ".\\a\\.\\b", "C:\\PROGS\\A\\B"},
        {"C:\\PROGS\\", "\\a", "C:\\A"},
        {"C:\\PROGS\\", "c:/a/b", "C:\\A\\B"},
        {"C:\\PROGS\\", "c:b", "C:\\PROGS\\B"},
        {"C:\\PROGS\\", "d:\\x", "D:\\X"},
        {"C:\\", "..", "C:\\"},
        {"C:\\", "\x84pfel", "C:\\\x8e" "PFEL"}, // CP437 ä to Ä
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.dir) + " + " + c.name);
        EXPECT_EQ(ExpandFileName(c.dir, c.name), c.full);
    }
}

TEST_F(FileDialogTest, ListHoldsFilesThenDirectoriesThenTheParent) {
    TFileList list(TRect(0, 0, 30, 8), nullptr);
    // The wild card selects files only. ARCHIV and SUB do not match *.PRG but are listed, since
    // the user needs them to move around.
    list.ReadDirectory("C:\\*.PRG");
    EXPECT_EQ(texts(list), (std::vector<std::string>{"ALPHA.PRG", "TEST.PRG", "ARCHIV\\", "SUB\\"}))
        << "no parent entry in the root";
    list.ReadDirectory("C:\\*.*");
    EXPECT_EQ(texts(list), (std::vector<std::string>{"ALPHA.PRG", "NOTES.TXT", "TEST.PRG", "ARCHIV\\", "SUB\\"}));
    list.ReadDirectory("C:\\SUB\\*.PRG");
    EXPECT_EQ(texts(list), (std::vector<std::string>{"INNER.PRG", "..\\"}));
    ASSERT_NE(list.Entry(1), nullptr);
    EXPECT_TRUE(list.Entry(1)->IsDirectory());
    EXPECT_EQ(list.NumCols, 2);
    // The number of columns is an optional last argument, and without it the list has two.
    EXPECT_EQ(TFileList(TRect(0, 0, 20, 8), nullptr, 1).NumCols, 1);
}

// An entry needs a name that fits DOS 8.3 and CP437 and must resolve to something that exists.
// Read permission is not needed, so LOCKED.PRG and CLOSED stay listed. \x8EPFEL.PRG comes after
// LOCKED.PRG because 0x8E is greater than 'L'.
TEST_F(FileDialogTest, AwkwardEntriesAreListedOrSkippedAndAVanishedDirectoryLeavesTheParent) {
    const fs::path odd = dir() / "odd";
    fs::create_directories(odd / "closed");
    writeFile("odd/\xC3\x84pfel.prg", "");       // Äpfel: CP437 has Ä
    writeFile("odd/with space.prg", "");          // no DOS name
    writeFile("odd/\xFF\xFE.prg", "");            // not UTF-8
    writeFile("odd/\xE6\x97\xA5.prg", "");        // no CP437 form
    writeFile("odd/averyverylongname.prg", "");   // longer than 8.3
    writeFile("odd/locked.prg", "x");
    fs::permissions(odd / "locked.prg", fs::perms::none);
    fs::create_symlink("nowhere.prg", odd / "broken.prg");
    // A link to itself never resolves, so asking for its type fails with an error other than that
    // of a missing target.
    fs::create_symlink("loop.prg", odd / "loop.prg");
    fs::permissions(odd / "closed", fs::perms::none);

    TFileList list(TRect(0, 0, 30, 8), nullptr);
    list.ReadDirectory("C:\\ODD\\*.PRG");
    EXPECT_EQ(texts(list), (std::vector<std::string>{"LOCKED.PRG", "\x8EPFEL.PRG", "CLOSED\\", "..\\"}));
    list.ReadDirectory("C:\\ODD\\CLOSED\\*.*");
    // Root may read the directory whatever its permissions, so the check holds only for other
    // users.
    if (::geteuid() != 0) {
        EXPECT_EQ(texts(list), std::vector<std::string>{"..\\"}) << "an unreadable directory can be left";
    }

    fs::create_directories(dir() / "gone");
    auto* d = dialog();
    d->FileName->Data = "GONE";
    // False does not mean an error here: a directory name makes the dialog change into it and stay
    // open.
    ASSERT_FALSE(d->Valid(cmFileOpen));
    EXPECT_EQ(d->Directory, "C:\\GONE\\");
    // Removes the directory while the dialog is in it, so the next check meets a path that was
    // good a moment ago.
    fs::remove(dir() / "gone");
    d->FileName->Data = "*.*";
    EXPECT_FALSE(d->Valid(cmFileOpen)) << "message box: the directory is gone";
    d->ReadDirectory();
    EXPECT_EQ(texts(*d->FileList), std::vector<std::string>{"..\\"});
    delete d;
}

// Blanks around the name are dropped first, so "  a  " gives C:\A.PRG. The wild card then supplies
// what is missing: its extension for "test", or the whole pattern for "sub\". An extension that
// was typed, as in "test.txt", is kept.
TEST_F(FileDialogTest, GetFileNameExpandsCompletesTheExtensionAndUsesCapitals) {
    struct Case {
        const char* wild;
        const char* typed;
        const char* full;
    };
    const Case cases[] = {
        {"*.PRG", "test", "C:\\TEST.PRG"},
        {"*.PRG", "test.txt", "C:\\TEST.TXT"},
        {"*.PRG", "  a  ", "C:\\A.PRG"},
        {"*.PRG", "sub", "C:\\SUB"},            // a directory gets no extension
        {"*.PRG", "sub\\", "C:\\SUB\\*.PRG"},   // an empty name takes the wild card's
        {"*.PRG", "", "C:\\*.PRG"},
        {"*.PRG", "sub/x", "C:\\SUB\\X.PRG"},
        {"*.PRG", "..\\..\\x", "C:\\X.PRG"},
        {"*.PRG", "..", "C:\\"},
        {"*.PRG", "*.*", "C:\\*.*"},
        {"*.PRG", "d:x", "D:X.PRG"},
        {"*.*", "test", "C:\\TEST"},             // a wild extension completes nothing
    };
    auto* d = dialog();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.wild) + " / '" + c.typed + "'");
        d->WildCard = c.wild;
        d->FileName->Data = c.typed;
        EXPECT_EQ(d->GetFileName(), c.full);
    }
    // The same short name now resolves below SUB, which shows that the current directory is the
    // base.
    d->Directory = "C:\\SUB\\";
    d->WildCard = "*.PRG";
    d->FileName->Data = "test";
    EXPECT_EQ(d->GetFileName(), "C:\\SUB\\TEST.PRG");
    delete d;
}

TEST_F(FileDialogTest, TypedNamesReListChangeDirectoryRefuseOrClose) {
    auto& a = makeApp();
    auto* d = dialog();
    // Reads the list when called, so each queued step sees the state of that moment.
    auto names = [d] { return texts(*d->FileList); };
    // The typed text replaces the preset "*.PRG", as it is selected when the dialog opens. Enter
    // then applies the wild card instead of closing.
    type("*.*\r");
    a.Then([&] {
        EXPECT_EQ(d->WildCard, "*.*");
        EXPECT_EQ(names(), (std::vector<std::string>{"ALPHA.PRG", "NOTES.TXT", "TEST.PRG", "ARCHIV\\", "SUB\\"}));
        EXPECT_EQ(d->FileName->Data, "*.*");
        EXPECT_EQ(TheTopView, d) << "the dialog stays open";
    });
    type("sub\r");
    a.Then([&] {
        EXPECT_EQ(d->Directory, "C:\\SUB\\");
        EXPECT_EQ(names(), (std::vector<std::string>{"INNER.PRG", "..\\"}));
        EXPECT_TRUE(onScreen("C:\\SUB\\*.*")) << "the pane shows the directory and wild card";
        // The user is editing: a focus move of the list leaves the text alone.
        Message(d, evBroadcast, cmFileFocused, d->FileList->Entry(0));
        EXPECT_EQ(d->FileName->Data, "*.*");
    });
    type("bad+name\r");
    a.Then([&] { EXPECT_TRUE(onScreen("Ungültiger Dateiname.")); });
    // Closes the message box. Without this key the next typed name would go to the box and not to
    // the dialog.
    a.Keys({kbEsc});
    type("nodir\\x.prg\r");
    a.Then([&] { EXPECT_TRUE(onScreen("Ungültiges Laufwerk oder Verzeichnis.")) << ScreenText(); });
    a.Keys({kbEsc});
    type("e:x.prg\r");
    a.Then([&] { EXPECT_TRUE(onScreen("Ungültiges Laufwerk oder Verzeichnis.")); });
    a.Keys({kbEsc});
    // The dialog is in C:\SUB, so one ".." reaches the root and the other two must stay there
    // without an error message.
    type("..\\..\\..\\*.PRG\r");
    a.Then([&] {
        EXPECT_EQ(TheTopView, d);
        EXPECT_EQ(d->Directory, "C:\\") << "never above the drive's root";
        EXPECT_EQ(d->WildCard, "*.PRG");
        EXPECT_FALSE(onScreen("Ungültig"));
    });
    type("test\r");
    // A length byte followed by the text. The same buffer sets the input line at the start and
    // receives the full name at the end, so it needs room for FileNameMaxLen characters.
    uint8_t data[FileNameMaxLen + 1] = {5, '*', '.', 'P', 'R', 'G'};
    // The queued steps run inside this call. Enter in the input line ends the dialog with
    // cmFileOpen, while Enter in the list gives cmOK.
    EXPECT_EQ(a.ExecuteDialog(d, data), cmFileOpen);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data + 1), data[0]), "C:\\TEST.PRG");
}

TEST_F(FileDialogTest, TheInputFollowsTheListAndEnterOnADirectoryChangesIntoIt) {
    auto& a = makeApp();
    auto* d = dialog();
    // Tab moves the focus to the list and Down goes from item 0, ALPHA.PRG, to item 1, TEST.PRG.
    a.Keys({kbTab, kbDown});
    a.Then([&] {
        EXPECT_EQ(d->Current, d->FileList);
        EXPECT_EQ(d->FileName->Data, "TEST.PRG");
    });
    a.Keys({kbDown});
    // A directory appears with the wild card appended, so that accepting the text lists that
    // directory with the same pattern.
    a.Then([&] { EXPECT_EQ(d->FileName->Data, "ARCHIV\\*.PRG"); });
    a.Keys({kbDown, kbEnter});
    a.Then([&] {
        EXPECT_EQ(TheTopView, d);
        EXPECT_EQ(d->Directory, "C:\\SUB\\");
        EXPECT_EQ(texts(*d->FileList), (std::vector<std::string>{"INNER.PRG", "..\\"}));
        EXPECT_EQ(d->FileName->Data, "INNER.PRG");
    });
    // After the change the first item of the new list is focused, so this Enter chooses INNER.PRG.
    a.Keys({kbEnter});
    uint8_t data[FileNameMaxLen + 1] = {};
    EXPECT_EQ(a.ExecuteDialog(d, data), cmOK) << "Enter on a file in the list closes with cmOK";
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data + 1), data[0]), "C:\\SUB\\INNER.PRG");
}

TEST_F(FileDialogTest, PaneShowsDirectoryNameSizeDateAndTime) {
    std::tm tm{};
    tm.tm_year = 2026 - 1900;
    tm.tm_mon = 11;
    tm.tm_mday = 24;
    tm.tm_hour = 14;
    tm.tm_min = 5;
    // Lets mktime work out daylight saving time itself, so the local time shown is 14:05 in
    // whatever time zone the test runs.
    tm.tm_isdst = -1;
    const std::time_t t = std::mktime(&tm);
    const utimbuf times{t, t};
    ASSERT_EQ(::utime((dir() / "test.prg").c_str(), &times), 0);

    auto& a = makeApp();
    auto* d = dialog();
    TFileInfoPane* pane = nullptr;
    // The pane is found by its type among the dialog's views. If there were several, the last one
    // visited would be used.
    d->ForEach([&](TView* v) {
        if (auto* p = dynamic_cast<TFileInfoPane*>(v)) pane = p;
    });
    ASSERT_NE(pane, nullptr);
    a.Keys({kbTab, kbDown});
    a.Then([&] {
        EXPECT_EQ(cells(pane, 0, 0, 10), " C:\\*.PRG ");
        // The size is right-aligned: 9 characters for the name part, 15 blanks and the digit 5 end
        // at column 25, and the date part fills the row up to 46.
        EXPECT_EQ(cells(pane, 0, 1, 46), " TEST.PRG" + std::string(15, ' ') + "5  24. Dez 2026  14:05");
    });
    a.Keys({kbDown});
    a.Then([&] {
        // The directory was created during this run, so its time is not known beforehand and is
        // taken from the entry the pane holds.
        EXPECT_EQ(cells(pane, 0, 1, 46), " ARCHIV       Verzeichnis  " + FormatDosDateTime(pane->S.Time));
        d->EndModal(cmCancel);
    });
    EXPECT_EQ(a.ExecuteDialog(d, nullptr), cmCancel);
}

TEST_F(FileDialogTest, DoubleClickOnAFileClosesWithOk) {
    auto& a = makeApp();
    auto* d = dialog();
    // The position is computed in a queued step because the dialog has its final place on the
    // screen only once it is running.
    a.Then([&] {
        const TPoint p = d->FileList->MakeGlobal({2, 1}); // item 1: TEST.PRG
        // Two presses and releases at one place, with no advanceMs between them, make the second
        // press a double click.
        for (int i = 0; i < 2; ++i) {
            PushMouse({p.X, p.Y, 1, 0});
            PushMouse({p.X, p.Y, 0, 0});
        }
    });
    uint8_t data[FileNameMaxLen + 1] = {};
    EXPECT_EQ(a.ExecuteDialog(d, data), cmOK);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data + 1), data[0]), "C:\\TEST.PRG");
}

} // namespace
