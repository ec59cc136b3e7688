/*
 * Feeds terminal byte strings to the input decoder and checks the key codes, shift states and
 * mouse reports that come out. The key tests mostly go through one helper that decodes a whole
 * string with a fresh decoder, consuming as many bytes as each call reports. The partial-input and
 * mouse tests call the decoder directly, because they depend on the byte count it returns or on
 * state it carries from one call to the next.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/KeyDecode.h"

namespace {

using host::DecodedInput;
using host::InputDecoder;
using host::kShiftAlt;
using host::kShiftCtrl;
using host::kShiftLeft;

// Decodes all of bytes (as if nothing more were coming) into key codes.
std::vector<uint16_t> keys(std::string_view bytes, std::vector<uint8_t>* shifts = nullptr) {
    InputDecoder d;
    std::vector<uint16_t> out;
    while (!bytes.empty()) {
        // A fresh result for each call, so no field left from the previous input can pass for part
        // of this one.
        DecodedInput in;
        std::size_t n = d.Decode(bytes, true, in);
        // Zero bytes consumed would leave the view unchanged and loop forever; stopping here makes
        // undecoded input show up as missing keys in the caller's comparison.
        if (n == 0) break;
        bytes.remove_prefix(n);
        // Input that is not a key is consumed but leaves no entry, and both vectors grow together,
        // so shifts[i] always belongs to out[i].
        if (in.kind == DecodedInput::Kind::Key) {
            out.push_back(in.key);
            if (shifts) shifts->push_back(in.shift);
        }
    }
    return out;
}

struct KeyCase {
    const char* name;
    std::string bytes;
    // Scan code in the high byte, character in the low byte: 0x1E61 is scan code 0x1E with 'a'
    // (0x61). Function and cursor keys have 0 in the low byte; a character without a key of its
    // own, such as 0x00CD, has 0 in the high byte.
    uint16_t key;
    // The terminal sends no separate shift events, so this is what the decoder infers from the
    // bytes: a plain "A" counts as left Shift, byte 0x01 as Ctrl.
    uint8_t shift;
};

TEST(KeyDecodeTest, SequencesGiveBiosCodes) {
    // Some literals are split, as in "\x1b" "d", because a hex escape takes in every hex digit
    // that follows it.
    const KeyCase cases[] = {
        {"F1 SS3", "\x1bOP", 0x3B00, 0},
        {"F1 rxvt", "\x1b[11~", 0x3B00, 0},
        {"F1 linux", "\x1b[[A", 0x3B00, 0},
        {"F2", "\x1bOQ", 0x3C00, 0},
        {"F4", "\x1bOS", 0x3E00, 0},
        {"F5", "\x1b[15~", 0x3F00, 0},
        {"F6", "\x1b[17~", 0x4000, 0},
        {"F9", "\x1b[20~", 0x4300, 0},
        {"F10", "\x1b[21~", 0x4400, 0},
        {"F11", "\x1b[23~", 0x8500, 0},
        {"F12", "\x1b[24~", 0x8600, 0},
        {"Shift-F1", "\x1b[1;2P", 0x5400, kShiftLeft},
        {"Ctrl-F5", "\x1b[15;5~", 0x6200, kShiftCtrl},
        {"Alt-F10", "\x1b[21;3~", 0x7100, kShiftAlt},
        {"Up", "\x1b[A", 0x4800, 0},
        {"Up SS3", "\x1bOA", 0x4800, 0},
        {"Down", "\x1b[B", 0x5000, 0},
        {"Right", "\x1b[C", 0x4D00, 0},
        {"Left", "\x1b[D", 0x4B00, 0},
        {"Shift-Left", "\x1b[1;2D", 0x4B00, kShiftLeft},
        {"Shift-Right rxvt", "\x1b[c", 0x4D00, kShiftLeft},
        {"Ctrl-Left", "\x1b[1;5D", 0x7300, kShiftCtrl},
        {"Ctrl-Right", "\x1b[1;5C", 0x7400, kShiftCtrl},
        {"Alt-Up", "\x1b[1;3A", 0x9800, kShiftAlt},
        {"Alt-Up ESC prefix", "\x1b\x1b[A", 0x9800, kShiftAlt},
        {"Home", "\x1b[H", 0x4700, 0},
        {"Home tilde", "\x1b[1~", 0x4700, 0},
        {"Shift-Home", "\x1b[1;2H", 0x4700, kShiftLeft},
        {"End", "\x1b[F", 0x4F00, 0},
        {"End tilde", "\x1b[4~", 0x4F00, 0},
        {"PgUp", "\x1b[5~", 0x4900, 0},
        {"PgDn", "\x1b[6~", 0x5100, 0},
        {"Ctrl-PgDn", "\x1b[6;5~", 0x7600, kShiftCtrl},
        {"Ins", "\x1b[2~", 0x5200, 0},
        {"Shift-Ins", "\x1b[2;2~", 0x5200, kShiftLeft},
        {"Del", "\x1b[3~", 0x5300, 0},
        {"Ctrl-Del", "\x1b[3;5~", 0x9300, kShiftCtrl},
        {"grey plus", "\x1bOk", 0x4E2B, 0},
        {"grey minus", "\x1bOm", 0x4A2D, 0},
        {"keypad Enter", "\x1bOM", 0x1C0D, 0},
        {"keypad 8", "\x1bOx", 0x4838, 0},
        {"Shift-Tab", "\x1b[Z", 0x0F00, kShiftLeft},
        {"Enter", "\r", 0x1C0D, 0},
        {"Esc", "\x1b", 0x011B, 0},
        {"Tab", "\t", 0x0F09, 0},
        {"Backspace DEL", "\x7f", 0x0E08, 0},
        {"Backspace BS", "\x08", 0x0E08, 0},
        {"Alt-X", "\x1bx", 0x2D00, kShiftAlt},
        {"Alt-Shift-X", "\x1bX", 0x2D00, kShiftAlt},
        {"Alt-D", "\x1b" "d", 0x2000, kShiftAlt},
        {"Alt-1", "\x1b" "1", 0x7800, kShiftAlt},
        {"Alt-0", "\x1b" "0", 0x8100, kShiftAlt},
        {"Alt-Backspace", "\x1b\x7f", 0x0E00, kShiftAlt},
        // Alt with an umlaut: ESC and its UTF-8 bytes; the German key's scan code.
        {"Alt-Ü", "\x1b\xc3\x9c", 0x1A00, kShiftAlt},
        {"Alt-ü", "\x1b\xc3\xbc", 0x1A00, kShiftAlt},
        {"Alt-Ö", "\x1b\xc3\x96", 0x2700, kShiftAlt},
        {"Alt-ä", "\x1b\xc3\xa4", 0x2800, kShiftAlt},
        {"Alt-é has no Alt code: the character", "\x1b\xc3\xa9", 0x0082, 0},
        {"Ctrl-A", "\x01", 0x1E01, kShiftCtrl},
        {"Ctrl-C", "\x03", 0x2E03, kShiftCtrl},
        {"Ctrl-D", "\x04", 0x2004, kShiftCtrl},
        {"Ctrl-S", "\x13", 0x1F13, kShiftCtrl},
        {"Ctrl-Y", "\x19", 0x1519, kShiftCtrl},
        {"Ctrl-Z", "\x1a", 0x2C1A, kShiftCtrl},
        {"a", "a", 0x1E61, 0},
        {"A", "A", 0x1E41, kShiftLeft},
        {"digit", "7", 0x0837, 0},
        {"plus as the terminal sends it", "+", 0x4E2B, 0},
        {"minus as the terminal sends it", "-", 0x4A2D, 0},
        {"space", " ", 0x3920, 0},
        {"umlaut", "\xc3\xb6", 0x2794, 0},        // ö
        {"sharp s", "\xc3\x9f", 0x0CE1, 0},        // ß
        {"box drawing", "\xe2\x95\x90", 0x00CD, 0}, // ═
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> shifts;
        auto got = keys(c.bytes, &shifts);
        // Exactly one key: a sequence broken up into Esc and loose characters would give more. It
        // must be an ASSERT because the lines below index the first element.
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0], c.key) << std::hex << got[0];
        EXPECT_EQ(shifts[0], c.shift);
    }
}

TEST(KeyDecodeTest, IncompleteSequencesWaitForTheRest) {
    InputDecoder d;
    DecodedInput in;
    for (std::string_view partial : {"\x1b", "\x1b[", "\x1b[1;", "\x1bO", "\x1b[<0;12", "\xc3", "\xe2\x95"}) {
        SCOPED_TRACE(std::string(partial));
        // The false says more bytes may follow, so the decoder must consume nothing. One decoder
        // takes all the fragments in turn, so a refused one must not disturb the next.
        EXPECT_EQ(d.Decode(partial, false, in), 0u);
    }
    // Once nothing more comes, the lone ESC is the Esc key.
    ASSERT_EQ(d.Decode("\x1b", true, in), 1u);
    EXPECT_EQ(in.key, 0x011B);
}

TEST(KeyDecodeTest, BurstsAndUnknownSequences) {
    // Several keys in one read; unknown and private sequences are dropped whole.
    EXPECT_EQ(keys("\x1b[A\x1b[99~q\x1b[?1;2cx\x1bOP"),
              (std::vector<uint16_t>{0x4800, 0x1071, 0x2D78, 0x3B00}));
    // Characters without a CP437 form are skipped; broken UTF-8 does not swallow the next key.
    EXPECT_EQ(keys("\xe2\x82\xac" "a\xc3" "b"), (std::vector<uint16_t>{0x1E61, 0x3062}));
}

TEST(KeyDecodeTest, SgrMousePressDragReleaseAndWheel) {
    // One decoder for all steps: a press or release names a single button, and the held set is
    // built up across reports, so the order of the steps matters.
    InputDecoder d;
    struct Step {
        std::string bytes;
        int x, y;
        uint8_t buttons;
        int wheel;
    };
    // Coordinates arrive counted from 1 and come out from 0. Adding 32 to the button number marks
    // motion, so 32 is a drag with the left button; 64 and 65 are the wheel. In the X10 form each
    // value is a byte offset by 32: space is button 0, '!' (33) is position 1, and '#' (35) gives
    // 3, a release that names no button.
    const Step steps[] = {
        {"\x1b[<0;10;5M", 9, 4, 0x01, 0},  // left press
        {"\x1b[<32;11;5M", 10, 4, 0x01, 0}, // drag
        {"\x1b[<2;11;5M", 10, 4, 0x03, 0},  // right press as well
        {"\x1b[<0;12;6m", 11, 5, 0x02, 0},  // left release
        {"\x1b[<2;12;6m", 11, 5, 0x00, 0},  // right release
        {"\x1b[<64;1;1M", 0, 0, 0x00, 1},   // wheel up
        {"\x1b[<65;80;25M", 79, 24, 0x00, -1},
        {"\x1b[M !!", 0, 0, 0x01, 0},       // X10 press at 1,1
        {"\x1b[M#!!", 0, 0, 0x00, 0},       // X10 release
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.bytes);
        DecodedInput in;
        // With false passed, a complete report must be recognised without waiting for more, and
        // consumed to its last byte.
        ASSERT_EQ(d.Decode(s.bytes, false, in), s.bytes.size());
        ASSERT_EQ(in.kind, DecodedInput::Kind::Mouse);
        EXPECT_EQ(in.mouse.x, s.x);
        EXPECT_EQ(in.mouse.y, s.y);
        EXPECT_EQ(in.mouse.buttons, s.buttons);
        EXPECT_EQ(in.mouse.wheel, s.wheel);
    }
}

} // namespace
