#pragma once
// Terminal input bytes -> PC keyboard codes and mouse reports.
//
// Pure and stateless apart from the mouse buttons held, so it is tested with tables of
// byte sequences. Key codes are what the BIOS keyboard buffer holds: scan code in the
// high byte, character (CP437) in the low byte, 0 for keys without a character.
//
// Understood: xterm/VT220 cursor, editing and function keys with modifier parameters
// (CSI 1;m A), SS3 keys and the application keypad, rxvt and Linux console function keys,
// ESC-prefixed Alt combinations, control characters, UTF-8 text, SGR (1006) and X10
// mouse reports. '+' and '-' always give the grey keypad codes (kbGrayPlus/kbGrayMinus):
// with NumLock on, a terminal sends the keypad keys as plain characters.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ui/Screen.h"

namespace host {

// Shift-state bits at 0040:0017.
inline constexpr uint8_t kShiftRight = 0x01, kShiftLeft = 0x02, kShiftCtrl = 0x04, kShiftAlt = 0x08;

struct DecodedInput {
    enum class Kind { Nothing, Key, Mouse };
    Kind kind = Kind::Nothing; // Nothing: bytes consumed but meaningless (unknown sequence)
    uint16_t key = 0;
    uint8_t shift = 0; // modifier bits held with the key (kShift*)
    ui::MouseReport mouse{};
};

class InputDecoder {
public:
    // Decodes the input item at the start of bytes and returns how many bytes it took.
    // Returns 0 when bytes could be the start of a longer sequence; the caller waits for
    // more, and when nothing follows in time calls again with complete = true (a lone
    // ESC is then the Esc key).
    std::size_t Decode(std::string_view bytes, bool complete, DecodedInput& out);

    uint8_t Buttons() const { return buttons_; }

private:
    std::size_t decodeEscape(std::string_view bytes, bool complete, DecodedInput& out);
    std::size_t decodeCsi(std::string_view bytes, bool complete, DecodedInput& out);
    std::size_t decodeMouseSgr(std::string_view params, char final, DecodedInput& out);
    void mouseEvent(int code, int x, int y, bool release, DecodedInput& out);

    uint8_t buttons_ = 0; // bit 0 left, bit 1 right, bit 2 middle
};

// The key code of a plain character typed on a PC keyboard (US layout scan codes;
// 0 scan code for characters the layout lacks). c is CP437.
uint16_t KeyForChar(uint8_t c);
// Ctrl+letter, Alt+letter/digit as the BIOS reports them (Alt with ü/ö/ä at the German
// keys' scan codes); 0 when there is none.
uint16_t CtrlKeyForChar(uint8_t c);
uint16_t AltKeyForChar(uint8_t c);

} // namespace host
