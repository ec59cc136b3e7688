/*
 * Shows robot values as text in fixed colours. Each SetValue formats its input, stores it in the
 * view's strings and calls DrawView only if a string changed; Draw then builds each row in a
 * buffer from those strings alone. The strings must therefore be up to date before DrawView runs,
 * and the padding from RightAligned keeps the table borders in line.
 */
#include "shared/StatusViews.h"

#include <cstdio>
#include <memory>

#include "text/Cp437.h"

namespace {

// MoveCStr starts with the low byte, 1F, and each ~ switches to the other byte, so a row that
// begins with ~ starts in the frame colour.
constexpr uint16_t kLabelAndValue = AttrFrame << 8 | AttrValue; // ~inside~ 1B, outside 1F

// A number right-aligned in width columns (never cut; the caller's string cuts).
std::string RightAligned(long v, int width) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%*ld", width, v);
    return buf;
}

} // namespace

void TMeldefenster::Draw() {
    ui::TDrawBuffer b;
    b.MoveChar(0, ' ', AttrValue, Size.X);
    // The lower bound of 0 keeps a negative width from turning into a huge unsigned length.
    b.MoveStr(0, Meldung.View().substr(0, static_cast<std::size_t>(std::max(Size.X, 0))), AttrFrame);
    WriteLine(0, 0, Size.X, 1, b);
}

void TMeldefenster::SetValue(std::string* text) {
    // The view owns the string from here on, so it is freed on return whether or not the text
    // changed.
    std::unique_ptr<std::string> owned(text);
    if (Meldung.Change(owned ? std::string_view(*owned) : std::string_view())) DrawView();
}

void TPosStatus::SetValue(uint16_t s1, uint16_t s2, uint16_t s3, uint16_t s4) {
    // Counts below the reference show as negative numbers (16-bit wrap-around).
    auto rel = [](uint16_t s) { return RightAligned(static_cast<int16_t>(s - 1000), 4); };
    const std::string v[4] = {rel(s1), rel(s2), rel(s3), rel(s4)};
    ShortString<4>* fields[4] = {&m1str, &m2str, &m3str, &m4str};
    bool changed = false;
    // The |= evaluates Change for every field; a short-circuiting || would leave the later fields
    // with old text once one had changed.
    for (int i = 0; i < 4; ++i) changed |= fields[i]->Change(v[i]);
    // The owners push the values on every idle pass; the box redraws when one changed.
    if (changed) DrawView();
}

void TPosStatus::Draw() {
    static constexpr auto top = "┌──────────────────────┐"_cp;
    static constexpr auto bottom = "└──────────────────────┘"_cp;
    static const std::string labels[4] = {"~│   Sockel   :~  "_cp, "~│   Unterarm :~  "_cp,
                                                   "~│   Oberarm  :~  "_cp, "~│   Zange    :~  "_cp};
    const ShortString<4>* values[4] = {&m1str, &m2str, &m3str, &m4str};
    ui::TDrawBuffer b;
    b.MoveChar(0, ' ', AttrValue, Size.X);
    b.MoveStr(0, top, AttrFrame);
    WriteLine(0, 0, Size.X, 1, b);
    for (int row = 0; row < 4; ++row) {
        b.MoveChar(0, ' ', AttrValue, Size.X);
        std::string text(labels[row]);
        // The label takes 16 cells, the value 4, the blanks 3 and the border 1, which makes the 24
        // of the frame; a shorter value would pull the right border inwards.
        text += values[row]->View();
        text += "   ~"_cp;
        text += "│~"_cp;
        b.MoveCStr(0, text, kLabelAndValue);
        WriteLine(0, row + 1, Size.X, 1, b);
    }
    b.MoveChar(0, ' ', AttrValue, Size.X);
    b.MoveStr(0, bottom, AttrFrame);
    WriteLine(0, 5, Size.X, 1, b);
}

void TTasterStatus::SetValue(bool e1, bool e2, bool e3, bool e4, uint8_t ex, uint8_t ey) {
    const char e[4] = {static_cast<char>('0' + e1), static_cast<char>('0' + e2), static_cast<char>('0' + e3),
                       static_cast<char>('0' + e4)};
    // The fields start as 0, which is neither '0' nor '1', so the first call counts as a change.
    bool changed = e[0] != E1str || e[1] != E2str || e[2] != E3str || e[3] != E4str;
    E1str = e[0];
    E2str = e[1];
    E3str = e[2];
    E4str = e[3];
    changed |= EXstr.Change(RightAligned(ex, 3));
    changed |= EYstr.Change(RightAligned(ey, 3));
    if (changed) DrawView(); // unchanged, the table on the screen shows it already
}

void TTasterStatus::Draw() {
    static const std::string rows[3] = {"┌────┬────┬────┬────┬────┬────┐"_cp,
                                                 "│ E1 │ E2 │ E3 │ E4 │ EX │ EY │"_cp,
                                                 "├────┼────┼────┼────┼────┼────┤"_cp};
    static constexpr auto bottom = "└────┴────┴────┴────┴────┴────┘"_cp;
    static constexpr auto bar = "~│~"_cp;
    ui::TDrawBuffer b;
    for (int row = 0; row < 3; ++row) {
        b.MoveChar(0, ' ', AttrValue, Size.X);
        b.MoveStr(0, rows[row], AttrFrame);
        WriteLine(0, row, Size.X, 1, b);
    }
    std::string text;
    for (char e : {E1str, E2str, E3str, E4str}) {
        text += bar;
        text += "  ";
        // Before the first SetValue there is no character to add, and a zero byte must not get
        // into the text.
        if (e != 0) text += e;
        text += ' ';
    }
    // The four switch cells take 5 columns each, EX and EY take a bar, 3 digits and a blank each,
    // and the last bar brings the row to 31, the width of the frame.
    text += bar;
    text += EXstr.View();
    text += ' ';
    text += bar;
    text += EYstr.View();
    text += ' ';
    text += bar;
    b.MoveChar(0, ' ', AttrValue, Size.X);
    b.MoveCStr(0, text, kLabelAndValue);
    WriteLine(0, 3, Size.X, 1, b);
    b.MoveChar(0, ' ', AttrValue, Size.X);
    b.MoveStr(0, bottom, AttrFrame);
    WriteLine(0, 4, Size.X, 1, b);
}
