/*
 * Expands a percent-style format into the caller's string in one pass from left to right. Plain
 * characters are copied as they come; a specifier is parsed into flags, width and kind, and a
 * known one other than %% uses up the next argument. Sign, body and padding stay apart until the
 * end of each round, where one place decides their order. The result is cleared first, so neither
 * the format nor a text argument may refer to it.
 */
#include "ui/Format.h"

#include <cstdint>

namespace ui {

namespace {

// Returns digits without a sign; for %d FormatStr adds the minus itself, so that zeros can go
// between the two.
std::string decimal(long v) {
    // Built from the unsigned magnitude so that LONG_MIN needs no special case.
    unsigned long mag = v < 0 ? 0UL - static_cast<unsigned long>(v) : static_cast<unsigned long>(v);
    char buf[24];
    char* p = buf + sizeof buf;
    do {
        *--p = static_cast<char>('0' + mag % 10);
        mag /= 10;
    } while (mag);
    return std::string(p, buf + sizeof buf);
}

// The cut to 32 bits makes eight characters enough: -1 gives FFFFFFFF.
std::string hex(long v) {
    auto u = static_cast<uint32_t>(v);
    static constexpr char kDigits[] = "0123456789ABCDEF";
    char buf[8];
    char* p = buf + sizeof buf;
    do {
        *--p = kDigits[u & 0xF];
        u >>= 4;
    } while (u);
    return std::string(p, buf + sizeof buf);
}

} // namespace

void FormatStr(std::string& result, std::string_view format, std::span<const FormatArg> params) {
    result.clear();
    std::size_t next = 0;
    std::size_t i = 0;
    while (i < format.size()) {
        char ch = format[i];
        if (ch != '%') {
            result += ch;
            ++i;
            continue;
        }
        std::size_t start = i++;
        bool left = false, zero = false;
        if (i < format.size() && format[i] == '-') {
            left = true;
            ++i;
        }
        if (i < format.size() && format[i] == '0') {
            zero = true;
            ++i;
        }
        std::size_t width = 0;
        // Reading stops once width has reached 1000, so it stays below 10000.
        while (i < format.size() && format[i] >= '0' && format[i] <= '9' && width < 1000)
            width = width * 10 + static_cast<std::size_t>(format[i++] - '0');
        if (i >= format.size()) {
            result.append(format.substr(start));
            break;
        }
        char kind = format[i++];
        if (kind == '%') {
            result += '%';
            continue;
        }
        // Tested before an argument is used up, so an unknown specifier does not shift the
        // arguments of later ones.
        if (kind != 's' && kind != 'd' && kind != 'x' && kind != 'c') {
            result.append(format.substr(start, i - start));
            continue;
        }
        const FormatArg* arg = next < params.size() ? &params[next] : nullptr;
        ++next;
        long number = (arg && !arg->IsText()) ? arg->Number() : 0;
        std::string body;
        std::size_t signLen = 0; // 1 for a minus sign
        bool numeric = false;
        switch (kind) {
        case 's':
            if (arg) body = arg->IsText() ? std::string(arg->Text()) : decimal(arg->Number());
            break;
        case 'd':
            numeric = true;
            if (number < 0) signLen = 1;
            body = decimal(number);
            break;
        case 'x':
            numeric = true;
            body = hex(number);
            break;
        case 'c':
            body = std::string(1, static_cast<char>(number & 0xFF));
            break;
        }
        // Example: %05d with -42 has len 3 and pad 2 and gives -0042.
        std::size_t len = signLen + body.size();
        std::size_t pad = width > len ? width - len : 0;
        if (left) {
            result.append(signLen, '-');
            result += body;
            result.append(pad, ' ');
        } else if (zero && numeric) {
            result.append(signLen, '-');
            result.append(pad, '0');
            result += body;
        } else {
            result.append(pad, ' ');
            result.append(signLen, '-');
            result += body;
        }
    }
}

} // namespace ui
