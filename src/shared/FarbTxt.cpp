/*
 * Draws wrapped text in a colour stored with the object and registers the type for streams. Draw
 * asks GetNewColor once per call and fills the view row by row, with P carrying the reading
 * position from one row to the next. The loading constructor must read in the order Store writes.
 */
#include "shared/FarbTxt.h"

#include <string>

#include "ui/App.h"

const ui::TStreamRec RFarbText = ui::StreamRecOf<TFarbText>(otFarbText);

void RegisterFarbTxt() { ui::RegisterType(RFarbText); }

TFarbText::TFarbText(const ui::TRect& bounds, std::string_view text, uint8_t attribute)
    : ui::TStaticText(bounds, text), Attr(attribute) {}

TFarbText::TFarbText(ui::TStream& s) : ui::TStaticText(s) { Attr = s.ReadByte(); }

void TFarbText::Store(ui::TStream& s) const {
    ui::TStaticText::Store(s);
    s.WriteByte(Attr);
}

uint8_t TFarbText::GetNewColor() {
    if (ui::AppPalette == ui::apColor) return Attr;
    return static_cast<uint8_t>(GetColor(1));
}

void TFarbText::Draw() {
    const uint8_t color = GetNewColor();
    std::string s;
    GetText(s);
    const int L = static_cast<int>(s.size());
    const int W = Size.X;
    // 1-based like the layout rule; at(p) is blank past the end so the scans stop there.
    auto at = [&](int p) -> char { return p >= 1 && p <= L ? s[static_cast<std::size_t>(p - 1)] : '\0'; };
    int P = 1;
    bool center = false;
    ui::TDrawBuffer b;
    for (int y = 0; y < Size.Y; ++y) {
        b.MoveChar(0, ' ', color, W);
        if (P <= L) {
            if (at(P) == 3) {
                center = true;
                ++P;
            }
            const int I = P;
            int J = P;
            do {
                J = P;
                while (P <= L && at(P) == ' ') ++P;
                while (P <= L && at(P) != ' ' && at(P) != 13) ++P;
            } while (!(P > L || P >= I + W || at(P) == 13));
            // The loop adds one word per pass and J keeps the end of the word before it. With W =
            // 5, "ab cdef" takes P to 8, past I + W = 6, so P falls back to J = 3 and the row
            // shows "ab". A single word that is too long is cut at W.
            if (P > I + W) P = J > I ? J : I + W;
            const int col = center ? (W - P + I) / 2 : 0;
            if (P > I) b.MoveBuf(col, s.data() + (I - 1), color, P - I);
            while (P <= L && at(P) == ' ') ++P;
            if (P <= L && at(P) == 13) {
                // Centring lasts over wrapped rows until a 13 ends it.
                center = false;
                ++P;
                if (P <= L && at(P) == 10) ++P;
            }
        }
        WriteLine(0, y, W, 1, b);
    }
}
