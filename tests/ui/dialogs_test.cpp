// Controls: static-text layout, input-line editing through a range validator, button
// and label hot keys by phase, default buttons, disabled commands; validators and Val.
#include <gtest/gtest.h>

#include "UiFixture.h"
#include "ui/Validate.h"

using namespace ui;
using uitest::UiTest;

namespace {

// Drives the controls without a running application. Most tests put views into a Root group, pass
// key events or broadcasts through it, and then compare the views' public fields with the events
// collected in Root::put. Insertion order matters, because the tests expect the selectable view
// inserted last to be the current one and so the first to get a plain key. Static-text layout and
// the validators are called directly, mostly from tables of cases. The shift state and the set of
// enabled commands live outside the views, so tests that change them put them back.
struct LayoutCase {
    const char* name;
    std::string text;
    int w, h;
    std::vector<std::pair<int, std::string>> rows; // expected (column, text) per row
};

TEST(StaticTextLayout, CentringBreaksAndWrapping) {
    const std::vector<LayoutCase> cases = {
        {"plain", "Hallo", 10, 2, {{0, "Hallo"}, {0, ""}}},
        {"char 3 centres", "\x03Hallo", 11, 1, {{3, "Hallo"}}},
        {"words wrap at the width", "eins zwei drei", 9, 2, {{0, "eins zwei"}, {0, "drei"}}},
        {"centring ends at char 13", "\x03" "ab\x0d" "cd", 6, 2, {{2, "ab"}, {0, "cd"}}},
        {"leading 13 leaves the first row empty", "\x0d\x03Programm", 12, 2, {{0, ""}, {2, "Programm"}}},
        {"over-long word is cut", "abcdefghij", 4, 3, {{0, "abcd"}, {0, "efgh"}, {0, "ij"}}},
        {"13 10 is one break", "a\x0d\x0a" "b", 5, 2, {{0, "a"}, {0, "b"}}},
        {"text beyond the rows is dropped", "a\x0d" "b\x0d" "c", 5, 2, {{0, "a"}, {0, "b"}}},
        {"centred wrapped lines stay centred", "\x03" "aa bb cc", 5, 2, {{0, "aa bb"}, {1, "cc"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto rows = TStaticText::Layout(c.text, c.w, c.h);
        ASSERT_EQ(rows.size(), c.rows.size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i].column, c.rows[i].first) << "row " << i;
            EXPECT_EQ(rows[i].text, c.rows[i].second) << "row " << i;
        }
    }
}

// A root that keeps what its views put back as events.
struct Root : TGroup {
    // Copies in order of arrival. A test that counts presses in several steps has to clear it
    // between them.
    std::vector<TEvent> put;
    // No owner above this group can give it the focus, so it marks itself selected and focused.
    // The tests rely on this when they treat the current child as the focused view.
    explicit Root(const TRect& r) : TGroup(r) { State |= sfSelected | sfFocused; }
    void PutEvent(TEvent& ev) override { put.push_back(ev); }
};

// Takes full key codes and plain characters alike. A character converts to a code with a zero
// upper byte, so 'x' becomes 0x0078.
TEvent key(uint16_t code) {
    TEvent ev;
    ev.What = evKeyDown;
    ev.KeyCode = code;
    return ev;
}

// The fields from data on describe the line after the last key. Equal selStart and selEnd mean
// that nothing is selected.
struct EditCase {
    const char* name;
    std::string start;
    std::vector<uint16_t> keys;
    uint8_t shift; // held during the last key
    std::string data;
    int curPos, selStart, selEnd;
};

// SetData leaves the cursor at 0 with the whole text selected, which is why '5' alone turns "12"
// into "5", while End first drops the selection and '3' then gives "123". A refused key must
// restore everything: after 'x' the text is "12" again and the selection still runs from 0 to 2.
TEST_F(UiTest, InputLineEditingWithARangeValidator) {
    const std::vector<EditCase> cases = {
        {"typing replaces the selected text", "12", {'5'}, 0, "5", 1, 1, 1},
        {"End then typing appends", "12", {kbEnd, '3'}, 0, "123", 3, 3, 3},
        {"a letter is refused and undone", "12", {'x'}, 0, "12", 0, 0, 2},
        {"a minus sign is refused for a minimum of 0", "12", {kbEnd, '-'}, 0, "12", 2, 2, 2},
        {"MaxLen stops the fifth character", "12", {kbEnd, '3', '4', '5'}, 0, "1234", 4, 4, 4},
        {"Home and Del", "12", {kbHome, kbDel}, 0, "2", 0, 0, 0},
        {"Del on a selection deletes it", "12", {kbDel}, 0, "", 0, 0, 0},
        {"End and Back", "12", {kbEnd, kbBack}, 0, "1", 1, 1, 1},
        {"Back at the start does nothing", "12", {kbBack}, 0, "12", 0, 0, 0},
        {"Left stops at 0", "12", {kbEnd, kbLeft, kbLeft, kbLeft}, 0, "12", 0, 0, 0},
        {"Ctrl-S is Left, Ctrl-D is Right", "123", {kbEnd, 0x1F13, 0x1F13, 0x2004}, 0, "123", 2, 2, 2},
        {"Shift-Home selects back to the start", "123", {kbEnd, kbHome}, kbLeftShift, "123", 0, 0, 3},
        {"Shift-Left extends the selection", "123", {kbEnd, kbLeft}, kbRightShift, "123", 2, 2, 3},
        {"Ins switches to overwrite", "12", {kbHome, kbIns, '9'}, 0, "92", 1, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new group and line for each case keep overwrite mode, cursor and selection from
        // carrying over to the next one.
        Root g(TRect(0, 0, 40, 3));
        auto* line = new TInputLine(TRect(0, 0, 10, 1), 4);
        line->SetValidator(new TRangeValidator(0, 3600));
        g.Insert(line);
        // The line's transfer record: a length byte and at most MaxLen characters.
        char rec[5] = {};
        // copy() returns the number of characters it stored, which becomes the length byte: "12"
        // gives 2, '1', '2' and zeros. It cuts longer texts silently at 4 characters, so the next
        // check compares the length with the full start text.
        rec[0] = static_cast<char>(c.start.copy(rec + 1, sizeof rec - 1));
        ASSERT_EQ(rec[0], static_cast<char>(c.start.size())) << "start text longer than the line holds";
        line->SetData(rec);
        for (std::size_t i = 0; i < c.keys.size(); ++i) {
            // Only the last key is pressed with shift held. In the Shift-Home case End moves to 3
            // without selecting, and Home then selects 0 to 3.
            SetShiftState(i + 1 == c.keys.size() ? c.shift : 0);
            TEvent ev = key(c.keys[i]);
            g.HandleEvent(ev);
            // A refused key counts as handled too. The line consumes it instead of leaving it to
            // the owner.
            EXPECT_EQ(ev.What, evNothing) << "key " << i << " handled";
        }
        SetShiftState(0);
        EXPECT_EQ(line->Data, c.data);
        EXPECT_EQ(line->CurPos, c.curPos);
        EXPECT_EQ(line->SelStart, c.selStart);
        EXPECT_EQ(line->SelEnd, c.selEnd);
    }
}

TEST_F(UiTest, InputLineWordMovesAndScrolling) {
    Root g(TRect(0, 0, 40, 3));
    auto* line = new TInputLine(TRect(0, 0, 6, 1), 20);
    g.Insert(line);
    // One length byte plus room for the 20 characters the line may hold. The bytes not listed are
    // zero.
    uint8_t rec[21] = {8, 'a', 'b', ' ', 'c', 'd', ' ', 'e', 'f'};
    line->SetData(rec);
    // Builds a new event for each press, because a handled event comes back as evNothing and
    // cannot be sent again.
    auto press = [&](uint16_t k) {
        TEvent ev = key(k);
        g.HandleEvent(ev);
    };
    press(kbEnd);
    EXPECT_EQ(line->CurPos, 8);
    EXPECT_EQ(line->FirstPos, 4) << "the cursor stays inside the 4 visible columns";
    press(kbCtrlLeft);
    EXPECT_EQ(line->CurPos, 6);
    press(kbCtrlLeft);
    EXPECT_EQ(line->CurPos, 3);
    press(kbCtrlRight);
    EXPECT_EQ(line->CurPos, 6);
    // Moving to the start must also scroll back, or the cursor would lie left of the visible part.
    press(kbHome);
    EXPECT_EQ(line->FirstPos, 0);
}

// handled tells whether the line consumes the key. If not, the event must come out of the group
// still set, so that an owner can act on it.
struct KeyCase {
    const char* name;
    uint16_t key;
    bool handled;
    std::string data;
    int curPos;
};

TEST_F(UiTest, InputLineClearsOnCtrlYAndLeavesOtherControlKeysToItsOwner) {
    const std::vector<KeyCase> cases = {
        {"Ctrl-Y clears the line", 0x1519, true, "", 0},
        {"Enter is for the dialog", kbEnter, false, "abc", 1},
        {"Tab is for the dialog", kbTab, false, "abc", 1},
        {"Up is for the dialog", kbUp, false, "abc", 1},
        {"F2 is for the dialog", kbF2, false, "abc", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Root g(TRect(0, 0, 40, 3));
        auto* line = new TInputLine(TRect(0, 0, 10, 1), 10);
        g.Insert(line);
        uint8_t rec[11] = {3, 'a', 'b', 'c'};
        line->SetData(rec);
        // Right drops the selection and puts the cursor at 1. From there, a key that wrongly moved
        // the cursor or changed the text would show up, which is harder to see from position 0.
        TEvent right = key(kbRight);
        g.HandleEvent(right);
        TEvent ev = key(c.key);
        g.HandleEvent(ev);
        EXPECT_EQ(ev.What == evNothing, c.handled);
        EXPECT_EQ(line->Data, c.data);
        EXPECT_EQ(line->CurPos, c.curPos);
    }
}

// Valid depends on the command as well as on the text. Cancelling must work with a bad value in
// the line, while confirming or leaving the line must not.
TEST_F(UiTest, InputLineValidRunsTheValidatorExceptForValidAndCancel) {
    Root g(TRect(0, 0, 40, 3));
    auto* line = new TInputLine(TRect(0, 0, 10, 1), 4);
    line->SetValidator(new TRangeValidator(1, 100));
    g.Insert(line);
    // Set directly, past the checks made during typing. 3700 is numeric but lies above the maximum
    // of 100.
    line->Data = "3700";
    EXPECT_TRUE(line->Valid(cmValid));
    EXPECT_TRUE(line->Valid(cmCancel));
    EXPECT_FALSE(line->Valid(cmOK)); // no desktop: the error box cannot show, the refusal stands
    EXPECT_FALSE(line->Valid(cmReleasedFocus));
    line->Data = "";
    EXPECT_FALSE(line->Valid(cmOK)) << "the framework's range check refuses an empty text";
    line->Data = "100";
    EXPECT_TRUE(line->Valid(cmOK));
}

// The same hot key travels two ways. Alt-O reaches the button while another view has the focus,
// but a plain 'o' is offered to the focused view first, and an input line uses it up as text.
TEST(ButtonHotKeys, AltInAnyPhasePlainLetterOnlyAfterTheFocusedView) {
    Root g(TRect(0, 0, 40, 6));
    auto* line = new TInputLine(TRect(0, 0, 10, 1), 10);
    auto* ok = new TButton(TRect(0, 2, 10, 4), "~O~k", cmOK, bfNormal);
    g.Insert(ok);
    g.Insert(line);
    ASSERT_EQ(g.Current, line);

    TEvent ev = key('o');
    g.HandleEvent(ev);
    EXPECT_EQ(line->Data, "o") << "the focused input line takes the plain letter first";
    EXPECT_TRUE(g.put.empty());

    ev = key(kbAltO);
    g.HandleEvent(ev);
    ASSERT_EQ(g.put.size(), 1u);
    EXPECT_EQ(g.put[0].What, evCommand);
    EXPECT_EQ(g.put[0].Command, cmOK);
    // The command event carries the button that sent it, so a receiver can tell apart two buttons
    // with the same command.
    EXPECT_EQ(g.put[0].InfoPtr, ok);

    // With the button focused, both the plain letter and Space press it.
    ok->Select();
    // Removes the Alt-O press, so the final count of 2 stands for one press by letter and one by
    // Space.
    g.put.clear();
    for (uint16_t k : {uint16_t{'O'}, uint16_t{' '}}) {
        ev = key(k);
        g.HandleEvent(ev);
    }
    EXPECT_EQ(g.put.size(), 2u);
}

// AmDefault moves with the focus: ok has it at first, other takes it when selected, and ok gets it
// back once the input line is selected. One event for each cmDefault broadcast shows that the two
// buttons do not both answer.
TEST(ButtonDefault, DefaultButtonPressesOnTheBroadcastAndAFocusedButtonTakesOver) {
    Root g(TRect(0, 0, 40, 8));
    auto* ok = new TButton(TRect(0, 0, 10, 2), "O~K~", cmOK, bfDefault);
    auto* other = new TButton(TRect(0, 3, 10, 5), "~A~nders", 300, bfNormal);
    auto* line = new TInputLine(TRect(0, 6, 10, 7), 5);
    g.Insert(ok);
    g.Insert(other);
    g.Insert(line);
    ASSERT_EQ(g.Current, line);
    Message(&g, evBroadcast, cmDefault, nullptr);
    ASSERT_EQ(g.put.size(), 1u);
    EXPECT_EQ(g.put[0].Command, cmOK);

    other->Select();
    EXPECT_TRUE(other->AmDefault);
    EXPECT_FALSE(ok->AmDefault);
    // The cmOK event from the first broadcast has to go, or put[0] would still show it.
    g.put.clear();
    Message(&g, evBroadcast, cmDefault, nullptr);
    ASSERT_EQ(g.put.size(), 1u);
    EXPECT_EQ(g.put[0].Command, 300);

    line->Select();
    EXPECT_TRUE(ok->AmDefault) << "the default button is the default again";
}

TEST(ButtonBroadcast, BroadcastButtonSendsItsCommandToTheOwnerInsteadOfPuttingAnEvent) {
    struct Listener : TView {
        const void* from = nullptr;
        uint16_t command = 0;
        // Adds broadcasts to the events this view accepts, so that the group passes them on to it.
        explicit Listener(const TRect& r) : TView(r) { EventMask |= evBroadcast; }
        void HandleEvent(TEvent& ev) override {
            // Records command 400 alone and leaves the event uncleared, so other broadcasts in the
            // group cannot overwrite the result.
            if (ev.What == evBroadcast && ev.Command == 400) {
                from = ev.InfoPtr;
                command = ev.Command;
            }
        }
    };
    Root g(TRect(0, 0, 40, 6));
    auto* listener = new Listener(TRect(20, 0, 30, 1));
    auto* b = new TButton(TRect(0, 0, 10, 2), "~S~enden", 400, bfBroadcast | bfLeftJust);
    g.Insert(listener);
    g.Insert(b);
    // Space presses the focused button. The listener is inserted first and the button last, so the
    // button is current here.
    TEvent ev = key(' ');
    g.HandleEvent(ev);
    EXPECT_TRUE(g.put.empty());
    EXPECT_EQ(listener->command, 400);
    EXPECT_EQ(listener->from, b);
}

TEST(ButtonDisabled, DisabledCommandGreysTheButtonAndItCannotBePressed) {
    // The command set is static and shared by all views, so it is saved here and restored at the
    // end.
    TCommandSet saved;
    TView::GetCommands(saved);
    Root g(TRect(0, 0, 40, 8));
    auto* b = new TButton(TRect(0, 0, 10, 2), "~G~o", 250, bfNormal);
    g.Insert(b);
    TView::DisableCommand(250);
    // The button takes over the new command state on this broadcast, so the broadcast has to
    // follow each change before sfDisabled is checked.
    Message(&g, evBroadcast, cmCommandSetChanged, nullptr);
    EXPECT_TRUE(b->GetState(sfDisabled));
    TEvent ev = key(kbAltG);
    g.HandleEvent(ev);
    EXPECT_TRUE(g.put.empty());
    TView::EnableCommand(250);
    Message(&g, evBroadcast, cmCommandSetChanged, nullptr);
    EXPECT_FALSE(b->GetState(sfDisabled));
    ev = key(kbAltG);
    g.HandleEvent(ev);
    EXPECT_EQ(g.put.size(), 1u);
    // Commands above 255 cannot be disabled; a button made for a disabled one starts greyed.
    TView::DisableCommand(300);
    EXPECT_TRUE(TView::CommandEnabled(300));
    TView::DisableCommand(200);
    // Gets no broadcast and has no owner, so the constructor itself must look up whether command
    // 200 is enabled.
    TButton created(TRect(0, 0, 10, 2), "x", 200, bfNormal);
    EXPECT_TRUE(created.GetState(sfDisabled));
    TView::SetCommands(saved);
    // The change flag is static as well and is cleared, so that no pending change is left for a
    // later test.
    TView::CommandSetChanged = false;
}

TEST(LabelHotKey, FocusesTheLinkAndLightsWhileItHasTheFocus) {
    Root g(TRect(0, 0, 40, 6));
    auto* a = new TInputLine(TRect(10, 0, 20, 1), 5);
    auto* b = new TInputLine(TRect(10, 2, 20, 3), 5);
    g.Insert(a);
    // The label keeps a link to the view it names, so a has to exist first. It goes in between the
    // two lines and does not become current itself.
    auto* label = new TLabel(TRect(0, 0, 9, 1), "~W~ert", a);
    g.Insert(label);
    g.Insert(b);
    ASSERT_EQ(g.Current, b);
    EXPECT_FALSE(label->Light);
    TEvent ev = key(kbAltW);
    g.HandleEvent(ev);
    EXPECT_EQ(g.Current, a);
    EXPECT_TRUE(label->Light);
    // The light follows the focus of the linked line, even when the focus moves without the label
    // being used.
    b->Focus();
    EXPECT_FALSE(label->Light);
    ev = key('w'); // the focused input line takes the plain letter
    g.HandleEvent(ev);
    EXPECT_EQ(g.Current, b);
    EXPECT_EQ(b->Data, "w");
}

// code is 0 on success, otherwise the position, counted from 1, where conversion stopped: "1x"
// gives 2 and "12 " gives 3. When the text ends too early it points one past the end, so "" gives
// 1 and "-" gives 2. value is compared only on success.
struct ValCase {
    const char* text;
    int32_t value;
    int code;
};

TEST(Validators, ValConversion) {
    for (ValCase c : {ValCase{"123", 123, 0}, ValCase{"  42", 42, 0}, ValCase{"-7", -7, 0}, ValCase{"+7", 7, 0},
                      ValCase{"", 0, 1}, ValCase{"12 ", 0, 3}, ValCase{"1x", 0, 2}, ValCase{"$1F", 31, 0},
                      ValCase{"-", 0, 2}}) {
        // No case expects -1, so an output that Val left unwritten would fail the comparison.
        int32_t v = -1;
        int code = -1;
        Val(c.text, v, code);
        EXPECT_EQ(code, c.code) << '"' << c.text << '"';
        if (c.code == 0) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
    int32_t v;
    int code;
    // The number exceeds the 32-bit range of at most 2147483647. The test asks only for some
    // error, not for a certain position.
    Val("99999999999", v, code);
    EXPECT_NE(code, 0) << "out of range is a conversion error";
}

// IsValidInput judges text while it is being typed, IsValid the finished text. Both limits belong
// to the range: 3600 and -10 pass, 3601 and -11 do not.
TEST(Validators, RangeAndFilterChecks) {
    TRangeValidator positive(0, 3600), signedRange(-10, 10);
    std::string s = "-5";
    EXPECT_FALSE(positive.IsValidInput(s, true)) << "no minus sign when the minimum is not negative";
    s = "+5";
    EXPECT_TRUE(positive.IsValidInput(s, true));
    EXPECT_TRUE(signedRange.IsValidInput(s = "-5", true));
    for (auto [text, ok] : std::vector<std::pair<std::string, bool>>{
             {"0", true}, {"3600", true}, {"3601", false}, {"", false}, {"12a", false}, {"+12", true}}) {
        EXPECT_EQ(positive.IsValid(text), ok) << text;
    }
    EXPECT_TRUE(signedRange.IsValid("-10"));
    EXPECT_FALSE(signedRange.IsValid("-11"));

    // Each character must be in the set, in whatever order and number: "abca" passes and "abd"
    // fails at 'd'.
    TFilterValidator filter(TCharSet("abc"));
    EXPECT_TRUE(filter.IsValid("abca"));
    EXPECT_FALSE(filter.IsValid("abd"));
}

// Transfer returns the number of bytes it deals with, here the 4 of an int32_t. A result of 0
// means that it did nothing and leaves the transfer to the input line.
TEST(Validators, RangeTransferOnlyWithTheTransferOption) {
    TRangeValidator v(0, 1000);
    std::string s = "250";
    int32_t n = 0;
    EXPECT_EQ(v.Transfer(s, &n, TVTransfer::vtGetData), 0);
    v.Options |= voTransfer;
    EXPECT_EQ(v.Transfer(s, nullptr, TVTransfer::vtDataSize), 4);
    // vtGetData turns the text into the number and vtSetData turns the number into text, so "250"
    // yields 250 and 77 yields "77".
    EXPECT_EQ(v.Transfer(s, &n, TVTransfer::vtGetData), 4);
    EXPECT_EQ(n, 250);
    n = 77;
    EXPECT_EQ(v.Transfer(s, &n, TVTransfer::vtSetData), 4);
    EXPECT_EQ(s, "77");

    // An input line with such a validator transfers the number instead of its string.
    TInputLine line(TRect(0, 0, 10, 1), 6);
    auto* lv = new TRangeValidator(0, 1000);
    lv->Options |= voTransfer;
    line.SetValidator(lv);
    // With the option set, the record is 4 bytes rather than a length byte and characters. Callers
    // have to size their buffers by it.
    EXPECT_EQ(line.DataSize(), 4);
    int32_t in = 512;
    line.SetData(&in);
    EXPECT_EQ(line.Data, "512");
}

} // namespace
