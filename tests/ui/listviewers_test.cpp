// List viewers: focus moves across columns and pages, the scroll bar following the focus,
// mouse press, drag and double click, incremental search, list-box data, and drawing
// (columns, divider, colours, the empty list).
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "UiFixture.h"
#include "text/Cp437.h"
#include "ui/ListViewers.h"

using namespace ui;
using uitest::UiTest;

namespace {

// A scripted root that records the broadcasts its subviews send it.
struct Root : uitest::ScriptedRoot {
    // Command and InfoPtr in order of arrival. Nothing empties it between steps, so a test that
    // needs an exact count from some point on clears it there.
    std::vector<std::pair<uint16_t, void*>> broadcasts;
    using ScriptedRoot::ScriptedRoot;
    void HandleEvent(TEvent& ev) override {
        // Recorded before the group handles the event, because a handler further down could change
        // it.
        if (ev.What == evBroadcast) broadcasts.emplace_back(ev.Command, ev.InfoPtr);
        TGroup::HandleEvent(ev);
    }
    int count(uint16_t command) const {
        int n = 0;
        for (auto& b : broadcasts) n += b.first == command;
        return n;
    }
};

// A collection of heap strings in insertion order.
struct Strings : TCollection {
    explicit Strings(std::initializer_list<const char*> items) : TCollection(8, 8) {
        for (const char* s : items) Insert(new std::string(s));
    }
    // The items must go here. Once the base destructor runs, virtual calls no longer reach the
    // FreeItem below, which knows that the items are strings and not objects.
    ~Strings() override { FreeAll(); }
    void FreeItem(void* item) override { delete static_cast<std::string*>(item); }
};

// Adding 100 and dropping the first digit pads to two places: 5 gives "105", then "05", so
// "ITEM05". This holds for n up to 100. The caller owns the result.
Strings* numbered(int n) {
    auto* s = new Strings({});
    for (int i = 0; i < n; ++i) s->Insert(new std::string("ITEM" + std::to_string(100 + i).substr(1)));
    return s;
}

TEvent key(uint16_t code) {
    TEvent ev;
    ev.What = evKeyDown;
    ev.KeyCode = code;
    return ev;
}

// A release carries no button; the other kinds report the left one as held.
TEvent mouse(uint16_t what, int x, int y, bool dbl = false) {
    TEvent ev;
    ev.What = what;
    ev.Buttons = what == evMouseUp ? 0 : mbLeftButton;
    ev.Where = {x, y};
    ev.Double = dbl;
    return ev;
}

// 20 items in two columns of four rows (a page of 8) at (1,1), the bar beside it.
struct TwoColumns {
    Root root{TRect(0, 0, 40, 12)};
    TScrollBar* bar = new TScrollBar(TRect(21, 1, 22, 5));
    TListBox* list = new TListBox(TRect(1, 1, 21, 5), 2, bar);
    std::unique_ptr<Strings> items{numbered(20)};
    TwoColumns() {
        root.Insert(bar);
        root.Insert(list);
        list->NewList(items.get());
    }
    // The list only borrows the collection. Members are destroyed after this body, items before
    // root, so without this call the list would still point at a deleted collection while root is
    // torn down.
    ~TwoColumns() { list->NewList(nullptr); }
    // Sends keys; true when every one was consumed.
    bool press(std::initializer_list<uint16_t> keys) {
        // Later keys are still sent after one was left over; a consumed key shows as evNothing.
        bool all = true;
        for (uint16_t k : keys) {
            TEvent ev = key(k);
            list->HandleEvent(ev);
            all = all && ev.What == evNothing;
        }
        return all;
    }
};

TEST(ListViewer, KeysMoveTheFocusAcrossColumnsAndPages) {
    struct Case {
        const char* name;
        int focused, top; // start
        std::vector<uint16_t> keys;
        int wantFocused, wantTop;
    };
    // The page shows items TopItem to TopItem + 7, filled column by column. Right adds the four
    // rows: from 5 it goes to 9, which is off the page 0 to 7, so the top moves one column to 4. A
    // page key moves focus and top by 8: PgUp from 17 with top 12 gives 9 and 4. The last page
    // starts at 12 and ends at 19.
    const std::vector<Case> cases = {
        {"Down", 0, 0, {kbDown}, 1, 0},
        {"Up stops at the first item", 0, 0, {kbUp}, 0, 0},
        {"Right moves one column", 1, 0, {kbRight}, 5, 0},
        {"Right past the page brings the next column in", 5, 0, {kbRight}, 9, 4},
        {"Left moves back one column", 9, 4, {kbLeft}, 5, 4},
        {"Left in the first column goes to the first item", 2, 0, {kbLeft}, 0, 0},
        {"Down off the page scrolls by a column", 7, 0, {kbDown}, 8, 4},
        {"PgDn turns a page", 1, 0, {kbPgDn}, 9, 8},
        {"PgDn on the last page goes to the last item", 13, 12, {kbPgDn}, 19, 12},
        {"PgUp turns back a page", 17, 12, {kbPgUp}, 9, 4},
        {"Home: first item of the page", 11, 8, {kbHome}, 8, 8},
        {"End: last item of the page", 9, 8, {kbEnd}, 15, 8},
        {"End on a part page stops at the last item", 13, 12, {kbEnd}, 19, 12},
        {"Ctrl-PgDn: the last item", 3, 0, {kbCtrlPgDn}, 19, 12},
        {"Ctrl-PgUp: the first item", 19, 12, {kbCtrlPgUp}, 0, 0},
        {"Ctrl-E and Ctrl-X are Up and Down", 4, 0, {0x1205, 0x1205, 0x2D18}, 3, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TwoColumns f;
        // The page is set first so that FocusItem finds the item already visible and leaves the
        // page alone. Focusing 13 from page 0 would put 8 at the top, not the 12 some cases start
        // from.
        f.list->TopItem = static_cast<int16_t>(c.top);
        f.list->FocusItem(static_cast<int16_t>(c.focused));
        for (uint16_t k : c.keys) EXPECT_TRUE(f.press({k}));
        EXPECT_EQ(f.list->Focused, c.wantFocused);
        EXPECT_EQ(f.list->TopItem, c.wantTop);
        EXPECT_EQ(f.bar->Value, c.wantFocused) << "the scroll bar follows the focus";
    }
}

TEST(ListViewer, OneColumnLeavesLeftAndRightAndAnEmptyListLeavesEveryKey) {
    Root root(TRect(0, 0, 40, 12));
    auto* list = new TListBox(TRect(1, 1, 20, 5), 1, nullptr);
    root.Insert(list);
    std::unique_ptr<Strings> items(numbered(10));
    // Nothing has been given to the list yet. A key it cannot use must stay in the event, so that
    // other views can still get it.
    for (uint16_t k : {kbDown, kbUp, kbLeft, kbRight, kbEnter, kbPgDn}) {
        TEvent ev = key(k);
        list->HandleEvent(ev);
        EXPECT_NE(ev.What, evNothing) << "empty list, key " << std::hex << k;
    }
    list->NewList(items.get());
    // With a single column there is nowhere to go sideways, even though the list now has items.
    for (uint16_t k : {kbLeft, kbRight}) {
        TEvent ev = key(k);
        list->HandleEvent(ev);
        EXPECT_NE(ev.What, evNothing) << "one column, key " << std::hex << k;
    }
    // The list covers rows 1 to 4, so a page is four items and the focus goes from 0 to 4.
    TEvent ev = key(kbPgDn);
    list->HandleEvent(ev);
    EXPECT_EQ(list->Focused, 4) << "a page of one column is its height";
    EXPECT_EQ(list->TopItem, 4);
    list->NewList(nullptr);
}

TEST(ListViewer, TheScrollBarMovesTheFocus) {
    TwoColumns f;
    // Item 13 lies in the column 12 to 15, beyond the page 0 to 7. The list scrolls just far
    // enough to make that column the second one, so the top is 12 - 4 = 8.
    f.bar->SetValue(13);
    EXPECT_EQ(f.list->Focused, 13);
    EXPECT_EQ(f.list->TopItem, 8);
}

TEST(ListViewer, MousePressFocusesDragFollowsDoubleClickSelects) {
    TwoColumns f;
    f.list->Select();
    // Press on row 2 of the second column (item 6), drag up to row 0 (item 4).
    TEvent press = mouse(evMouseDown, 1 + 11 + 3, 1 + 2);
    // The press handler reads further events from the root until the button is released, so the
    // drag is queued before the call and ends with evMouseUp. Position (15, 1) is row 0 of the
    // second column: item 4.
    f.root.events = {mouse(evMouseMove, 15, 1), mouse(evMouseUp, 15, 1)};
    f.list->HandleEvent(press);
    EXPECT_EQ(press.What, evNothing);
    EXPECT_EQ(f.list->Focused, 4);
    EXPECT_EQ(f.root.count(cmListItemSelected), 0);

    // Dragging below the list scrolls on the auto-repeat ticks only.
    press = mouse(evMouseDown, 2, 4);
    // The press focuses item 3. The move to y = 7 lies below the list and changes nothing, then
    // each of the two ticks goes one item on: 3, 4, 5. Had the move counted too, the focus would
    // be 6.
    f.root.events = {mouse(evMouseMove, 2, 7), mouse(evMouseAuto, 2, 7), mouse(evMouseAuto, 2, 7),
                     mouse(evMouseUp, 2, 7)};
    f.list->HandleEvent(press);
    EXPECT_EQ(f.list->Focused, 5);

    // Row 2 on the screen is row 1 of the list, so with the top at 0 this is item 1.
    press = mouse(evMouseDown, 2, 2, true);
    f.list->HandleEvent(press);
    EXPECT_EQ(f.list->Focused, 1);
    ASSERT_EQ(f.root.count(cmListItemSelected), 1);
    EXPECT_EQ(f.root.broadcasts.back().second, f.list) << "the viewer tells which item through Focused";

    press = mouse(evMouseDown, 2, 2, true);
    // With one item left, the same click on row 1 hits an empty row.
    f.items.reset(numbered(1));
    f.list->NewList(f.items.get());
    f.list->HandleEvent(press);
    EXPECT_EQ(f.list->Focused, 0) << "a click under the last item focuses the last one";
    EXPECT_EQ(f.root.count(cmListItemSelected), 1) << "a double click under the items selects nothing";
}

TEST(ListViewer, EnterAndSpaceSelectAndFocusMovesAreBroadcast) {
    TwoColumns f;
    // Filling the list may have sent focus broadcasts of its own; only the one from kbDown is to
    // be counted.
    f.root.broadcasts.clear();
    f.press({kbDown});
    EXPECT_EQ(f.root.count(cmListItemFocused), 1);
    EXPECT_TRUE(f.press({kbEnter, 0x3920}));
    EXPECT_EQ(f.root.count(cmListItemSelected), 2);
}

TEST(SortedListBox, TypingSearchesBackspaceShortensAMoveStartsAgain) {
    Root root(TRect(0, 0, 40, 12));
    auto* list = new TSortedListBox(TRect(1, 1, 20, 5), 1, nullptr);
    root.Insert(list);
    list->Select();
    // Strings does not sort, so the names are written in alphabetical order here.
    Strings items({"ALPHA", "ALPINE", "BETA", "BRAVO", "CHARLIE"});
    list->NewList(&items);
    auto type = [&](uint16_t k) {
        TEvent ev = key(k);
        list->HandleEvent(ev);
        return ev.What == evNothing;
    };
    // One key and the state expected after it. The low byte of the key code is the character:
    // 0x3062 is 'b' (0x62). The steps build on each other and cannot be reordered or run alone.
    struct Step {
        uint16_t key;
        int focused;
        const char* search;
    };
    const Step steps[] = {
        {0x3062, 2, "b"},     // 'b' finds BETA, lower case matches
        {0x1372, 3, "br"},    // 'r' goes on to BRAVO
        {0x2D78, 3, "br"},    // 'x' matches nothing: focus and search stay
        {kbBack, 2, "b"},     // Backspace: the first item with "b" again
        {kbDown, 3, ""},      // a move starts a new search
        {0x1E41, 0, "A"},     // 'A'
        {0x264C, 0, "AL"},
        {0x1970, 0, "ALp"},   // still ALPHA
        {0x1769, 1, "ALpi"},  // ALPINE
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.search);
        // The letter that matches nothing is consumed as well, so it does not travel on to other
        // views.
        EXPECT_TRUE(type(s.key));
        EXPECT_EQ(list->Focused, s.focused);
        // The search text keeps the case as typed, although matching ignores it: "ALp" still finds
        // ALPHA.
        EXPECT_EQ(list->SearchText(), s.search);
    }
    // items is destroyed before root, so the list has to let go of it first.
    list->NewList(nullptr);
}

TEST(ListBox, DataIsTheListAndTheFocusedItem) {
    TwoColumns f;
    EXPECT_EQ(f.list->DataSize(), sizeof(TListBoxRec));
    std::unique_ptr<Strings> other(numbered(6));
    // One record carries both the collection and the focus, so SetData swaps the list and moves
    // the focus in a single call.
    TListBoxRec in{other.get(), 4};
    f.list->SetData(&in);
    EXPECT_EQ(f.list->Range, 6);
    EXPECT_EQ(f.list->GetText(4, 10), "ITEM04");
    TListBoxRec out;
    f.list->GetData(&out);
    EXPECT_EQ(out.List, other.get());
    EXPECT_EQ(out.Selection, 4);
    // The list has six items, so 99 is cut to 5.
    TListBoxRec beyond{other.get(), 99};
    f.list->SetData(&beyond);
    EXPECT_EQ(f.list->Focused, 5) << "a selection past the end is the last item";
}

TEST(ListViewer, StreamKeepsItsStateAndItsScrollBar) {
    // Put and Get find classes by their registered records; without this the group could not be
    // stored.
    RegisterViews();
    TMemoryStream s;
    {
        // The block destroys the original views before loading, so the pointers checked below can
        // only be right if they lead to the new objects.
        TGroup g(TRect(0, 0, 40, 12));
        auto* bar = new TScrollBar(TRect(21, 1, 22, 5));
        auto* list = new TListViewer(TRect(1, 1, 21, 5), 2, nullptr, bar);
        g.Insert(bar);
        g.Insert(list);
        list->SetRange(20);
        list->FocusItem(13);
        s.Put(&g);
    }
    s.Seek(0);
    std::unique_ptr<TStreamable> o(s.Get());
    auto* g = dynamic_cast<TGroup*>(o.get());
    ASSERT_NE(g, nullptr);
    // Insert puts a view in front of the earlier ones: the list, inserted second, is First, and
    // the bar is Last.
    auto* list = dynamic_cast<TListViewer*>(g->First());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->NumCols, 2);
    EXPECT_EQ(list->Range, 20);
    EXPECT_EQ(list->Focused, 13);
    EXPECT_EQ(list->TopItem, 8);
    EXPECT_EQ(list->HScrollBar, nullptr);
    // The link to the bar is rebuilt to point at the loaded sibling, while the bar that was never
    // set stays null.
    EXPECT_EQ(list->VScrollBar, dynamic_cast<TScrollBar*>(g->Last));
}

TEST_F(UiTest, ListDrawsColumnsDividerColoursAndTheEmptyText) {
    auto& a = makeApp();
    auto* d = new TDialog(TRect(0, 0, 40, 10), "Liste");
    d->Palette = dpBlueDialog;
    auto* list = new TListBox(TRect(2, 2, 24, 6), 2, nullptr);
    d->Insert(list);
    auto* other = new TButton(TRect(26, 2, 36, 4), "O~K~", cmOK, bfDefault);
    d->Insert(other);
    std::unique_ptr<Strings> items(numbered(6));
    // Screen position of a cell of the list, and the CP437 text from there.
    auto cell = [&](int x, int y) { return list->MakeGlobal({x, y}); };
    auto text = [](TPoint p, int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += static_cast<char>(ScreenChar(p.X + i, p.Y));
        return s;
    };
    // The steps run inside ExecView. Each change is checked in the step after it, when the dialog
    // has had a chance to draw.
    a.Then([&] {
        list->NewList(items.get());
        list->Select();
        list->FocusItem(5);
    });
    a.Then([&] {
        // The list is 22 cells wide, so each of the two columns takes 22 / 2 + 1 = 12: text from
        // 1, divider at 11, second text from 13. With four rows, item 5 is row 1 of the second
        // column.
        const TPoint first = cell(1, 0), second = cell(13, 1), divider = cell(11, 0);
        EXPECT_EQ(text(first, 6), "ITEM00");
        EXPECT_EQ(text(second, 6), "ITEM05");
        EXPECT_EQ(ScreenChar(divider.X, divider.Y), 0xB3);
        EXPECT_EQ(ScreenAttr(first.X, first.Y), list->GetColor(1));
        EXPECT_EQ(ScreenAttr(second.X, second.Y), list->GetColor(3)) << "focused while selected";
        // If both palette entries were equal, the two colour checks above could not tell a focused
        // item from a plain one.
        EXPECT_NE(list->GetColor(3), list->GetColor(1));
        EXPECT_EQ(ScreenAttr(divider.X, divider.Y), list->GetColor(5));
        other->Select();
    });
    a.Then([&] {
        const TPoint second = cell(13, 1);
        EXPECT_EQ(ScreenAttr(second.X, second.Y), list->GetColor(4)) << "unfocused list: selected colour";
        list->NewList(nullptr);
    });
    a.Then([&] {
        const TPoint first = cell(1, 0);
        EXPECT_EQ(text(first, 6), "<leer>");
        // The last step has to end the dialog, or ExecView would not return.
        d->EndModal(cmCancel);
    });
    // Centering moves the dialog away from (0, 0). The steps therefore ask MakeGlobal for
    // positions while they run and do not use fixed ones.
    d->Options |= ofCentered;
    DeskTop->ExecView(d);
    delete d;
}

TEST_F(UiTest, TheHorizontalBarShiftsTheTexts) {
    struct Letters : TListViewer {
        using TListViewer::TListViewer;
        // Each item starts one letter later than the one before, so the first visible letter tells
        // both the row and the shift: item 2 starts with C, and shifted by 3 with F.
        std::string GetText(int16_t item, int maxLen) override {
            return std::string("ABCDEFGHIJKLMNOP").substr(static_cast<std::size_t>(item), static_cast<std::size_t>(maxLen));
        }
    };
    auto& a = makeApp();
    auto* d = new TDialog(TRect(0, 0, 40, 10), "Liste");
    auto* hbar = new TScrollBar(TRect(2, 6, 14, 7));
    auto* list = new Letters(TRect(2, 2, 14, 6), 1, hbar, nullptr);
    d->Insert(hbar);
    d->Insert(list);
    list->SetRange(3);
    // The bar runs from 0 to 8, so the value 3 set later is within its range.
    hbar->SetParams(0, 0, 8, 4, 1);
    // Reads cell 1 of a row, where the text begins after one blank cell.
    auto first = [&](int y) { return static_cast<char>(ScreenChar(list->MakeGlobal({1, y}).X, list->MakeGlobal({1, y}).Y)); };
    a.Then([&] {
        EXPECT_EQ(first(0), 'A');
        EXPECT_EQ(first(2), 'C');
        hbar->SetValue(3);
    });
    a.Then([&] {
        EXPECT_EQ(first(0), 'D') << "the bar's change redraws the list shifted";
        EXPECT_EQ(first(2), 'F');
        d->EndModal(cmCancel);
    });
    DeskTop->ExecView(d);
    delete d;
}

} // namespace
