#pragma once
// The scripted runner's language: one command a line, '#' starts a comment.
//   key NAME [NAME...]      press the keys one after the other
//   key NAME N              press a key N times (N: digits only)
//   type TEXT               the characters of TEXT (UTF-8)
//   wait SECONDS            that much machine time passes
//   until "TEXT" [SECONDS]  machine time passes until the screen shows TEXT (default 60 s)
//   click X Y / dclick X Y  mouse click / double click at column X, row Y
//   joystick X Y [B1 B2]    the simulated stick's reading and buttons
//   screen                  print the screen now
//   state                   print the robot state line
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace script {

// One key as the BIOS keyboard buffer holds it, with the shift state it needs.
struct Key {
    uint16_t code = 0;  // scan code in the high byte, character in the low byte
    uint8_t shift = 0;  // BIOS shift-state bits held while the key is taken
};

enum class Op { Key, Type, Wait, Until, Click, DClick, Joystick, Screen, State };

struct Line {
    int number = 0;           // line number in the script file, from 1
    Op op = Op::Screen;
    std::vector<Key> keys;    // Key: the key repeated N times; Type: one per character
    std::string text;         // Until: the UTF-8 text looked for
    double seconds = 0;       // Wait, Until (the time limit)
    int x = 0, y = 0;         // Click, DClick, Joystick
    int b1 = 0, b2 = 0;       // Joystick buttons
};

struct ParseError {
    int line = 0;
    std::string message;
};

// Key code of a key name (F1..F12, Enter, Esc, ..., Alt-X, Alt-Ü/Ö/Ä (either case),
// Ctrl-X, Shift-Left, Shift-Tab, or one printable character given in UTF-8).
std::optional<Key> KeyByName(std::string_view name);
// The key that typing this CP437 character produces.
Key KeyForChar(uint8_t cp437);

// Parses a whole script; on a malformed line returns false and fills error.
bool Parse(std::string_view text, std::vector<Line>& lines, ParseError& error);

} // namespace script
