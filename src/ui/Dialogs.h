#pragma once
// Dialogs and their controls: TDialog, TStaticText, TParamText, TLabel, TButton,
// TInputLine.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ui/Format.h"
#include "ui/Views.h"

namespace ui {

class TValidator;

// Dialog palettes (TDialog::Palette): ranges of the application palette.
enum : int16_t { dpBlueDialog = 0, dpCyanDialog = 1, dpGrayDialog = 2 };

inline constexpr uint16_t otDialog = 10, otInputLine = 11, otButton = 12, otCluster = 13,
                          otCheckBoxes = 14, otRadioButtons = 15, otStaticText = 16,
                          otLabel = 17, otHistory = 18, otParamText = 19;

// A modal window: Esc is cmCancel, Enter presses the default button, cmOK, cmCancel,
// cmYes and cmNo end it (after Valid).
class TDialog : public TWindow {
public:
    TDialog(const TRect& bounds, std::string_view title);
    explicit TDialog(TStream& s);

    TPalette GetPalette() const override;
    void HandleEvent(TEvent& ev) override;
    bool Valid(uint16_t command) override;
};

// Text laid out in the view: character 3 at a line start centres the line, character 13
// breaks it, words wrap at the width.
class TStaticText : public TView {
public:
    std::string Text;

    TStaticText(const TRect& bounds, std::string_view text);
    explicit TStaticText(TStream& s);
    void Store(TStream& s) const override;

    void Draw() override;
    TPalette GetPalette() const override;
    virtual void GetText(std::string& s);

    // The layout every static text uses: rows of (column, text) for a view of size w x h.
    struct Row {
        int column = 0;
        std::string text;
    };
    static std::vector<Row> Layout(std::string_view s, int w, int h);
};

// A static text formatted with FormatStr from parameters given later.
class TParamText : public TStaticText {
public:
    std::vector<std::string> TextParams; // string parameters, kept by value
    std::vector<long> NumberParams;      // number parameters
    std::vector<bool> ParamIsText;       // kind of each parameter in order

    TParamText(const TRect& bounds, std::string_view text, int paramCount);
    explicit TParamText(TStream& s);
    void Store(TStream& s) const override;
    void GetText(std::string& s) override;
    void SetParams(std::initializer_list<FormatArg> params);
};

// A label: its hot key (and a click) focuses the linked view; lit while that view has the
// focus.
class TLabel : public TStaticText {
public:
    TView* Link = nullptr;
    bool Light = false;

    TLabel(const TRect& bounds, std::string_view text, TView* link);
    explicit TLabel(TStream& s);
    void Store(TStream& s) const override;

    void Draw() override;
    TPalette GetPalette() const override;
    void HandleEvent(TEvent& ev) override;

protected:
    void focusLink(TEvent& ev);
};

// Button flags.
enum : uint8_t { bfNormal = 0x00, bfDefault = 0x01, bfLeftJust = 0x02, bfBroadcast = 0x04, bfGrabFocus = 0x08 };

class TButton : public TView {
public:
    std::string Title;
    uint16_t Command = 0;
    uint8_t Flags = bfNormal;
    bool AmDefault = false;

    TButton(const TRect& bounds, std::string_view title, uint16_t command, uint8_t flags);
    explicit TButton(TStream& s);
    void Store(TStream& s) const override;

    void Draw() override;
    void DrawState(bool down);
    TPalette GetPalette() const override;
    void HandleEvent(TEvent& ev) override;
    void MakeDefault(bool enable);
    virtual void Press();
    void SetState(uint16_t aState, bool enable) override;
};

// One-line text editor. Data holds CP437 bytes, at most MaxLen of them; its transfer
// record is a Pascal string (length byte + MaxLen bytes). Owns its Validator.
class TInputLine : public TView {
public:
    std::string Data;
    int MaxLen = 0;
    int CurPos = 0;
    int FirstPos = 0;
    int SelStart = 0;
    int SelEnd = 0;
    TValidator* Validator = nullptr;

    TInputLine(const TRect& bounds, int maxLen);
    explicit TInputLine(TStream& s);
    ~TInputLine() override;
    void Store(TStream& s) const override;

    uint16_t DataSize() override;
    void GetData(void* rec) override;
    void SetData(const void* rec) override;
    void Draw() override;
    TPalette GetPalette() const override;
    void HandleEvent(TEvent& ev) override;
    void SelectAll(bool enable);
    void SetState(uint16_t aState, bool enable) override;
    // Replaces (and destroys) the validator.
    void SetValidator(TValidator* v);
    bool Valid(uint16_t command) override;

protected:
    bool canScroll(int delta) const;
    int mousePos(const TEvent& ev) const;
    void deleteSelect();
    void adjustSelectBlock(int anchor);
    void saveState();
    void restoreState();
    // Runs the typed text through the validator; undoes the keystroke when refused.
    bool checkValid(bool noAutoFill);

    std::string oldData_;
    int oldCurPos_ = 0, oldFirstPos_ = 0, oldSelStart_ = 0, oldSelEnd_ = 0;
    bool refused_ = false; // the validator refused the current keystroke

private:
    // Mouse on an end column: scroll while the button is held.
    void scrollWithMouse(TEvent& ev, int delta);
    // Mouse inside: drag a selection, scrolling at the edges.
    void selectWithMouse(TEvent& ev);
    // Cursor keys; false when keyCode is none of them.
    bool moveCursorByKey(uint16_t keyCode);
    // Back, Del, Ins, Ctrl-Y and printable characters; false when the key is not for the line.
    bool editByKey(const TEvent& ev);
    void typeChar(char ch);
    // After a handled key: sets the selection and scrolls the cursor into view.
    void finishKey(bool extendBlock, int anchor);
};

extern const std::array<uint8_t, 32> CGrayDialog, CBlueDialog, CCyanDialog;

extern const TStreamRec RDialog, RStaticText, RParamText, RLabel, RButton, RInputLine;
void RegisterDialogs();

} // namespace ui
