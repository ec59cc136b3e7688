#pragma once
// A static text drawn in one fixed text attribute of its own (on a colour screen)
// instead of the palette colour. Stream form: the static text's, then one byte Attr.
#include <cstdint>
#include <string_view>

#include "ui/Dialogs.h"

class TFarbText : public ui::TStaticText {
public:
    uint8_t Attr = 0; // high nibble background, low nibble foreground

    TFarbText(const ui::TRect& bounds, std::string_view text, uint8_t attribute);
    explicit TFarbText(ui::TStream& s);
    void Store(ui::TStream& s) const override;

    // Lays the text out like a static text (character 3 centres a line, 13 breaks it,
    // words wrap at the width), every cell in GetNewColor.
    void Draw() override;
    // Attr on a colour screen, otherwise the static text's palette colour.
    virtual uint8_t GetNewColor();
};
using PFarbText = TFarbText*;

inline constexpr uint16_t otFarbText = 1019;
extern const ui::TStreamRec RFarbText;
void RegisterFarbTxt();
