// The application object: palettes, desktop, the event source with the status line's
// key translation, idle processing and the screen flush after each loop pass.
#include "ui/App.h"

#include "platform/Bios.h"
#include "ui/Dialogs.h"
#include "ui/Validate.h"

namespace ui {

// clang-format off
const std::array<uint8_t, 127> CAppColor{
    0x71, 0x70, 0x78, 0x74, 0x20, 0x28, 0x24, 0x17, 0x1F, 0x1A, 0x31, 0x31, 0x1E, 0x71, 0x1F, 0x37,
    0x3F, 0x3A, 0x13, 0x13, 0x3E, 0x21, 0x3F, 0x70, 0x7F, 0x7A, 0x13, 0x13, 0x70, 0x7F, 0x7E, 0x70,
    0x7F, 0x7A, 0x13, 0x13, 0x70, 0x70, 0x7F, 0x7E, 0x20, 0x2B, 0x2F, 0x78, 0x2E, 0x70, 0x30, 0x3F,
    0x3E, 0x1F, 0x2F, 0x1A, 0x20, 0x72, 0x31, 0x31, 0x30, 0x2F, 0x3E, 0x31, 0x13, 0x38, 0x00, 0x17,
    0x1F, 0x1A, 0x71, 0x71, 0x1E, 0x17, 0x1F, 0x1E, 0x20, 0x2B, 0x2F, 0x78, 0x2E, 0x10, 0x30, 0x3F,
    0x3E, 0x70, 0x2F, 0x7A, 0x20, 0x12, 0x31, 0x31, 0x30, 0x2F, 0x3E, 0x31, 0x13, 0x38, 0x00, 0x37,
    0x3F, 0x3A, 0x13, 0x13, 0x3E, 0x30, 0x3F, 0x3E, 0x20, 0x2B, 0x2F, 0x78, 0x2E, 0x30, 0x70, 0x7F,
    0x7E, 0x1F, 0x2F, 0x1A, 0x20, 0x32, 0x31, 0x71, 0x70, 0x2F, 0x7E, 0x71, 0x13, 0x38, 0x00,
};
// Desktop and menus (1-7), blue, cyan and gray windows (8-31), then the same dialog
// block for gray, blue and cyan dialogs (32-63, 64-95, 96-127).
#define VELMORA_BW_DIALOG \
    0x70, 0x7F, 0x7F, 0x70, 0x07, 0x70, 0x70, 0x7F, 0x7F, 0x07, 0x0F, 0x0F, 0x78, 0x0F, 0x78, 0x07, \
    0x0F, 0x0F, 0x0F, 0x70, 0x0F, 0x07, 0x70, 0x70, 0x70, 0x07, 0x70, 0x0F, 0x07, 0x07, 0x08, 0x00
// Entry n of the palette sits at array index n - 1. The rows hold 7 + 3 * 8 + 3 * 32 = 127
// entries. Too many initialisers fail to compile, but a missing one shifts every later colour and
// leaves a zero at the end.
const std::array<uint8_t, 127> CAppBlackWhite{
    0x70, 0x70, 0x78, 0x7F, 0x07, 0x07, 0x0F,
    0x07, 0x0F, 0x07, 0x70, 0x70, 0x07, 0x70, 0x0F,
    0x07, 0x0F, 0x07, 0x70, 0x70, 0x07, 0x70, 0x0F,
    0x70, 0x7F, 0x7F, 0x70, 0x07, 0x70, 0x07, 0x0F,
    VELMORA_BW_DIALOG, VELMORA_BW_DIALOG, VELMORA_BW_DIALOG,
};
#undef VELMORA_BW_DIALOG
#define VELMORA_MONO_DIALOG \
    0x70, 0x70, 0x70, 0x07, 0x07, 0x70, 0x70, 0x70, 0x0F, 0x07, 0x07, 0x0F, 0x70, 0x0F, 0x70, 0x07, \
    0x0F, 0x0F, 0x07, 0x70, 0x07, 0x07, 0x70, 0x07, 0x07, 0x07, 0x70, 0x0F, 0x07, 0x07, 0x00, 0x00
// Same layout as CAppBlackWhite, so one entry number means the same screen element in whichever
// palette GetPalette picks.
const std::array<uint8_t, 127> CAppMonochrome{
    0x70, 0x07, 0x07, 0x0F, 0x70, 0x70, 0x70,
    0x07, 0x0F, 0x07, 0x70, 0x70, 0x07, 0x70, 0x00,
    0x07, 0x0F, 0x07, 0x70, 0x70, 0x07, 0x70, 0x00,
    0x70, 0x70, 0x70, 0x07, 0x07, 0x70, 0x07, 0x00,
    VELMORA_MONO_DIALOG, VELMORA_MONO_DIALOG, VELMORA_MONO_DIALOG,
};
#undef VELMORA_MONO_DIALOG
// clang-format on

namespace {
const std::array<uint8_t, 1> CBackground{1};
bool screenChanged = false;
// Defaulted equality compares all four fields. focusedCursor returns the untouched default for
// every hidden case, so two hidden cursors compare equal and cause no flush.
struct CursorState {
    int x = -1, y = -1;
    bool visible = false, insert = false;
    friend bool operator==(const CursorState&, const CursorState&) = default;
};
CursorState shownCursor;
// False until a cursor has been sent; Init clears it again so that the next flush sends the cursor
// even if it equals shownCursor.
bool cursorKnown = false;

// Where the focused view's cursor shows, if it is visible and not covered.
CursorState focusedCursor() {
    CursorState c;
    if (Application == nullptr) return c;
    TView* v = Application;
    // Follows Current down to the innermost view; a group without a current subview ends the walk
    // and is itself the candidate.
    while (auto* g = dynamic_cast<TGroup*>(v)) {
        if (g->Current == nullptr) break;
        v = g->Current;
    }
    const uint16_t need = sfVisible | sfCursorVis | sfFocused;
    if (v == Application || (v->State & need) != need) return c;
    TPoint p = v->Cursor;
    if (p.X < 0 || p.Y < 0 || p.X >= v->Size.X || p.Y >= v->Size.Y) return c;
    // Climbs to the root, turning p into each owner's coordinates. A cursor at (2,1) in a view at
    // (5,3), in a window at (10,4), on a desktop at (0,1), becomes (7,4), then (17,8), then
    // (17,9). Being clipped by an owner at one level is enough to hide it.
    for (TView* cur = v; cur->Owner != nullptr; cur = cur->Owner) {
        TGroup* o = cur->Owner;
        p += cur->Origin;
        if (!(o->State & sfVisible) || !o->GetExtent().Contains(p)) return c;
        // The subviews listed before cur lie in front of it; a visible one over p covers the
        // cursor.
        for (TView* q = o->First(); q != nullptr && q != cur; q = q->NextView())
            if ((q->State & sfVisible) && q->GetBounds().Contains(p)) return c;
    }
    c.x = p.X;
    c.y = p.Y;
    c.visible = true;
    c.insert = (v->State & sfCursorIns) != 0;
    return c;
}
} // namespace

int AppPalette = apColor;
TProgram* Application = nullptr;
TDeskTop* DeskTop = nullptr;
TMenuBar* MenuBar = nullptr;
TStatusLine* StatusLine = nullptr;
TEvent TProgram::Pending{};

void MarkScreenChanged() { screenChanged = true; }

// Returns true only when something was pushed, which GetEvent uses to tell busy passes from still
// ones. Without a running driver the change flag stays set, so the change goes out once a driver
// runs.
bool FlushChangedScreen() {
    if (!ScreenDriverRunning()) return false;
    CursorState c = focusedCursor();
    bool cursorChanged = !cursorKnown || !(c == shownCursor);
    if (cursorChanged) {
        // A hidden cursor carries -1,-1, so 0,0 is passed in its place.
        SetHardwareCursor(c.visible ? c.x : 0, c.visible ? c.y : 0, c.visible, c.insert);
        shownCursor = c;
        cursorKnown = true;
    }
    // A cursor move alone also needs the flush, because FlushScreen is what brings the cursor to
    // the driver.
    if (screenChanged || cursorChanged) {
        screenChanged = false;
        FlushScreen();
        return true;
    }
    return false;
}

// ---- TBackground, TDeskTop ------------------------------------------------------------------

TBackground::TBackground(const TRect& bounds, char pattern) : TView(bounds), Pattern(pattern) {
    GrowMode = gfGrowHiX | gfGrowHiY;
}

// Reads in the order Store writes: the base view first, then the pattern as one byte.
TBackground::TBackground(TStream& s) : TView(s) { Pattern = static_cast<char>(s.ReadByte()); }

void TBackground::Store(TStream& s) const {
    TView::Store(s);
    s.WriteByte(static_cast<uint8_t>(Pattern));
}

void TBackground::Draw() {
    // Builds a single row of the pattern and lets WriteLine repeat it over the full height.
    TDrawBuffer b;
    b.MoveChar(0, Pattern, static_cast<uint8_t>(GetColor(1)), Size.X);
    WriteLine(0, 0, Size.X, Size.Y, b);
}

TPalette TBackground::GetPalette() const { return CBackground; }

TDeskTop::TDeskTop(const TRect& bounds) : TGroup(bounds) {
    GrowMode = gfGrowHiX | gfGrowHiY;
    // Called from a constructor, this runs TDeskTop's own InitBackground, never an override in a
    // derived class.
    InitBackground();
    if (Background != nullptr) Insert(Background);
}

// The group base has to load first: Background is a reference to one of its subviews, so it is not
// inserted a second time here.
TDeskTop::TDeskTop(TStream& s) : TGroup(s) { GetSubViewPtr(s, Background); }

void TDeskTop::Store(TStream& s) const {
    TGroup::Store(s);
    PutSubViewPtr(s, Background);
}

// 0xB0 is the light shade character of code page 437.
void TDeskTop::InitBackground() { Background = new TBackground(GetExtent(), '\xB0'); }

void TDeskTop::HandleEvent(TEvent& ev) {
    TGroup::HandleEvent(ev);
    if (ev.What != evCommand) return;
    switch (ev.Command) {
    case cmNext:
        // The command is cleared even when the current view refuses to give up the focus, so
        // nothing further on acts on it.
        if (Valid(cmReleasedFocus)) SelectNext(false);
        ClearEvent(ev);
        break;
    case cmPrev:
        // Puts the current window directly in front of the background, which is behind all the
        // other windows.
        if (Valid(cmReleasedFocus) && Current != nullptr) Current->PutInFrontOf(Background);
        ClearEvent(ev);
        break;
    default:
        break;
    }
}

// ---- TProgram -------------------------------------------------------------------------------

TProgram::TProgram() : TGroup(TRect(0, 0, ScreenWidth, ScreenHeight)) {
    Application = this;
    State = sfVisible | sfSelected | sfFocused | sfModal | sfExposed;
    Options = 0;
}

TProgram::~TProgram() {
    // The subviews go first; the globals that point to them are cleared right after, so no
    // dangling pointer stays behind.
    ClearSubViews();
    DeskTop = nullptr;
    MenuBar = nullptr;
    StatusLine = nullptr;
    TheTopView = nullptr;
    Pending = TEvent{};
    // The buffer is the screen's own cell memory, which Init marked as not owned, so the group
    // must not keep hold of it.
    Buffer = nullptr;
    if (Application == this) Application = nullptr;
}

void TProgram::Init() {
    if (initialised_) return;
    initialised_ = true;
    ownsBuffer_ = false;
    Buffer = ScreenCells();
    cursorKnown = false;
    InitScreen();
    InitDeskTop();
    InitStatusLine();
    InitMenuBar();
    if (DeskTop != nullptr) Insert(DeskTop);
    if (StatusLine != nullptr) Insert(StatusLine);
    if (MenuBar != nullptr) Insert(MenuBar);
    Redraw();
    MarkScreenChanged();
}

void TProgram::InitScreen() {}

void TProgram::InitDeskTop() {
    // With 25 rows the desktop gets rows 1 to 23 (B.Y = 24 is exclusive); row 0 is left to the
    // menu bar and row 24 to the status line.
    TRect r = GetExtent();
    ++r.A.Y;
    --r.B.Y;
    DeskTop = new TDeskTop(r);
}

void TProgram::InitMenuBar() {
    TRect r = GetExtent();
    r.B.Y = r.A.Y + 1;
    MenuBar = new TMenuBar(r, NewMenu(nullptr));
}

void TProgram::InitStatusLine() {
    TRect r = GetExtent();
    r.A.Y = r.B.Y - 1;
    // One definition covers every help context from 0 to 0xFFFF. The entries with empty text show
    // nothing but still turn their key into a command.
    StatusLine = new TStatusLine(
        r, NewStatusDef(0, 0xFFFF,
                        NewStatusKey("~Alt-X~ Beenden", kbAltX, cmQuit,
                                     NewStatusKey("", kbF10, cmMenu,
                                                  NewStatusKey("", kbAltF3, cmClose,
                                                               NewStatusKey("", kbF5, cmZoom, nullptr)))),
                        nullptr));
}

void TProgram::Idle() {
    if (StatusLine != nullptr) StatusLine->Update();
    if (CommandSetChanged) {
        // Cleared before the broadcast, so a command change made by a receiver is kept for the
        // next idle pass.
        CommandSetChanged = false;
        Message(this, evBroadcast, cmCommandSetChanged, nullptr);
    }
}

bool TProgram::CanMoveFocus() { return DeskTop == nullptr || DeskTop->Valid(cmReleasedFocus); }

// Takes ownership of p: it is deleted here after running, or by ValidView when invalid, so the
// caller must not touch it afterwards. A null or invalid dialog gives cmCancel, and data is
// written back only when the result is not cmCancel.
uint16_t TProgram::ExecuteDialog(TDialog* p, void* data) {
    uint16_t c = cmCancel;
    if (ValidView(p) != nullptr) {
        if (data != nullptr) p->SetData(data);
        c = DeskTop != nullptr ? DeskTop->ExecView(p) : ExecView(p);
        if (c != cmCancel && data != nullptr) p->GetData(data);
        delete p;
    }
    return c;
}

// While the run is to end, every loop that waits for an event gets one that ends it: a
// held mouse button is released (drag loops wait for that), otherwise Esc closes menus
// and dialogs. What the user still types is no longer read.
static void WindingDownEvent(TEvent& ev) {
    ev = TEvent{};
    ev.Where = MouseWhere;
    if (MouseButtons != 0) {
        ev.What = evMouseUp;
        ev.Buttons = MouseButtons;
        // Forgetting the buttons makes the next call deliver Esc, so a drag loop ends first and
        // the dialog around it after that.
        MouseButtons = 0;
        return;
    }
    ev.What = evKeyDown;
    ev.KeyCode = kbEsc;
}

// Sources are tried in order: the pending event, the mouse, the keyboard, then idle work. The
// flush at the top shows what the previous event drew before anything waits.
void TProgram::GetEvent(TEvent& ev) {
    if (FlushChangedScreen()) stillPasses_ = 0;
    if (EndRequested()) {
        Pending = TEvent{};
        WindingDownEvent(ev);
        return;
    }
    if (Pending.What != evNothing) {
        ev = Pending;
        Pending = TEvent{};
    } else {
        GetMouseEvent(ev);
        if (ev.What == evNothing) {
            GetKeyEvent(ev);
            if (ev.What == evNothing) {
                Idle();
                // Idle may have redrawn something, so the screen is flushed again before waiting;
                // a flush restarts the count of still passes.
                stillPasses_ = FlushChangedScreen() ? 0 : stillPasses_ + 1;
                // Gives the CPU away until input may be there. The idle pass comes about
                // every 5 ms; on the main screen, once a few passes in a row changed
                // nothing, it may come less often (no dialog's control loop runs there).
                IdleWaitForInput(TheTopView == nullptr && stillPasses_ >= kStillPassesBeforeSlowIdle);
            }
        }
    }
    if (ev.What != evNothing) stillPasses_ = 0;
    if (StatusLine != nullptr) {
        // The status line sees key presses before the views do and may change ev in place into a
        // command. A mouse press goes to it only if it is the first subview under the mouse.
        if ((ev.What & evKeyDown) ||
            ((ev.What & evMouseDown) && FirstThat([&](TView* p) { return p->ContainsMouse(ev); }) == StatusLine))
            StatusLine->HandleEvent(ev);
    }
}

TPalette TProgram::GetPalette() const {
    switch (AppPalette) {
    case apBlackWhite: return CAppBlackWhite;
    case apMonochrome: return CAppMonochrome;
    default: return CAppColor;
    }
}

// Alt-1 to Alt-9 ask the desktop for the window of that number, sent as an integer in the pointer
// argument (Alt-3 sends 3). If no window answers, the key goes on to the subviews. cmQuit is
// checked last, so a subview can consume it first.
void TProgram::HandleEvent(TEvent& ev) {
    if (ev.What == evKeyDown) {
        char c = GetAltChar(ev.KeyCode);
        if (c >= '1' && c <= '9' && DeskTop != nullptr) {
            if (Message(DeskTop, evBroadcast, cmSelectWindowNum, reinterpret_cast<void*>(static_cast<intptr_t>(c - '0'))) !=
                nullptr)
                ClearEvent(ev);
        }
    }
    TGroup::HandleEvent(ev);
    if (ev.What == evCommand && ev.Command == cmQuit) {
        EndModal(cmQuit);
        ClearEvent(ev);
    }
}

// Takes ownership of p. It is deleted when it is invalid, when the focus cannot move or when there
// is no desktop, so only the returned pointer may be used.
TWindow* TProgram::InsertWindow(TWindow* p) {
    if (ValidView(p) != nullptr) {
        if (CanMoveFocus() && DeskTop != nullptr) {
            DeskTop->Insert(p);
            return p;
        }
        delete p;
    }
    return nullptr;
}

// There is one slot: a second call before the next GetEvent overwrites the first event.
void TProgram::PutEvent(TEvent& ev) { Pending = ev; }

void TProgram::Run() {
    if (!initialised_) Init();
    Execute();
}

// Deletes a view that fails its check, so callers must go on with the result and not with p.
TView* TProgram::ValidView(TView* p) {
    if (p == nullptr) return nullptr;
    if (!p->Valid(cmValid)) {
        delete p;
        return nullptr;
    }
    return p;
}

TApplication::TApplication() = default;
TApplication::~TApplication() = default;

const TStreamRec RBackground = StreamRecOf<TBackground>(otBackground);
const TStreamRec RDeskTop = StreamRecOf<TDeskTop>(otDeskTop);

// Also registers the view, dialog and validator types, so that any dialog the program
// stores can be loaded again whatever else it registers.
void RegisterApp() {
    RegisterViews();
    RegisterDialogs();
    RegisterValidate();
    RegisterType(RBackground);
    RegisterType(RDeskTop);
}

} // namespace ui
