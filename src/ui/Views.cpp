// TView, TGroup: geometry, the write path through the owner chain, palettes, state,
// focus, event routing, modal execution, data transfer and streaming.
#include "ui/Views.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "platform/Bios.h"
#include "ui/App.h"
#include "ui/Screen.h"
#include "ui/ScreenFlush.h"

namespace ui {


// Builds the tree of views and moves drawing, events and state through it. A group links its
// subviews in a ring: Last is the rearmost, Last->Next the frontmost. Output climbs from a view
// through writeFromChild of each owner, which removes covered cells, until it reaches the root's
// buffer; events go down from a group to its subviews. ExecView runs a view modally and puts back
// the previous selection and commands, with TheTopView naming the modal view meanwhile. Loading a
// group collects references between siblings and resolves them once its subviews are in place.
TView* TheTopView = nullptr;

// ---- geometry --------------------------------------------------------------------

void TRect::Intersect(const TRect& r) {
    A.X = std::max(A.X, r.A.X);
    A.Y = std::max(A.Y, r.A.Y);
    B.X = std::min(B.X, r.B.X);
    B.Y = std::min(B.Y, r.B.Y);
    // Rectangles that do not meet would give negative sizes; they collapse to an empty one
    // instead.
    if (Empty()) B = A;
}

// Gives the smallest rectangle around both. Corners are taken as they stand, so an empty r
// stretches the result as well.
void TRect::Union(const TRect& r) {
    A.X = std::min(A.X, r.A.X);
    A.Y = std::min(A.Y, r.A.Y);
    B.X = std::max(B.X, r.B.X);
    B.Y = std::max(B.Y, r.B.Y);
}

int CStrLen(std::string_view s) {
    // Counts screen cells: a '~' only switches the colour in MoveCStr and takes no room.
    return static_cast<int>(s.size() - std::count(s.begin(), s.end(), '~'));
}

char UpCase(char c) {
    switch (static_cast<uint8_t>(c)) {
    case 0x84: return '\x8E'; // ä
    case 0x94: return '\x99'; // ö
    case 0x81: return '\x9A'; // ü
    default: return UpCaseAscii(c);
    }
}

char HotKey(std::string_view s) {
    auto p = s.find('~');
    // Returns 0 when there is no '~' or nothing follows it. "~D~atei" gives 'D'.
    if (p == std::string_view::npos || p + 1 >= s.size()) return 0;
    return UpCase(s[p + 1]);
}

// ---- draw buffer -----------------------------------------------------------------

void TDrawBuffer::MoveChar(int indent, char c, uint8_t attr, int count) {
    for (int i = indent; i < indent + count && i < MaxViewWidth; ++i) {
        if (i < 0) continue;
        uint16_t& cell = Data[i];
        // A zero character keeps the characters already in the buffer and a zero attribute keeps
        // the colours, so either half can be changed alone.
        if (c != 0) cell = static_cast<uint16_t>((cell & 0xFF00) | static_cast<uint8_t>(c));
        if (attr != 0) cell = static_cast<uint16_t>((cell & 0x00FF) | (attr << 8));
    }
}

void TDrawBuffer::MoveStr(int indent, std::string_view s, uint8_t attr) {
    for (std::size_t k = 0; k < s.size(); ++k) {
        int i = indent + static_cast<int>(k);
        if (i < 0) continue;
        if (i >= MaxViewWidth) break;
        uint16_t& cell = Data[i];
        cell = static_cast<uint16_t>((cell & 0xFF00) | static_cast<uint8_t>(s[k]));
        // As in MoveChar, attribute 0 leaves the colours of the buffer in place.
        if (attr != 0) cell = static_cast<uint16_t>((cell & 0x00FF) | (attr << 8));
    }
}

// The low byte of attrs colours normal text, the high byte text between tildes. With 0x7470,
// "~O~K" writes O in 0x74 and K in 0x70. Unlike MoveStr, an attribute of 0 is written too.
void TDrawBuffer::MoveCStr(int indent, std::string_view s, uint16_t attrs) {
    bool high = false;
    int i = indent;
    for (char c : s) {
        if (c == '~') {
            high = !high;
            continue;
        }
        if (i >= MaxViewWidth) break;
        if (i >= 0) {
            uint8_t a = high ? static_cast<uint8_t>(attrs >> 8) : static_cast<uint8_t>(attrs);
            Data[i] = static_cast<uint16_t>((a << 8) | static_cast<uint8_t>(c));
        }
        ++i;
    }
}

void TDrawBuffer::MoveBuf(int indent, const void* source, uint8_t attr, int count) {
    // The source holds plain character bytes, not 16-bit cells.
    auto* src = static_cast<const uint8_t*>(source);
    for (int k = 0; k < count; ++k) {
        int i = indent + k;
        if (i < 0) continue;
        if (i >= MaxViewWidth) break;
        uint16_t& cell = Data[i];
        cell = static_cast<uint16_t>((cell & 0xFF00) | src[k]);
        if (attr != 0) cell = static_cast<uint16_t>((cell & 0x00FF) | (attr << 8));
    }
}

void TDrawBuffer::PutAttribute(int indent, uint8_t attr) {
    if (indent >= 0 && indent < MaxViewWidth)
        Data[indent] = static_cast<uint16_t>((Data[indent] & 0x00FF) | (attr << 8));
}

void TDrawBuffer::PutChar(int indent, char c) {
    if (indent >= 0 && indent < MaxViewWidth)
        Data[indent] = static_cast<uint16_t>((Data[indent] & 0xFF00) | static_cast<uint8_t>(c));
}

// ---- command set -----------------------------------------------------------------

namespace {
TCommandSet initialCommands() {
    TCommandSet s = TCommandSet::All();
    for (uint16_t c : {cmZoom, cmClose, cmResize, cmNext, cmPrev}) s.DisableCmd(c);
    return s;
}
} // namespace

TCommandSet TView::CurCommandSet = initialCommands();
bool TView::CommandSetChanged = false;

bool TView::CommandEnabled(uint16_t command) { return CurCommandSet.Has(command); }

void TView::SetCommands(const TCommandSet& commands) {
    // The flag goes up only for a real change, so switching on what is already on costs nothing.
    // Both enabling and disabling pass through here.
    if (!(commands == CurCommandSet)) {
        CurCommandSet = commands;
        CommandSetChanged = true;
    }
}

void TView::EnableCommands(const TCommandSet& commands) {
    TCommandSet s = CurCommandSet;
    s.EnableCmd(commands);
    SetCommands(s);
}

void TView::DisableCommands(const TCommandSet& commands) {
    TCommandSet s = CurCommandSet;
    s.DisableCmd(commands);
    SetCommands(s);
}

void TView::EnableCommand(uint16_t command) { EnableCommands(TCommandSet{command}); }
void TView::DisableCommand(uint16_t command) { DisableCommands(TCommandSet{command}); }
void TView::GetCommands(TCommandSet& commands) { commands = CurCommandSet; }
void TView::SetCmdState(const TCommandSet& commands, bool enable) {
    if (enable) EnableCommands(commands);
    else DisableCommands(commands);
}

// ---- TView -------------------------------------------------------------------------

TView::TView(const TRect& bounds) { SetBounds(bounds); }

namespace {
void dropPeerFixups(const TView* v);
}

TView::~TView() {
    // Fixups hold a bare pointer to the view that read them. Should loading fail halfway, they
    // must go before the view does.
    dropPeerFixups(this);
    if (Owner != nullptr) Owner->Delete(this);
    if (TheTopView == this) TheTopView = nullptr;
}

TRect TView::GetBounds() const { return TRect(Origin, Origin + Size); }
TRect TView::GetExtent() const { return TRect(0, 0, Size.X, Size.Y); }

TRect TView::GetClipRect() const {
    TRect clip = GetBounds();
    // Owner->Clip is in the owner's coordinates, as are the bounds; the result is moved to this
    // view's own.
    if (Owner != nullptr) clip.Intersect(Owner->Clip);
    clip.Move(-Origin.X, -Origin.Y);
    return clip;
}

void TView::SetBounds(const TRect& bounds) {
    Origin = bounds.A;
    Size = bounds.B - bounds.A;
}

void TView::ChangeBounds(const TRect& bounds) {
    SetBounds(bounds);
    DrawView();
}

void TView::CalcBounds(TRect& bounds, TPoint delta) {
    bounds = GetBounds();
    TPoint s = Owner ? Owner->Size : TPoint{};
    auto grow = [&](int& i, int sz, int d) {
        // sz is the owner's new size and sz - d the old one. When the owner grows from 80 to 100
        // columns, an edge at 40 becomes (40 * 100 + 40) / 80 = 50. An old size of 0 leaves the
        // edge alone, as it would be the divisor.
        if (GrowMode & gfGrowRel) {
            if (sz != d) i = (i * sz + ((sz - d) >> 1)) / (sz - d);
        } else {
            i += d;
        }
    };
    if (GrowMode & gfGrowLoX) grow(bounds.A.X, s.X, delta.X);
    if (GrowMode & gfGrowHiX) grow(bounds.B.X, s.X, delta.X);
    if (GrowMode & gfGrowLoY) grow(bounds.A.Y, s.Y, delta.Y);
    if (GrowMode & gfGrowHiY) grow(bounds.B.Y, s.Y, delta.Y);
    TPoint min, max;
    SizeLimits(min, max);
    // The size limits win over the growth: the upper left corner stays and the lower right one
    // gives way.
    bounds.B.X = bounds.A.X + std::clamp(bounds.B.X - bounds.A.X, min.X, max.X);
    bounds.B.Y = bounds.A.Y + std::clamp(bounds.B.Y - bounds.A.Y, min.Y, max.Y);
}

void TView::SizeLimits(TPoint& min, TPoint& max) {
    min = {0, 0};
    if (Owner != nullptr) max = Owner->Size;
    else max = {INT_MAX / 2, INT_MAX / 2};
}

void TView::Locate(TRect bounds) {
    TPoint min, max;
    SizeLimits(min, max);
    bounds.B.X = bounds.A.X + std::clamp(bounds.B.X - bounds.A.X, min.X, max.X);
    bounds.B.Y = bounds.A.Y + std::clamp(bounds.B.Y - bounds.A.Y, min.Y, max.Y);
    TRect old = GetBounds();
    // Compared after clamping, so a request that the size limits cancel draws nothing.
    if (bounds == old) return;
    if (Owner != nullptr && (State & sfVisible)) {
        // Move first without drawing, then redraw what the old and the new place show.
        State &= ~sfVisible;
        ChangeBounds(bounds);
        State |= sfVisible;
        TRect area = old;
        area.Union(bounds);
        // The shadow lies outside the bounds, so the area must reach further to clear its old
        // place and show the new one.
        if (State & sfShadow) area.B += ShadowSize;
        Owner->redrawArea(area);
    } else {
        ChangeBounds(bounds);
    }
}

void TView::MoveTo(int x, int y) { Locate(TRect(x, y, x + Size.X, y + Size.Y)); }
void TView::GrowTo(int x, int y) { Locate(TRect(Origin.X, Origin.Y, Origin.X + x, Origin.Y + y)); }

TPoint TView::MakeGlobal(TPoint source) const {
    for (const TView* p = this; p != nullptr; p = p->Owner) source += p->Origin;
    return source;
}

// The reverse of MakeGlobal: takes off the origin of this view and of each owner up to the root.
TPoint TView::MakeLocal(TPoint source) const {
    for (const TView* p = this; p != nullptr; p = p->Owner) source -= p->Origin;
    return source;
}

bool TView::MouseInView(TPoint mouse) const { return GetExtent().Contains(MakeLocal(mouse)); }
bool TView::ContainsMouse(const TEvent& ev) const {
    return (State & sfVisible) && MouseInView(ev.Where);
}

void TView::DragView(TEvent& ev, uint8_t mode, TRect limits, TPoint minSize, TPoint maxSize) {
    auto moveGrow = [&](TPoint p, TPoint s) {
        // The size is settled first because the position limits depend on it.
        s.X = std::clamp(s.X, minSize.X, maxSize.X);
        s.Y = std::clamp(s.Y, minSize.Y, maxSize.Y);
        // At least one column stays within the limits: with limits 0 to 80 and a width of 20, X
        // runs from -19 to 79. The dmLimit flags below then keep whole edges inside.
        p.X = std::min(std::max(p.X, limits.A.X - s.X + 1), limits.B.X - 1);
        p.Y = std::min(std::max(p.Y, limits.A.Y - s.Y + 1), limits.B.Y - 1);
        if (mode & dmLimitLoX) p.X = std::max(p.X, limits.A.X);
        if (mode & dmLimitLoY) p.Y = std::max(p.Y, limits.A.Y);
        if (mode & dmLimitHiX) p.X = std::min(p.X, limits.B.X - s.X);
        if (mode & dmLimitHiY) p.Y = std::min(p.Y, limits.B.Y - s.Y);
        Locate(TRect(p.X, p.Y, p.X + s.X, p.Y + s.Y));
    };
    SetState(sfDragging, true);
    if (ev.What == evMouseDown) {
        if (mode & dmDragMove) {
            // The distance between corner and pointer is kept, so the view does not jump to the
            // pointer on the first move.
            TPoint offset = Origin - ev.Where;
            do {
                moveGrow(ev.Where + offset, Size);
            } while (MouseEvent(ev, evMouseMove));
        } else {
            TPoint offset = Size - ev.Where;
            do {
                moveGrow(Origin, ev.Where + offset);
            } while (MouseEvent(ev, evMouseMove));
        }
    }
    SetState(sfDragging, false);
}

// ---- drawing -----------------------------------------------------------------------

void TView::Draw() {
    TDrawBuffer b;
    b.MoveChar(0, ' ', static_cast<uint8_t>(GetColor(1)), Size.X);
    // WriteLine repeats the one prepared row over the full height.
    WriteLine(0, 0, Size.X, Size.Y, b);
}

// Climbs to the root: every view on the way must be visible and have a size, and the root must be
// a group with a buffer. A tree not yet attached to such a root therefore draws nothing.
bool TView::Exposed() const {
    if (!(State & sfVisible) || Size.X <= 0 || Size.Y <= 0) return false;
    if (Owner == nullptr) {
        auto* g = dynamic_cast<const TGroup*>(this);
        return g != nullptr && g->Buffer != nullptr;
    }
    return Owner->Exposed();
}

namespace {
int drawDepth = 0; // nesting of DrawView calls
} // namespace

// The outermost draw pushes what changed to the terminal at once, so views drawn outside
// the event loop (a window shown during a busy loop) appear without waiting for it.
void TView::DrawView() {
    ++drawDepth;
    if (Exposed()) Draw();
    if (--drawDepth == 0) FlushChangedScreen();
}

void TView::WriteBuf(int x, int y, int w, int h, const void* buf) {
    // The stride w makes each row read the next w cells of the buffer.
    writeRows(x, y, w, h, static_cast<const uint16_t*>(buf), w);
}

void TView::WriteLine(int x, int y, int w, int h, const void* buf) {
    // A stride of 0 reads the same cells for each row.
    writeRows(x, y, w, h, static_cast<const uint16_t*>(buf), 0);
}

void TView::writeRows(int x, int y, int w, int h, const uint16_t* cells, int rowStride) {
    // Output needs an owner to go to; the root's own cells arrive in its buffer through
    // writeFromChild.
    if (Owner == nullptr || !(State & sfVisible) || w <= 0) return;
    for (int row = 0; row < h; ++row) {
        int yy = y + row;
        if (yy < 0 || yy >= Size.Y) continue;
        int x0 = x, n = w;
        const uint16_t* src = cells + row * rowStride;
        // Cuts off what lies left of the view. With x = -3 and w = 10, the source moves on by 3
        // cells and 7 cells remain, starting at column 0.
        if (x0 < 0) {
            src -= x0;
            n += x0;
            x0 = 0;
        }
        if (x0 + n > Size.X) n = Size.X - x0;
        if (n <= 0) continue;
        // From here on the coordinates are the owner's.
        Owner->writeFromChild(this, Origin.X + x0, Origin.Y + yy, src, n);
    }
}

void TView::WriteChar(int x, int y, char c, uint8_t color, int count) {
    if (count <= 0) return;
    TDrawBuffer b;
    b.MoveChar(0, c, MapColor(color), std::min(count, MaxViewWidth));
    WriteLine(x, y, std::min(count, MaxViewWidth), 1, b);
}

void TView::WriteStr(int x, int y, std::string_view s, uint8_t color) {
    if (s.empty()) return;
    TDrawBuffer b;
    int n = std::min(static_cast<int>(s.size()), MaxViewWidth);
    b.MoveStr(0, s.substr(0, n), MapColor(color));
    WriteLine(x, y, n, 1, b);
}

TPalette TView::GetPalette() const { return {}; }

// Sends a colour number through the palettes from this view up to the root; what comes out at the
// top is the attribute. Colour 1 of a TScrollBar becomes 4 in its own palette, and 4 is then
// looked up in the next owner that has one. A number of 0 or beyond a palette's length gives
// ErrorAttr.
uint8_t TView::MapColor(uint8_t color) const {
    if (color == 0) return ErrorAttr;
    for (const TView* p = this; p != nullptr; p = p->Owner) {
        TPalette pal = p->GetPalette();
        // A view without a palette passes the number on unchanged.
        if (pal.Empty()) continue;
        if (color > pal.Length) return ErrorAttr;
        color = pal[color];
        if (color == 0) return ErrorAttr;
    }
    return color;
}

uint16_t TView::GetColor(uint16_t color) const {
    uint16_t r = 0;
    // The high byte is mapped only when it is set; MapColor would turn a 0 into ErrorAttr.
    if (color >> 8) r = static_cast<uint16_t>(MapColor(static_cast<uint8_t>(color >> 8)) << 8);
    r |= MapColor(static_cast<uint8_t>(color & 0xFF));
    return r;
}

// ---- cursor -------------------------------------------------------------------------
// The hardware cursor follows the focused view; the application places it before each
// flush (see FlushChangedScreen), so these only change the view's own cursor state.

void TView::SetCursor(int x, int y) { Cursor = {x, y}; }
void TView::ShowCursor() { SetState(sfCursorVis, true); }
void TView::HideCursor() { SetState(sfCursorVis, false); }
void TView::NormalCursor() { SetState(sfCursorIns, false); }
void TView::BlockCursor() { SetState(sfCursorIns, true); }
void TView::DrawCursor() {}
void TView::ResetCursor() {}

// ---- state ----------------------------------------------------------------------------

void TView::Show() {
    // Calling SetState for a view already visible would draw it again and choose the current view
    // anew.
    if (!(State & sfVisible)) SetState(sfVisible, true);
}

void TView::Hide() {
    if (State & sfVisible) SetState(sfVisible, false);
}

void TView::DrawUnderView(bool doShadow, TView*) {
    if (Owner == nullptr) return;
    TRect r = GetBounds();
    // Includes the strip to the right and below that the shadow darkens.
    if (doShadow) r.B += ShadowSize;
    Owner->redrawArea(r);
}

void TView::DrawHide(TView* lastView) {
    DrawCursor();
    DrawUnderView((State & sfShadow) != 0, lastView);
}

void TView::DrawShow(TView* lastView) {
    DrawView();
    // The view itself is drawn already; its shadow falls on the views behind, so they need drawing
    // again.
    if (State & sfShadow) DrawUnderView(true, lastView);
}

void TView::SetState(uint16_t aState, bool enable) {
    if (enable) State |= aState;
    else State &= ~aState;
    if (Owner == nullptr) return;
    // Compares the whole mask, so a call with several bits changes State but triggers none of the
    // actions below.
    switch (aState) {
    case sfVisible:
        if (enable) DrawShow(nullptr);
        else DrawHide(nullptr);
        // Showing or hiding a selectable view can change which one is the frontmost candidate, so
        // the owner chooses again.
        if (Options & ofSelectable) Owner->ResetCurrent();
        break;
    case sfCursorVis:
    case sfCursorIns:
        DrawCursor();
        break;
    case sfShadow:
        DrawUnderView(true, nullptr);
        break;
    case sfFocused:
        ResetCursor();
        // Sent to the owner, which offers it to its subviews, with this view as the sender.
        Message(Owner, evBroadcast, enable ? cmReceivedFocus : cmReleasedFocus, this);
        break;
    default:
        break;
    }
}

bool TView::GetState(uint16_t aState) const {
    uint16_t s = State;
    // sfExposed is worked out from the owner chain at the time of asking; the stored bit is not
    // relied on.
    if (aState & sfExposed) {
        if (Exposed()) s |= sfExposed;
        else s &= ~sfExposed;
    }
    // True only when all the bits asked for are set.
    return (s & aState) == aState;
}

void TView::Select() {
    if (!(Options & ofSelectable)) return;
    // Moving to the front also selects, since PutInFrontOf ends with ResetCurrent for a visible
    // view.
    if (Options & ofTopSelect) MakeFirst();
    else if (Owner != nullptr) Owner->SetCurrent(this, SelectMode::NormalSelect);
}

// Works from the outside in: the owner has to get the focus first, then the owner's current view
// may refuse to give it up through Valid(cmReleasedFocus). On a refusal the selection here stays
// as it was and the result is false.
bool TView::Focus() {
    bool result = true;
    if (!(State & (sfSelected | sfModal)) && Owner != nullptr) {
        result = Owner->Focus();
        if (result) {
            TView* cur = Owner->Current;
            if (cur == nullptr || !(cur->Options & ofValidate) || cur->Valid(cmReleasedFocus)) Select();
            else result = false;
        }
    }
    return result;
}

void TView::MakeFirst() {
    if (Owner != nullptr) PutInFrontOf(Owner->First());
}

void TView::PutInFrontOf(TView* target) {
    // Nothing to do when the view already stands directly before target; a target in another group
    // is refused. A null target means the rear.
    if (Owner == nullptr || target == this || target == NextView() ||
        (target != nullptr && target->Owner != Owner))
        return;
    // A hidden view only changes its place in the ring, with nothing to draw.
    if (!(State & sfVisible)) {
        Owner->removeView(this);
        Owner->insertView(this, target);
        return;
    }
    Owner->removeView(this);
    Owner->insertView(this, target);
    TRect r = GetBounds();
    if (State & sfShadow) r.B += ShadowSize;
    Owner->redrawArea(r);
    if (Options & ofSelectable) Owner->ResetCurrent();
}

TView* TView::Prev() const {
    // Walks the whole ring, because the links run one way. The view must be in a group, otherwise
    // Next is null.
    const TView* p = this;
    while (p->Next != this) p = p->Next;
    return const_cast<TView*>(p);
}

TView* TView::NextView() const {
    // Last->Next leads back to the front, so the end of the list has to be reported here.
    if (Owner == nullptr || this == Owner->Last) return nullptr;
    return Next;
}

TView* TView::PrevView() const {
    if (Owner == nullptr || this == Owner->First()) return nullptr;
    return Prev();
}

TView* TView::TopView() {
    // A view run by ExecView takes precedence over the search for a modal owner.
    if (TheTopView != nullptr) return TheTopView;
    TView* p = this;
    while (p != nullptr && !(p->State & sfModal)) p = p->Owner;
    return p;
}

// ---- events -------------------------------------------------------------------------

void TView::HandleEvent(TEvent& ev) {
    if (ev.What == evMouseDown && !(State & (sfSelected | sfDisabled)) && (Options & ofSelectable)) {
        // The click that selects a view is used up by that, unless ofFirstClick lets it through to
        // the view. If the focus was refused, the click is dropped in either case.
        if (!Focus() || !(Options & ofFirstClick)) ClearEvent(ev);
    }
}

void TView::ClearEvent(TEvent& ev) {
    ev.What = evNothing;
    // Leaves the handler's address in the event, which Message returns to its caller.
    ev.InfoPtr = this;
}

void TView::GetEvent(TEvent& ev) {
    // The request climbs until a class overrides it. At the top without such a class the result is
    // an empty event.
    if (Owner != nullptr) Owner->GetEvent(ev);
    else ev = TEvent{};
}

void TView::PutEvent(TEvent& ev) {
    if (Owner != nullptr) Owner->PutEvent(ev);
}

bool TView::EventAvail() {
    TEvent ev;
    GetEvent(ev);
    // An event can be seen only by fetching it, so it is handed back for the next GetEvent.
    if (ev.What != evNothing) PutEvent(ev);
    return ev.What != evNothing;
}

bool TView::MouseEvent(TEvent& ev, uint16_t mask) {
    do {
        // Events that are neither in the mask nor evMouseUp are thrown away. The result is false
        // once the button is released, which ends the drag loops of the callers.
        GetEvent(ev);
    } while (!(ev.What & (mask | evMouseUp)));
    return ev.What != evMouseUp;
}

void TView::KeyEvent(TEvent& ev) {
    do {
        GetEvent(ev);
    } while (ev.What != evKeyDown);
}

void* Message(TView* receiver, uint16_t what, uint16_t command, void* infoPtr) {
    if (receiver == nullptr) return nullptr;
    TEvent ev;
    ev.What = what;
    ev.Command = command;
    ev.InfoPtr = infoPtr;
    receiver->HandleEvent(ev);
    // A non-null result means that a view cleared the event, and names that view.
    return ev.What == evNothing ? ev.InfoPtr : nullptr;
}

// ---- modal ---------------------------------------------------------------------------

uint16_t TView::Execute() { return cmCancel; }

// A view that is not the modal one passes the request up its owners to the modal group.
void TView::EndModal(uint16_t command) {
    if (Owner != nullptr) Owner->EndModal(command);
}

bool TView::Valid(uint16_t) { return true; }

uint16_t TView::DataSize() { return 0; }
void TView::GetData(void*) {}
void TView::SetData(const void*) {}

uint16_t TView::GetHelpCtx() {
    if (State & sfDragging) return hcDragging;
    return HelpCtx;
}

// ---- streams -------------------------------------------------------------------------

namespace {
// The group whose subviews are being written; PutPeerViewPtr numbers siblings by their place in
// it.
const TGroup* storeOwner = nullptr;
// A peer reference read by `from`, to be set once its group has all its subviews.
struct PeerFixup {
    const TView* from;
    uint16_t index;
    std::function<bool(TView*)> set;
};
// The groups being loaded, innermost last.
std::vector<std::vector<PeerFixup>*> loadFrames;

void dropPeerFixups(const TView* v) {
    // Searches all the open frames, not just the innermost.
    for (auto* frame : loadFrames) std::erase_if(*frame, [v](const PeerFixup& f) { return f.from == v; });
}
} // namespace

TView::TView(TStream& s) {
    Origin.X = s.ReadInt();
    Origin.Y = s.ReadInt();
    Size.X = s.ReadInt();
    Size.Y = s.ReadInt();
    Cursor.X = s.ReadInt();
    Cursor.Y = s.ReadInt();
    GrowMode = s.ReadByte();
    DragMode = s.ReadByte();
    HelpCtx = s.ReadWord();
    // Focus, selection, exposure and a running drag or modal loop belong to a view on the
    // screen; a loaded view has none of them until its group gives them.
    State = static_cast<uint16_t>(s.ReadWord() & ~(sfActive | sfSelected | sfFocused | sfExposed | sfDragging | sfModal));
    Options = s.ReadWord();
    EventMask = s.ReadWord();
}

void TView::Store(TStream& s) const {
    s.WriteInt(static_cast<int16_t>(Origin.X));
    s.WriteInt(static_cast<int16_t>(Origin.Y));
    s.WriteInt(static_cast<int16_t>(Size.X));
    s.WriteInt(static_cast<int16_t>(Size.Y));
    s.WriteInt(static_cast<int16_t>(Cursor.X));
    s.WriteInt(static_cast<int16_t>(Cursor.Y));
    s.WriteByte(GrowMode);
    s.WriteByte(DragMode);
    s.WriteWord(HelpCtx);
    s.WriteWord(static_cast<uint16_t>(State & ~(sfActive | sfSelected | sfFocused | sfExposed)));
    s.WriteWord(Options);
    s.WriteWord(EventMask);
}

void TView::PutPeerViewPtr(TStream& s, const TView* p) const {
    // Places count from 1. A 0 is written for null, outside a group, and for a view that is not in
    // the group being stored.
    uint16_t index = (p != nullptr && storeOwner != nullptr) ? static_cast<uint16_t>(storeOwner->IndexOf(p)) : 0;
    s.WriteWord(index);
}

void TView::deferPeer(TStream& s, uint16_t index, std::function<bool(TView*)> set) {
    if (index == 0) return;
    // Store writes a peer only from inside its group.
    if (loadFrames.empty()) {
        s.Error(stReadError, 0);
        return;
    }
    // The peer may come later in the stream, so its place is noted and looked up when the group is
    // complete.
    loadFrames.back()->push_back({this, index, std::move(set)});
}

// ---- TGroup ----------------------------------------------------------------------------

TGroup::TGroup(const TRect& bounds) : TView(bounds) {
    // Groups take part in selection and draw through a buffer of their own by default.
    Options |= ofSelectable | ofBuffered;
    Clip = GetExtent();
    EventMask = 0xFFFF;
}

TGroup::TGroup(TStream& s) : TView(s) {
    Clip = GetExtent();
    std::vector<PeerFixup> fixups;
    // A nested group pushes its own frame, so its references are not mixed with those of the outer
    // group.
    loadFrames.push_back(&fixups);
    const uint16_t count = s.ReadWord();
    for (uint16_t i = 0; i < count && s.Status == stOk; ++i) {
        TStreamable* o = s.Get();
        auto* v = dynamic_cast<TView*>(o);
        if (v == nullptr) { // Store writes every subview, and nothing but views
            delete o;
            s.Error(stReadError, 0);
        } else {
            // Appends at the rear without drawing, which keeps the front-to-back order in which
            // Store wrote the views.
            insertView(v, nullptr);
        }
    }
    // fixups is a local variable, so the frame must be taken off before the function returns by
    // any path.
    loadFrames.pop_back();
    if (s.Status != stOk) return; // Get destroys the group with what it holds
    // Every peer reference names a sibling of the view that holds it.
    for (auto& f : fixups) {
        // The index is compared with count because At walks round the ring and would return a
        // wrong view for a larger number.
        if (f.from->Owner != this || f.index > count || !f.set(At(f.index))) {
            s.Error(stReadError, 0);
            return;
        }
    }
    GetSubViewPtr(s, Current);
    if (Current != nullptr) {
        // The loaded current view keeps its selection only through SetCurrent.
        TView* c = Current;
        // SetCurrent returns at once when the view is already Current, so the member is cleared
        // first to have the selection bits set.
        Current = nullptr;
        SetCurrent(c, SelectMode::NormalSelect);
    }
}

TGroup::~TGroup() {
    // Leaves the owner before the subviews are destroyed, so the redraw that Delete causes still
    // finds them intact. The base destructor then finds Owner empty.
    if (Owner != nullptr) Owner->Delete(this);
    ClearSubViews();
    freeBuffer();
}

void TGroup::Store(TStream& s) const {
    TView::Store(s);
    // The place of the last view is the number of views, and 0 for an empty group.
    uint16_t count = static_cast<uint16_t>(IndexOf(Last));
    s.WriteWord(count);
    // Storing a subview that is itself a group changes storeOwner, so the former value comes back
    // afterwards.
    const TGroup* saved = storeOwner;
    storeOwner = this;
    if (Last != nullptr) {
        TView* p = Last;
        do {
            // Stepping before writing starts at the front, so places in the stream agree with
            // IndexOf and At.
            p = p->Next;
            s.Put(p);
        } while (p != Last);
    }
    storeOwner = saved;
    PutSubViewPtr(s, Current);
}

void TGroup::ClearSubViews() {
    while (Last != nullptr) {
        TView* p = Last;
        removeView(p);
        // With Owner cleared, the view's destructor does not call Delete on this group, which
        // would hide and redraw for each one.
        p->Owner = nullptr;
        p->Next = nullptr;
        delete p;
    }
    Current = nullptr;
}

TView* TGroup::First() const { return Last ? Last->Next : nullptr; }

// Counts from 1 at the front; 0 means not found.
int TGroup::IndexOf(const TView* p) const {
    if (Last == nullptr || p == nullptr) return 0;
    int i = 0;
    const TView* q = Last;
    do {
        q = q->Next;
        ++i;
        if (q == p) return i;
    } while (q != Last);
    return 0;
}

TView* TGroup::At(int index) const {
    if (Last == nullptr || index <= 0) return nullptr;
    // Starting at Last, one step reaches the front view, which is index 1. Larger numbers than
    // there are views wrap round.
    TView* p = Last;
    while (index-- > 0) p = p->Next;
    return p;
}

TView* TGroup::FirstMatch(uint16_t aState, uint16_t aOptions) const {
    return FirstThat([&](TView* p) {
        // All bits of both masks must be set; a mask of 0 accepts every view.
        return (p->State & aState) == aState && (p->Options & aOptions) == aOptions;
    });
}

void TGroup::insertView(TView* p, TView* target) {
    p->Owner = this;
    if (target != nullptr) {
        // Inserting before target means linking after its predecessor. Last is unchanged, since
        // target keeps its place behind p.
        target = target->Prev();
        p->Next = target->Next;
        target->Next = p;
    } else {
        if (Last == nullptr) {
            p->Next = p;
        } else {
            p->Next = Last->Next;
            Last->Next = p;
        }
        // A null target puts the view at the rear, so it becomes the new Last.
        Last = p;
    }
}

void TGroup::removeView(TView* p) {
    if (Last == nullptr) return;
    TView* s = Last;
    while (s->Next != p && s->Next != Last) s = s->Next;
    // The ring was searched without finding p and stays as it is.
    if (s->Next != p) return;
    s->Next = p->Next;
    // The only view is its own predecessor; removing it empties the group.
    if (p == Last) Last = (s == p) ? nullptr : s;
}

void TGroup::Insert(TView* p) { InsertBefore(p, First()); }

void TGroup::InsertBefore(TView* p, TView* target) {
    // A view that already has an owner is refused, as it can be linked into one ring only.
    if (p == nullptr || p->Owner != nullptr || (target != nullptr && target->Owner != this)) return;
    if (p->Options & ofCenterX) p->Origin.X = (Size.X - p->Size.X) / 2;
    if (p->Options & ofCenterY) p->Origin.Y = (Size.Y - p->Size.Y) / 2;
    uint16_t saveState = p->State;
    // Hidden while being linked, so that the Show afterwards is a real change: it draws the view
    // and lets the group choose its current view again.
    p->Hide();
    insertView(p, target);
    if (saveState & sfVisible) p->Show();
    if (State & sfActive) p->SetState(sfActive, true);
}

void TGroup::Delete(TView* p) {
    if (p == nullptr || p->Owner != this) return;
    uint16_t saveState = p->State;
    // Hidden while still linked, so the group redraws what the view covered.
    p->Hide();
    removeView(p);
    p->Owner = nullptr;
    p->Next = nullptr;
    // A modal view is left as Current; ExecView puts back the earlier selection itself.
    if (Current == p && !(p->State & sfModal)) {
        Current = nullptr;
        ResetCurrent();
    }
    // The view keeps its visible bit, so a later Insert shows it again.
    if (saveState & sfVisible) p->State |= sfVisible;
}

void TGroup::SetCurrent(TView* p, SelectMode mode) {
    if (Current == p) return;
    // The state changes below may redraw views; under the lock this stays in the group's buffer
    // and goes out once at Unlock.
    Lock();
    if (Current != nullptr && (State & sfFocused)) Current->SetState(sfFocused, false);
    // EnterSelect leaves the old view's selected bit on during a modal run, and LeaveSelect in
    // turn does not set it again for the view returned to.
    if (mode != SelectMode::EnterSelect && Current != nullptr) Current->SetState(sfSelected, false);
    if (mode != SelectMode::LeaveSelect && p != nullptr) p->SetState(sfSelected, true);
    if (p != nullptr && (State & sfFocused)) p->SetState(sfFocused, true);
    Current = p;
    Unlock();
}

// Takes the frontmost view that is visible and selectable, or none.
void TGroup::ResetCurrent() { SetCurrent(FirstMatch(sfVisible, ofSelectable), SelectMode::NormalSelect); }

TView* TGroup::FindNext(bool forwards) const {
    if (Current == nullptr) return nullptr;
    TView* p = Current;
    do {
        // Goes round the ring until a view that can be selected turns up or Current is reached
        // again. The latter means there is no other, and gives null.
        p = forwards ? p->Next : p->Prev();
    } while (!(((p->State & (sfVisible | sfDisabled)) == sfVisible) && (p->Options & ofSelectable)) &&
             p != Current);
    return p != Current ? p : nullptr;
}

bool TGroup::FocusNext(bool forwards) {
    TView* p = FindNext(forwards);
    // Having no other view to go to counts as success.
    return p == nullptr || p->Focus();
}

void TGroup::SelectNext(bool forwards) {
    if (TView* p = FindNext(forwards)) p->Select();
}

void TGroup::getBuffer() {
    if (Buffer == nullptr && Size.X > 0 && Size.Y > 0) {
        Buffer = new uint16_t[static_cast<std::size_t>(Size.X) * Size.Y];
        // Blanks with attribute 07, so cells no subview has written yet hold defined values.
        std::fill(Buffer, Buffer + static_cast<std::size_t>(Size.X) * Size.Y, uint16_t{0x0720});
        ownsBuffer_ = true;
    }
}

void TGroup::freeBuffer() {
    // A buffer supplied from elsewhere, such as the screen's cells, is let go but not deleted.
    if (ownsBuffer_) delete[] Buffer;
    Buffer = nullptr;
}

void TGroup::Unlock() {
    // Locks nest: only the outermost Unlock draws, and one without a Lock is ignored.
    if (lockFlag_ > 0 && --lockFlag_ == 0) DrawView();
}

void TGroup::Redraw() {
    // Back to front; cells covered by views in front are dropped on the way anyway.
    std::vector<TView*> views;
    // Copied first, so the views can be walked from the rear although the ring runs forwards only.
    ForEach([&](TView* p) { views.push_back(p); });
    for (auto it = views.rbegin(); it != views.rend(); ++it) (*it)->DrawView();
}

void TGroup::Draw() {
    if (Buffer == nullptr && (Options & ofBuffered)) getBuffer();
    if (Buffer != nullptr) {
        // While the subviews draw, their cells stop in Buffer; WriteBuf then passes the finished
        // picture on in one go. The counter is lowered by hand because Unlock would call DrawView
        // and so come back here.
        ++lockFlag_;
        Redraw();
        --lockFlag_;
        if (Owner != nullptr) WriteBuf(0, 0, Size.X, Size.Y, Buffer);
    } else {
        Redraw();
    }
}

void TGroup::redrawArea(const TRect& area) {
    if (!Exposed()) return;
    std::vector<TView*> views;
    ForEach([&](TView* p) { views.push_back(p); });
    for (auto it = views.rbegin(); it != views.rend(); ++it) {
        TView* p = *it;
        if (!(p->State & sfVisible)) continue;
        TRect r = p->GetBounds();
        r.Intersect(area);
        // Redraws each touched view in full, not just the part in the area. writeFromChild drops
        // cells that views in front cover.
        if (!r.Empty()) p->DrawView();
    }
}

// Takes one run of cells from a subview in this group's coordinates, removes what is covered or
// outside, darkens what lies in a shadow, stores the rest in Buffer and passes it on to the owner,
// which does the same one level up. keep marks the surviving cells and out holds their final
// values.
void TGroup::writeFromChild(const TView* child, int x, int y, const uint16_t* cells, int count) {
    if (!(State & sfVisible) || y < 0 || y >= Size.Y) return;
    uint16_t out[MaxViewWidth];
    bool keep[MaxViewWidth];
    int n = std::min(count, MaxViewWidth);
    for (int i = 0; i < n; ++i) {
        int gx = x + i;
        keep[i] = gx >= 0 && gx < Size.X;
        out[i] = cells[i];
    }
    // Views in front of the writer cover it; their shadows darken it.
    for (TView* p = First(); p != nullptr && p != child; p = p->NextView()) {
        if (!(p->State & sfVisible)) continue;
        TRect r = p->GetBounds();
        if (y >= r.A.Y && y < r.B.Y) {
            // The loop starts where the covering view meets the run. For a run at column 10 and a
            // view from 15 to 20, indexes 5 to 9 are dropped.
            for (int i = std::max(0, r.A.X - x); i < n && x + i < r.B.X; ++i) keep[i] = false;
        }
        // The shadow is the view's rectangle moved by ShadowSize, less the view itself. It changes
        // the attribute only, so the text below stays readable.
        if ((p->State & sfShadow) && y >= r.A.Y + ShadowSize.Y && y < r.B.Y + ShadowSize.Y) {
            int from = r.A.X + ShadowSize.X, to = r.B.X + ShadowSize.X;
            for (int i = std::max(0, from - x); i < n && x + i < to; ++i) {
                bool inside = y < r.B.Y && x + i >= r.A.X && x + i < r.B.X;
                if (!inside) out[i] = static_cast<uint16_t>((out[i] & 0x00FF) | (ShadowAttr << 8));
            }
        }
    }
    // Only a root that draws directly into the screen's cells has something to report for the next
    // flush.
    bool toScreen = Owner == nullptr && Buffer != nullptr && Buffer == ScreenCells();
    if (Buffer != nullptr) {
        bool changed = false;
        for (int i = 0; i < n; ++i) {
            if (!keep[i]) continue;
            uint16_t& cell = Buffer[y * Size.X + x + i];
            // Rewriting equal cells does not mark the screen, so a redraw without visible effect
            // needs no flush.
            if (cell != out[i]) {
                cell = out[i];
                changed = true;
            }
        }
        if (toScreen && changed) MarkScreenChanged();
    }
    // A locked group keeps the cells in Buffer until the draw that follows the lock.
    if (Owner == nullptr || lockFlag_ > 0) return;
    // Pass the kept runs on to the owner.
    int i = 0;
    while (i < n) {
        if (!keep[i]) {
            ++i;
            continue;
        }
        // Covered cells split the run. With keep = 1 1 0 1, the owner gets two cells from index 0
        // and one from index 3.
        int j = i;
        while (j < n && keep[j]) ++j;
        Owner->writeFromChild(this, Origin.X + x + i, Origin.Y + y, out + i, j - i);
        i = j;
    }
}

void TGroup::ChangeBounds(const TRect& bounds) {
    TPoint d = (bounds.B - bounds.A) - Size;
    // A pure move leaves the buffer and the subviews' bounds valid.
    if (d == TPoint{0, 0}) {
        SetBounds(bounds);
        DrawView();
        return;
    }
    // The buffer was made for the old size; Draw makes a new one when the group is buffered.
    freeBuffer();
    // Must come before the loop, since CalcBounds reads the new size from the owner and gets the
    // old one by taking off d.
    SetBounds(bounds);
    Clip = GetExtent();
    Lock();
    ForEach([&](TView* p) {
        TRect r;
        p->CalcBounds(r, d);
        p->ChangeBounds(r);
    });
    Unlock(); // draws the group
}

void TGroup::SetState(uint16_t aState, bool enable) {
    TView::SetState(aState, enable);
    // Active and dragging hold for the whole subtree, whereas focus below goes down one path,
    // through Current.
    if (aState & (sfActive | sfDragging)) {
        Lock();
        ForEach([&](TView* p) { p->SetState(aState, enable); });
        Unlock();
    }
    if ((aState & sfFocused) && Current != nullptr) Current->SetState(sfFocused, enable);
}

void TGroup::HandleEvent(TEvent& ev) {
    // Comes first because a click may have to focus the group; if that uses up the event, the
    // subviews do not see it.
    TView::HandleEvent(ev);
    auto doHandle = [&](TView* p) {
        if (p == nullptr || ev.What == evNothing) return;
        // Disabled views miss mouse and keyboard events but still get broadcasts and the like.
        if ((p->State & sfDisabled) && (ev.What & (positionalEvents | focusedEvents))) return;
        // In the first and last pass only views that asked for it are offered the event.
        if (Phase == phPreProcess && !(p->Options & ofPreProcess)) return;
        if (Phase == phPostProcess && !(p->Options & ofPostProcess)) return;
        if (ev.What & p->EventMask) p->HandleEvent(ev);
    };
    if (ev.What == evNothing) return;
    if (ev.What & focusedEvents) {
        // Focused events go round three times: to ofPreProcess views, to Current, then to
        // ofPostProcess views. doHandle checks for evNothing, so a view that clears the event ends
        // the remaining offers.
        Phase = phPreProcess;
        ForEach(doHandle);
        Phase = phFocused;
        doHandle(Current);
        Phase = phPostProcess;
        ForEach(doHandle);
        Phase = phFocused;
    } else {
        Phase = phFocused;
        if (ev.What & positionalEvents) {
            // Goes to the first visible view under the pointer, counted from the front, and to no
            // other even if that one ignores it.
            doHandle(FirstThat([&](TView* p) { return p->ContainsMouse(ev); }));
        } else {
            ForEach(doHandle);
        }
    }
}

void TGroup::EventError(TEvent& ev) {
    if (Owner != nullptr) Owner->EventError(ev);
}

// The inner loop handles events until something sets EndState. The outer loop then asks Valid, and
// a refusal starts the run again, except when the program is to end, since the dialog could
// otherwise hold it open.
uint16_t TGroup::Execute() {
    do {
        EndState = 0;
        do {
            TEvent ev;
            GetEvent(ev);
            HandleEvent(ev);
            if (ev.What != evNothing) EventError(ev);
            // The run is to end: a dialog that did not close on Esc is cancelled, the
            // application quits.
            if (EndState == 0 && EndRequested()) EndState = this == Application ? cmQuit : cmCancel;
        } while (EndState == 0);
    } while (!Valid(EndState) && !EndRequested());
    return EndState;
}

uint16_t TGroup::ExecView(TView* p) {
    if (p == nullptr) return cmCancel;
    uint16_t saveOptions = p->Options;
    TGroup* saveOwner = p->Owner;
    TView* saveTopView = TheTopView;
    TView* saveCurrent = Current;
    TCommandSet saveCommands;
    GetCommands(saveCommands);
    TheTopView = p;
    // While modal, the view must not count as selectable: Insert shows it, and with the option set
    // that would call ResetCurrent and change the selection made below.
    p->Options &= ~ofSelectable;
    p->SetState(sfModal, true);
    SetCurrent(p, SelectMode::EnterSelect);
    // A view without an owner is a guest for the length of the run. It is taken out again but not
    // destroyed, so the caller still has it.
    if (saveOwner == nullptr) Insert(p);
    uint16_t result = p->Execute();
    if (saveOwner == nullptr) Delete(p);
    // Done while p still has sfModal and after Delete has left Current alone, so the earlier view
    // returns as Current directly.
    SetCurrent(saveCurrent, SelectMode::LeaveSelect);
    p->SetState(sfModal, false);
    p->Options = saveOptions;
    TheTopView = saveTopView;
    // Commands switched on or off during the modal run do not outlast it.
    SetCommands(saveCommands);
    return result;
}

void TGroup::EndModal(uint16_t command) {
    // Sets the value that ends the loop in Execute; a group that is not modal hands the request to
    // its owner.
    if (State & sfModal) EndState = command;
    else TView::EndModal(command);
}

bool TGroup::Valid(uint16_t command) {
    if (command == cmReleasedFocus) {
        // Giving up the focus concerns just the view that has it, so the others are not asked.
        if (Current != nullptr && (Current->Options & ofValidate)) return Current->Valid(command);
        return true;
    }
    // Looks for a view that objects and stops at the first one.
    return FirstThat([&](TView* p) { return !p->Valid(command); }) == nullptr;
}

uint16_t TGroup::DataSize() {
    uint16_t n = 0;
    // Must add up the same sizes as forEachDataView, because callers lay out their record by this
    // total.
    ForEach([&](TView* p) { n = static_cast<uint16_t>(n + p->DataSize()); });
    return n;
}

// Insertion order runs from the back (earliest inserted) to the front.
template <class F> void TGroup::forEachDataView(F&& transfer) {
    if (Last == nullptr) return;
    std::size_t offset = 0;
    TView* v = Last;
    do {
        // Insert puts new views in front, so the walk from Last backwards meets the earliest
        // first. With sizes 2 and then 4, the first view gets offset 0 and the second offset 2.
        transfer(v, offset);
        offset += v->DataSize();
        v = v->Prev();
    } while (v != Last);
}

void TGroup::GetData(void* rec) {
    auto* bytes = static_cast<uint8_t*>(rec);
    forEachDataView([bytes](TView* v, std::size_t offset) { v->GetData(bytes + offset); });
}

void TGroup::SetData(const void* rec) {
    const auto* bytes = static_cast<const uint8_t*>(rec);
    forEachDataView([bytes](TView* v, std::size_t offset) { v->SetData(bytes + offset); });
}

uint16_t TGroup::GetHelpCtx() {
    uint16_t h = Current != nullptr ? Current->GetHelpCtx() : uint16_t{hcNoContext};
    // The innermost current view with a context of its own decides; the group's value is the
    // fallback.
    if (h == hcNoContext) h = TView::GetHelpCtx();
    return h;
}

void TGroup::Awaken() {
    ForEach([](TView* p) { p->Awaken(); });
}

const TStreamRec RView = StreamRecOf<TView>(otView);
const TStreamRec RGroup = StreamRecOf<TGroup>(otGroup);

} // namespace ui
