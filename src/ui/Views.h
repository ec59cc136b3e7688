#pragma once
// Views and groups: geometry, draw buffers, palettes, the command set, TView, TGroup,
// TFrame and TWindow.
//
// Ownership: a group owns the views inserted into it and destroys them with itself;
// destroying an inserted view removes it from its owner first. Everything runs on the
// event-loop thread.
//
// Drawing: a view writes cells through WriteBuf/WriteLine/WriteChar/WriteStr. Each cell
// travels up the owner chain; a cell covered by a visible view in front of the writer is
// dropped, a cell under a front view's shadow takes attribute 0x08. A group with a Buffer
// stores the cell there; the application's Buffer is the screen. Views never touch the
// screen driver.
//
// Colours: a colour index goes through the view's palette, then each owner's, up to the
// application palette; an index beyond a palette gives ErrorAttr.
#include <array>
#include <bitset>
#include <functional>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "ui/Drivers.h"
#include "ui/Objects.h"

namespace ui {

struct TRect {
    TPoint A{};
    TPoint B{};

    TRect() = default;
    TRect(int ax, int ay, int bx, int by) : A{ax, ay}, B{bx, by} {}
    TRect(TPoint a, TPoint b) : A(a), B(b) {}

    void Assign(int ax, int ay, int bx, int by) { A = {ax, ay}; B = {bx, by}; }
    void Move(int dx, int dy) { A.X += dx; A.Y += dy; B.X += dx; B.Y += dy; }
    void Grow(int dx, int dy) { A.X -= dx; A.Y -= dy; B.X += dx; B.Y += dy; }
    // Intersection; an empty result is normalised to A = B.
    void Intersect(const TRect& r);
    void Union(const TRect& r);
    bool Contains(TPoint p) const { return p.X >= A.X && p.X < B.X && p.Y >= A.Y && p.Y < B.Y; }
    bool Equals(const TRect& r) const { return A == r.A && B == r.B; }
    bool Empty() const { return A.X >= B.X || A.Y >= B.Y; }
    friend bool operator==(const TRect&, const TRect&) = default;
};

// Number of characters shown for a text with ~hot key~ markers (the tildes don't count).
int CStrLen(std::string_view s);
// The hot-key character of a ~marked~ text, upper case; 0 when there is none.
char HotKey(std::string_view s);
// Upper case of a CP437 character, also for the German umlauts.
char UpCase(char c);

inline constexpr int MaxViewWidth = 132;

// One row of cells (character low byte, attribute high byte).
class TDrawBuffer {
public:
    uint16_t Data[MaxViewWidth]{};

    // count cells from indent: the character (0 keeps the character) and the attribute
    // (0 keeps the attribute).
    void MoveChar(int indent, char c, uint8_t attr, int count);
    // Text with attribute (0 keeps the attributes).
    void MoveStr(int indent, std::string_view s, uint8_t attr);
    // Text with ~hot key~ markers: outside the tildes the low byte of attrs, inside the
    // high byte.
    void MoveCStr(int indent, std::string_view s, uint16_t attrs);
    // count characters from source with attribute (0 keeps the attributes).
    void MoveBuf(int indent, const void* source, uint8_t attr, int count);
    void PutAttribute(int indent, uint8_t attr);
    void PutChar(int indent, char c);
    uint16_t& operator[](int i) { return Data[i]; }
    const uint16_t& operator[](int i) const { return Data[i]; }
};

// A palette: entries 1..Length, each an index into the owner's palette (the application
// palette holds attributes). Empty (Data nullptr) means "no palette of its own".
struct TPalette {
    const uint8_t* Data = nullptr;
    int Length = 0;

    constexpr TPalette() = default;
    constexpr TPalette(const uint8_t* data, int length) : Data(data), Length(length) {}
    template <std::size_t N>
    constexpr TPalette(const std::array<uint8_t, N>& a) : Data(a.data()), Length(static_cast<int>(N)) {}
    template <std::size_t N>
    constexpr TPalette(const uint8_t (&a)[N]) : Data(a), Length(static_cast<int>(N)) {}
    constexpr bool Empty() const { return Data == nullptr; }
    // Entry i (1-based).
    constexpr uint8_t operator[](int i) const { return Data[i - 1]; }
};

inline constexpr uint8_t ErrorAttr = 0xCF;
inline constexpr uint8_t ShadowAttr = 0x08;
inline constexpr TPoint ShadowSize{2, 1};

// Commands.
enum : uint16_t {
    cmValid = 0, cmQuit = 1, cmError = 2, cmMenu = 3, cmClose = 4, cmZoom = 5, cmResize = 6,
    cmNext = 7, cmPrev = 8, cmHelp = 9, cmOK = 10, cmCancel = 11, cmYes = 12, cmNo = 13,
    cmDefault = 14,
    cmCut = 20, cmCopy = 21, cmPaste = 22, cmUndo = 23, cmClear = 24, cmTile = 25, cmCascade = 26,
    // Broadcasts.
    cmReceivedFocus = 50, cmReleasedFocus = 51, cmCommandSetChanged = 52,
    cmScrollBarChanged = 53, cmScrollBarClicked = 54, cmSelectWindowNum = 55,
    cmListItemSelected = 56, cmRecordHistory = 60, cmGrabDefault = 61, cmReleaseDefault = 62,
};

// State flags (TView::State).
enum : uint16_t {
    sfVisible = 0x001, sfCursorVis = 0x002, sfCursorIns = 0x004, sfShadow = 0x008,
    sfActive = 0x010, sfSelected = 0x020, sfFocused = 0x040, sfDragging = 0x080,
    sfDisabled = 0x100, sfModal = 0x200, sfDefault = 0x400, sfExposed = 0x800,
};

// Option flags (TView::Options).
enum : uint16_t {
    ofSelectable = 0x001, ofTopSelect = 0x002, ofFirstClick = 0x004, ofFramed = 0x008,
    ofPreProcess = 0x010, ofPostProcess = 0x020, ofBuffered = 0x040, ofTileable = 0x080,
    ofCenterX = 0x100, ofCenterY = 0x200, ofCentered = 0x300, ofValidate = 0x400,
};

// Grow modes (TView::GrowMode).
enum : uint8_t {
    gfGrowLoX = 0x01, gfGrowLoY = 0x02, gfGrowHiX = 0x04, gfGrowHiY = 0x08,
    gfGrowAll = 0x0F, gfGrowRel = 0x10,
};

// Drag modes (TView::DragMode).
enum : uint8_t {
    dmDragMove = 0x01, dmDragGrow = 0x02, dmLimitLoX = 0x10, dmLimitLoY = 0x20,
    dmLimitHiX = 0x40, dmLimitHiY = 0x80, dmLimitAll = 0xF0,
};

// Help contexts.
enum : uint16_t { hcNoContext = 0, hcDragging = 1 };

// Event masks.
inline constexpr uint16_t positionalEvents = evMouse;
inline constexpr uint16_t focusedEvents = evKeyboard | evCommand;

// The set of enabled commands. Only 0..255 can be disabled.
class TCommandSet {
public:
    TCommandSet() = default;
    TCommandSet(std::initializer_list<uint16_t> cmds) { for (auto c : cmds) EnableCmd(c); }
    bool Has(uint16_t cmd) const { return cmd > 255 || bits_.test(cmd); }
    void EnableCmd(uint16_t cmd) { if (cmd <= 255) bits_.set(cmd); }
    void DisableCmd(uint16_t cmd) { if (cmd <= 255) bits_.reset(cmd); }
    void EnableCmd(const TCommandSet& s) { bits_ |= s.bits_; }
    void DisableCmd(const TCommandSet& s) { bits_ &= ~s.bits_; }
    bool IsEmpty() const { return bits_.none(); }
    static TCommandSet All() { TCommandSet s; s.bits_.set(); return s; }
    friend bool operator==(const TCommandSet&, const TCommandSet&) = default;

private:
    std::bitset<256> bits_;
};

class TGroup;

// Stream type numbers of the framework's views.
inline constexpr uint16_t otView = 1, otFrame = 2, otScrollBar = 3, otScroller = 4,
                          otListViewer = 5, otGroup = 6, otWindow = 7;

class TView : public TStreamable {
public:
    TGroup* Owner = nullptr;
    TView* Next = nullptr;
    TPoint Origin{};
    TPoint Size{};
    TPoint Cursor{};
    uint8_t GrowMode = 0;
    uint8_t DragMode = dmLimitLoY;
    uint16_t HelpCtx = hcNoContext;
    uint16_t State = sfVisible;
    uint16_t Options = 0;
    uint16_t EventMask = evMouseDown | evKeyDown | evCommand;

    explicit TView(const TRect& bounds);
    explicit TView(TStream& s);
    ~TView() override;
    void Store(TStream& s) const override;

    // Geometry.
    TRect GetBounds() const;
    TRect GetExtent() const;
    TRect GetClipRect() const;
    void SetBounds(const TRect& bounds);
    virtual void ChangeBounds(const TRect& bounds);
    virtual void CalcBounds(TRect& bounds, TPoint delta);
    virtual void SizeLimits(TPoint& min, TPoint& max);
    void Locate(TRect bounds);
    void MoveTo(int x, int y);
    void GrowTo(int x, int y);
    TPoint MakeGlobal(TPoint source) const;
    TPoint MakeLocal(TPoint source) const;
    bool MouseInView(TPoint mouse) const;
    bool ContainsMouse(const TEvent& ev) const;
    // Moves or resizes the view with the mouse or the arrow keys.
    void DragView(TEvent& ev, uint8_t mode, TRect limits, TPoint minSize, TPoint maxSize);

    // Drawing.
    virtual void Draw();
    void DrawView();
    bool Exposed() const;
    void WriteBuf(int x, int y, int w, int h, const void* buf);
    // From a draw buffer: at most MaxViewWidth cells a row.
    void WriteBuf(int x, int y, int w, int h, const TDrawBuffer& b) {
        WriteBuf(x, y, w < MaxViewWidth ? w : MaxViewWidth, h, b.Data);
    }
    void WriteLine(int x, int y, int w, int h, const void* buf);
    void WriteLine(int x, int y, int w, int h, const TDrawBuffer& b) {
        WriteLine(x, y, w < MaxViewWidth ? w : MaxViewWidth, h, b.Data);
    }
    void WriteChar(int x, int y, char c, uint8_t color, int count);
    void WriteStr(int x, int y, std::string_view s, uint8_t color);
    virtual TPalette GetPalette() const;
    uint8_t MapColor(uint8_t color) const;
    // Low byte maps color & 0xFF, high byte (when not 0) maps color >> 8.
    uint16_t GetColor(uint16_t color) const;

    // Cursor.
    void SetCursor(int x, int y);
    void ShowCursor();
    void HideCursor();
    void NormalCursor();
    void BlockCursor();

    // State.
    void Show();
    void Hide();
    virtual void SetState(uint16_t aState, bool enable);
    bool GetState(uint16_t aState) const;
    void Select();
    bool Focus();
    void MakeFirst();
    void PutInFrontOf(TView* target);
    TView* Prev() const;
    TView* NextView() const; // nullptr after the owner's last view
    TView* PrevView() const;
    TView* TopView();

    // Events.
    virtual void HandleEvent(TEvent& ev);
    void ClearEvent(TEvent& ev);
    virtual void GetEvent(TEvent& ev);
    virtual void PutEvent(TEvent& ev);
    bool EventAvail();
    bool MouseEvent(TEvent& ev, uint16_t mask);
    void KeyEvent(TEvent& ev);

    // Modal execution.
    virtual uint16_t Execute();
    virtual void EndModal(uint16_t command);
    virtual bool Valid(uint16_t command);

    // Data transfer.
    virtual uint16_t DataSize();
    virtual void GetData(void* rec);
    virtual void SetData(const void* rec);

    virtual uint16_t GetHelpCtx();
    virtual void Awaken() {}

    // The global command set.
    static TCommandSet CurCommandSet;
    static bool CommandSetChanged;
    static bool CommandEnabled(uint16_t command);
    static void EnableCommands(const TCommandSet& commands);
    static void DisableCommands(const TCommandSet& commands);
    static void EnableCommand(uint16_t command);
    static void DisableCommand(uint16_t command);
    static void GetCommands(TCommandSet& commands);
    static void SetCommands(const TCommandSet& commands);
    static void SetCmdState(const TCommandSet& commands, bool enable);

    // Nested stream view references (a label's link, a scroller's bars), valid only
    // inside the owner's Store and load constructor. The owner's load constructor sets
    // the pointer once all its subviews are there; a reference to no sibling of type T, or
    // one outside any group, fails the stream.
    void PutPeerViewPtr(TStream& s, const TView* p) const;
    template <class T> void GetPeerViewPtr(TStream& s, T*& p) {
        p = nullptr;
        deferPeer(s, s.ReadWord(), [&p](TView* v) {
            p = dynamic_cast<T*>(v);
            return p != nullptr;
        });
    }

protected:
    void DrawHide(TView* lastView);
    void DrawShow(TView* lastView);
    void DrawUnderView(bool doShadow, TView* lastView);
    void DrawCursor();
    void ResetCursor();
    // Notes a peer reference for the group being loaded; set(view) stores it and says
    // whether the view fits. A view destroyed before its group is complete takes its
    // notes with it.
    void deferPeer(TStream& s, uint16_t index, std::function<bool(TView*)> set);

private:
    // WriteBuf and WriteLine: h rows of w cells, the source advancing rowStride cells a row
    // (w for a block, 0 for one line repeated), clipped to the view.
    void writeRows(int x, int y, int w, int h, const uint16_t* cells, int rowStride);
};

// Current-view change modes.
enum class SelectMode { NormalSelect, EnterSelect, LeaveSelect };

// Group event phases.
enum PhaseType : uint8_t { phFocused, phPreProcess, phPostProcess };

class TGroup : public TView {
public:
    TView* Last = nullptr;    // the back view; Last->Next is the front view
    TView* Current = nullptr; // the selected subview
    PhaseType Phase = phFocused;
    uint16_t* Buffer = nullptr; // drawing of the whole group, Size.X * Size.Y cells
    uint16_t EndState = 0;
    TRect Clip{};

    explicit TGroup(const TRect& bounds);
    explicit TGroup(TStream& s);
    ~TGroup() override;
    void Store(TStream& s) const override;

    TView* First() const;
    void Insert(TView* p);
    void InsertBefore(TView* p, TView* target);
    void Delete(TView* p);
    // Destroys every subview.
    void ClearSubViews();
    int IndexOf(const TView* p) const; // 1-based from the front; 0 when not a subview
    TView* At(int index) const;

    // Iteration front to back.
    template <class F> void ForEach(F&& action) {
        TView* p = Last;
        if (p == nullptr) return;
        TView* stop = Last;
        p = p->Next;
        for (;;) {
            TView* next = p->Next;
            bool wasLast = (p == stop);
            action(p);
            if (wasLast || Last == nullptr) break;
            p = next;
        }
    }
    template <class F> TView* FirstThat(F&& test) const {
        if (Last == nullptr) return nullptr;
        TView* p = Last;
        do {
            p = p->Next;
            if (test(p)) return p;
        } while (p != Last);
        return nullptr;
    }
    TView* FirstMatch(uint16_t aState, uint16_t aOptions) const;

    void SetCurrent(TView* p, SelectMode mode);
    void ResetCurrent();
    TView* FindNext(bool forwards) const;
    bool FocusNext(bool forwards);
    void SelectNext(bool forwards);

    void Draw() override;
    void Redraw();
    void Lock() { ++lockFlag_; }
    void Unlock();
    void ChangeBounds(const TRect& bounds) override;
    void SetState(uint16_t aState, bool enable) override;
    void HandleEvent(TEvent& ev) override;
    void EventError(TEvent& ev);
    uint16_t Execute() override;
    uint16_t ExecView(TView* p);
    void EndModal(uint16_t command) override;
    bool Valid(uint16_t command) override;
    uint16_t DataSize() override;
    void GetData(void* rec) override;
    void SetData(const void* rec) override;
    uint16_t GetHelpCtx() override;
    void Awaken() override;

    // References to own subviews inside Store and the load constructor (1-based index
    // from the front, 0 for nullptr). An index past the subviews or a subview that is no T
    // fails the stream and gives nullptr.
    void PutSubViewPtr(TStream& s, const TView* p) const { s.WriteWord(static_cast<uint16_t>(IndexOf(p))); }
    template <class T> void GetSubViewPtr(TStream& s, T*& p) const {
        const uint16_t index = s.ReadWord();
        p = index <= IndexOf(Last) ? dynamic_cast<T*>(At(index)) : nullptr;
        if (index != 0 && p == nullptr) s.Error(stReadError, 0);
    }

    // A subview's cells on their way to the screen (group-local coordinates).
    void writeFromChild(const TView* child, int x, int y, const uint16_t* cells, int count);
    void redrawArea(const TRect& area);

    // List surgery without drawing (PutInFrontOf, streams).
    void insertView(TView* p, TView* target);
    void removeView(TView* p);

protected:
    void getBuffer();
    void freeBuffer();
    bool ownsBuffer_ = true;
    int lockFlag_ = 0;

private:
    // Calls transfer(view, offset) for each subview in insertion order, the layout of the
    // group's data record, with the view's byte offset in that record.
    template <class F> void forEachDataView(F&& transfer);
};

// Frame of a window: border, title, close icon, zoom icon; drags the window.
class TFrame : public TView {
public:
    explicit TFrame(const TRect& bounds);
    explicit TFrame(TStream& s) : TView(s) {}
    void Draw() override;
    TPalette GetPalette() const override;
    void HandleEvent(TEvent& ev) override;
    void SetState(uint16_t aState, bool enable) override;
};

class TScrollBar; // ui/Scrollers.h

// Window flags and palettes.
enum : uint8_t { wfMove = 0x01, wfGrow = 0x02, wfClose = 0x04, wfZoom = 0x08 };
enum : int16_t { wnNoNumber = 0 };
enum : int16_t { wpBlueWindow = 0, wpCyanWindow = 1, wpGrayWindow = 2 };
inline constexpr TPoint MinWinSize{16, 6};

class TWindow : public TGroup {
public:
    uint8_t Flags = wfMove | wfGrow | wfClose | wfZoom;
    TRect ZoomRect{};
    int16_t Number = wnNoNumber;
    int16_t Palette = wpBlueWindow;
    TFrame* Frame = nullptr;
    std::string Title;

    TWindow(const TRect& bounds, std::string_view title, int16_t number);
    explicit TWindow(TStream& s);
    void Store(TStream& s) const override;

    virtual void Close();
    virtual std::string GetTitle(int maxSize);
    virtual void InitFrame();
    virtual void Zoom();
    TPalette GetPalette() const override;
    void HandleEvent(TEvent& ev) override;
    void SetState(uint16_t aState, bool enable) override;
    void SizeLimits(TPoint& min, TPoint& max) override;
};

// Sends an event to receiver's HandleEvent; returns the event's InfoPtr when a view
// handled (cleared) it, else nullptr.
void* Message(TView* receiver, uint16_t what, uint16_t command, void* infoPtr);

// The modal view currently running (nullptr: none yet).
extern TView* TheTopView;

// Application palettes and the view palettes that select from them.
extern const std::array<uint8_t, 8> CBlueWindow, CCyanWindow, CGrayWindow;
extern const std::array<uint8_t, 5> CFrame;

// Stream registration records and their registration.
extern const TStreamRec RView, RFrame, RGroup, RWindow;
void RegisterViews();

} // namespace ui
