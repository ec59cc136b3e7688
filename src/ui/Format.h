#pragma once
// FormatStr: the framework's small printf for message texts.
//
// Specifiers: %[-][0][width]X with X one of
//   s  a string (nullptr prints nothing)    d  a signed number in decimal
//   x  a number in upper-case hex (32 bit)  c  the character with the number's code
//   %  a percent sign
// width pads to at least that many characters (never cuts); '-' pads on the right; a
// leading '0' pads numbers with zeros after the sign. A specifier without a matching
// argument prints an empty string or 0; an unknown specifier is copied as it stands.
//
//     std::string text;
//     FormatStr(text, "Zeile %3d von %d: %s", {line, count, name});
#include <concepts>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace ui {

// One parameter: a number (the framework's Longint) or a string.
class FormatArg {
public:
    template <std::integral T> FormatArg(T v) : number_(static_cast<long>(v)) {}
    FormatArg(const char* s) : isText_(true), text_(s ? std::string_view(s) : std::string_view()) {}
    FormatArg(std::string_view s) : isText_(true), text_(s) {}
    FormatArg(const std::string& s) : isText_(true), text_(s) {}
    FormatArg(std::nullptr_t) : isText_(true) {}

    bool IsText() const { return isText_; }
    long Number() const { return number_; }
    std::string_view Text() const { return text_; }

private:
    bool isText_ = false;
    long number_ = 0;
    std::string_view text_; // refers to the caller's string for the call's duration
};

void FormatStr(std::string& result, std::string_view format, std::span<const FormatArg> params);
inline void FormatStr(std::string& result, std::string_view format,
                      std::initializer_list<FormatArg> params) {
    FormatStr(result, format, std::span<const FormatArg>(params.begin(), params.size()));
}
inline std::string FormatStr(std::string_view format, std::initializer_list<FormatArg> params) {
    std::string r;
    FormatStr(r, format, params);
    return r;
}

} // namespace ui
