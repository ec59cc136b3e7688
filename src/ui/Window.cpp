// TFrame and TWindow: border, title and icons; moving, closing and zooming windows.
#include <algorithm>

#include "ui/ListViewers.h"
#include "ui/Scrollers.h"
#include "ui/Views.h"

namespace ui {

// Draws a window's border and turns mouse presses on it into window actions. The frame is a child
// view that reads flags, number, title and size limits from its owning TWindow. It posts close and
// zoom as commands naming that owner in InfoPtr, while moving and resizing call DragView directly.
// TWindow carries out the commands and passes its selected state on as the active state, which
// makes the frame redraw itself.
const std::array<uint8_t, 8> CBlueWindow{8, 9, 10, 11, 12, 13, 14, 15};
const std::array<uint8_t, 8> CCyanWindow{16, 17, 18, 19, 20, 21, 22, 23};
const std::array<uint8_t, 8> CGrayWindow{24, 25, 26, 27, 28, 29, 30, 31};
// Passive frame, passive title, active frame, active title, icons.
const std::array<uint8_t, 5> CFrame{1, 1, 2, 2, 3};

namespace {
// Corner and line characters: top, middle, bottom rows of a single and a double frame.
constexpr char kSingle[9] = {'\xDA', '\xC4', '\xBF', '\xB3', ' ', '\xB3', '\xC0', '\xC4', '\xD9'};
constexpr char kDouble[9] = {'\xC9', '\xCD', '\xBB', '\xBA', ' ', '\xBA', '\xC8', '\xCD', '\xBC'};

// Row 0, 1 or 2 picks three characters: left end, fill, right end; row 2 starts at index 6. The
// fill count is clamped at zero, and a width of 1 gets just the left character.
void frameLine(TDrawBuffer& b, const char* chars, int row, int width, uint8_t color) {
    const char* c = chars + row * 3;
    b.MoveChar(0, c[0], color, 1);
    b.MoveChar(1, c[1], color, std::max(0, width - 2));
    if (width > 1) b.MoveChar(width - 1, c[2], color, 1);
}
} // namespace

TFrame::TFrame(const TRect& bounds) : TView(bounds) {
    GrowMode = gfGrowHiX | gfGrowHiY;
    EventMask |= evBroadcast;
}

TPalette TFrame::GetPalette() const { return CFrame; }

void TFrame::Draw() {
    // Null when the owner is not a TWindow; the border is then drawn without title, number or
    // icons.
    auto* w = dynamic_cast<TWindow*>(Owner);
    uint16_t cFrame, cTitle;
    const char* chars;
    // Dragging is tested before active, so an active window still shows the single frame while it
    // is moved or resized.
    if (State & sfDragging) {
        cFrame = GetColor(0x0505);
        cTitle = GetColor(0x0005);
        chars = kSingle;
    } else if (!(State & sfActive)) {
        cFrame = GetColor(0x0101);
        cTitle = GetColor(0x0002);
        chars = kSingle;
    } else {
        // Two palette indexes are packed per value: the low byte gives the border entry 3 of
        // CFrame, the high byte gives the icon characters between tildes entry 5.
        cFrame = GetColor(0x0503);
        cTitle = GetColor(0x0004);
        chars = kDouble;
    }
    const int width = Size.X;
    TDrawBuffer b;
    frameLine(b, chars, 0, width, static_cast<uint8_t>(cFrame));
    if (w != nullptr) {
        // Columns are reserved before the title is cut: with width 40, a close icon and number 3,
        // room is 40 - 10 - 6 - 4 = 20.
        int room = width - 10;
        if (w->Flags & (wfClose | wfZoom)) room -= 6;
        if (w->Number != wnNoNumber && w->Number < 10) {
            room -= 4;
            // A zoom icon pushes the digit left: at width 40 it stands in column 33 and the icon
            // in 35 to 37.
            int at = (w->Flags & wfZoom) ? width - 7 : width - 3;
            b.PutChar(at, static_cast<char>('0' + w->Number));
        }
        std::string title = room > 0 ? w->GetTitle(room) : std::string();
        if (!title.empty()) {
            int l = static_cast<int>(title.size());
            // A 10-character title in 40 columns starts at 15, with blanks at 14 and 25 to set it
            // off from the line.
            int i = (width - l) / 2;
            b.MoveChar(i - 1, ' ', static_cast<uint8_t>(cTitle), 1);
            b.MoveStr(i, title, static_cast<uint8_t>(cTitle));
            b.MoveChar(i + l, ' ', static_cast<uint8_t>(cTitle), 1);
        }
        if (State & sfActive) {
            if (w->Flags & wfClose) b.MoveCStr(2, "[~\xFE~]", cFrame);
            if (w->Flags & wfZoom) {
                TPoint min, max;
                // Same comparison as in TWindow::Zoom, so the icon tells whether the next zoom
                // enlarges or restores.
                w->SizeLimits(min, max);
                b.MoveCStr(width - 5, w->Size == max ? "[~\x12~]" : "[~\x18~]", cFrame);
            }
        }
    }
    WriteLine(0, 0, width, 1, b);
    for (int y = 1; y < Size.Y - 1; ++y) {
        frameLine(b, chars, 1, width, static_cast<uint8_t>(cFrame));
        WriteLine(0, y, width, 1, b);
    }
    if (Size.Y > 1) {
        frameLine(b, chars, 2, width, static_cast<uint8_t>(cFrame));
        if (w != nullptr && (State & sfActive) && (w->Flags & wfGrow)) b.MoveCStr(width - 2, "~\xC4\xD9~", cFrame);
        WriteLine(0, Size.Y - 1, width, 1, b);
    }
}

void TFrame::HandleEvent(TEvent& ev) {
    TView::HandleEvent(ev);
    auto* w = dynamic_cast<TWindow*>(Owner);
    if (ev.What != evMouseDown || w == nullptr) return;
    TPoint mouse = MakeLocal(ev.Where);
    if (mouse.Y == 0) {
        // Columns 2 to 4 are the cells where Draw puts the close icon of an active window.
        if ((w->Flags & wfClose) && (State & sfActive) && mouse.X >= 2 && mouse.X <= 4) {
            // Moves are swallowed until MouseEvent reports something else; the position is then
            // tested again, so letting go elsewhere cancels the close.
            while (MouseEvent(ev, evMouseMove)) {
            }
            mouse = MakeLocal(ev.Where);
            if (mouse.Y == 0 && mouse.X >= 2 && mouse.X <= 4) {
                ev.What = evCommand;
                ev.Command = cmClose;
                ev.InfoPtr = Owner;
                PutEvent(ev);
            }
            ClearEvent(ev);
            return;
        }
        // A double click zooms from the rest of the top row too, not just from the icon.
        if ((w->Flags & wfZoom) && (State & sfActive) &&
            ((mouse.X >= Size.X - 5 && mouse.X <= Size.X - 3) || ev.Double)) {
            ev.What = evCommand;
            ev.Command = cmZoom;
            ev.InfoPtr = Owner;
            PutEvent(ev);
            ClearEvent(ev);
            return;
        }
        if ((w->Flags & wfMove) && w->Owner != nullptr) {
            TPoint min, max;
            w->SizeLimits(min, max);
            w->DragView(ev, w->DragMode | dmDragMove, w->Owner->GetExtent(), min, max);
            ClearEvent(ev);
        }
    } else if ((State & sfActive) && mouse.Y == Size.Y - 1 && mouse.X >= Size.X - 2 && (w->Flags & wfGrow) &&
               w->Owner != nullptr) {
        TPoint min, max;
        w->SizeLimits(min, max);
        w->DragView(ev, w->DragMode | dmDragGrow, w->Owner->GetExtent(), min, max);
        ClearEvent(ev);
    }
}

void TFrame::SetState(uint16_t aState, bool enable) {
    TView::SetState(aState, enable);
    if (aState & (sfActive | sfDragging)) DrawView();
}

// ---- TWindow ----------------------------------------------------------------------------

TWindow::TWindow(const TRect& bounds, std::string_view title, int16_t number)
    : TGroup(bounds), Number(number), Title(title) {
    State |= sfShadow;
    Options |= ofSelectable | ofTopSelect;
    GrowMode = gfGrowAll | gfGrowRel;
    // During construction this runs TWindow's own InitFrame, even when a derived class is being
    // built.
    InitFrame();
    if (Frame != nullptr) Insert(Frame);
}

TWindow::TWindow(TStream& s) : TGroup(s) {
    Flags = s.ReadByte();
    ZoomRect.A.X = s.ReadInt();
    ZoomRect.A.Y = s.ReadInt();
    ZoomRect.B.X = s.ReadInt();
    ZoomRect.B.Y = s.ReadInt();
    Number = s.ReadInt();
    Palette = s.ReadInt();
    // Resolves to a child that the TGroup constructor has already read, so the group must be
    // loaded first. The field order has to match Store.
    GetSubViewPtr(s, Frame);
    Title = s.ReadStr();
}

void TWindow::Store(TStream& s) const {
    TGroup::Store(s);
    s.WriteByte(Flags);
    s.WriteInt(static_cast<int16_t>(ZoomRect.A.X));
    s.WriteInt(static_cast<int16_t>(ZoomRect.A.Y));
    s.WriteInt(static_cast<int16_t>(ZoomRect.B.X));
    s.WriteInt(static_cast<int16_t>(ZoomRect.B.Y));
    s.WriteInt(Number);
    s.WriteInt(Palette);
    PutSubViewPtr(s, Frame);
    s.WriteStr(Title);
}

void TWindow::Close() {
    // The object may be gone after this call, so callers must not touch its members afterwards.
    if (Valid(cmClose)) delete this;
}

std::string TWindow::GetTitle(int maxSize) {
    if (maxSize < 0) maxSize = 0;
    return Title.substr(0, static_cast<std::size_t>(maxSize));
}

void TWindow::InitFrame() { Frame = new TFrame(GetExtent()); }

// Toggles between max and the remembered bounds. ZoomRect is saved just when enlarging; with max
// 80 by 23 the window goes to (0, 0, 80, 23), and the next call returns it to ZoomRect.
void TWindow::Zoom() {
    TPoint min, max;
    SizeLimits(min, max);
    if (!(Size == max)) {
        ZoomRect = GetBounds();
        Locate(TRect(0, 0, max.X, max.Y));
    } else {
        Locate(ZoomRect);
    }
}

// A palette number other than cyan or gray, even one read from a stream, falls back to blue.
TPalette TWindow::GetPalette() const {
    switch (Palette) {
    case wpCyanWindow: return CCyanWindow;
    case wpGrayWindow: return CGrayWindow;
    default: return CBlueWindow;
    }
}

void TWindow::HandleEvent(TEvent& ev) {
    TGroup::HandleEvent(ev);
    if (ev.What == evCommand) {
        switch (ev.Command) {
        case cmClose:
            if ((Flags & wfClose) && (ev.InfoPtr == nullptr || ev.InfoPtr == this)) {
                // Cleared before Close, which may delete this window.
                ClearEvent(ev);
                if (!(State & sfModal)) {
                    Close();
                } else {
                    // A modal window is not deleted here; the command is reposted as cmCancel,
                    // leaving its modal loop to end it.
                    ev.What = evCommand;
                    ev.Command = cmCancel;
                    ev.InfoPtr = nullptr;
                    PutEvent(ev);
                    ClearEvent(ev);
                }
            }
            break;
        case cmZoom:
            if ((Flags & wfZoom) && (ev.InfoPtr == nullptr || ev.InfoPtr == this)) {
                Zoom();
                ClearEvent(ev);
            }
            break;
        default:
            break;
        }
    } else if (ev.What == evKeyDown) {
        if (ev.KeyCode == kbTab) {
            FocusNext(false);
            ClearEvent(ev);
        } else if (ev.KeyCode == kbShiftTab) {
            FocusNext(true);
            ClearEvent(ev);
        }
    } else if (ev.What == evBroadcast && ev.Command == cmSelectWindowNum && ev.InfoInt == Number &&
               (Options & ofSelectable)) {
        Select();
        ClearEvent(ev);
    }
}

void TWindow::SetState(uint16_t aState, bool enable) {
    TGroup::SetState(aState, enable);
    // The nested call carries sfActive alone, so it does not come back to this branch.
    if (aState & sfSelected) SetState(sfActive, enable);
}

void TWindow::SizeLimits(TPoint& min, TPoint& max) {
    TView::SizeLimits(min, max);
    min = MinWinSize;
}

const TStreamRec RFrame = StreamRecOf<TFrame>(otFrame);
const TStreamRec RWindow = StreamRecOf<TWindow>(otWindow);

void RegisterViews() {
    RegisterType(RView);
    RegisterType(RFrame);
    RegisterType(RGroup);
    RegisterType(RWindow);
    RegisterType(RScrollBar);
    RegisterType(RScroller);
    RegisterType(RListViewer);
}

} // namespace ui
