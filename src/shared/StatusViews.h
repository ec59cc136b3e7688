#pragma once
// Live status views: a one-row message field, the framed position table and the framed
// limit-switch table. They hold only text; their owners push the robot values through
// SetValue, which redraws at once when a value changed (they push on every idle pass). They draw with two fixed attributes (1F values and
// background, 1B frames and labels), not through the palette, take no events and are
// not selectable.
#include <cstdint>
#include <string>

#include "shared/Records.h"
#include "ui/Views.h"

inline constexpr uint8_t AttrValue = 0x1F; // white on blue
inline constexpr uint8_t AttrFrame = 0x1B; // light cyan on blue

// One row of message text, cut at the view's width. Used 34 columns wide.
class TMeldefenster : public ui::TView {
public:
    ShortString<50> Meldung;

    using ui::TView::TView;
    void Draw() override;
    // Takes over a heap string (nullptr counts as empty) and frees it; the text is cut
    // to 50 characters.
    void SetValue(std::string* text);
};

// Positions of the four motors as count - 1000, right-aligned in 4 columns; 24 x 6.
class TPosStatus : public ui::TView {
public:
    ShortString<4> m1str, m2str, m3str, m4str;

    using ui::TView::TView;
    void Draw() override;
    void SetValue(uint16_t s1, uint16_t s2, uint16_t s3, uint16_t s4);
};

// Limit switches E1..E4 ("0"/"1") and the pulse inputs EX, EY (3 columns); 31 x 5.
class TTasterStatus : public ui::TView {
public:
    char E1str = 0, E2str = 0, E3str = 0, E4str = 0;
    ShortString<3> EXstr, EYstr;

    using ui::TView::TView;
    void Draw() override;
    void SetValue(bool e1, bool e2, bool e3, bool e4, uint8_t ex, uint8_t ey);
};
