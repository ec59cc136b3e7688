/*
 * Converts text between UTF-8 and code page 437; characters the code page lacks become a question
 * mark, so a round trip can lose them.
 */
#include "text/Cp437.h"

namespace cp437 {

std::string FromUtf8(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        int c = UnicodeToCp437(DecodeUtf8(utf8, i));
        out.push_back(c < 0 ? '?' : static_cast<char>(c));
    }
    return out;
}

std::string ToUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size() * 2);
    for (unsigned char b : text) AppendUtf8(out, kToUnicode[b]);
    return out;
}

} // namespace cp437
