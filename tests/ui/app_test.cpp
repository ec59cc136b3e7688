// The application on the headless screen: status-line keys, modal dialogs and their
// endings, idle passes, menus with disabled commands and Default, message boxes, and a
// cell-by-cell check of a desktop with menu bar, status line and dialog.
#include <gtest/gtest.h>

#include "UiFixture.h"
#include "text/Cp437.h"
#include "ui/MsgBox.h"
#include "ui/Validate.h"

using namespace ui;
using uitest::Recorder;
using uitest::UiTest;

namespace {

// Tests a whole application by scripting it: each test first queues keys, mouse reports and
// checks, then enters a blocking call such as ExecView, ExecuteDialog, MessageBox or Run, whose
// idle passes take one queued step each. The checks therefore run while the dialog or menu is
// still open, and nested boxes draw from the same queue. A script has to end with something that
// closes the loop, or the application reports a failure after maxIdle passes. The steps capture
// locals by reference, so those locals must outlive the blocking call. The last test runs no loop
// and compares the drawn screen directly.
constexpr uint16_t cmPos = 111, cmLoeschen = 112, cmOne = 120, cmTwo = 121, cmInfo = 122;

// Runs while ScriptApp is being constructed, so Application must already be set by then. F10 is
// bound in both definitions, to cmQuit in context 0 and to cmLoeschen in context 1003, which lets
// a test tell which definition is in force.
void programStatusLine() {
    TRect r = Application->GetExtent();
    r.A.Y = r.B.Y - 1;
    StatusLine = new TStatusLine(
        r, NewStatusDef(0, 0, NewStatusKey("~F10~ Beenden", kbF10, cmQuit, nullptr),
                        NewStatusDef(1003, 1003,
                                     NewStatusKey("~F9~ Position speichern", kbF9, cmPos,
                                                  NewStatusKey("~F10~ Position löschen"_cp, kbF10, cmLoeschen, nullptr)),
                                     nullptr)));
}

// The constructors take their successor as last argument, so the lists nest from first to last.
// Tests depend on this order: they reach Eins and Zwei through Items and Next, and they click
// items by screen row.
void testMenuBar() {
    TRect r = Application->GetExtent();
    r.B.Y = r.A.Y + 1;
    MenuBar = new TMenuBar(
        r, NewMenu(NewSubMenu("~D~atei", hcNoContext,
                              NewMenu(NewItem("~E~ins", "F5", kbF5, cmOne, hcNoContext,
                                              NewItem("~Z~wei", "", kbNoKey, cmTwo, hcNoContext,
                                                      NewLine(NewItem("~B~eenden", "Alt-X", kbAltX, cmQuit,
                                                                      hcNoContext, nullptr))))),
                              NewSubMenu("~H~ilfe", hcNoContext,
                                         NewMenu(NewItem("~I~nfo", "", kbNoKey, cmInfo, hcNoContext, nullptr)),
                                         nullptr))));
}

// A dialog that records the commands and idle passes it gets.
struct ProbeDialog : TDialog {
    std::vector<uint16_t> commands;
    int idle = 0;
    // Optional flag owned by the test; it must outlive the dialog, because the destructor writes
    // through it. Null means nobody is told.
    bool* destroyed = nullptr;
    ProbeDialog(const TRect& r, std::string_view title) : TDialog(r, title) {}
    ~ProbeDialog() override {
        if (destroyed) *destroyed = true;
    }
    // Records before handing on, because the base handler may clear the event or end the modal
    // state, after which What no longer shows what arrived.
    void HandleEvent(TEvent& ev) override {
        if (ev.What == evNothing) ++idle;
        if (ev.What == evCommand) commands.push_back(ev.Command);
        TDialog::HandleEvent(ev);
    }
};

// Counts the idle events a subview gets (it should get none).
struct IdleCounter : TView {
    int idle = 0;
    // With every mask bit set, a count of zero cannot be put down to the view's own event mask.
    explicit IdleCounter(const TRect& r) : TView(r) { EventMask = 0xFFFF; }
    void HandleEvent(TEvent& ev) override {
        if (ev.What == evNothing) ++idle;
    }
};

// The recorder holds the focus and consumes whatever reaches it, so a command in the dialog's list
// shows that the status line turned the key into a command first. F9 and F10 become cmPos and
// cmLoeschen. 'x' has no binding, and F9 loses its own once cmPos is disabled, so those two arrive
// as plain keys.
TEST_F(UiTest, StatusKeysWinOverTheFocusedViewWithinTheirHelpContextRange) {
    auto& a = makeApp({}, programStatusLine);
    auto* d = new ProbeDialog(TRect(0, 0, 40, 10), "Tastatur");
    d->HelpCtx = 1003;
    std::vector<Recorder::Seen> log;
    auto* eater = new Recorder(TRect(1, 1, 5, 2), &log, "eater", ofSelectable);
    eater->consume = true;
    d->Insert(eater);
    a.Then([&] { EXPECT_NE(row(24).find("F9 Position speichern"), std::string::npos) << row(24); });
    a.Keys({kbF9, kbF10, 'x'});
    a.Then([&] { TView::DisableCommand(cmPos); });
    a.Keys({kbF9});
    a.Then([&] { d->EndModal(cmCancel); });
    EXPECT_EQ(DeskTop->ExecView(d), cmCancel);
    EXPECT_EQ(d->commands, (std::vector<uint16_t>{cmPos, cmLoeschen}));
    std::vector<uint16_t> keys;
    for (auto& s : log)
        if (s.what == evKeyDown) keys.push_back(1);
    EXPECT_EQ(keys.size(), 2u) << "only 'x' and the F9 of the disabled command reach the focused view";

    // Outside the dialog F10 is the main screen's cmQuit and the line shows its own keys.
    TView::EnableCommand(cmPos);
    a.Then([&] { EXPECT_NE(row(24).find("F10 Beenden"), std::string::npos) << row(24); });
    a.Keys({kbF10});
    a.Run();
    EXPECT_TRUE(a.commands.empty());
    // ExecView hands back the result but leaves the dialog to its creator, unlike ExecuteDialog
    // below.
    delete d;
}

// The keys are pressed after the text "neu" has been typed; closeIcon adds a mouse click instead
// of a key, and result is what ExecuteDialog must return.
struct EndCase {
    const char* name;
    std::vector<uint16_t> keys;
    bool closeIcon;
    uint16_t result;
};

// Each case starts with "alt" in the line and types "neu" over it. Only an ending other than
// cmCancel may copy the line back, so the buffer tells whether the data was transferred: Enter
// gives "neu", the four cancelling cases keep "alt".
TEST_F(UiTest, ExecuteDialogEndsOnOkCancelEscAndCloseIconAndDestroysTheDialog) {
    const std::vector<EndCase> cases = {
        {"Esc", {kbEsc}, false, cmCancel},
        {"Enter presses the default button", {kbEnter}, false, cmOK},
        {"Alt hot key", {kbAltA}, false, cmCancel},
        {"Tab to Abbrechen, Space", {kbTab, kbTab, ' '}, false, cmCancel},
        {"close icon", {}, true, cmCancel},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto& a = makeApp();
        bool destroyed = false;
        auto* d = new ProbeDialog(TRect(0, 0, 40, 10), "Daten");
        d->destroyed = &destroyed;
        auto* input = new TInputLine(TRect(2, 2, 20, 3), 10);
        d->Insert(input);
        d->Insert(new TButton(TRect(2, 6, 12, 8), "O~K~", cmOK, bfDefault));
        d->Insert(new TButton(TRect(14, 6, 26, 8), "~A~bbrechen", cmCancel, bfNormal));
        d->SelectNext(false); // the input line
        a.Keys({'n', 'e', 'u'});
        for (uint16_t k : c.keys) a.Keys({k});
        if (c.closeIcon) {
            // The position is worked out inside the step because the dialog is not on the desktop
            // yet while the script is being queued. Column 3 of the top row is the square in the
            // frame's "[■]". Press and release are separate steps, so each is handled in its own
            // pass.
            a.Then([&] {
                TPoint icon = d->MakeGlobal({3, 0});
                PushMouse({icon.X, icon.Y, 1, 0});
            });
            a.Then([&] {
                TPoint icon = d->MakeGlobal({3, 0});
                PushMouse({icon.X, icon.Y, 0, 0});
            });
        }
        // A length byte followed by the characters: 1 + 10 bytes for a line of at most 10
        // characters, preset to length 3 and "alt".
        uint8_t data[11] = {3, 'a', 'l', 't'};
        EXPECT_EQ(a.ExecuteDialog(d, data), c.result);
        // ExecuteDialog has deleted the dialog by now, so d must not be used after the call; the
        // flag lives in the test and can still be read.
        EXPECT_TRUE(destroyed);
        std::string got(reinterpret_cast<char*>(data + 1), data[0]);
        EXPECT_EQ(got, c.result == cmCancel ? "alt" : "neu");
        // makeApp constructs the new application before its assignment destroys the old one.
        // Without this reset two would exist at once, and the old one's destructor would run after
        // the new one had set up the shared globals.
        app.reset();
    }
}

TEST_F(UiTest, ModalLoopHandsIdlePassesToTheModalViewOnlyAndWaitsBetweenThem) {
    auto& a = makeApp();
    auto* d = new ProbeDialog(TRect(0, 0, 40, 10), "Idle");
    auto* counter = new IdleCounter(TRect(1, 1, 5, 2));
    d->Insert(counter);
    for (int i = 0; i < 20; ++i) a.Then([] {});
    a.Then([&] { counter->EndModal(cmOK); }); // a subview's request goes up to the modal dialog
    uint64_t start = MachineMillis();
    EXPECT_EQ(DeskTop->ExecView(d), cmOK);
    // 20 empty steps plus the one that calls EndModal make 21 idle passes; there may be more,
    // hence the lower bound.
    EXPECT_GE(d->idle, 21);
    EXPECT_EQ(counter->idle, 0);
    EXPECT_GE(MachineMillis() - start, 20u * 5u) << "each idle pass waits for input up to 5 ms";
    delete d;
}

TEST_F(UiTest, DialogValidRefusalKeepsTheLoopRunningAndShowsTheValidatorError) {
    auto& a = makeApp();
    auto* d = new TDialog(TRect(0, 0, 40, 10), "Wert");
    auto* input = new TInputLine(TRect(2, 2, 12, 3), 4);
    input->SetValidator(new TRangeValidator(0, 100));
    // Makes the line check itself when it is about to lose the focus; without it Tab would move on
    // to the next line and the first error box would not appear.
    input->Options |= ofValidate;
    d->Insert(input);
    auto* other = new TInputLine(TRect(2, 4, 12, 5), 4);
    d->Insert(other);
    d->Insert(new TButton(TRect(2, 6, 12, 8), "O~K~", cmOK, bfDefault));
    d->SelectNext(false);
    ASSERT_EQ(d->Current, input);
    // Leaving the line with Tab shows the error and keeps the focus.
    a.Keys({'5', '0', '0', kbTab});
    a.Then([&] { EXPECT_NE(ui::ScreenText().find("Der Wert liegt nicht im"), std::string::npos); });
    a.Keys({kbEnter});
    a.Then([&] { EXPECT_EQ(d->Current, input); });
    // Closing with OK asks every view: the same error, and the dialog stays open.
    a.Keys({kbEnd, 'x', kbEnter});
    // Runs in the error box's own modal loop, nested inside the dialog's, so the box is still on
    // screen while the text is searched.
    a.Then([&] {
        std::string screen = ui::ScreenText();
        EXPECT_NE(screen.find("Der Wert liegt nicht im"), std::string::npos) << screen;
        EXPECT_NE(screen.find("bis 100."), std::string::npos) << screen;
        EXPECT_EQ(input->Data, "500") << "the refused 'x' was undone";
    });
    a.Keys({kbEnter}); // closes the error box
    a.Then([&] { EXPECT_EQ(DeskTop->Current, d); });
    // Backspace turns 500 into 50, which lies within 0..100, so this Enter passes the check and
    // ends the dialog.
    a.Keys({kbBack, kbEnter});
    EXPECT_EQ(DeskTop->ExecView(d), cmOK);
    EXPECT_EQ(input->Data, "50");
    delete d;
}

TEST_F(UiTest, MenuChoicesBecomeDefaultAndDisabledCommandsAreGreyedAndNotDelivered) {
    auto& a = makeApp(testMenuBar);
    // Datei is the first entry of the bar, so its submenu is the box under test; the pointers stay
    // usable as long as this application's menu exists.
    TMenu* datei = MenuBar->Menu->Items->SubMenu;
    TMenuItem* eins = datei->Items;
    TMenuItem* zwei = eins->Next;
    // Down moves from Eins to Zwei, and Enter sends cmTwo. The choice is remembered on both
    // levels: Zwei in the box, Datei in the bar.
    a.Keys({kbAltD, kbDown, kbEnter});
    a.Then([&] {
        EXPECT_EQ(datei->Default, zwei);
        EXPECT_EQ(MenuBar->Menu->Default, MenuBar->Menu->Items);
    });
    a.Keys({kbAltD, kbEnter}); // opens at the default: Zwei again
    a.Keys({kbF5});            // Eins by its hot key
    a.Then([] { TView::DisableCommand(cmOne); });
    a.Keys({kbF5});
    a.Keys({kbAltD});
    a.Then([&] {
        EXPECT_TRUE(eins->Disabled);
        // The box lies below "Datei": its first item row is screen row 2.
        std::string r2 = row(2);
        ASSERT_NE(r2.find("Eins"), std::string::npos) << r2;
        // The frame characters take several bytes in UTF-8, so an offset into r2 is not a column.
        // Converted to code page 437 there is one byte per cell, and the offset is the screen
        // column. x is the hot letter E, x + 1 an ordinary letter.
        int x = static_cast<int>(cp437::FromUtf8(r2).find("Eins"));
        EXPECT_EQ(ScreenAttr(x + 1, 2), CAppColor[2]) << "disabled item colour";
        EXPECT_EQ(ScreenAttr(x + 1, 3), CAppColor[4]) << "Zwei is the selected default";
        EXPECT_EQ(ScreenAttr(x, 3), CAppColor[6]) << "its hot letter";
    });
    a.Keys({kbUp, kbEnter}); // Eins is disabled: Enter chooses nothing
    a.Keys({kbEsc});
    a.Keys({kbAltH, kbEnter});
    a.Then([&] { EXPECT_EQ(MenuBar->Menu->Default, MenuBar->Menu->Items->Next); });
    a.Keys({kbAltX});
    a.Run();
    // cmTwo by Down and Enter, cmTwo again from the default, cmOne from the first F5, cmInfo from
    // Hilfe. The second F5 and the Enter on disabled Eins add nothing.
    EXPECT_EQ(a.commands, (std::vector<uint16_t>{cmTwo, cmTwo, cmOne, cmInfo}));
}

struct MenuMouseCase {
    const char* name;
    std::vector<MouseReport> reports; // one per idle pass
    // What the application must have received by the end, in order; empty when the clicks just
    // close the menu.
    std::vector<uint16_t> commands;
};

// Bar: "Datei" at columns 1..7, "Hilfe" at 8..14. The Datei box starts at column 0 and
// has Eins, Zwei, a line and Beenden on rows 2..5; the Hilfe box has Info on row 2.
TEST_F(UiTest, MenuMouseClicksDragsAndClosing) {
    const std::vector<MenuMouseCase> cases = {
        {"click the bar, then click an item", {{3, 0, 1}, {3, 0, 0}, {5, 3, 1}, {5, 3, 0}}, {cmTwo}},
        {"press on the bar, drag down, release", {{3, 0, 1}, {5, 2, 1}, {5, 3, 1}, {5, 3, 0}}, {cmTwo}},
        {"drag across to the next bar item and down", {{3, 0, 1}, {10, 0, 1}, {11, 2, 1}, {11, 2, 0}}, {cmInfo}},
        {"a click outside closes the menu", {{3, 0, 1}, {3, 0, 0}, {50, 15, 1}, {50, 15, 0}}, {}},
        {"release on the separator closes the menu", {{3, 0, 1}, {5, 4, 1}, {5, 4, 0}}, {}},
        {"released back on the bar item, the box stays for a click", {{3, 0, 1}, {5, 2, 1}, {3, 0, 1}, {3, 0, 0}, {5, 2, 1},
                                                         {5, 2, 0}}, {cmOne}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto& a = makeApp(testMenuBar);
        for (const MouseReport& r : c.reports) a.Then([r] { PushMouse(r); });
        // Queued ahead of Alt-X so that the closed state results from the mouse steps and not from
        // quitting.
        a.Then([] { EXPECT_EQ(MenuBar->Current, nullptr) << "the menu is closed"; });
        a.Keys({kbAltX});
        a.Run();
        EXPECT_EQ(a.commands, c.commands);
        app.reset();
    }
}

// A bar like the program's: T, H, Ü and I; the Ü title has no U beside it.
void umlautMenuBar(bool withU) {
    TRect r = Application->GetExtent();
    r.B.Y = r.A.Y + 1;
    // Built from the right end, since each title needs its successor: Info first, then perhaps
    // Umschalten, and these follow Teach-In and Überwachung.
    TMenuItem* tail = NewSubMenu("  ~I~nfo  ", hcNoContext, NewMenu(NewItem("~I~nfo", "", kbNoKey, cmInfo, hcNoContext, nullptr)),
                                 nullptr);
    // This title stands after Überwachung, so a search that took the first title matching U or Ü
    // would stop too early. The case with Alt+U and both titles expects cmTwo, which requires an
    // exact letter to win over a plain-letter match.
    if (withU)
        tail = NewSubMenu("~U~mschalten", hcNoContext,
                          NewMenu(NewItem("~Z~wei", "", kbNoKey, cmTwo, hcNoContext, nullptr)), tail);
    MenuBar = new TMenuBar(
        r, NewMenu(NewSubMenu("~T~each-In", hcNoContext,
                              NewMenu(NewItem("~B~eenden", "", kbNoKey, cmQuit, hcNoContext, nullptr)),
                              NewSubMenu(" ~Ü~berwachung "_cp, hcNoContext,
                                         NewMenu(NewItem("~E~ins", "", kbNoKey, cmOne, hcNoContext, nullptr)),
                                         tail))));
}

TEST_F(UiTest, AltWithAnUmlautOrItsPlainLetterOpensTheUmlautTitle) {
    const struct {
        const char* name;
        bool withU;
        uint16_t key;
        // Zero means that no box may open, so Enter has nothing to choose and the list of commands
        // stays empty.
        uint16_t command; // Enter on the first item of the box it opened
    } cases[] = {
        {"Alt+Ü (the German key's code)", false, 0x1A00, cmOne},
        {"Alt+U where no title has U", false, kbAltU, cmOne},
        {"Alt+U goes to a title of its own", true, kbAltU, cmTwo},
        {"Alt+Ü still goes to Ü beside a U title", true, 0x1A00, cmOne},
        {"Alt+A: no title has A or Ä", false, kbAltA, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const bool withU = c.withU;
        auto& a = makeApp([withU] { umlautMenuBar(withU); });
        // No item in this bar has Alt-X as its key, so ending Run is left to the application's
        // default status line.
        a.Keys({c.key, kbEnter, kbAltX});
        a.Run();
        EXPECT_EQ(a.commands, c.command ? std::vector<uint16_t>{c.command} : std::vector<uint16_t>{});
        app.reset();
    }
}

TEST_F(UiTest, MenuHotKeysAreInactiveWhileAModalDialogRuns) {
    auto& a = makeApp(testMenuBar);
    auto* d = new ProbeDialog(TRect(0, 0, 40, 10), "Modal");
    a.Keys({kbF5, kbAltD});
    a.Then([&] { d->EndModal(cmCancel); });
    DeskTop->ExecView(d);
    // If F5 had worked, cmOne would have turned up in the dialog's list or the application's, so
    // both are checked.
    EXPECT_TRUE(d->commands.empty());
    EXPECT_TRUE(a.commands.empty());
    delete d;
}

struct BoxCase {
    const char* name;
    uint16_t flags;
    std::vector<uint16_t> keys;
    uint16_t result;
    // Includes the blanks the frame draws around a title, so the search matches the title and not
    // the same word in the text.
    const char* title;
};

TEST_F(UiTest, MessageBoxTitlesButtonsAndResults) {
    const std::vector<BoxCase> cases = {
        {"information without buttons, Esc", mfInformation, {kbEsc}, cmCancel, " Information "},
        {"error with OK, Enter", mfError | mfOKButton, {kbEnter}, cmOK, " Fehler "},
        {"confirmation, plain hot key N", mfConfirmation | mfYesButton | mfNoButton, {'n'}, cmNo, " Bestätigung "},
        {"warning, Alt-J", mfWarning | mfYesNoCancel, {kbAltJ}, cmYes, " Warnung "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto& a = makeApp();
        std::string screen;
        // The box is gone when MessageBox returns, so the first step copies the screen while it is
        // open, and the checks below search that copy.
        a.Then([&] { screen = ScreenText(); });
        for (uint16_t k : c.keys) a.Keys({k});
        // \x03 centres the line, \x0d starts a new one, and 42 fills %d. A hex escape takes in
        // every hex digit that follows, so the text after it must not start with a digit or a
        // letter from A to F; Z ends it here.
        EXPECT_EQ(MessageBox("\x03Zeile eins\x0dZeile zwei %d", {42}, c.flags), c.result);
        EXPECT_NE(screen.find(c.title), std::string::npos) << screen;
        EXPECT_NE(screen.find("Zeile zwei 42"), std::string::npos);
        if (c.flags & mfYesButton) {
            EXPECT_NE(screen.find("Ja"), std::string::npos);
        }
        if (c.flags & mfCancelButton) {
            EXPECT_NE(screen.find("Abbrechen"), std::string::npos);
        }
        // A box asked for without buttons must not be given an OK button of its own accord, which
        // is why Esc is the key that closes it.
        if (!(c.flags & 0x0F00)) {
            EXPECT_EQ(screen.find("OK"), std::string::npos);
        }
        app.reset();
    }
}

// Repeats a whole UTF-8 sequence; std::string's count constructor can repeat just a single byte,
// which is enough for blanks but not for frame characters.
std::string rep(const char* utf8, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += utf8;
    return s;
}

TEST_F(UiTest, DesktopWithMenuBarStatusLineAndDialogCellByCell) {
    makeApp(
        [] {
            TRect r(0, 0, 80, 1);
            MenuBar = new TMenuBar(r, NewMenu(NewSubMenu(
                                          "~D~atei", 0, NewMenu(NewItem("~E~nde", "", kbNoKey, cmQuit, 0, nullptr)),
                                          NewSubMenu("~H~ilfe", 0,
                                                     NewMenu(NewItem("~I~nfo", "", kbNoKey, cmInfo, 0, nullptr)),
                                                     nullptr))));
        },
        [] {
            StatusLine = new TStatusLine(TRect(0, 24, 80, 25),
                                         NewStatusDef(0, 0xFFFF, NewStatusKey("~Alt-X~ Exit", kbAltX, cmQuit, nullptr), nullptr));
        });
    // 30 columns by 7 rows, placed relative to the desktop, which starts at screen row 1: the
    // dialog covers columns 10..39 and rows 5..11.
    auto* d = new TDialog(TRect(10, 4, 40, 11), "Test");
    d->Insert(new TStaticText(TRect(2, 2, 28, 3), "\x03Hallo Welt"));
    d->Insert(new TButton(TRect(10, 4, 20, 6), "~O~K", cmOK, bfDefault));
    // The desktop takes over the dialog here, so the test does not delete it.
    app->InsertWindow(d);
    // No modal loop runs in this test, so the pending changes are flushed by hand before the
    // screen is read.
    FlushChangedScreen();

    EXPECT_EQ(row(0), "  Datei  Hilfe " + std::string(65, ' '));
    EXPECT_EQ(row(1), rep("\u2591", 80));
    // Dialog rows 5..11 on screen (desktop starts at row 1).
    EXPECT_EQ(row(5), rep("\u2591", 10) + "\u2554\u2550[\u25A0]" + rep("\u2550", 7) + " Test " + rep("\u2550", 11) +
                          "\u2557" + rep("\u2591", 40));
    EXPECT_EQ(row(6), rep("\u2591", 10) + "\u2551" + std::string(28, ' ') + "\u2551" + rep("\u2591", 40));
    EXPECT_EQ(row(7), rep("\u2591", 10) + "\u2551" + std::string(9, ' ') + "Hallo Welt" + std::string(9, ' ') +
                          "\u2551" + rep("\u2591", 40));
    // The button covers screen columns 20..29. The frame and 13 blanks put OK at columns 24 and
    // 25, and the half block at 29 is the button's shadow column.
    EXPECT_EQ(row(9), rep("\u2591", 10) + "\u2551" + std::string(13, ' ') + "OK" + std::string(3, ' ') + "\u2584" +
                          std::string(9, ' ') + "\u2551" + rep("\u2591", 40));
    // The shadow below the button is 8 half blocks at columns 22..29.
    EXPECT_EQ(row(10), rep("\u2591", 10) + "\u2551" + std::string(11, ' ') + rep("\u2580", 8) + std::string(9, ' ') +
                           "\u2551" + rep("\u2591", 40));
    EXPECT_EQ(row(11), rep("\u2591", 10) + "\u255A" + rep("\u2550", 28) + "\u255D" + rep("\u2591", 40));
    EXPECT_EQ(row(24), " Alt-X Exit " + std::string(68, ' '));

    struct Cell {
        int x, y;
        uint8_t attr;
    };
    // The dialog's shadow is its rectangle moved by 2 columns and 1 row, to columns 12..41 and
    // rows 6..12. The pairs test its edges: (40,6) is shadow but (40,5) is not, (12,12) is shadow
    // but (11,12) is not.
    for (Cell c : {
             Cell{1, 0, 0x70},  Cell{2, 0, 0x74},  Cell{3, 0, 0x70},  // menu bar, hot letter D
             Cell{0, 1, 0x71},                                        // desktop background
             Cell{10, 5, 0x7F}, Cell{13, 5, 0x7A}, Cell{23, 5, 0x7F}, // frame, close icon, title
             Cell{22, 7, 0x70},                                       // static text (gray dialog)
             Cell{24, 9, 0x2E}, Cell{25, 9, 0x2F}, Cell{20, 9, 0x70}, // focused button, its shadow column
             Cell{29, 9, 0x70}, Cell{22, 10, 0x70},                   // button shadow half blocks
             Cell{40, 6, 0x08}, Cell{41, 11, 0x08}, Cell{12, 12, 0x08}, Cell{11, 12, 0x71}, Cell{40, 5, 0x71},
             Cell{1, 24, 0x74}, Cell{7, 24, 0x70},                    // status key colours
         }) {
        EXPECT_EQ(ScreenAttr(c.x, c.y), c.attr) << c.x << "," << c.y;
    }
    // 0xB0 is the code page 437 form of the desktop's ░, so the shadow changed the attribute and
    // not the character.
    EXPECT_EQ(ScreenChar(40, 6), 0xB0) << "a shadow keeps the character beneath";
}

} // namespace
