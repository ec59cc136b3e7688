/*
 * Turns script text into Line records whose keys are already BIOS codes; nothing is carried out
 * here. Parse cuts the text into lines, skips blank and comment lines and gives the others to
 * ParseLine, which chooses by the first word and checks the arguments. Key names and typed
 * characters end in KeyByName and KeyForChar, which share the scan code table of ScanOf. The first
 * malformed line ends the parse with its number and a German message.
 */
#include "host/Script.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "host/KeyDecode.h"
#include "text/Cp437.h"

namespace script {
namespace {

constexpr uint8_t kShiftLeftBit = 0x02;
constexpr uint8_t kCtrlBit = 0x04;
constexpr uint8_t kAltBit = 0x08;

// Scan codes of the US keyboard for the printable ASCII characters (0: none).
constexpr uint8_t ScanOf(char c) {
    // Rows 4 to 7 are rows 0 to 3 with Shift held, so both halves use the same first codes. The
    // position in the row is added to the row's first code: 'e' is at index 2 of "qwertyuiop[]",
    // giving 0x10 + 2 = 0x12, and 'E' gives the same. A character must therefore keep its place
    // when a row is edited.
    constexpr std::string_view rows[] = {
        "1234567890-=", "qwertyuiop[]", "asdfghjkl;'`", "\\zxcvbnm,./",
        "!@#$%^&*()_+", "QWERTYUIOP{}", "ASDFGHJKL:\"~", "|ZXCVBNM<>?"};
    constexpr uint8_t first[] = {0x02, 0x10, 0x1E, 0x2B, 0x02, 0x10, 0x1E, 0x2B};
    if (c == ' ') return 0x39;
    for (int r = 0; r < 8; ++r) {
        auto p = rows[r].find(c);
        if (p != std::string_view::npos) return static_cast<uint8_t>(first[r] + p);
    }
    return 0;
}

struct Named {
    std::string_view name;
    uint16_t code;
    uint8_t shift;
};

// Names match exactly, including case. Shift with a cursor key has the same code as the key alone
// and differs only in the shift bits, while Shift-Tab also has a code of its own.
constexpr Named kNamed[] = {
    {"F1", 0x3B00, 0},  {"F2", 0x3C00, 0},  {"F3", 0x3D00, 0},    {"F4", 0x3E00, 0},
    {"F5", 0x3F00, 0},  {"F6", 0x4000, 0},  {"F7", 0x4100, 0},    {"F8", 0x4200, 0},
    {"F9", 0x4300, 0},  {"F10", 0x4400, 0}, {"F11", 0x8500, 0},   {"F12", 0x8600, 0},
    {"Enter", 0x1C0D, 0}, {"Esc", 0x011B, 0}, {"Tab", 0x0F09, 0}, {"ShiftTab", 0x0F00, kShiftLeftBit}, {"Shift-Tab", 0x0F00, kShiftLeftBit},
    {"Left", 0x4B00, 0}, {"Right", 0x4D00, 0}, {"Up", 0x4800, 0},  {"Down", 0x5000, 0},
    {"PgUp", 0x4900, 0}, {"PgDn", 0x5100, 0}, {"Home", 0x4700, 0}, {"End", 0x4F00, 0},
    {"Ins", 0x5200, 0},  {"Del", 0x5300, 0},  {"Back", 0x0E08, 0}, {"Space", 0x3920, 0},
    {"GrayPlus", 0x4E2B, 0}, {"GrayMinus", 0x4A2D, 0},
    {"Shift-Left", 0x4B00, kShiftLeftBit}, {"Shift-Right", 0x4D00, kShiftLeftBit},
    {"Shift-Up", 0x4800, kShiftLeftBit},   {"Shift-Down", 0x5000, kShiftLeftBit},
    {"Shift-Home", 0x4700, kShiftLeftBit}, {"Shift-End", 0x4F00, kShiftLeftBit},
    {"Shift-PgUp", 0x4900, kShiftLeftBit}, {"Shift-PgDn", 0x5100, kShiftLeftBit},
    {"Shift-Ins", 0x5200, kShiftLeftBit},  {"Shift-Del", 0x5300, kShiftLeftBit},
};

// The whole word must be a number: "12x" is refused, although v has then already been set to 12. A
// minus sign is accepted, so callers check the range themselves.
bool ParseInt(std::string_view s, int& v) {
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// strtod needs a terminated string, which a view does not promise, hence the copy. The upper limit
// of 1e6 seconds is 1e15 ns, which fits the runner's 64-bit clock values.
bool ParseSeconds(std::string_view s, double& v) {
    if (s.empty() || s.size() > 30) return false;
    std::string tmp(s);
    char* end = nullptr;
    v = std::strtod(tmp.c_str(), &end);
    return end == tmp.c_str() + tmp.size() && std::isfinite(v) && v >= 0 && v <= 1e6;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

// Cuts a comment: '#' at the start or after a blank, outside double quotes.
std::string_view StripComment(std::string_view s) {
    // A backslash inside quotes hides the next character, so \" does not end the quoted part. In
    // until "a # b" 5 # note, only the second '#' starts the comment. As a '#' after a blank is
    // always cut here, that key cannot be named with key; type # sends it.
    bool quoted = false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && quoted) { ++i; continue; }
        if (s[i] == '"') quoted = !quoted;
        if (s[i] == '#' && !quoted && (i == 0 || std::isspace(static_cast<unsigned char>(s[i - 1]))))
            return s.substr(0, i);
    }
    return s;
}

// The words are views into s and are valid only as long as the script text is.
std::vector<std::string_view> Words(std::string_view s) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
        std::size_t b = i;
        while (i < s.size() && !std::isspace(static_cast<unsigned char>(s[i]))) ++i;
        if (i > b) out.push_back(s.substr(b, i - b));
    }
    return out;
}

// On false, why holds the message and line may be partly filled; Parse then drops it.
bool ParseLine(std::string_view raw, Line& line, std::string& why) {
    std::string_view s = Trim(raw);
    std::size_t sp = s.find_first_of(" \t");
    std::string_view cmd = s.substr(0, sp);
    std::string_view rest = sp == std::string_view::npos ? std::string_view{} : s.substr(sp + 1);

    if (cmd == "type") {
        // The text is the rest of the line as written, without the comment rule.
        std::string_view t = raw.substr(raw.find("type") + 4);
        // Only one separator is removed: further blanks, and blanks at the end, belong to the text
        // and are typed.
        if (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
        while (!t.empty() && (t.back() == '\r' || t.back() == '\n')) t.remove_suffix(1);
        if (t.empty()) { why = "type ohne Text"; return false; }
        line.op = Op::Type;
        for (unsigned char c : cp437::FromUtf8(t)) line.keys.push_back(KeyForChar(c));
        return true;
    }

    rest = Trim(StripComment(rest));
    auto w = Words(rest);
    if (cmd == "key") {
        // key NAME N: one key N times; otherwise every word is a key name.
        if (w.empty()) { why = "key NAME... oder key NAME N erwartet"; return false; }
        int n = 1;
        // Exactly two words with digits as the second mean a repeat count: "key Down 3" presses
        // Down three times, and "key 1 2" presses 1 twice. "key a 1 2" has three words and presses
        // three different keys.
        const bool counted = w.size() == 2 && !w[1].empty() &&
                             w[1].find_first_not_of("0123456789") == std::string_view::npos;
        if (counted && (!ParseInt(w[1], n) || n < 1 || n > 10000)) {
            why = "ungültige Anzahl '" + std::string(w[1]) + "'";
            return false;
        }
        line.op = Op::Key;
        for (std::size_t i = 0; i < (counted ? 1 : w.size()); ++i) {
            auto k = KeyByName(w[i]);
            if (!k) { why = "unbekannte Taste '" + std::string(w[i]) + "'"; return false; }
            line.keys.insert(line.keys.end(), static_cast<std::size_t>(n), *k);
        }
        return true;
    }
    if (cmd == "wait") {
        if (w.size() != 1 || !ParseSeconds(w[0], line.seconds)) { why = "wait SEKUNDEN erwartet"; return false; }
        line.op = Op::Wait;
        return true;
    }
    if (cmd == "until") {
        if (rest.empty() || rest.front() != '"') { why = "until \"TEXT\" [SEKUNDEN] erwartet"; return false; }
        std::size_t i = 1;
        std::string text;
        bool closed = false;
        for (; i < rest.size(); ++i) {
            if (rest[i] == '\\' && i + 1 < rest.size()) { text += rest[++i]; continue; }
            if (rest[i] == '"') { closed = true; ++i; break; }
            text += rest[i];
        }
        // i is now just past the closing quote, or at the end of rest if there was none; both are
        // valid starts for substr.
        auto tail = Words(rest.substr(i));
        line.seconds = 60;
        if (!closed || text.empty() || tail.size() > 1 ||
            (tail.size() == 1 && !ParseSeconds(tail[0], line.seconds))) {
            why = "until \"TEXT\" [SEKUNDEN] erwartet";
            return false;
        }
        line.op = Op::Until;
        line.text = std::move(text);
        return true;
    }
    if (cmd == "click" || cmd == "dclick") {
        // The word count is tested first, because the tests after it index w. The same holds for
        // joystick.
        if (w.size() != 2 || !ParseInt(w[0], line.x) || !ParseInt(w[1], line.y) || line.x < 0 ||
            line.x > 79 || line.y < 0 || line.y > 24) {
            why = std::string(cmd) + " X Y erwartet (0..79, 0..24)";
            return false;
        }
        line.op = cmd == "click" ? Op::Click : Op::DClick;
        return true;
    }
    if (cmd == "joystick") {
        // Buttons come as a pair or not at all, so three words are an error. The axes stay within
        // 0..255 because the runner narrows them to a byte; a button may be any integer, and
        // nonzero means pressed.
        if ((w.size() != 2 && w.size() != 4) || !ParseInt(w[0], line.x) || !ParseInt(w[1], line.y) ||
            (w.size() == 4 && (!ParseInt(w[2], line.b1) || !ParseInt(w[3], line.b2))) || line.x < 0 ||
            line.x > 255 || line.y < 0 || line.y > 255) {
            why = "joystick X Y [B1 B2] erwartet";
            return false;
        }
        line.op = Op::Joystick;
        return true;
    }
    if (cmd == "screen" || cmd == "state") {
        if (!w.empty()) { why = std::string(cmd) + " nimmt keine Argumente"; return false; }
        line.op = cmd == "screen" ? Op::Screen : Op::State;
        return true;
    }
    why = "unbekannter Befehl '" + std::string(cmd) + "'";
    return false;
}

} // namespace

// Control characters and those from 0x80 up carry no scan code, only the character. For the rest,
// 'a' gives 0x1E61 without shift and 'A' gives 0x1E41 with the left shift bit.
Key KeyForChar(uint8_t c) {
    if (c >= 0x80 || c < 0x20) return {c, 0};
    char ch = static_cast<char>(c);
    uint8_t shift = 0;
    if (std::isupper(static_cast<unsigned char>(ch)) || std::string_view("!@#$%^&*()_+{}:\"~|<>?").find(ch) !=
                                                            std::string_view::npos)
        shift = kShiftLeftBit;
    return {static_cast<uint16_t>(ScanOf(ch) << 8 | c), shift};
}

std::optional<Key> KeyByName(std::string_view name) {
    for (const auto& n : kNamed)
        if (n.name == name) return Key{n.code, n.shift};
    // An umlaut takes two bytes in UTF-8, so "Alt-Ü" is six bytes long and misses the five-byte
    // case below. The name must shrink to one CP437 character; "Alt-F1" leaves two and is unknown.
    if (name.size() > 5 && (name.substr(0, 4) == "Alt-" || name.substr(0, 4) == "alt-")) {
        // Alt with an umlaut (UTF-8), the way a German keyboard sends it: Alt-Ü, Alt-ö, ...
        const std::string cp = cp437::FromUtf8(name.substr(4));
        const auto c = cp.size() == 1 ? static_cast<uint8_t>(cp[0]) : uint8_t{0};
        if (const uint16_t alt = c >= 0x80 ? host::AltKeyForChar(c) : 0; alt != 0) return Key{alt, kAltBit};
        return std::nullopt;
    }
    if (name.size() == 5 && (name.substr(0, 4) == "Alt-" || name.substr(0, 4) == "alt-")) {
        char c = static_cast<char>(std::tolower(static_cast<unsigned char>(name[4])));
        // An Alt code has a zero character byte: Alt-X is scan code 0x2D, so 0x2D00. Digits are
        // moved to a range of their own, which makes Alt-0 0x0B + 0x76 = 0x81, so 0x8100.
        uint8_t scan = ScanOf(c);
        if (scan == 0 || !(std::isalnum(static_cast<unsigned char>(c)))) return std::nullopt;
        if (std::isdigit(static_cast<unsigned char>(c))) scan = static_cast<uint8_t>(scan + 0x76); // Alt-1 = 0x7800
        return Key{static_cast<uint16_t>(scan << 8), kAltBit};
    }
    if (name.size() == 6 && (name.substr(0, 5) == "Ctrl-" || name.substr(0, 5) == "ctrl-")) {
        char c = static_cast<char>(std::toupper(static_cast<unsigned char>(name[5])));
        if (c < 'A' || c > 'Z') return std::nullopt;
        uint8_t scan = ScanOf(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
        // The low byte is the letter's place in the alphabet: Ctrl-C is scan code 0x2E and 3, so
        // 0x2E03.
        return Key{static_cast<uint16_t>(scan << 8 | (c - 'A' + 1)), kCtrlBit};
    }
    // One printable character.
    std::string cp = cp437::FromUtf8(name);
    // FromUtf8 turns a character without a CP437 form into '?'.
    if (cp.size() == 1 && static_cast<unsigned char>(cp[0]) >= 0x20 && (cp != "?" || name == "?"))
        return KeyForChar(static_cast<uint8_t>(cp[0]));
    return std::nullopt;
}

bool Parse(std::string_view text, std::vector<Line>& lines, ParseError& error) {
    lines.clear();
    int number = 0;
    std::size_t pos = 0;
    // The step past the last line sets pos to size + 1, which ends the loop. Text ending in a
    // newline yields one more, empty line, which is skipped; empty text is a valid script without
    // lines.
    while (pos <= text.size()) {
        std::size_t nl = text.find('\n', pos);
        std::string_view raw = text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
        pos = nl == std::string_view::npos ? text.size() + 1 : nl + 1;
        ++number;
        if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
        std::string_view t = Trim(raw);
        if (t.empty() || t.front() == '#') continue;
        Line line;
        line.number = number;
        std::string why;
        // The untrimmed line is passed on because blanks at its end count for type.
        if (!ParseLine(raw, line, why)) {
            error = {number, why};
            return false;
        }
        lines.push_back(std::move(line));
    }
    return true;
}

} // namespace script
