// TDialog and the controls: static text, parameter text, label, button, input line.
#include "ui/Dialogs.h"

#include <algorithm>
#include <cstring>

#include "ui/Validate.h"

namespace ui {

namespace {
// Yields 32 consecutive palette positions: first = 32 gives 32 to 63, 64 gives 64 to 95 and 96
// gives 96 to 127. Counted from 1, the last of these is the final entry of a 127-entry application
// palette, so a fourth range would run off its end.
constexpr std::array<uint8_t, 32> dialogRange(uint8_t first) {
    std::array<uint8_t, 32> a{};
    for (int i = 0; i < 32; ++i) a[i] = static_cast<uint8_t>(first + i);
    return a;
}
const std::array<uint8_t, 1> CStaticText{6};
// Draw picks these by position, counted from 1: text uses entry 1 or 2 and the hot key entry 3 or
// 4. Both hot key entries hold 9, so only the text changes colour when the label lights up.
const std::array<uint8_t, 4> CLabel{7, 8, 9, 9};
// Normal, default, selected, disabled text; normal, default, selected hot key; shadow.
const std::array<uint8_t, 8> CButton{10, 11, 12, 13, 14, 14, 14, 15};
// Passive, active, selected text, arrows.
const std::array<uint8_t, 4> CInputLine{19, 19, 20, 21};
} // namespace

const std::array<uint8_t, 32> CGrayDialog = dialogRange(32);
const std::array<uint8_t, 32> CBlueDialog = dialogRange(64);
const std::array<uint8_t, 32> CCyanDialog = dialogRange(96);

// ---- TDialog --------------------------------------------------------------------------------

TDialog::TDialog(const TRect& bounds, std::string_view title) : TWindow(bounds, title, wnNoNumber) {
    // These assignments run after the TWindow constructor and replace its choices: a dialog can be
    // moved and closed, but keeps its size.
    GrowMode = 0;
    Flags = wfMove | wfClose;
    Palette = dpGrayDialog;
}

TDialog::TDialog(TStream& s) : TWindow(s) {}

// A value other than blue or cyan falls back to gray, so an unexpected number still gives a full
// 32-entry palette.
TPalette TDialog::GetPalette() const {
    switch (Palette) {
    case dpBlueDialog: return CBlueDialog;
    case dpCyanDialog: return CCyanDialog;
    default: return CGrayDialog;
    }
}

// TWindow goes first so the controls see each event before the dialog does. Esc and Enter reach
// the code below only if no control cleared them. They are not acted on here but posted as new
// events: cmCancel returns later through the evCommand branch, and cmDefault reaches the button
// whose AmDefault is set, which then posts its own command.
void TDialog::HandleEvent(TEvent& ev) {
    TWindow::HandleEvent(ev);
    if (ev.What == evKeyDown) {
        if (ev.KeyCode == kbEsc) {
            ev.What = evCommand;
            ev.Command = cmCancel;
            ev.InfoPtr = nullptr;
            // The event is posted before it is cleared, because ClearEvent marks this same object
            // as handled.
            PutEvent(ev);
            ClearEvent(ev);
        } else if (ev.KeyCode == kbEnter) {
            ev.What = evBroadcast;
            ev.Command = cmDefault;
            ev.InfoPtr = nullptr;
            PutEvent(ev);
            ClearEvent(ev);
        }
    } else if (ev.What == evCommand) {
        switch (ev.Command) {
        case cmOK:
        case cmCancel:
        case cmYes:
        case cmNo:
            // Only a modal dialog has a loop to end. Otherwise the command stays uncleared and can
            // travel on to other views.
            if (State & sfModal) {
                EndModal(ev.Command);
                ClearEvent(ev);
            }
            break;
        default:
            break;
        }
    }
}

// Cancel skips the controls, so a user can leave a dialog whose input would be refused. Other
// commands go to TGroup, which asks the views inside, among them TInputLine::Valid.
bool TDialog::Valid(uint16_t command) {
    if (command == cmCancel) return true;
    return TGroup::Valid(command);
}

// ---- TStaticText ------------------------------------------------------------------------------

TStaticText::TStaticText(const TRect& bounds, std::string_view text) : TView(bounds), Text(text) {}

TStaticText::TStaticText(TStream& s) : TView(s) { Text = s.ReadStr(); }

void TStaticText::Store(TStream& s) const {
    TView::Store(s);
    s.WriteStr(Text);
}

TPalette TStaticText::GetPalette() const { return CStaticText; }

// Draw takes its text through this call and not from Text directly, which lets TParamText supply
// formatted text without a Draw of its own.
void TStaticText::GetText(std::string& s) { s = Text; }

// Wraps s into exactly h rows of at most w characters; rows beyond the text stay empty and text
// beyond the last row is dropped. Example: "one two three" with w = 8 gives "one two" and "three",
// because adding the third word would need 13 columns. Positions are 1-based throughout, and p is
// where the next row starts.
std::vector<TStaticText::Row> TStaticText::Layout(std::string_view s, int w, int h) {
    std::vector<Row> rows(static_cast<std::size_t>(std::max(h, 0)));
    const int l = static_cast<int>(s.size());
    auto at = [&](int p) { return s[static_cast<std::size_t>(p - 1)]; }; // 1-based
    int p = 1;
    bool center = false;
    for (int y = 0; y < h; ++y) {
        // Uses continue so that the remaining rows keep their empty defaults. The width test also
        // avoids cutting rows of zero or negative length.
        if (p > l || w <= 0) continue;
        // The mark is looked for at the start of a row and is not shown. Centring then holds for
        // the wrapped rows that follow, until a carriage return ends the paragraph.
        if (at(p) == '\x03') {
            center = true;
            ++p;
        }
        // i is the first character of the row. j remembers where p stood before the latest word
        // was added, which is the place to fall back to if that word does not fit.
        int i = p, j;
        do {
            j = p;
            while (p <= l && at(p) == ' ') ++p;
            while (p <= l && at(p) != ' ' && at(p) != '\x0D') ++p;
        } while (!(p > l || p >= i + w || at(p) == '\x0D'));
        // Drops the last word if it overshoots. When it is the only word, j still equals i and the
        // word is cut at the width: "abcdefghij" with w = 4 becomes "abcd", "efgh", "ij".
        if (p > i + w) p = (j > i) ? j : i + w;
        Row& row = rows[static_cast<std::size_t>(y)];
        if (p > i) row.text = std::string(s.substr(static_cast<std::size_t>(i - 1), static_cast<std::size_t>(p - i)));
        // p - i is the length of the row, so five characters in a width of 8 start at column (8 -
        // 5) / 2 = 1.
        row.column = center ? (w - p + i) / 2 : 0;
        while (p <= l && at(p) == ' ') ++p;
        // A line feed straight after the carriage return belongs to the same break. Two carriage
        // returns in a row leave one blank row, since the next pass stops on the second one at
        // once.
        if (p <= l && at(p) == '\x0D') {
            center = false;
            ++p;
            if (p <= l && at(p) == '\x0A') ++p;
        }
    }
    return rows;
}

void TStaticText::Draw() {
    uint8_t color = static_cast<uint8_t>(GetColor(1));
    std::string s;
    GetText(s);
    auto rows = Layout(s, Size.X, Size.Y);
    // Rows without text are written too, as blanks, so a shorter text leaves nothing of a longer
    // one behind.
    for (int y = 0; y < Size.Y; ++y) {
        TDrawBuffer b;
        b.MoveChar(0, ' ', color, Size.X);
        const Row& r = rows[static_cast<std::size_t>(y)];
        b.MoveStr(r.column, r.text, color);
        WriteLine(0, y, Size.X, 1, b);
    }
}

// ---- TParamText -------------------------------------------------------------------------------

TParamText::TParamText(const TRect& bounds, std::string_view text, int paramCount)
    : TStaticText(bounds, text) {
    TextParams.resize(static_cast<std::size_t>(std::max(paramCount, 0)));
    NumberParams.resize(TextParams.size());
    ParamIsText.resize(TextParams.size());
}

// Only the number of parameters is stored, not their values. After loading, each one counts as the
// number 0 until SetParams is called. A negative count marks the stream as failed and leaves the
// lists empty.
TParamText::TParamText(TStream& s) : TStaticText(s) {
    int16_t n = s.ReadInt();
    if (n < 0) {
        s.Error(stReadError, 0);
        return;
    }
    TextParams.resize(static_cast<std::size_t>(n));
    NumberParams.resize(TextParams.size());
    ParamIsText.resize(TextParams.size());
}

void TParamText::Store(TStream& s) const {
    TStaticText::Store(s);
    s.WriteInt(static_cast<int16_t>(TextParams.size()));
}

// The three lists run in parallel: ParamIsText[i] tells which of the other two holds parameter i.
// Their length follows this call, whatever count the constructor was given. Texts are copied, so
// later redraws do not depend on the caller's strings.
void TParamText::SetParams(std::initializer_list<FormatArg> params) {
    std::size_t n = params.size();
    TextParams.assign(n, {});
    NumberParams.assign(n, 0);
    ParamIsText.assign(n, false);
    std::size_t i = 0;
    for (const auto& a : params) {
        ParamIsText[i] = a.IsText();
        if (a.IsText()) TextParams[i] = std::string(a.Text());
        else NumberParams[i] = a.Number();
        ++i;
    }
    DrawView();
}

// Text serves as the format string and is formatted anew on each call. The text arguments are
// views into TextParams, which must not change before FormatStr returns.
void TParamText::GetText(std::string& s) {
    std::vector<FormatArg> args;
    for (std::size_t i = 0; i < ParamIsText.size(); ++i) {
        if (ParamIsText[i]) args.emplace_back(std::string_view(TextParams[i]));
        else args.emplace_back(NumberParams[i]);
    }
    s.clear();
    FormatStr(s, Text, std::span<const FormatArg>(args.data(), args.size()));
}

// ---- TLabel -----------------------------------------------------------------------------------

TLabel::TLabel(const TRect& bounds, std::string_view text, TView* link)
    : TStaticText(bounds, text), Link(link) {
    // A label does not take the focus, so it depends on the passes before and after the focused
    // view to see keys. The broadcast mask lets it follow the focus of its link.
    Options |= ofPreProcess | ofPostProcess;
    EventMask |= evBroadcast;
}

TLabel::TLabel(TStream& s) : TStaticText(s) {
    // The link is a sibling view, stored as a reference to a peer and not as an object. The order
    // of the reads must match Store.
    GetPeerViewPtr(s, Link);
    Light = s.ReadByte() != 0;
}

void TLabel::Store(TStream& s) const {
    TStaticText::Store(s);
    PutPeerViewPtr(s, Link);
    s.WriteByte(Light ? 1 : 0);
}

TPalette TLabel::GetPalette() const { return CLabel; }

void TLabel::Draw() {
    // The low byte selects the colour of the plain text, the high byte that of the highlighted hot
    // key.
    uint16_t color = Light ? GetColor(0x0402) : GetColor(0x0301);
    TDrawBuffer b;
    b.MoveChar(0, ' ', static_cast<uint8_t>(color), Size.X);
    b.MoveCStr(1, Text, color);
    WriteLine(0, 0, Size.X, 1, b);
}

// The event is used up even if there is no link or it cannot be selected, so a click on a label
// ends here.
void TLabel::focusLink(TEvent& ev) {
    if (Link != nullptr && (Link->Options & ofSelectable)) Link->Focus();
    ClearEvent(ev);
}

void TLabel::HandleEvent(TEvent& ev) {
    TStaticText::HandleEvent(ev);
    if (ev.What == evMouseDown) {
        focusLink(ev);
    } else if (ev.What == evKeyDown) {
        // Alt with the hot key works in either pass. The bare letter counts only in the
        // post-process pass, after the focused view has had its chance, so that typing into an
        // input line does not jump to another control.
        char c = HotKey(Text);
        if (c != 0 && (ev.KeyCode == GetAltCode(c) ||
                       (Owner != nullptr && Owner->Phase == phPostProcess && UpCase(static_cast<char>(ev.CharCode)) == c)))
            focusLink(ev);
    } else if (ev.What == evBroadcast && Link != nullptr &&
               (ev.Command == cmReceivedFocus || ev.Command == cmReleasedFocus)) {
        // The broadcast may concern some other view, so the link's own state is read instead of
        // the sender, and the label is redrawn only if that state differs from Light.
        bool light = (Link->State & sfFocused) != 0;
        if (light != Light) {
            Light = light;
            DrawView();
        }
    }
}

// ---- TButton ----------------------------------------------------------------------------------

TButton::TButton(const TRect& bounds, std::string_view title, uint16_t command, uint8_t flags)
    : TView(bounds), Title(title), Command(command), Flags(flags), AmDefault((flags & bfDefault) != 0) {
    Options |= ofSelectable | ofFirstClick | ofPreProcess | ofPostProcess;
    EventMask |= evBroadcast;
    // A button starts out disabled if its command is; cmCommandSetChanged keeps the two in step
    // afterwards.
    if (!CommandEnabled(command)) State |= sfDisabled;
}

TButton::TButton(TStream& s) : TView(s) {
    Title = s.ReadStr();
    Command = s.ReadWord();
    Flags = s.ReadByte();
    AmDefault = s.ReadByte() != 0;
    // The disabled bit that came with the view's stored state is overruled by the command set in
    // force now.
    if (CommandEnabled(Command)) State &= ~sfDisabled;
    else State |= sfDisabled;
}

void TButton::Store(TStream& s) const {
    TView::Store(s);
    s.WriteStr(Title);
    s.WriteWord(Command);
    s.WriteByte(Flags);
    s.WriteByte(AmDefault ? 1 : 0);
}

TPalette TButton::GetPalette() const { return CButton; }

void TButton::Draw() { DrawState(false); }

// The face covers all rows but the last, which holds the shadow. Pressed, it moves one column to
// the right and covers the side shadow. For a 10 by 2 button with a two-character title, s = 9 and
// l = (9 - 2 - 1) / 2 = 3, so the title starts at column 4, or 5 when down.
void TButton::DrawState(bool down) {
    uint16_t cButton;
    if (State & sfDisabled) {
        cButton = GetColor(0x0404);
    } else {
        cButton = GetColor(0x0501);
        // In an active window the selected colour wins over the default one. In an inactive window
        // neither shows.
        if (State & sfActive) {
            if (State & sfSelected) cButton = GetColor(0x0703);
            else if (AmDefault) cButton = GetColor(0x0602);
        }
    }
    uint8_t cShadow = static_cast<uint8_t>(GetColor(8));
    const int s = Size.X - 1;
    // The title row is the middle of the face: row 0 for heights 2 and 3, row 1 for height 4.
    const int t = Size.Y / 2 - 1;
    TDrawBuffer b;
    for (int y = 0; y <= Size.Y - 2; ++y) {
        b.MoveChar(0, ' ', static_cast<uint8_t>(cButton), Size.X);
        b.PutAttribute(0, cShadow);
        int i;
        if (down) {
            b.PutAttribute(1, cShadow);
            i = 2;
        } else {
            b.PutAttribute(s, cShadow);
            b.PutChar(s, y == 0 ? '\xDC' : '\xDB');
            i = 1;
        }
        if (y == t && !Title.empty()) {
            int l;
            if (Flags & bfLeftJust) {
                l = 1;
            } else {
                l = (s - CStrLen(Title) - 1) / 2;
                if (l < 1) l = 1;
            }
            b.MoveCStr(i + l, Title, cButton);
        }
        WriteLine(0, y, Size.X, 1, b);
    }
    b.MoveChar(0, ' ', cShadow, 2);
    // Two blanks and s - 1 shadow characters fill exactly Size.X columns.
    b.MoveChar(2, down ? ' ' : '\xDF', cShadow, s - 1);
    WriteLine(0, Size.Y - 1, Size.X, 1, b);
}

void TButton::HandleEvent(TEvent& ev) {
    // Leaves out the left and right columns and the bottom row: a 10 by 2 button reacts in columns
    // 1 to 8 of row 0. A click elsewhere is cleared before TView sees it, so touching the shadow
    // does not select the button.
    TRect clickRect = GetExtent();
    ++clickRect.A.X;
    --clickRect.B.X;
    --clickRect.B.Y;
    if (ev.What == evMouseDown && !clickRect.Contains(MakeLocal(ev.Where))) ClearEvent(ev);
    TView::HandleEvent(ev);
    switch (ev.What) {
    case evMouseDown:
        if (!(State & sfDisabled)) {
            // The pressed face sits one column further right, so the area grows by that column
            // while the mouse is held.
            ++clickRect.B.X;
            bool down = false;
            // Follows the mouse until the button is released and redraws only when the pointer
            // crosses the edge. down then tells where it was let go: outside means no press.
            do {
                bool in = clickRect.Contains(MakeLocal(ev.Where));
                if (down != in) {
                    down = in;
                    DrawState(down);
                }
            } while (MouseEvent(ev, evMouseMove));
            if (down) {
                Press();
                DrawState(false);
            }
        }
        ClearEvent(ev);
        break;
    case evKeyDown: {
        char c = HotKey(Title);
        // The test against 0 keeps a hot key without an Alt code from matching an event whose key
        // code is 0.
        bool altHot = c != 0 && ev.KeyCode == GetAltCode(c) && GetAltCode(c) != 0;
        bool plainHot = c != 0 && Owner != nullptr && Owner->Phase == phPostProcess && ev.CharCode != 0 &&
                        UpCase(static_cast<char>(ev.CharCode)) == c;
        bool space = (State & sfFocused) && ev.CharCode == ' ';
        if (altHot || plainHot || space) {
            Press();
            ClearEvent(ev);
        }
        break;
    }
    case evBroadcast:
        switch (ev.Command) {
        case cmDefault:
            // Clearing the broadcast once it is used means one Enter presses one button.
            if (AmDefault && !(State & sfDisabled)) {
                Press();
                ClearEvent(ev);
            }
            break;
        case cmGrabDefault:
        case cmReleaseDefault:
            // Only the button created as the default listens. It gives up the role when another
            // button grabs it and takes it back on release.
            if (Flags & bfDefault) {
                AmDefault = ev.Command == cmReleaseDefault;
                DrawView();
            }
            break;
        case cmCommandSetChanged: {
            bool disabled = !CommandEnabled(Command);
            if (disabled != ((State & sfDisabled) != 0)) {
                SetState(sfDisabled, disabled);
                DrawView();
            }
            break;
        }
        default:
            break;
        }
        break;
    default:
        break;
    }
}

// Called as focus comes and goes, so that Enter presses the focused button. If OK has bfDefault
// and Cancel gets the focus, the broadcast turns AmDefault off in OK, then it is turned on in
// Cancel. The bfDefault button itself needs no grab and returns at once.
void TButton::MakeDefault(bool enable) {
    if (Flags & bfDefault) return;
    Message(Owner, evBroadcast, enable ? cmGrabDefault : cmReleaseDefault, this);
    AmDefault = enable;
    DrawView();
}

// The history broadcast is sent first, so listeners can act before the command takes effect. With
// bfBroadcast the command is delivered within this call; otherwise it is queued, and the dialog
// handles it only after the button has finished with the current event. Either way the button is
// passed along as the source.
void TButton::Press() {
    Message(Owner, evBroadcast, cmRecordHistory, nullptr);
    if (Flags & bfBroadcast) {
        Message(Owner, evBroadcast, Command, this);
    } else {
        TEvent e;
        e.What = evCommand;
        e.Command = Command;
        e.InfoPtr = this;
        PutEvent(e);
    }
}

// Selection and activity only change the colours. Focus also moves the default role.
void TButton::SetState(uint16_t aState, bool enable) {
    TView::SetState(aState, enable);
    if (aState & (sfSelected | sfActive)) DrawView();
    if (aState & sfFocused) MakeDefault(enable);
}

// ---- TInputLine -------------------------------------------------------------------------------

TInputLine::TInputLine(const TRect& bounds, int maxLen) : TView(bounds), MaxLen(std::clamp(maxLen, 0, 255)) {
    State |= sfCursorVis;
    Options |= ofSelectable | ofFirstClick;
}

TInputLine::TInputLine(TStream& s) : TView(s) {
    const int maxLen = s.ReadInt();
    CurPos = s.ReadInt();
    FirstPos = s.ReadInt();
    SelStart = s.ReadInt();
    SelEnd = s.ReadInt();
    Data = s.ReadStr();
    // The transfer record is MaxLen + 1 bytes: a length no input line can have, or text
    // longer than it, is not ours.
    if (maxLen < 0 || maxLen > 255 || static_cast<int>(Data.size()) > maxLen) {
        Data.clear();
        s.Error(stReadError, 0);
        return;
    }
    // The positions are clamped only after the text has been accepted, since its length is their
    // upper limit. SelEnd is clamped last, against the corrected SelStart, to keep SelStart <=
    // SelEnd.
    MaxLen = maxLen;
    int len = static_cast<int>(Data.size());
    CurPos = std::clamp(CurPos, 0, len);
    FirstPos = std::clamp(FirstPos, 0, len);
    SelStart = std::clamp(SelStart, 0, len);
    SelEnd = std::clamp(SelEnd, SelStart, len);
    TStreamable* v = s.Get();
    Validator = dynamic_cast<TValidator*>(v);
    if (v != nullptr && Validator == nullptr) { // nil or a validator, nothing else
        delete v;
        s.Error(stReadError, 0);
    }
}

TInputLine::~TInputLine() { delete Validator; }

void TInputLine::Store(TStream& s) const {
    TView::Store(s);
    s.WriteInt(static_cast<int16_t>(MaxLen));
    s.WriteInt(static_cast<int16_t>(CurPos));
    s.WriteInt(static_cast<int16_t>(FirstPos));
    s.WriteInt(static_cast<int16_t>(SelStart));
    s.WriteInt(static_cast<int16_t>(SelEnd));
    s.WriteStr(Data);
    s.Put(Validator);
}

// Takes ownership of v and frees the previous validator; nullptr just removes it. Passing the
// current one again must not delete it, hence the comparison.
void TInputLine::SetValidator(TValidator* v) {
    if (Validator != v) delete Validator;
    Validator = v;
}

// A validator may define its own record and then reports its size. Zero means it does not, and the
// record is one length byte plus MaxLen characters. The text is passed as a copy, so asking for
// the size cannot alter it.
uint16_t TInputLine::DataSize() {
    if (Validator != nullptr) {
        std::string copy = Data;
        uint16_t n = Validator->Transfer(copy, nullptr, TVTransfer::vtDataSize);
        if (n != 0) return n;
    }
    return static_cast<uint16_t>(MaxLen + 1);
}

// rec must have room for DataSize() bytes. Without a transfer by the validator, "abc" with MaxLen
// 5 becomes 3, 'a', 'b', 'c', 0, 0; the zero fill leaves no old bytes in the record.
void TInputLine::GetData(void* rec) {
    if (Validator != nullptr && Validator->Transfer(Data, rec, TVTransfer::vtGetData) != 0) return;
    auto* b = static_cast<uint8_t*>(rec);
    std::size_t n = std::min(Data.size(), static_cast<std::size_t>(MaxLen));
    b[0] = static_cast<uint8_t>(n);
    std::memcpy(b + 1, Data.data(), n);
    std::memset(b + 1 + n, 0, static_cast<std::size_t>(MaxLen) - n);
}

void TInputLine::SetData(const void* rec) {
    if (Validator == nullptr || Validator->Transfer(Data, const_cast<void*>(rec), TVTransfer::vtSetData) == 0) {
        auto* b = static_cast<const uint8_t*>(rec);
        // The length byte is limited to MaxLen so that neither the read nor the text goes past the
        // record.
        std::size_t n = std::min<std::size_t>(b[0], static_cast<std::size_t>(MaxLen));
        Data.assign(reinterpret_cast<const char*>(b + 1), n);
    }
    SelectAll(true);
}

TPalette TInputLine::GetPalette() const { return CInputLine; }

// Two columns are kept for the arrows. With Size.X = 10 and 12 characters, scrolling right is
// possible at FirstPos 3 (9 + 2 > 10) but not at 4, where the last eight fit.
bool TInputLine::canScroll(int delta) const {
    if (delta < 0) return FirstPos > 0;
    if (delta > 0) return static_cast<int>(Data.size()) - FirstPos + 2 > Size.X;
    return false;
}

void TInputLine::Draw() {
    uint8_t color = static_cast<uint8_t>((State & sfFocused) ? GetColor(2) : GetColor(1));
    TDrawBuffer b;
    b.MoveChar(0, ' ', color, Size.X);
    // The test matters because substr throws when its start lies beyond the end of the string.
    if (FirstPos < static_cast<int>(Data.size()))
        b.MoveStr(1, std::string_view(Data).substr(static_cast<std::size_t>(FirstPos),
                                                   static_cast<std::size_t>(std::max(0, Size.X - 2))),
                  color);
    if (canScroll(1)) b.MoveChar(Size.X - 1, '\x10', static_cast<uint8_t>(GetColor(4)), 1);
    if (canScroll(-1)) b.MoveChar(0, '\x11', static_cast<uint8_t>(GetColor(4)), 1);
    if (State & sfFocused) {
        // The selection is clipped to the visible text columns. Character 0 changes only the
        // colour, so the text already in the buffer stays.
        int l = std::max(0, SelStart - FirstPos);
        int r = std::min(Size.X - 2, SelEnd - FirstPos);
        if (l < r) b.MoveChar(l + 1, 0, static_cast<uint8_t>(GetColor(3)), r - l);
    }
    WriteLine(0, 0, Size.X, Size.Y, b);
    SetCursor(CurPos - FirstPos + 1, 0);
}

// Text starts at column 1, so column 4 with FirstPos 3 is position 6. Clicks left of the text
// count as column 1, and clicks past its end give the end.
int TInputLine::mousePos(const TEvent& ev) const {
    TPoint mouse = MakeLocal(ev.Where);
    int x = std::max(mouse.X, 1);
    int pos = x + FirstPos - 1;
    return std::clamp(pos, 0, static_cast<int>(Data.size()));
}

// Leaves SelStart and SelEnd as they were; finishKey collapses them onto the cursor at the end of
// the keystroke.
void TInputLine::deleteSelect() {
    if (SelStart < SelEnd) {
        Data.erase(static_cast<std::size_t>(SelStart), static_cast<std::size_t>(SelEnd - SelStart));
        CurPos = SelStart;
    }
}

// anchor is the end that stays put while the cursor moves. Anchor 5 with the cursor at 2 selects 2
// to 5, keeping SelStart <= SelEnd in either direction.
void TInputLine::adjustSelectBlock(int anchor) {
    if (CurPos < anchor) {
        SelStart = CurPos;
        SelEnd = anchor;
    } else {
        SelStart = anchor;
        SelEnd = CurPos;
    }
}

// Needed only with a validator, since nothing else can refuse a change. HandleEvent calls it once
// per key, so restoreState undoes the whole keystroke and not just its last step.
void TInputLine::saveState() {
    if (Validator == nullptr) return;
    oldData_ = Data;
    oldCurPos_ = CurPos;
    oldFirstPos_ = FirstPos;
    oldSelStart_ = SelStart;
    oldSelEnd_ = SelEnd;
}

void TInputLine::restoreState() {
    if (Validator == nullptr) return;
    Data = oldData_;
    CurPos = oldCurPos_;
    FirstPos = oldFirstPos_;
    SelStart = oldSelStart_;
    SelEnd = oldSelEnd_;
}

// The validator works on a copy and may alter or extend it. On refusal the line returns to the
// saved state and refused_ tells finishKey to leave the selection alone.
bool TInputLine::checkValid(bool noAutoFill) {
    if (Validator == nullptr) return true;
    int oldLen = static_cast<int>(Data.size());
    std::string newData = Data;
    if (!Validator->IsValidInput(newData, noAutoFill)) {
        restoreState();
        refused_ = true;
        return false;
    }
    if (static_cast<int>(newData.size()) > MaxLen) newData.resize(static_cast<std::size_t>(MaxLen));
    Data = newData;
    // A cursor at the end follows text the validator added: if "ab" becomes "ab-", it moves from 2
    // to 3. A cursor further left stays where it is.
    if (CurPos >= oldLen && static_cast<int>(Data.size()) > oldLen) CurPos = static_cast<int>(Data.size());
    CurPos = std::min(CurPos, static_cast<int>(Data.size()));
    return true;
}

namespace {
bool isWordChar(char c) { return c != ' '; }
} // namespace

void TInputLine::HandleEvent(TEvent& ev) {
    TView::HandleEvent(ev);
    // Read after TView::HandleEvent, because that call may have changed the selection state.
    if (!(State & sfSelected)) return;
    if (ev.What == evMouseDown) {
        TPoint mouse = MakeLocal(ev.Where);
        if ((mouse.X == 0 && canScroll(-1)) || (mouse.X == Size.X - 1 && canScroll(1))) {
            scrollWithMouse(ev, mouse.X == 0 ? -1 : 1);
        } else if (ev.Double) {
            SelectAll(true);
        } else {
            selectWithMouse(ev);
        }
        ClearEvent(ev);
        return;
    }
    if (ev.What != evKeyDown) return;

    saveState();
    refused_ = false;
    ev.KeyCode = CtrlToArrow(ev.KeyCode);
    // Shift with a cursor key stretches the selection from its far end.
    int anchor = 0;
    bool extendBlock = false;
    uint8_t scan = ev.ScanCode;
    bool padKey = scan == (kbHome >> 8) || scan == (kbLeft >> 8) || scan == (kbRight >> 8) ||
                  scan == (kbEnd >> 8) || scan == (kbCtrlLeft >> 8) || scan == (kbCtrlRight >> 8);
    if (padKey && (GetShiftState() & 0x03) != 0) {
        // Without a character, the default branch of editByKey has nothing to type for this key.
        ev.CharCode = 0;
        // With 2 to 5 selected and the cursor at 5, the anchor is 2, so Shift with Left leaves 2
        // to 4. With the cursor at 2 the anchor is 5.
        anchor = (CurPos == SelEnd) ? SelStart : SelEnd;
        extendBlock = true;
    }
    // Keys neither helper uses, such as Enter and Esc, are left uncleared so the dialog can act on
    // them.
    if (!moveCursorByKey(ev.KeyCode) && !editByKey(ev)) return;
    finishKey(extendBlock, anchor);
    ClearEvent(ev);
}

void TInputLine::scrollWithMouse(TEvent& ev, int delta) {
    do {
        if (canScroll(delta)) {
            FirstPos += delta;
            DrawView();
        }
    } while (MouseEvent(ev, evMouseAuto));
}

void TInputLine::selectWithMouse(TEvent& ev) {
    int anchor = mousePos(ev);
    do {
        CurPos = mousePos(ev);
        // The text scrolls only on the repeating auto events, so its speed does not depend on how
        // much the mouse moves.
        if (ev.What == evMouseAuto) {
            TPoint m = MakeLocal(ev.Where);
            if (m.X <= 0 && canScroll(-1)) --FirstPos;
            else if (m.X >= Size.X - 1 && canScroll(1)) ++FirstPos;
        }
        adjustSelectBlock(anchor);
        DrawView();
    } while (MouseEvent(ev, evMouseMove | evMouseAuto));
}

// Returns true for each key it knows, even if the cursor cannot move, so that Left at position 0
// is still used up and not offered to editByKey.
bool TInputLine::moveCursorByKey(uint16_t keyCode) {
    const int len = static_cast<int>(Data.size());
    auto at = [this](int i) { return Data[static_cast<std::size_t>(i)]; };
    switch (keyCode) {
    case kbLeft:
        if (CurPos > 0) --CurPos;
        return true;
    case kbRight:
        if (CurPos < len) {
            ++CurPos;
            checkValid(true);
        }
        return true;
    case kbHome:
        CurPos = 0;
        return true;
    case kbEnd:
        CurPos = len;
        checkValid(true);
        return true;
    case kbCtrlLeft:
        // To the start of the word before the cursor.
        while (CurPos > 0 && !isWordChar(at(CurPos - 1))) --CurPos;
        while (CurPos > 0 && isWordChar(at(CurPos - 1))) --CurPos;
        return true;
    case kbCtrlRight:
        // To the start of the next word.
        while (CurPos < len && isWordChar(at(CurPos))) ++CurPos;
        while (CurPos < len && !isWordChar(at(CurPos))) ++CurPos;
        return true;
    default:
        return false;
    }
}

bool TInputLine::editByKey(const TEvent& ev) {
    switch (ev.KeyCode) {
    case kbBack:
        if (CurPos > 0) {
            Data.erase(static_cast<std::size_t>(CurPos - 1), 1);
            --CurPos;
            // Scrolling back along with the deletion keeps the cursor in the same column and
            // earlier text in view.
            if (FirstPos > 0) --FirstPos;
            checkValid(true);
        }
        return true;
    case kbDel:
        // With nothing selected, the character at the cursor becomes the selection, so one
        // deletion serves both cases.
        if (SelStart == SelEnd && CurPos < static_cast<int>(Data.size())) {
            SelStart = CurPos;
            SelEnd = CurPos + 1;
        }
        deleteSelect();
        checkValid(true);
        return true;
    case kbIns:
        SetState(sfCursorIns, !(State & sfCursorIns));
        return true;
    default:
        if (ev.CharCode >= ' ') {
            typeChar(static_cast<char>(ev.CharCode));
            return true;
        }
        if (ev.CharCode == 0x19) { // Ctrl-Y clears the line
            Data.clear();
            CurPos = 0;
            return true;
        }
        return false;
    }
}

// With sfCursorIns set, the character under the cursor is replaced; otherwise the selection is.
// The removal is checked first, without auto-fill, and a refusal ends the keystroke there. After
// the insertion a second check allows auto-fill, and refusing that also brings back what was
// removed. In a full line the new character is dropped.
void TInputLine::typeChar(char ch) {
    if (State & sfCursorIns) {
        if (CurPos < static_cast<int>(Data.size())) Data.erase(static_cast<std::size_t>(CurPos), 1);
    } else {
        deleteSelect();
    }
    if (checkValid(true)) {
        if (static_cast<int>(Data.size()) < MaxLen) {
            if (FirstPos > CurPos) FirstPos = CurPos;
            Data.insert(Data.begin() + CurPos, ch);
            ++CurPos;
        }
        checkValid(false);
    }
}

void TInputLine::finishKey(bool extendBlock, int anchor) {
    // A refused keystroke is undone completely, selection included.
    if (!refused_) {
        if (extendBlock) {
            adjustSelectBlock(anchor);
        } else {
            SelStart = CurPos;
            SelEnd = CurPos;
        }
    }
    // Scroll so the cursor stays inside the visible columns.
    if (FirstPos > CurPos) FirstPos = CurPos;
    // The smallest FirstPos that still shows the cursor. With Size.X = 10 and the cursor at 12 it
    // is 4, which puts the cursor in column 12 - 4 + 1 = 9, the last one.
    int i = CurPos - Size.X + 2;
    if (FirstPos < i) FirstPos = i;
    DrawView();
}

void TInputLine::SelectAll(bool enable) {
    CurPos = 0;
    FirstPos = 0;
    SelStart = 0;
    SelEnd = enable ? static_cast<int>(Data.size()) : 0;
    DrawView();
}

// The states are compared as whole values, not as bits. Becoming selected, or becoming active
// while selected, marks the whole text, so typing replaces it; the reverse removes the mark.
void TInputLine::SetState(uint16_t aState, bool enable) {
    TView::SetState(aState, enable);
    if (aState == sfSelected || (aState == sfActive && (State & sfSelected))) SelectAll(enable);
    else if (aState == sfFocused) DrawView();
}

// cmValid asks whether the validator itself is in order, not whether the text is. Other commands
// except cmCancel check the text; on failure the line selects itself, so the user lands on the
// input to correct. Disabled lines skip the validator.
bool TInputLine::Valid(uint16_t command) {
    bool ok = TView::Valid(command);
    if (Validator != nullptr && !(State & sfDisabled)) {
        if (command == cmValid) {
            ok = Validator->Status == vsOk;
        } else if (command != cmCancel && !Validator->Validate(Data)) {
            Select();
            ok = false;
        }
    }
    return ok;
}

const TStreamRec RDialog = StreamRecOf<TDialog>(otDialog);
const TStreamRec RStaticText = StreamRecOf<TStaticText>(otStaticText);
const TStreamRec RParamText = StreamRecOf<TParamText>(otParamText);
const TStreamRec RLabel = StreamRecOf<TLabel>(otLabel);
const TStreamRec RButton = StreamRecOf<TButton>(otButton);
const TStreamRec RInputLine = StreamRecOf<TInputLine>(otInputLine);

// Has to run before such objects are read from or written to a stream. Validators are not
// included, so an input line stored with one also needs that type registered.
void RegisterDialogs() {
    RegisterType(RDialog);
    RegisterType(RStaticText);
    RegisterType(RParamText);
    RegisterType(RLabel);
    RegisterType(RButton);
    RegisterType(RInputLine);
}

} // namespace ui
