// TListViewer, TListBox and TSortedListBox.
#include "ui/ListViewers.h"

#include <algorithm>

#include "text/Cp437.h"

namespace ui {

// Active normal, inactive normal, focused, selected, divider.
const std::array<uint8_t, 5> CListViewer{26, 26, 27, 28, 29};

namespace {
constexpr char kDivider = '\xB3';
const std::string kEmptyText = "<leer>"_cp;
} // namespace

// ---- TListViewer -----------------------------------------------------------------------------

TListViewer::TListViewer(const TRect& bounds, int numCols, TScrollBar* hScrollBar, TScrollBar* vScrollBar)
    : TView(bounds), HScrollBar(hScrollBar), VScrollBar(vScrollBar),
      NumCols(static_cast<int16_t>(std::max(numCols, 1))) {
    // The broadcast bit lets the scroll bars' messages reach HandleEvent.
    Options |= ofFirstClick | ofSelectable;
    EventMask |= evBroadcast;
    if (VScrollBar != nullptr) {
        // A single column pages by one item less than its height, so one item stays in sight. With
        // several columns an arrow click moves a whole column: Size.Y 10 and NumCols 2 give steps
        // of 20 and 10.
        const int pgStep = NumCols == 1 ? Size.Y - 1 : Size.Y * NumCols;
        const int arStep = NumCols == 1 ? 1 : Size.Y;
        VScrollBar->SetStep(std::max(pgStep, 1), std::max(arStep, 1));
    }
    if (HScrollBar != nullptr) HScrollBar->SetStep(std::max(Size.X / NumCols, 1), 1);
}

TListViewer::TListViewer(TStream& s) : TView(s) {
    // The reads must keep the order in which Store writes.
    GetPeerViewPtr(s, HScrollBar);
    GetPeerViewPtr(s, VScrollBar);
    NumCols = s.ReadInt();
    TopItem = s.ReadInt();
    Focused = s.ReadInt();
    Range = s.ReadInt();
    if (NumCols < 1 || Range < 0) s.Error(stReadError, 0); // the layout divides by NumCols
}

void TListViewer::Store(TStream& s) const {
    TView::Store(s);
    PutPeerViewPtr(s, HScrollBar);
    PutPeerViewPtr(s, VScrollBar);
    for (int16_t v : {NumCols, TopItem, Focused, Range}) s.WriteInt(v);
}

TPalette TListViewer::GetPalette() const { return CListViewer; }

void TListViewer::ChangeBounds(const TRect& bounds) {
    TView::ChangeBounds(bounds);
    if (HScrollBar != nullptr) HScrollBar->SetStep(std::max(Size.X / NumCols, 1), HScrollBar->ArStep);
    if (VScrollBar != nullptr) VScrollBar->SetStep(std::max(Size.Y, 1), VScrollBar->ArStep);
}

// The largest TopItem that paging may reach. Example: Range 25, Size.Y 10 and NumCols 2 give
// lastColumn 2 and the result 10, so the view ends with the column that holds items 20 to 24.
int TListViewer::lastTop() const {
    if (Size.Y <= 0) return 0;
    if (NumCols == 1) return std::max(Range - Size.Y, 0);
    // Whole columns, the last column of items in the last column of the view.
    const int lastColumn = (Range - 1) / Size.Y;
    return std::max(lastColumn - NumCols + 1, 0) * Size.Y;
}

// Example: with Size.X 40, NumCols 2 and ten rows a column is 21 wide, so X 25, Y 3 is column 1
// and gives item 13 when TopItem is 0.
int TListViewer::ItemAt(TPoint local) const {
    return local.X / ColumnWidth() * rows() + local.Y + TopItem;
}

void TListViewer::Draw() {
    // Without both bits the focused colour is not used, but the default IsSelected still marks the
    // focused item with the selected colour.
    const bool active = (State & (sfSelected | sfActive)) == (sfSelected | sfActive);
    const uint8_t normal = static_cast<uint8_t>(GetColor(active ? 1 : 2));
    const uint8_t focusedColor = static_cast<uint8_t>(GetColor(3));
    const uint8_t selectedColor = static_cast<uint8_t>(GetColor(4));
    const uint8_t divider = static_cast<uint8_t>(GetColor(5));
    const int indent = HScrollBar != nullptr ? HScrollBar->Value : 0;
    // The width counts one cell more than an even share, which pushes the last divider out of
    // sight: Size.X 40 and NumCols 2 give 21, with dividers in cells 20 and 41.
    const int colWidth = ColumnWidth();
    for (int row = 0; row < Size.Y; ++row) {
        TDrawBuffer b;
        for (int col = 0; col < NumCols; ++col) {
            const int item = col * Size.Y + row + TopItem;
            const int x = col * colWidth;
            uint8_t color = normal;
            if (item < Range) {
                if (active && item == Focused) color = focusedColor;
                else if (IsSelected(static_cast<int16_t>(item))) color = selectedColor;
            }
            b.MoveChar(x, ' ', color, std::min(colWidth, MaxViewWidth - x));
            if (item < Range) {
                // Asks for indent characters more than the column holds, because that many are cut
                // from the front next. The later limit of colWidth - 2 leaves room for the blank
                // in front and the divider behind.
                std::string text = GetText(static_cast<int16_t>(item), colWidth + indent);
                text = indent < static_cast<int>(text.size()) ? text.substr(static_cast<std::size_t>(indent)) : std::string{};
                if (static_cast<int>(text.size()) > colWidth - 2) text.resize(static_cast<std::size_t>(std::max(colWidth - 2, 0)));
                b.MoveStr(x + 1, text, 0);
            } else if (Range == 0 && item == 0) {
                b.MoveStr(x + 1, kEmptyText.substr(0, static_cast<std::size_t>(std::max(colWidth - 2, 0))), 0);
            }
            if (x + colWidth - 1 < MaxViewWidth) b.MoveChar(x + colWidth - 1, kDivider, divider, 1);
        }
        WriteLine(0, row, Size.X, 1, b);
    }
}

// Scrolls only when item is off the page. With several columns TopItem moves to the start of a
// column: for ten rows, NumCols 2 and TopItem 0, item 25 gives 25 - 5 - 10 = 10, which puts it in
// the last column. Item is not checked here; FocusItemNum is the entry for unchecked values.
void TListViewer::FocusItem(int16_t item) {
    Focused = item;
    if (item < TopItem) {
        TopItem = static_cast<int16_t>(NumCols == 1 ? item : item - item % rows());
    } else if (item >= TopItem + pageSize()) {
        TopItem = static_cast<int16_t>(NumCols == 1 ? item - Size.Y + 1
                                                    : item - item % rows() - rows() * (NumCols - 1));
    }
    // The bar's broadcast comes back here as a focus to the same item: no loop.
    if (VScrollBar != nullptr && VScrollBar->Value != item) VScrollBar->SetValue(item);
    DrawView();
    Message(Owner, evBroadcast, cmListItemFocused, this);
}

void TListViewer::FocusItemNum(int16_t item) {
    if (Range <= 0) return;
    FocusItem(static_cast<int16_t>(std::clamp<int>(item, 0, Range - 1)));
}

std::string TListViewer::GetText(int16_t, int) { return {}; }

bool TListViewer::IsSelected(int16_t item) { return item == Focused; }

void TListViewer::SelectItem(int16_t) { Message(Owner, evBroadcast, cmListItemSelected, this); }

// Focused is limited first, because TopItem and the bar's value are then taken from it. An empty
// list keeps Focused at 0 although there is no such item, so code that uses Focused has to test
// Range as well.
void TListViewer::SetRange(int16_t aRange) {
    Range = std::max<int16_t>(aRange, 0);
    if (Focused >= Range) Focused = static_cast<int16_t>(std::max(Range - 1, 0));
    if (TopItem > Focused) TopItem = static_cast<int16_t>(NumCols == 1 ? Focused : Focused - Focused % rows());
    if (VScrollBar != nullptr)
        VScrollBar->SetParams(Focused, 0, std::max(Range - 1, 0), VScrollBar->PgStep, VScrollBar->ArStep);
    DrawView();
}

void TListViewer::SetState(uint16_t aState, bool enable) {
    // The base goes first, so that GetState below sees the new bits.
    TView::SetState(aState, enable);
    if (aState & (sfSelected | sfActive | sfVisible)) {
        const bool show = GetState(sfActive | sfVisible);
        for (TScrollBar* bar : {HScrollBar, VScrollBar}) {
            if (bar == nullptr) continue;
            if (show) bar->Show();
            else bar->Hide();
        }
        DrawView();
    }
}

// TopItem moves before the focus, so the focused item keeps its place on the page and FocusItem
// need not scroll. Example: one column of ten rows, TopItem 5 and Focused 8 become 15 and 18 on a
// page down, if the list is long enough.
void TListViewer::movePage(int delta) {
    if (Range <= 0) return;
    TopItem = static_cast<int16_t>(std::clamp(TopItem + delta, 0, lastTop()));
    FocusItemNum(static_cast<int16_t>(std::clamp(Focused + delta, 0, Range - 1)));
}

void TListViewer::trackMouse(TEvent& ev) {
    // Saved now, because the loop below refills ev with later mouse events.
    const bool doubleClick = ev.Double;
    int clicked = ItemAt(MakeLocal(ev.Where));
    do {
        const TPoint local = MakeLocal(ev.Where);
        int item;
        if (MouseInView(ev.Where)) {
            item = ItemAt(local);
        } else if (ev.What != evMouseAuto) {
            continue; // outside the view the list scrolls only on the auto-repeat ticks
        } else if (local.Y < 0) {
            item = Focused - 1;
        } else if (local.Y >= Size.Y) {
            item = Focused + 1;
        } else if (NumCols > 1 && local.X < 0) {
            item = Focused - rows();
        } else if (NumCols > 1 && local.X >= Size.X) {
            item = Focused + rows();
        } else {
            // In a do loop this goes on to the condition, so the next mouse event is still
            // fetched.
            continue;
        }
        // The clamp keeps the cast within int16_t; FocusItemNum then limits the value to the last
        // item, so a press on the blank space behind it focuses that item.
        if (item != Focused) FocusItemNum(static_cast<int16_t>(std::clamp(item, 0, 0x7FFF)));
        // Kept without the clamp, so a double click behind the last item fails the Range test
        // below and chooses nothing.
        clicked = item;
    } while (MouseEvent(ev, evMouseMove | evMouseAuto));
    if (doubleClick && clicked >= 0 && clicked < Range && clicked == Focused) SelectItem(Focused);
}

void TListViewer::HandleEvent(TEvent& ev) {
    // ev.What is tested only after this call, so an event the base has cleared is passed over.
    TView::HandleEvent(ev);
    if (ev.What == evMouseDown) {
        trackMouse(ev);
        ClearEvent(ev);
    } else if (ev.What == evKeyDown) {
        const uint16_t key = CtrlToArrow(ev.KeyCode);
        if ((ev.CharCode == ' ' || key == kbEnter) && Range > 0 && ev.ScanCode != 0) {
            SelectItem(Focused);
            ClearEvent(ev);
            return;
        }
        // Keys stay uncleared on an empty list, so other views can still use them.
        if (Range <= 0) return;
        const int page = pageSize();
        int item = 0;
        switch (key) {
        case kbUp: item = Focused - 1; break;
        case kbDown: item = Focused + 1; break;
        case kbLeft:
            if (NumCols == 1) return;
            item = Focused - rows();
            break;
        case kbRight:
            if (NumCols == 1) return;
            item = Focused + rows();
            break;
        case kbPgUp: movePage(-page); ClearEvent(ev); return;
        case kbPgDn: movePage(page); ClearEvent(ev); return;
        // Home and End stay on the visible page; Ctrl-PgUp and Ctrl-PgDn go to the ends of the
        // list.
        case kbHome: item = TopItem; break;
        case kbEnd: item = TopItem + page - 1; break;
        case kbCtrlPgUp: item = 0; break;
        case kbCtrlPgDn: item = Range - 1; break;
        default: return;
        }
        // A step past either end stops at the end: Left from item 3 with ten rows gives -7 and so
        // item 0.
        FocusItemNum(static_cast<int16_t>(std::clamp(item, 0, Range - 1)));
        ClearEvent(ev);
    } else if (ev.What == evBroadcast) {
        if (!(Options & ofSelectable)) return;
        if (ev.Command == cmScrollBarClicked && (ev.InfoPtr == HScrollBar || ev.InfoPtr == VScrollBar)) {
            Select();
        } else if (ev.Command == cmScrollBarChanged) {
            if (VScrollBar != nullptr && ev.InfoPtr == VScrollBar) {
                if (VScrollBar->Value != Focused) FocusItemNum(static_cast<int16_t>(VScrollBar->Value));
            } else if (HScrollBar != nullptr && ev.InfoPtr == HScrollBar) {
                // Draw reads the bar's Value itself, so a redraw is enough to shift the texts.
                DrawView();
            }
        }
    }
}

// ---- TListBox --------------------------------------------------------------------------------

TListBox::TListBox(const TRect& bounds, int numCols, TScrollBar* scrollBar)
    : TListViewer(bounds, numCols, nullptr, scrollBar) {
    SetRange(0);
}

uint16_t TListBox::DataSize() { return sizeof(TListBoxRec); }

void TListBox::GetData(void* rec) {
    auto* r = static_cast<TListBoxRec*>(rec);
    // Hands out the pointer itself, so the record and the list box share one collection.
    r->List = List;
    r->Selection = static_cast<uint16_t>(Focused);
}

void TListBox::SetData(const void* rec) {
    const auto* r = static_cast<const TListBoxRec*>(rec);
    // Must come before the focus is set: it puts Focused back to 0 and sets the Range that limits
    // Selection.
    NewList(r->List);
    FocusItemNum(static_cast<int16_t>(r->Selection));
    DrawView();
}

std::string TListBox::GetText(int16_t item, int maxLen) {
    if (List == nullptr || item < 0 || item >= List->Count) return {};
    // The cast is unchecked, so a list over items of another type must override GetText.
    const auto* s = static_cast<const std::string*>(List->At(item));
    if (s == nullptr) return {};
    return s->substr(0, static_cast<std::size_t>(std::max(maxLen, 0)));
}

void TListBox::NewList(TCollection* aList) {
    List = aList;
    // Both are reset before SetRange, which passes Focused on to the scroll bar. FocusItem then
    // tells the owner about the first item; for an empty list no such broadcast is sent.
    Focused = 0;
    TopItem = 0;
    SetRange(aList != nullptr ? aList->Count : 0);
    if (Range > 0) FocusItem(0);
    DrawView();
}

// ---- TSortedListBox --------------------------------------------------------------------------

TSortedListBox::TSortedListBox(const TRect& bounds, int numCols, TScrollBar* scrollBar)
    : TListBox(bounds, numCols, scrollBar) {}

void TSortedListBox::NewList(TCollection* aList) {
    // The typed text belongs to the old items.
    search_.clear();
    TListBox::NewList(aList);
}

// Compares what GetText returns, not the stored items, so a derived list is searched by the text
// it shows. The scan is linear from item 0 and so finds the first match, whatever the sort order.
int TSortedListBox::findPrefix(const std::string& prefix) {
    for (int16_t i = 0; i < Range; ++i) {
        const std::string text = GetText(i, static_cast<int>(prefix.size()));
        if (text.size() < prefix.size()) continue;
        bool same = true;
        for (std::size_t k = 0; k < prefix.size() && same; ++k) same = UpCase(text[k]) == UpCase(prefix[k]);
        if (same) return i;
    }
    return -1;
}

void TSortedListBox::HandleEvent(TEvent& ev) {
    if (ev.What == evKeyDown && (State & sfSelected) && Range > 0) {
        // Unsigned, so that characters from 0x80 up pass the test against the blank below.
        const auto c = static_cast<uint8_t>(ev.CharCode);
        if (ev.KeyCode == kbBack) {
            if (!search_.empty()) {
                search_.pop_back();
                // When the last character is taken back the focus stays where it is, as an empty
                // prefix would match item 0.
                if (!search_.empty()) {
                    const int item = findPrefix(search_);
                    if (item >= 0) FocusItem(static_cast<int16_t>(item));
                }
            }
            ClearEvent(ev);
            return;
        }
        // The blank is left out, so Space reaches TListViewer and chooses the focused item.
        if (c > ' ' && c != 0x7F && ev.KeyCode != kbEnter) {
            const std::string wanted = search_ + static_cast<char>(c);
            const int item = findPrefix(wanted);
            if (item >= 0) {
                search_ = wanted;
                if (item != Focused) FocusItem(static_cast<int16_t>(item));
            }
            // A character that matches nothing is swallowed too, and search_ keeps its last
            // matching text.
            ClearEvent(ev);
            return;
        }
    }
    // Broadcasts must not clear the text: FocusItem moves the scroll bar, whose message comes back
    // here while the user is still typing.
    if (ev.What == evKeyDown || ev.What == evMouseDown) search_.clear();
    TListBox::HandleEvent(ev);
}

const TStreamRec RListViewer = StreamRecOf<TListViewer>(otListViewer);

} // namespace ui
