// Views and groups: focus order, validation on focus changes, the three event phases,
// drawing through the owner chain (clipping, shadows, group buffers), palettes, data
// transfer order and streaming.
#include <gtest/gtest.h>

#include <cstring>

#include "UiFixture.h"
#include "ui/Validate.h"

using namespace ui;
using uitest::Recorder;

namespace {

TEST(DrawBuffer, MoveCStrPutsHotKeyTextInTheHighAttribute) {
    TDrawBuffer b;
    b.MoveChar(0, ' ', 0x11, 6);
    // The low attribute byte 1E is for plain text, the high byte 3F for text between tildes. The
    // tildes only switch between the two and take no cell, so the three letters fill cells 1 to 3
    // and cell 4 keeps the filler.
    b.MoveCStr(1, "a~b~c", 0x3F1E);
    EXPECT_EQ(b[0], 0x1120);
    EXPECT_EQ(b[1], 0x1E00 | 'a');
    EXPECT_EQ(b[2], 0x3F00 | 'b');
    EXPECT_EQ(b[3], 0x1E00 | 'c');
    EXPECT_EQ(b[4], 0x1120);
    EXPECT_EQ(CStrLen("a~b~c"), 3);
    // The hot key comes back in upper case. A hex escape takes in every hex digit that follows it,
    // so \x94 ends properly only because s is not one; in the next line the tilde keeps the b of
    // the word out of \x9A.
    EXPECT_EQ(HotKey("Zeile ~l~\x94schen"), 'L');
    EXPECT_EQ(HotKey(" ~\x9A~berwachung "), '\x9A');
    EXPECT_EQ(HotKey("none"), 0);
}

TEST(DrawBuffer, ZeroCharacterOrAttributeKeepsTheCell) {
    TDrawBuffer b;
    b.MoveChar(0, 'x', 0x17, 3);
    // Character 0 changes only the attribute: 0x1778 becomes 0x7078. PutChar is the counterpart
    // and leaves the attribute alone.
    b.MoveChar(1, 0, 0x70, 1);
    b.PutChar(2, 'y');
    EXPECT_EQ(b[1], 0x7000 | 'x');
    EXPECT_EQ(b[2], 0x1700 | 'y');
}

TEST(Rect, IntersectUnionContains) {
    TRect r(0, 0, 10, 5);
    // The intersection takes the larger origin and the smaller end: (5,2) and (10,5). The end
    // corner is outside the rectangle, which is why x = 10 is not contained below.
    r.Intersect(TRect(5, 2, 20, 20));
    EXPECT_EQ(r, TRect(5, 2, 10, 5));
    EXPECT_TRUE(r.Contains({5, 2}));
    EXPECT_FALSE(r.Contains({10, 2}));
    r.Intersect(TRect(50, 50, 60, 60));
    EXPECT_TRUE(r.Empty());
    TRect u(1, 1, 2, 2);
    u.Union(TRect(5, 0, 6, 3));
    EXPECT_EQ(u, TRect(1, 0, 6, 3));
    // Grow moves all four edges outward: the origin (1,0) goes to (0,-1) and the end (6,3) to
    // (7,4).
    u.Grow(1, 1);
    EXPECT_EQ(u, TRect(0, -1, 7, 4));
}

// Group fixture without a machine: a buffered root group, drawn once, keeps its image.
struct Cells : TView {
    uint16_t cell;
    // The cast through uint8_t matters for characters above 0x7F: where char is signed they would
    // widen to a negative number, and the OR would wipe out the attribute.
    Cells(const TRect& r, char c, uint8_t a, bool selectable = false) : TView(r), cell(static_cast<uint16_t>((a << 8) | static_cast<uint8_t>(c))) {
        if (selectable) Options |= ofSelectable;
    }
    void Draw() override {
        TDrawBuffer b;
        // One line is built and WriteLine repeats it for all Size.Y rows. As cell is read on each
        // draw, a test can change it and call DrawView to see the new content.
        for (int i = 0; i < Size.X; ++i) b[i] = cell;
        WriteLine(0, 0, Size.X, Size.Y, b);
    }
};

// Reads a cell in the group's own coordinates. The group must have its buffer, and x and y must
// lie inside it, as nothing is checked here.
uint16_t at(const TGroup& g, int x, int y) { return g.Buffer[y * g.Size.X + x]; }

// A root group as the application is one: selected and focused, so presses go through.
struct Root : TGroup {
    explicit Root(const TRect& r) : TGroup(r) { State |= sfSelected | sfFocused; }
};

TEST(GroupFocus, CurrentIsLastInsertedAndSelectNextRunsInInsertionOrder) {
    Root g(TRect(0, 0, 20, 5));
    auto* a = new Cells(TRect(0, 0, 5, 1), 'a', 0x07, true);
    auto* label = new Cells(TRect(0, 1, 5, 2), 'l', 0x07); // not selectable
    auto* b = new Cells(TRect(0, 2, 5, 3), 'b', 0x07, true);
    auto* c = new Cells(TRect(0, 3, 5, 4), 'c', 0x07, true);
    g.Insert(a);
    g.Insert(label);
    g.Insert(b);
    g.Insert(c);
    // Each insert goes in front of the earlier views, and a selectable one becomes current. So the
    // last inserted, c, is both First and Current, while Last is the rearmost view, a.
    EXPECT_EQ(g.Current, c);
    EXPECT_EQ(g.First(), c);
    EXPECT_EQ(g.Last, a);
    EXPECT_TRUE(c->GetState(sfSelected));

    std::vector<TView*> order;
    for (int i = 0; i < 4; ++i) {
        // Starting from c the first step wraps round to a; the label is passed over because it is
        // not selectable.
        g.SelectNext(false);
        order.push_back(g.Current);
    }
    EXPECT_EQ(order, (std::vector<TView*>{a, b, c, a}));
    EXPECT_FALSE(c->GetState(sfSelected));
    g.SelectNext(true);
    EXPECT_EQ(g.Current, c);

    // Hidden and disabled views are skipped.
    b->Hide();
    g.SelectNext(false);
    EXPECT_EQ(g.Current, a);
    g.SelectNext(false);
    EXPECT_EQ(g.Current, c);
    b->Show();
    EXPECT_EQ(g.Current, c) << "showing a view resets current to the frontmost selectable one";
    c->SetState(sfDisabled, true);
    // Current is still c here, so two steps lead by way of a to b; the third then skips the
    // disabled c and wraps to a.
    g.SelectNext(false);
    g.SelectNext(false);
    EXPECT_EQ(g.Current, b);
    g.SelectNext(false);
    EXPECT_EQ(g.Current, a);
}

// A validator that refuses everything and counts its error reports.
struct Refuse : TValidator {
    // Goes up once per refused change of focus, which lets a test tell that the validator was
    // asked, not just that focus stayed put.
    int errors = 0;
    bool IsValid(const std::string&) override { return false; }
    void Error() override { ++errors; }
};

TEST(GroupFocus, ReleasedFocusIsAskedOnlyWithValidateAndRefusalKeepsFocus) {
    Root g(TRect(0, 0, 30, 5));
    auto* first = new TInputLine(TRect(0, 0, 10, 1), 5);
    auto* second = new TInputLine(TRect(0, 1, 10, 2), 5);
    g.Insert(first);
    g.Insert(second);
    auto* refuse = new Refuse;
    second->SetValidator(refuse);
    ASSERT_EQ(g.Current, second);

    // Without ofValidate the validator is not asked.
    EXPECT_TRUE(first->Focus());
    EXPECT_EQ(g.Current, first);
    EXPECT_EQ(refuse->errors, 0);

    // Puts the focus back on the line with the validator, so that the refusals below start from
    // it.
    second->Select(); // SelectNext/Select never ask
    second->Options |= ofValidate;
    EXPECT_FALSE(first->Focus());
    EXPECT_EQ(g.Current, second);
    EXPECT_TRUE(second->GetState(sfFocused));
    EXPECT_EQ(refuse->errors, 1);
    EXPECT_FALSE(g.FocusNext(false));
    EXPECT_EQ(g.Current, second);

    // A mouse press on the other line is refused the same way and consumed.
    TEvent ev;
    ev.What = evMouseDown;
    // Row 0 belongs to the first line, so the press would move the focus if the second line let it
    // go.
    ev.Where = {1, 0};
    g.HandleEvent(ev);
    EXPECT_EQ(g.Current, second);
    EXPECT_EQ(ev.What, evNothing);

    g.SelectNext(false);
    EXPECT_EQ(g.Current, first) << "SelectNext selects without asking";
    // One report each from Focus, FocusNext and the mouse press; SelectNext added none.
    EXPECT_EQ(refuse->errors, 3);
}

TEST(GroupEvents, FocusedEventsRunPreFocusedPostAndStopWhenHandled) {
    std::vector<Recorder::Seen> log;
    Root g(TRect(0, 0, 40, 5));
    auto* post = new Recorder(TRect(0, 0, 5, 1), &log, "post", ofPostProcess);
    auto* focused = new Recorder(TRect(0, 1, 5, 2), &log, "focused", ofSelectable);
    auto* pre = new Recorder(TRect(0, 2, 5, 3), &log, "pre", ofPreProcess);
    auto* both = new Recorder(TRect(0, 3, 5, 4), &log, "both", ofPreProcess | ofPostProcess);
    g.Insert(post);
    g.Insert(focused);
    g.Insert(pre);
    g.Insert(both);
    ASSERT_EQ(g.Current, focused);
    log.clear(); // the focus broadcasts of the inserts

    TEvent ev;
    ev.What = evKeyDown;
    ev.KeyCode = 'x';
    g.HandleEvent(ev);
    // Four views but five entries, because the view with both options is called once before and
    // once after the focused one. Within a phase the group goes from front to back, so views
    // inserted later come first.
    ASSERT_EQ(log.size(), 5u);
    std::vector<std::pair<std::string, int>> got;
    for (auto& s : log) got.emplace_back(s.who, s.phase);
    EXPECT_EQ(got, (std::vector<std::pair<std::string, int>>{{"both", phPreProcess},
                                                             {"pre", phPreProcess},
                                                             {"focused", phFocused},
                                                             {"both", phPostProcess},
                                                             {"post", phPostProcess}}));

    log.clear();
    focused->consume = true;
    ev.What = evCommand;
    ev.Command = 1000;
    g.HandleEvent(ev);
    // The three are both and pre in the first phase, then the focused view, which clears the event
    // and so ends the round.
    EXPECT_EQ(log.size(), 3u) << "post-process views see nothing after the focused view handled it";
    EXPECT_EQ(ev.What, evNothing);

    // Broadcasts reach everyone; the idle event no one; disabled views no focused events.
    log.clear();
    focused->consume = false;
    ev = TEvent{};
    ev.What = evBroadcast;
    ev.Command = 2000;
    g.HandleEvent(ev);
    EXPECT_EQ(log.size(), 4u);
    log.clear();
    ev = TEvent{};
    g.HandleEvent(ev);
    EXPECT_TRUE(log.empty());
    focused->SetState(sfDisabled, true);
    ev.What = evKeyDown;
    g.HandleEvent(ev);
    // Again the five calls of a key press, less the focused view: both and pre before, both and
    // post after. It is not one call per view as with the broadcast, though the count is the same.
    EXPECT_EQ(log.size(), 4u);
    for (auto& s : log) EXPECT_NE(s.who, "focused");
}

TEST(GroupEvents, MouseGoesToTheFrontmostViewUnderThePointer) {
    std::vector<Recorder::Seen> log;
    Root g(TRect(0, 0, 40, 5));
    // Neither view is selectable, so the inserts leave no focus broadcasts in the log and it needs
    // no clearing.
    g.Insert(new Recorder(TRect(0, 0, 10, 3), &log, "back", 0));
    g.Insert(new Recorder(TRect(5, 0, 15, 3), &log, "front", 0));
    TEvent ev;
    ev.What = evMouseDown;
    // The views overlap in columns 5 to 9, so x = 6 hits both and the front one gets the press. x
    // = 2 lies only in the back one, and x = 30 in neither, which is why three presses leave two
    // entries.
    ev.Where = {6, 1};
    g.HandleEvent(ev);
    ev.What = evMouseDown;
    ev.Where = {2, 1};
    g.HandleEvent(ev);
    ev.What = evMouseDown;
    ev.Where = {30, 1};
    g.HandleEvent(ev);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].who, "front");
    EXPECT_EQ(log[1].who, "back");
}

TEST(GroupDrawing, FrontViewsClipAndShadowsDarkenWhatLiesBeneath) {
    TGroup g(TRect(0, 0, 12, 6));
    g.Insert(new Cells(g.GetExtent(), '.', 0x17));
    auto* win = new Cells(TRect(2, 1, 6, 3), 'W', 0x70);
    // Set before the insert, so the shadow is there from the first drawing on.
    win->State |= sfShadow;
    g.Insert(win);
    g.Draw();
    EXPECT_EQ(at(g, 2, 1), 0x7000 | 'W');
    EXPECT_EQ(at(g, 1, 1), 0x1700 | '.');
    // Shadow: two columns right of the view from one row below its top, and the row below
    // it shifted two columns right.
    EXPECT_EQ(at(g, 6, 1), 0x1700 | '.') << "top row of the shadow column starts one row down";
    // The window covers columns 2 to 5 and rows 1 to 2, so its shadow takes columns 6 and 7 on row
    // 2 and columns 4 to 7 on row 3. A shadowed cell keeps its character and only its attribute
    // becomes 08.
    EXPECT_EQ(at(g, 6, 2), 0x0800 | '.');
    EXPECT_EQ(at(g, 7, 2), 0x0800 | '.');
    EXPECT_EQ(at(g, 8, 2), 0x1700 | '.');
    EXPECT_EQ(at(g, 3, 3), 0x1700 | '.');
    EXPECT_EQ(at(g, 4, 3), 0x0800 | '.');
    EXPECT_EQ(at(g, 7, 3), 0x0800 | '.');
    EXPECT_EQ(at(g, 8, 3), 0x1700 | '.');

    // Hiding the front view restores what it covered and removes its shadow.
    win->Hide();
    EXPECT_EQ(at(g, 2, 1), 0x1700 | '.');
    EXPECT_EQ(at(g, 7, 3), 0x1700 | '.');
    // A back view redrawing itself does not overwrite a front view.
    win->Show();
    // Last is the rearmost view, here the dotted background that lies under both the window and
    // its shadow.
    g.Last->DrawView();
    EXPECT_EQ(at(g, 3, 2), 0x7000 | 'W');
    EXPECT_EQ(at(g, 6, 2), 0x0800 | '.');
}

TEST(GroupDrawing, NestedBufferedGroupKeepsItsImageAndPassesItUp) {
    TGroup root(TRect(0, 0, 20, 6));
    root.Insert(new Cells(root.GetExtent(), ' ', 0x07));
    auto* inner = new TGroup(TRect(3, 1, 9, 4));
    inner->Insert(new Cells(inner->GetExtent(), 'i', 0x1F));
    auto* child = new Cells(TRect(1, 1, 3, 2), 'c', 0x2F);
    inner->Insert(child);
    root.Insert(inner);
    root.Draw();
    ASSERT_NE(inner->Buffer, nullptr);
    // The inner group's origin is (3,1) in the root, so its cell (1,1) must also appear at root
    // (4,2). The checks below come in such pairs: the group's own image, then the root's.
    EXPECT_EQ(at(*inner, 1, 1), 0x2F00 | 'c');
    EXPECT_EQ(at(*inner, 0, 0), 0x1F00 | 'i');
    EXPECT_EQ(at(root, 4, 2), 0x2F00 | 'c');
    // A child drawing later updates the owner's image and the screen above it.
    child->cell = 0x4F00 | 'd';
    child->DrawView();
    EXPECT_EQ(at(*inner, 2, 1), 0x4F00 | 'd');
    EXPECT_EQ(at(root, 5, 2), 0x4F00 | 'd');
    // Cells outside the group are clipped.
    child->MoveTo(5, 2);
    // The child is two cells wide and the group six, so only its first cell fits, at x = 5. The
    // second would fall on root (9,3), which must still show the background.
    EXPECT_EQ(at(*inner, 5, 2), 0x4F00 | 'd');
    EXPECT_EQ(at(root, 9, 3), 0x0700 | ' ');
}

TEST(Palette, DialogControlMapsThroughDialogToApplicationPalette) {
    // Stands in for the application: a root group with the colour application palette.
    struct AppLike : TGroup {
        using TGroup::TGroup;
        TPalette GetPalette() const override { return CAppColor; }
    } root(TRect(0, 0, 80, 25));
    auto* d = new TDialog(TRect(0, 0, 30, 10), "t");
    auto* text = new TStaticText(TRect(1, 1, 10, 2), "x");
    auto* input = new TInputLine(TRect(1, 2, 10, 3), 5);
    d->Insert(text);
    d->Insert(input);
    root.Insert(d);
    struct Case {
        int16_t palette;
        uint8_t base;
    };
    for (Case c : {Case{dpGrayDialog, 32}, Case{dpBlueDialog, 64}, Case{dpCyanDialog, 96}}) {
        d->Palette = c.palette;
        // Dialog entry i is application entry base + i - 1, which is CAppColor[base + i - 2].
        auto dialogAttr = [&](int i) { return CAppColor[static_cast<std::size_t>(c.base + i - 2)]; };
        // The static text's entry 1 leads to dialog entry 6. With the gray dialog's base of 32
        // that is CAppColor[36], with the blue one's 64 it is CAppColor[68].
        EXPECT_EQ(text->MapColor(1), dialogAttr(6)) << c.palette;
        // A colour pair is mapped byte by byte: the low 02 leads to dialog entry 19 and the high
        // 03 to entry 20.
        EXPECT_EQ(input->GetColor(0x0302), (dialogAttr(20) << 8) | dialogAttr(19));
    }
    EXPECT_EQ(text->MapColor(2), ErrorAttr) << "beyond the static text's one-entry palette";
    // Entries count from 1, so 0 is as much out of range as 2 is.
    EXPECT_EQ(text->MapColor(0), ErrorAttr);
}

TEST(GroupData, GetAndSetDataRunInInsertionOrder) {
    TGroup g(TRect(0, 0, 30, 5));
    auto* a = new TInputLine(TRect(0, 0, 10, 1), 2);
    auto* b = new TInputLine(TRect(0, 1, 10, 2), 3);
    g.Insert(a);
    g.Insert(new TStaticText(TRect(0, 2, 10, 3), "no data"));
    g.Insert(b);
    // An input line takes one length byte plus MaxLen characters, whatever its text; the static
    // text between them adds nothing.
    EXPECT_EQ(g.DataSize(), 3 + 4);
    // The second field always starts at offset 3. Its text "x" is shorter than MaxLen, so the
    // field is filled up with two zero bytes.
    const uint8_t rec[7] = {2, 'h', 'i', 1, 'x', 0, 0};
    g.SetData(rec);
    EXPECT_EQ(a->Data, "hi");
    EXPECT_EQ(b->Data, "x");
    EXPECT_EQ(b->SelStart, 0);
    EXPECT_EQ(b->SelEnd, 1) << "SetData selects the whole text";
    uint8_t out[7];
    // The filler makes any byte that GetData fails to write stand out in the comparison. For the
    // same reason b is given a text that fills its field.
    std::memset(out, 0xEE, sizeof out);
    b->Data = "xyz";
    g.GetData(out);
    const uint8_t want[7] = {2, 'h', 'i', 3, 'x', 'y', 'z'};
    EXPECT_EQ(0, std::memcmp(out, want, sizeof want));
    // A length byte above MaxLen is cut, never read past the record.
    const uint8_t bad[7] = {9, 'a', 'b', 200, 'c', 'd', 'e'};
    g.SetData(bad);
    // The length 9 is cut to MaxLen 2 and 200 to 3. The second field must still begin at offset 3,
    // not where the false length would put it.
    EXPECT_EQ(a->Data, "ab");
    EXPECT_EQ(b->Data, "cde");
}

TEST(ViewStreams, DialogWithControlsRoundTripsIncludingLabelLink) {
    RegisterViews();
    RegisterDialogs();
    RegisterValidate();
    TMemoryStream s;
    {
        TDialog d(TRect(2, 3, 40, 12), "Titel");
        d.Palette = dpBlueDialog;
        d.HelpCtx = 1003;
        auto* input = new TInputLine(TRect(3, 2, 12, 3), 4);
        input->Data = "12";
        // A nested object of its own in the stream, so the round trip also covers an object stored
        // inside a view.
        input->SetValidator(new TRangeValidator(0, 3600));
        d.Insert(input);
        d.Insert(new TLabel(TRect(3, 1, 12, 2), "~W~ert", input));
        d.Insert(new TStaticText(TRect(3, 4, 30, 5), "\x03Hallo"));
        d.Insert(new TButton(TRect(3, 6, 13, 8), "~O~k", cmOK, bfDefault));
        // The dialog and its controls are gone at the end of this block, so whatever is checked
        // later can only come from the stream.
        s.Put(&d);
    }
    // Writing left the position at the end; reading has to start from the beginning.
    s.Seek(0);
    TStreamable* o = s.Get();
    auto* d = dynamic_cast<TDialog*>(o);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->Title, "Titel");
    EXPECT_EQ(d->Palette, dpBlueDialog);
    EXPECT_EQ(d->HelpCtx, 1003);
    EXPECT_EQ(d->GetBounds(), TRect(2, 3, 40, 12));
    ASSERT_NE(d->Frame, nullptr);
    // Positions count from the front, so the rearmost view has the highest one: four inserted
    // controls and the frame that the dialog brought along make 5.
    EXPECT_EQ(d->IndexOf(d->Last), 5);
    // Back to front: frame, input, label, text, button.
    auto* input = dynamic_cast<TInputLine*>(d->Last->Prev());
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(input->Data, "12");
    EXPECT_EQ(input->MaxLen, 4);
    auto* v = dynamic_cast<TRangeValidator*>(input->Validator);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->Min, 0);
    EXPECT_EQ(v->Max, 3600);
    auto* label = dynamic_cast<TLabel*>(input->Prev());
    ASSERT_NE(label, nullptr);
    // The link must point to the newly loaded input line, which shows that it was stored as a
    // reference to a sibling and not as a second copy.
    EXPECT_EQ(label->Link, input);
    auto* button = dynamic_cast<TButton*>(d->First());
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->Title, "~O~k");
    EXPECT_EQ(button->Command, cmOK);
    EXPECT_TRUE(button->AmDefault);
    // The button was current when the dialog was stored, as the last selectable view inserted.
    EXPECT_EQ(d->Current, button);
    delete d;
}

} // namespace
