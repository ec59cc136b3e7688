// TScrollBar and TScroller.
#include "ui/Scrollers.h"

#include <algorithm>

namespace ui {

namespace {
// Turns keys and mouse actions on a scroll bar into a new Value, and a scroller's offset into the
// bars' values. Changes to a bar's Value through its methods pass through SetParams, which clamps,
// redraws and broadcasts cmScrollBarChanged to the owner; the scroller picks that up in
// HandleEvent and copies the bar values into Delta in ScrollDraw. The scroller does not own its
// bars and works with either one missing. drawLock_ and drawFlag_ merge the redraws of two bar
// changes into one.
const std::array<uint8_t, 3> CScrollBar{4, 5, 5};
const std::array<uint8_t, 2> CScroller{6, 7};
constexpr TScrollChars kVChars{'\x1E', '\x1F', '\xB1', '\xFE', '\xB2'};
constexpr TScrollChars kHChars{'\x11', '\x10', '\xB1', '\xFE', '\xB2'};
} // namespace

// ---- TScrollBar ------------------------------------------------------------------------------

TScrollBar::TScrollBar(const TRect& bounds) : TView(bounds) {
    // The width alone decides the direction. A vertical bar follows its owner's right edge and
    // stretches downwards; a horizontal one follows the bottom edge and stretches to the right.
    if (Size.X == 1) {
        GrowMode = gfGrowLoX | gfGrowHiX | gfGrowHiY;
        Chars = kVChars;
    } else {
        GrowMode = gfGrowLoY | gfGrowHiX | gfGrowHiY;
        Chars = kHChars;
    }
}

TScrollBar::TScrollBar(TStream& s) : TView(s) {
    Value = s.ReadInt();
    Min = s.ReadInt();
    Max = s.ReadInt();
    PgStep = s.ReadInt();
    ArStep = s.ReadInt();
    s.Read(Chars.data(), Chars.size());
    if (Min > Max || Value < Min || Value > Max) s.Error(stReadError, 0); // SetParams keeps them in order
}

void TScrollBar::Store(TStream& s) const {
    TView::Store(s);
    // Five 16-bit values, then the characters; the stream constructor reads them in the same
    // order.
    for (int v : {Value, Min, Max, PgStep, ArStep}) s.WriteInt(static_cast<int16_t>(v));
    s.Write(Chars.data(), Chars.size());
}

TPalette TScrollBar::GetPalette() const { return CScrollBar; }

int TScrollBar::GetSize() const {
    int s = Size.X == 1 ? Size.Y : Size.X;
    // At least two arrows and one cell between them, so GetSize() - 3 in GetPos cannot become
    // negative.
    return std::max(s, 3);
}

int TScrollBar::GetPos() const {
    long r = static_cast<long>(Max) - Min;
    if (r == 0) return 1;
    // Scales Value to 1 .. size - 2, rounding to the nearest cell. With size 23, range 0 to 100
    // and Value 50: (50 * 20 + 50) / 100 + 1 = 11.
    return static_cast<int>(((static_cast<long>(Value) - Min) * (GetSize() - 3) + (r >> 1)) / r + 1);
}

// Takes the position as a parameter so that a drag can show the indicator elsewhere while Value
// stays unchanged.
void TScrollBar::drawPos(int pos) {
    TDrawBuffer b;
    int s = GetSize() - 1;
    b.MoveChar(0, Chars[0], static_cast<uint8_t>(GetColor(2)), 1);
    if (Max == Min) {
        b.MoveChar(1, Chars[4], static_cast<uint8_t>(GetColor(1)), s - 1);
    } else {
        b.MoveChar(1, Chars[2], static_cast<uint8_t>(GetColor(1)), s - 1);
        b.MoveChar(pos, Chars[3], static_cast<uint8_t>(GetColor(3)), 1);
    }
    b.MoveChar(s, Chars[1], static_cast<uint8_t>(GetColor(2)), 1);
    // The same buffer serves both directions: with a width of 1, WriteBuf moves one cell further
    // in the buffer for each row.
    if (Size.X == 1) WriteBuf(0, 0, 1, Size.Y, b);
    else WriteBuf(0, 0, Size.X, 1, b);
}

void TScrollBar::Draw() { drawPos(GetPos()); }

void TScrollBar::ScrollDraw() { Message(Owner, evBroadcast, cmScrollBarChanged, this); }

void TScrollBar::clicked() { Message(Owner, evBroadcast, cmScrollBarClicked, this); }

int TScrollBar::ScrollStep(int part) {
    // Bit 0 of the part gives the direction and bit 1 chooses page or arrow step. Vertical parts
    // differ only in bit 2: sbPageDown is 7, which gives +PgStep, and sbUpArrow is 4, which gives
    // -ArStep.
    int step = (part & 2) ? PgStep : ArStep;
    return (part & 1) ? step : -step;
}

void TScrollBar::SetParams(int aValue, int aMin, int aMax, int aPgStep, int aArStep) {
    // An empty or reversed range becomes a single value, which std::clamp needs, as its lower
    // bound may not exceed the upper one.
    if (aMax < aMin) aMax = aMin;
    aValue = std::clamp(aValue, aMin, aMax);
    int sValue = Value;
    if (sValue != aValue || Min != aMin || Max != aMax) {
        Value = aValue;
        Min = aMin;
        Max = aMax;
        DrawView();
        // Sent after the new value and range are stored, so receivers read them from the bar. The
        // steps are set later, so they still hold the old numbers here.
        if (sValue != aValue) ScrollDraw();
    }
    PgStep = aPgStep;
    ArStep = aArStep;
}

int TScrollBar::partCode(TPoint mouse, int pos) const {
    // Returns -1 outside the bar. The indicator is tested first because it lies within the page
    // area.
    if (!GetExtent().Contains(mouse)) return -1;
    int s = GetSize() - 1;
    int mark = Size.X == 1 ? mouse.Y : mouse.X;
    if (mark == pos) return sbIndicator;
    int part;
    if (mark < 1) part = sbLeftArrow;
    else if (mark < pos) part = sbPageLeft;
    else if (mark < s) part = sbPageRight;
    else part = sbRightArrow;
    // Moves the part from the horizontal to the vertical codes, for example sbPageRight 3 to
    // sbPageDown 7.
    if (Size.X == 1) part += 4;
    return part;
}

void TScrollBar::HandleEvent(TEvent& ev) {
    TView::HandleEvent(ev);
    if (ev.What == evMouseDown) {
        clicked();
        int p = GetPos();
        int s = GetSize() - 1;
        int clickPart = partCode(MakeLocal(ev.Where), p);
        if (clickPart != sbIndicator) {
            do {
                // Steps only while the pointer is over the part first pressed. When paging brings
                // the indicator under the pointer, the part code changes and the stepping stops.
                if (partCode(MakeLocal(ev.Where), GetPos()) == clickPart && clickPart >= 0)
                    SetValue(Value + ScrollStep(clickPart));
            } while (MouseEvent(ev, evMouseAuto));
        } else {
            bool tracking = false;
            do {
                TPoint mouse = MakeLocal(ev.Where);
                TRect extent = GetExtent();
                // The pointer may slip one cell off the bar during a drag. Further away the
                // indicator jumps back to the real position, and releasing there keeps Value.
                extent.Grow(1, 1);
                tracking = extent.Contains(mouse);
                int i;
                if (tracking) {
                    i = Size.X == 1 ? mouse.Y : mouse.X;
                    i = std::clamp(i, 1, std::max(1, s - 1));
                } else {
                    i = GetPos();
                }
                if (i != p) {
                    drawPos(i);
                    p = i;
                }
            } while (MouseEvent(ev, evMouseMove));
            // The reverse of GetPos. With size 23, s goes from 22 to 20, and position 11 in the
            // range 0 to 100 gives (10 * 100 + 10) / 20 = 50. The test on s keeps the divisor
            // above zero.
            if (tracking && s > 2) {
                s -= 2;
                SetValue(static_cast<int>((static_cast<long>(p - 1) * (Max - Min) + (s >> 1)) / s + Min));
            }
        }
        ClearEvent(ev);
    } else if (ev.What == evKeyDown && (State & sfVisible)) {
        int clickPart = sbIndicator;
        int i = Value;
        uint16_t k = CtrlToArrow(ev.KeyCode);
        // Unknown keys return before the broadcast and leave the event for other views.
        if (Size.Y == 1) {
            switch (k) {
            case kbLeft: clickPart = sbLeftArrow; break;
            case kbRight: clickPart = sbRightArrow; break;
            case kbCtrlLeft: clickPart = sbPageLeft; break;
            case kbCtrlRight: clickPart = sbPageRight; break;
            case kbHome: i = Min; break;
            case kbEnd: i = Max; break;
            default: return;
            }
        } else {
            switch (k) {
            case kbUp: clickPart = sbUpArrow; break;
            case kbDown: clickPart = sbDownArrow; break;
            case kbPgUp: clickPart = sbPageUp; break;
            case kbPgDn: clickPart = sbPageDown; break;
            case kbCtrlPgUp: i = Min; break;
            case kbCtrlPgDn: i = Max; break;
            default: return;
            }
        }
        clicked();
        // Home and End style keys leave clickPart at sbIndicator, and i already holds the limit.
        if (clickPart != sbIndicator) i = Value + ScrollStep(clickPart);
        SetValue(i);
        ClearEvent(ev);
    }
}

// ---- TScroller -----------------------------------------------------------------------------------

TScroller::TScroller(const TRect& bounds, TScrollBar* hScrollBar, TScrollBar* vScrollBar)
    : TView(bounds), HScrollBar(hScrollBar), VScrollBar(vScrollBar) {
    Options |= ofSelectable;
    EventMask |= evBroadcast;
}

TScroller::TScroller(TStream& s) : TView(s) {
    GetPeerViewPtr(s, HScrollBar);
    GetPeerViewPtr(s, VScrollBar);
    Delta.X = s.ReadInt();
    Delta.Y = s.ReadInt();
    Limit.X = s.ReadInt();
    Limit.Y = s.ReadInt();
}

void TScroller::Store(TStream& s) const {
    TView::Store(s);
    PutPeerViewPtr(s, HScrollBar);
    PutPeerViewPtr(s, VScrollBar);
    s.WriteInt(static_cast<int16_t>(Delta.X));
    s.WriteInt(static_cast<int16_t>(Delta.Y));
    s.WriteInt(static_cast<int16_t>(Limit.X));
    s.WriteInt(static_cast<int16_t>(Limit.Y));
}

TPalette TScroller::GetPalette() const { return CScroller; }

void TScroller::ChangeBounds(const TRect& bounds) {
    SetBounds(bounds);
    ++drawLock_;
    // The new size changes the bars' ranges and may move Delta. Under the lock this draws nothing,
    // and the DrawView below then paints the result once.
    SetLimit(Limit.X, Limit.Y);
    --drawLock_;
    drawFlag_ = false;
    DrawView();
}

void TScroller::checkDraw() {
    if (drawLock_ == 0 && drawFlag_) {
        drawFlag_ = false;
        DrawView();
    }
}

void TScroller::HandleEvent(TEvent& ev) {
    TView::HandleEvent(ev);
    // The null tests keep a broadcast without a sender from matching a missing bar.
    if (ev.What == evBroadcast && ev.Command == cmScrollBarChanged &&
        ((ev.InfoPtr == HScrollBar && HScrollBar != nullptr) || (ev.InfoPtr == VScrollBar && VScrollBar != nullptr)))
        ScrollDraw();
}

void TScroller::ScrollDraw() {
    TPoint d{HScrollBar != nullptr ? HScrollBar->Value : 0, VScrollBar != nullptr ? VScrollBar->Value : 0};
    if (!(d == Delta)) {
        // Keeps the cursor on the same spot of the content: row 5 with Delta.Y going from 10 to 12
        // becomes row 3.
        SetCursor(Cursor.X + Delta.X - d.X, Cursor.Y + Delta.Y - d.Y);
        Delta = d;
        if (drawLock_ != 0) drawFlag_ = true;
        else DrawView();
    }
}

// The bars clamp x and y and send their changes back through HandleEvent. A direction without a
// bar is not moved.
void TScroller::ScrollTo(int x, int y) {
    ++drawLock_;
    if (HScrollBar != nullptr) HScrollBar->SetValue(x);
    if (VScrollBar != nullptr) VScrollBar->SetValue(y);
    --drawLock_;
    checkDraw();
}

void TScroller::SetLimit(int x, int y) {
    Limit = {x, y};
    ++drawLock_;
    // The largest offset is the content less the view: 100 columns in a view of 80 allow 0 to 20.
    // Content smaller than the view gives a negative maximum, which SetParams raises to 0. A page
    // step keeps one column of the old page visible.
    if (HScrollBar != nullptr) HScrollBar->SetParams(HScrollBar->Value, 0, x - Size.X, Size.X - 1, HScrollBar->ArStep);
    if (VScrollBar != nullptr) VScrollBar->SetParams(VScrollBar->Value, 0, y - Size.Y, Size.Y - 1, VScrollBar->ArStep);
    --drawLock_;
    checkDraw();
}

void TScroller::SetState(uint16_t aState, bool enable) {
    TView::SetState(aState, enable);
    if (aState & (sfActive | sfSelected)) {
        // GetState wants both bits, so the bars show only while the scroller is active and
        // selected.
        bool show = GetState(sfActive | sfSelected);
        for (TScrollBar* bar : {HScrollBar, VScrollBar}) {
            if (bar == nullptr) continue;
            if (show) bar->Show();
            else bar->Hide();
        }
    }
}

const TStreamRec RScrollBar = StreamRecOf<TScrollBar>(otScrollBar);
const TStreamRec RScroller = StreamRecOf<TScroller>(otScroller);

} // namespace ui
