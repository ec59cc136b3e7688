#include "host/KeyDecode.h"

#include <array>

#include "text/Cp437.h"

namespace host {

using ui::MouseReport;

namespace {

// US-layout scan codes of the letters a..z.
constexpr std::array<uint8_t, 26> kLetterScan = {
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

// Scan codes of the other printable ASCII characters (US layout), 0x20..0x7E.
constexpr uint8_t scanOfPunct(uint8_t c) {
    switch (c) {
    case ' ': return 0x39;
    case '1': case '!': return 0x02;
    case '2': case '@': return 0x03;
    case '3': case '#': return 0x04;
    case '4': case '$': return 0x05;
    case '5': case '%': return 0x06;
    case '6': case '^': return 0x07;
    case '7': case '&': return 0x08;
    case '8': case '*': return 0x09;
    case '9': case '(': return 0x0A;
    case '0': case ')': return 0x0B;
    case '-': case '_': return 0x0C;
    case '=': case '+': return 0x0D;
    case '[': case '{': return 0x1A;
    case ']': case '}': return 0x1B;
    case ';': case ':': return 0x27;
    case '\'': case '"': return 0x28;
    case '`': case '~': return 0x29;
    case '\\': case '|': return 0x2B;
    case ',': case '<': return 0x33;
    case '.': case '>': return 0x34;
    case '/': case '?': return 0x35;
    default: return 0;
    }
}

// Modifier bits of an xterm parameter m = 1 + (1 shift | 2 alt | 4 ctrl | 8 meta).
uint8_t modifierShift(int m) {
    if (m < 2) return 0;
    int bits = m - 1;
    uint8_t s = 0;
    if (bits & 1) s |= kShiftLeft;
    if (bits & (2 | 8)) s |= kShiftAlt;
    if (bits & 4) s |= kShiftCtrl;
    return s;
}

enum class Special { None, Up, Down, Left, Right, Home, End, PgUp, PgDn, Ins, Del, F1 };

struct SpecialCodes {
    uint16_t plain, ctrl, alt;
};

// BIOS codes of the cursor and editing block: plain (also with Shift, which the shift
// state tells), with Ctrl, with Alt.
SpecialCodes codesOf(Special k) {
    switch (k) {
    case Special::Up: return {0x4800, 0x8D00, 0x9800};
    case Special::Down: return {0x5000, 0x9100, 0xA000};
    case Special::Left: return {0x4B00, 0x7300, 0x9B00};
    case Special::Right: return {0x4D00, 0x7400, 0x9D00};
    case Special::Home: return {0x4700, 0x7700, 0x9700};
    case Special::End: return {0x4F00, 0x7500, 0x9F00};
    case Special::PgUp: return {0x4900, 0x8400, 0x9900};
    case Special::PgDn: return {0x5100, 0x7600, 0xA100};
    case Special::Ins: return {0x5200, 0x9200, 0xA200};
    case Special::Del: return {0x5300, 0x9300, 0xA300};
    default: return {0, 0, 0};
    }
}

uint16_t specialKey(Special k, uint8_t shift) {
    SpecialCodes c = codesOf(k);
    if (shift & kShiftAlt) return c.alt;
    if (shift & kShiftCtrl) return c.ctrl;
    return c.plain;
}

// Function key n (1..12) with modifiers.
uint16_t functionKey(int n, uint8_t shift) {
    if (n < 1 || n > 12) return 0;
    if (n <= 10) {
        int base = (shift & kShiftAlt) ? 0x68 : (shift & kShiftCtrl) ? 0x5E : (shift & kShiftLeft) ? 0x54 : 0x3B;
        return static_cast<uint16_t>((base + n - 1) << 8);
    }
    int k = n - 11; // F11, F12
    int base = (shift & kShiftAlt) ? 0x8B : (shift & kShiftCtrl) ? 0x89 : (shift & kShiftLeft) ? 0x87 : 0x85;
    return static_cast<uint16_t>((base + k) << 8);
}

void setKey(DecodedInput& out, uint16_t key, uint8_t shift) {
    out.kind = key ? DecodedInput::Kind::Key : DecodedInput::Kind::Nothing;
    out.key = key;
    out.shift = shift;
}

// Key for a "CSI n ~" sequence.
uint16_t tildeKey(int n, uint8_t shift) {
    switch (n) {
    case 1: case 7: return specialKey(Special::Home, shift);
    case 2: return specialKey(Special::Ins, shift);
    case 3: return specialKey(Special::Del, shift);
    case 4: case 8: return specialKey(Special::End, shift);
    case 5: return specialKey(Special::PgUp, shift);
    case 6: return specialKey(Special::PgDn, shift);
    case 11: case 12: case 13: case 14: case 15: return functionKey(n - 10, shift);
    case 17: case 18: case 19: case 20: case 21: return functionKey(n - 11, shift);
    case 23: case 24: return functionKey(n - 12, shift);
    // rxvt: Shift-F3..F10 are 25..34 (F1/F2 shifted collide with F11/F12).
    case 25: case 26: return functionKey(n - 22, kShiftLeft);
    case 28: case 29: return functionKey(n - 23, kShiftLeft);
    case 31: case 32: case 33: case 34: return functionKey(n - 24, kShiftLeft);
    default: return 0;
    }
}

// Key for a final letter of CSI or SS3 (A..D arrows, H/F home/end, P..S F1..F4).
uint16_t letterKey(char f, uint8_t shift) {
    switch (f) {
    case 'A': return specialKey(Special::Up, shift);
    case 'B': return specialKey(Special::Down, shift);
    case 'C': return specialKey(Special::Right, shift);
    case 'D': return specialKey(Special::Left, shift);
    case 'H': return specialKey(Special::Home, shift);
    case 'F': return specialKey(Special::End, shift);
    case 'E': return 0x4C00; // keypad 5 without NumLock
    case 'P': return functionKey(1, shift);
    case 'Q': return functionKey(2, shift);
    case 'R': return functionKey(3, shift);
    case 'S': return functionKey(4, shift);
    default: return 0;
    }
}

// Application keypad (SS3 x): grey operators, Enter and the digits.
uint16_t keypadKey(char f) {
    switch (f) {
    case 'k': return 0x4E2B; // grey +
    case 'm': return 0x4A2D; // grey -
    case 'j': return 0x372A; // grey *
    case 'o': return 0x352F; // grey /
    case 'M': return 0x1C0D; // keypad Enter
    case 'n': return 0x532E;
    case 'p': return 0x5230;
    case 'q': return 0x4F31;
    case 'r': return 0x5032;
    case 's': return 0x5133;
    case 't': return 0x4B34;
    case 'u': return 0x4C35;
    case 'v': return 0x4D36;
    case 'w': return 0x4737;
    case 'x': return 0x4838;
    case 'y': return 0x4939;
    case 'X': return 0x0D3D; // keypad =
    default: return 0;
    }
}

// Parses "a;b;c" into numbers; missing ones stay 0 (so a missing modifier reads as 0 < 2).
int parseParams(std::string_view p, std::array<int, 4>& v) {
    v = {0, 0, 0, 0};
    int n = 0;
    if (p.empty()) return 0;
    n = 1;
    for (char c : p) {
        if (c == ';') {
            if (n == static_cast<int>(v.size())) break;
            ++n;
        } else if (c >= '0' && c <= '9') {
            int& cur = v[static_cast<std::size_t>(n - 1)];
            if (cur < 100000) cur = cur * 10 + (c - '0');
        }
    }
    return n;
}

} // namespace

uint16_t KeyForChar(uint8_t c) {
    if (c >= 'a' && c <= 'z') return static_cast<uint16_t>(kLetterScan[c - 'a'] << 8 | c);
    if (c >= 'A' && c <= 'Z') return static_cast<uint16_t>(kLetterScan[c - 'A'] << 8 | c);
    if (c >= 0x20 && c < 0x7F) return static_cast<uint16_t>(scanOfPunct(c) << 8 | c);
    // German keys at their PC positions.
    switch (c) {
    case 0x84: case 0x8E: return static_cast<uint16_t>(0x2800 | c); // ä Ä
    case 0x94: case 0x99: return static_cast<uint16_t>(0x2700 | c); // ö Ö
    case 0x81: case 0x9A: return static_cast<uint16_t>(0x1A00 | c); // ü Ü
    case 0xE1: return static_cast<uint16_t>(0x0C00 | c);            // ß
    default: return c;
    }
}

uint16_t CtrlKeyForChar(uint8_t c) {
    if (c >= 'A' && c <= 'Z') c = static_cast<uint8_t>(c - 'A' + 'a');
    if (c >= 'a' && c <= 'z') return static_cast<uint16_t>(kLetterScan[c - 'a'] << 8 | (c - 'a' + 1));
    return 0;
}

uint16_t AltKeyForChar(uint8_t c) {
    if (c >= 'A' && c <= 'Z') c = static_cast<uint8_t>(c - 'A' + 'a');
    if (c >= 'a' && c <= 'z') return static_cast<uint16_t>(kLetterScan[c - 'a'] << 8);
    if (c >= '1' && c <= '9') return static_cast<uint16_t>((0x78 + c - '1') << 8);
    switch (c) {
    case '0': return 0x8100;
    case '-': return 0x8200;
    case '=': return 0x8300;
    case ' ': return 0x3920;
    case 0x7F: case 0x08: return 0x0E00; // Alt-Backspace
    case '\r': return 0x1C00;
    case '\t': return 0xA500;
    case 0x1B: return 0x0100;
    // The German keys, at their PC places: the menu bar's "~Ü~berwachung" is Alt+Ü.
    case 0x81: case 0x9A: return 0x1A00; // ü Ü
    case 0x94: case 0x99: return 0x2700; // ö Ö
    case 0x84: case 0x8E: return 0x2800; // ä Ä
    default: {
        uint8_t scan = scanOfPunct(c);
        return static_cast<uint16_t>(scan << 8);
    }
    }
}

std::size_t InputDecoder::Decode(std::string_view bytes, bool complete, DecodedInput& out) {
    out = DecodedInput{};
    if (bytes.empty()) return 0;
    auto b = static_cast<uint8_t>(bytes[0]);
    if (b == 0x1B) return decodeEscape(bytes, complete, out);
    switch (b) {
    case 0x0D: setKey(out, 0x1C0D, 0); return 1;
    case 0x0A: setKey(out, 0x240A, kShiftCtrl); return 1; // Ctrl-J (Ctrl-Enter on a PC)
    case 0x09: setKey(out, 0x0F09, 0); return 1;
    case 0x08: case 0x7F: setKey(out, 0x0E08, 0); return 1;
    case 0x00: setKey(out, 0x0300, kShiftCtrl); return 1; // Ctrl-2 / Ctrl-Space
    case 0x1C: setKey(out, 0x2B1C, kShiftCtrl); return 1;
    case 0x1D: setKey(out, 0x1B1D, kShiftCtrl); return 1;
    case 0x1E: setKey(out, 0x071E, kShiftCtrl); return 1;
    case 0x1F: setKey(out, 0x0C1F, kShiftCtrl); return 1;
    default: break;
    }
    if (b < 0x20) {
        setKey(out, CtrlKeyForChar(static_cast<uint8_t>('a' + b - 1)), kShiftCtrl);
        return 1;
    }
    if (b == '+' || b == '-') {
        // A terminal cannot tell the grey keypad keys from the main ones (with NumLock on
        // it sends the plain character), so both give the grey codes; the character is
        // the same either way.
        setKey(out, b == '+' ? 0x4E2B : 0x4A2D, 0);
        return 1;
    }
    if (b < 0x80) {
        uint8_t shift = (b >= 'A' && b <= 'Z') ? kShiftLeft : 0;
        setKey(out, KeyForChar(b), shift);
        return 1;
    }
    // UTF-8: wait for the whole sequence.
    std::size_t need = (b >= 0xF0) ? 4 : (b >= 0xE0) ? 3 : (b >= 0xC0) ? 2 : 1;
    if (bytes.size() < need && !complete) {
        for (std::size_t i = 1; i < bytes.size(); ++i)
            if ((static_cast<uint8_t>(bytes[i]) & 0xC0) != 0x80) return i; // broken: skip lead
        return 0;
    }
    std::size_t i = 0;
    char32_t u = cp437::DecodeUtf8(bytes, i);
    if (i == 0) i = 1;
    int c = (u == 0xFFFD) ? -1 : cp437::UnicodeToCp437(u);
    if (c > 0) setKey(out, KeyForChar(static_cast<uint8_t>(c)), 0);
    return i;
}

std::size_t InputDecoder::decodeEscape(std::string_view bytes, bool complete, DecodedInput& out) {
    if (bytes.size() == 1) {
        if (!complete) return 0;
        setKey(out, 0x011B, 0);
        return 1;
    }
    char c1 = bytes[1];
    if (c1 == '[') return decodeCsi(bytes, complete, out);
    if (c1 == 'O') {
        if (bytes.size() < 3) {
            if (!complete) return 0;
            setKey(out, AltKeyForChar('o'), kShiftAlt); // ESC O alone: Alt-Shift-O
            return 2;
        }
        char f = bytes[2];
        uint16_t k = keypadKey(f);
        if (k) {
            setKey(out, k, 0);
        } else {
            setKey(out, letterKey(f, 0), 0);
        }
        return 3;
    }
    if (c1 == 0x1B) {
        // ESC ESC [..: Alt with a cursor key on some terminals; a lone pair is Alt-Esc.
        if (bytes.size() >= 3 && (bytes[2] == '[' || bytes[2] == 'O')) {
            std::size_t n = decodeEscape(bytes.substr(1), complete, out);
            if (n == 0) return 0;
            if (out.kind == DecodedInput::Kind::Key) {
                uint8_t shift = static_cast<uint8_t>(out.shift | kShiftAlt);
                uint16_t key = out.key;
                // Re-derive cursor-block and function keys with Alt.
                for (Special s : {Special::Up, Special::Down, Special::Left, Special::Right, Special::Home,
                                  Special::End, Special::PgUp, Special::PgDn, Special::Ins, Special::Del})
                    if (codesOf(s).plain == key) key = codesOf(s).alt;
                for (int f = 1; f <= 12; ++f)
                    if (functionKey(f, 0) == key) key = functionKey(f, kShiftAlt);
                setKey(out, key, shift);
            }
            return n + 1;
        }
        if (bytes.size() == 2 && !complete) return 0;
        setKey(out, 0x0100, kShiftAlt);
        return 2;
    }
    auto b = static_cast<uint8_t>(c1);
    if (b >= 0x80) {
        // Alt with a non-ASCII character (the terminal sends its UTF-8 bytes): an umlaut is
        // Alt on its German key; for any other the BIOS has no Alt code, so the character
        // is taken as typed.
        std::size_t n = Decode(bytes.substr(1), complete, out);
        if (n == 0) return 0;
        if (out.kind == DecodedInput::Kind::Key) {
            const auto c = static_cast<uint8_t>(out.key & 0xFF);
            if (const uint16_t alt = c >= 0x80 ? AltKeyForChar(c) : 0; alt != 0) setKey(out, alt, kShiftAlt);
        }
        return n + 1;
    }
    uint16_t k = 0;
    if (b >= 1 && b <= 26 && b != 0x08 && b != 0x09 && b != 0x0D) {
        k = static_cast<uint16_t>(CtrlKeyForChar(static_cast<uint8_t>('a' + b - 1)) & 0xFF00); // Ctrl-Alt-letter
        setKey(out, k, kShiftAlt | kShiftCtrl);
        return 2;
    }
    k = AltKeyForChar(b);
    setKey(out, k, kShiftAlt);
    return 2;
}

std::size_t InputDecoder::decodeCsi(std::string_view bytes, bool complete, DecodedInput& out) {
    // bytes = ESC [ params final
    std::size_t i = 2;
    if (bytes.size() == 2) {
        if (!complete) return 0;
        setKey(out, AltKeyForChar('['), kShiftAlt);
        return 2;
    }
    // X10 mouse: ESC [ M b x y
    if (bytes[2] == 'M') {
        if (bytes.size() < 6) {
            if (!complete) return 0;
            return bytes.size();
        }
        int code = static_cast<uint8_t>(bytes[3]) - 32;
        int x = static_cast<uint8_t>(bytes[4]) - 33;
        int y = static_cast<uint8_t>(bytes[5]) - 33;
        mouseEvent(code, x, y, (code & 3) == 3 && !(code & 64), out);
        return 6;
    }
    // Linux console F1..F5: ESC [ [ A..E
    if (bytes[2] == '[') {
        if (bytes.size() < 4) {
            if (!complete) return 0;
            return 3;
        }
        char f = bytes[3];
        if (f >= 'A' && f <= 'E') setKey(out, functionKey(f - 'A' + 1, 0), 0);
        return 4;
    }
    std::size_t start = i;
    while (i < bytes.size()) {
        auto c = static_cast<uint8_t>(bytes[i]);
        if (c >= 0x40 && c <= 0x7E) break; // final byte
        if (c < 0x20 || c > 0x3F) {
            // Not a CSI sequence after all: drop the introducer.
            return i;
        }
        ++i;
        if (i - start > 32) return i; // runaway parameters
    }
    if (i >= bytes.size()) {
        if (!complete) return 0;
        return bytes.size();
    }
    std::string_view params = bytes.substr(start, i - start);
    char final = bytes[i];
    std::size_t len = i + 1;
    if (!params.empty() && params[0] == '<') {
        decodeMouseSgr(params.substr(1), final, out);
        return len;
    }
    if (!params.empty() && (params[0] < '0' || params[0] > ';')) return len; // private: ignore
    std::array<int, 4> v{};
    int n = parseParams(params, v);
    uint8_t shift = n >= 2 ? modifierShift(v[1]) : 0;
    if (final == '~') {
        setKey(out, tildeKey(v[0], shift), (v[0] >= 25 && v[0] <= 34) ? kShiftLeft : shift);
        return len;
    }
    if (final == 'Z') {
        setKey(out, 0x0F00, kShiftLeft);
        return len;
    }
    // rxvt shifted cursor keys: ESC [ a..d
    if (final >= 'a' && final <= 'd' && params.empty()) {
        setKey(out, letterKey(static_cast<char>(final - 'a' + 'A'), kShiftLeft), kShiftLeft);
        return len;
    }
    setKey(out, letterKey(final, shift), shift);
    return len;
}

std::size_t InputDecoder::decodeMouseSgr(std::string_view params, char final, DecodedInput& out) {
    std::array<int, 4> v{};
    if (parseParams(params, v) < 3 || (final != 'M' && final != 'm')) return 0;
    mouseEvent(v[0], v[1] - 1, v[2] - 1, final == 'm', out);
    return 1;
}

void InputDecoder::mouseEvent(int code, int x, int y, bool release, DecodedInput& out) {
    out.kind = DecodedInput::Kind::Mouse;
    out.shift = 0;
    if (code & 4) out.shift |= kShiftLeft;
    if (code & 8) out.shift |= kShiftAlt;
    if (code & 16) out.shift |= kShiftCtrl;
    MouseReport m;
    m.x = x < 0 ? 0 : x;
    m.y = y < 0 ? 0 : y;
    int button = code & 3;
    if (code & 64) {
        // Wheel: 64 up, 65 down; not a button change.
        m.wheel = (button == 0) ? 1 : (button == 1) ? -1 : 0;
        if (m.wheel == 0) out.kind = DecodedInput::Kind::Nothing;
    } else if (code & 32) {
        // Motion (with a button held: a drag). Buttons stay as they are.
    } else {
        // 0 left, 1 middle, 2 right, 3 release of whatever was held (X10).
        uint8_t bit = button == 0 ? 0x01 : button == 1 ? 0x04 : button == 2 ? 0x02 : 0;
        if (release) {
            buttons_ = bit ? static_cast<uint8_t>(buttons_ & ~bit) : 0;
        } else {
            buttons_ |= bit;
        }
    }
    m.buttons = buttons_;
    out.mouse = m;
}

} // namespace host
