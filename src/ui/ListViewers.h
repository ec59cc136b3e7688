#pragma once
// List viewers: TListViewer (items in columns, keyboard and mouse focus, selection),
// TListBox (items of a collection of strings) and TSortedListBox (search by typing).
//
// Layout: item i stands in column (i - TopItem) / Size.Y, row (i - TopItem) % Size.Y;
// the columns share the width, each closed by a vertical line. The vertical scroll bar
// follows the focused item; the horizontal one shifts the texts.
//
// Broadcasts to the owner: cmListItemFocused when the focus moves and cmListItemSelected
// when an item is chosen (double click, Enter, Space), both with the viewer as InfoPtr
// (its Focused field names the item). Derived lists may send their own instead.
#include <array>
#include <cstdint>
#include <string>

#include "ui/Scrollers.h"
#include "ui/Views.h"

namespace ui {

inline constexpr uint16_t cmListItemFocused = 57;

class TListViewer : public TView {
public:
    TScrollBar* HScrollBar = nullptr;
    TScrollBar* VScrollBar = nullptr;
    int16_t NumCols = 1;
    int16_t TopItem = 0;
    int16_t Focused = 0;
    int16_t Range = 0;

    TListViewer(const TRect& bounds, int numCols, TScrollBar* hScrollBar, TScrollBar* vScrollBar);
    explicit TListViewer(TStream& s);
    void Store(TStream& s) const override;

    void ChangeBounds(const TRect& bounds) override;
    void Draw() override;
    TPalette GetPalette() const override;
    void HandleEvent(TEvent& ev) override;
    void SetState(uint16_t aState, bool enable) override;

    // Moves the focus to item (which must lie in 0..Range-1) and brings it into view.
    virtual void FocusItem(int16_t item);
    // The item as text, at most maxLen characters.
    virtual std::string GetText(int16_t item, int maxLen);
    // True for an item drawn in the selected colour (the default: the focused one).
    virtual bool IsSelected(int16_t item);
    virtual void SelectItem(int16_t item);
    // Number of items; the focus and the scroll bar are kept inside it.
    void SetRange(int16_t aRange);
    // FocusItem with item clamped to the range (nothing happens on an empty list).
    void FocusItemNum(int16_t item);

    // The item under a point in view coordinates (may lie outside 0..Range-1).
    int ItemAt(TPoint local) const;
    // Width of one column, its dividing line included.
    int ColumnWidth() const { return Size.X / NumCols + 1; }

protected:
    // One page of items, and the top item that shows the last page.
    int rows() const { return Size.Y > 0 ? Size.Y : 1; }
    int pageSize() const { return rows() * NumCols; }
    int lastTop() const;
    // Moves focus and top item together by delta items (page keys).
    void movePage(int delta);
    void trackMouse(TEvent& ev);
};

// Transfer record of a list box.
struct TListBoxRec {
    TCollection* List = nullptr;
    uint16_t Selection = 0;
};

// A list viewer over a collection whose items are heap strings (std::string*). The list
// box does not own the collection: whoever hands it over frees it after the list box is
// done with it.
class TListBox : public TListViewer {
public:
    TCollection* List = nullptr;

    TListBox(const TRect& bounds, int numCols, TScrollBar* scrollBar);

    uint16_t DataSize() override;
    void GetData(void* rec) override;  // TListBoxRec: the list and the focused item
    void SetData(const void* rec) override;
    std::string GetText(int16_t item, int maxLen) override;
    // Shows another collection (nullptr: an empty list) from its first item.
    virtual void NewList(TCollection* aList);
};

// A list box over items in sort order that searches as the user types: each character
// extends the search text and focuses the first item whose text starts with it (letters
// in either case), Backspace takes the last character back, any other key or a mouse
// press starts a new search.
class TSortedListBox : public TListBox {
public:
    TSortedListBox(const TRect& bounds, int numCols, TScrollBar* scrollBar);

    void HandleEvent(TEvent& ev) override;
    void NewList(TCollection* aList) override;
    const std::string& SearchText() const { return search_; }

protected:
    // The first item whose text starts with prefix, or -1.
    int findPrefix(const std::string& prefix);

private:
    std::string search_;
};

extern const std::array<uint8_t, 5> CListViewer;
extern const TStreamRec RListViewer;

} // namespace ui
