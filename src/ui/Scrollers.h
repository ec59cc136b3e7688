#pragma once
// Scroll bars and scrollers. A scroller shows a window onto a larger area (Limit) from
// the offset Delta; its scroll bars are its owner's views (siblings), and each change of a
// bar's Value reaches the scroller as the broadcast cmScrollBarChanged.
#include <array>
#include <cstdint>

#include "ui/Views.h"

namespace ui {

// Parts of a scroll bar (ScrollStep, the mouse).
enum : int {
    sbLeftArrow = 0, sbRightArrow = 1, sbPageLeft = 2, sbPageRight = 3,
    sbUpArrow = 4, sbDownArrow = 5, sbPageUp = 6, sbPageDown = 7, sbIndicator = 8,
};

// Arrow, arrow, page area, indicator, the area of a bar without a range.
using TScrollChars = std::array<char, 5>;

class TScrollBar : public TView {
public:
    int Value = 0;
    int Min = 0;
    int Max = 0;
    int PgStep = 1;
    int ArStep = 1;
    TScrollChars Chars{};

    // One column wide: vertical; otherwise horizontal.
    explicit TScrollBar(const TRect& bounds);
    explicit TScrollBar(TStream& s);
    void Store(TStream& s) const override;

    void Draw() override;
    TPalette GetPalette() const override;
    void HandleEvent(TEvent& ev) override;
    virtual void ScrollDraw();
    virtual int ScrollStep(int part);
    void SetParams(int aValue, int aMin, int aMax, int aPgStep, int aArStep);
    void SetRange(int aMin, int aMax) { SetParams(Value, aMin, aMax, PgStep, ArStep); }
    void SetStep(int aPgStep, int aArStep) { SetParams(Value, Min, Max, aPgStep, aArStep); }
    void SetValue(int aValue) { SetParams(aValue, Min, Max, PgStep, ArStep); }

    // The indicator's position (1 .. size - 2) for the current Value.
    int GetPos() const;
    int GetSize() const;

protected:
    void drawPos(int pos);
    int partCode(TPoint mouse, int pos) const;
    void clicked();
};

class TScroller : public TView {
public:
    TScrollBar* HScrollBar = nullptr;
    TScrollBar* VScrollBar = nullptr;
    TPoint Delta{};
    TPoint Limit{};

    TScroller(const TRect& bounds, TScrollBar* hScrollBar, TScrollBar* vScrollBar);
    explicit TScroller(TStream& s);
    void Store(TStream& s) const override;

    void ChangeBounds(const TRect& bounds) override;
    TPalette GetPalette() const override;
    void HandleEvent(TEvent& ev) override;
    virtual void ScrollDraw();
    void ScrollTo(int x, int y);
    void SetLimit(int x, int y);
    void SetState(uint16_t aState, bool enable) override;

protected:
    void checkDraw();
    int drawLock_ = 0;
    bool drawFlag_ = false;
};

extern const TStreamRec RScrollBar, RScroller;

} // namespace ui
