// The scripted runner's language.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "host/Script.h"
#include "support/CaseName.h"

namespace {

// One key name and what it must give. The low byte of code is the character, so a is 0x1E61 and A
// is 0x1E41; a key without a character, such as F1, has 0 there. In shift, 0x02 is Shift, 0x04
// Ctrl and 0x08 Alt, as the Shift-Left, Ctrl-X and Alt-X cases show.
struct KeyCase {
    const char* name;
    uint16_t code;
    uint8_t shift;
};

class KeyNameTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyNameTest, GivesBiosCode) {
    auto k = script::KeyByName(GetParam().name);
    ASSERT_TRUE(k.has_value()) << GetParam().name;
    EXPECT_EQ(k->code, GetParam().code) << GetParam().name;
    EXPECT_EQ(k->shift, GetParam().shift) << GetParam().name;
}

// gtest needs a distinct name of letters, digits and underscores for each case, which the raw key
// names do not give, so the last argument builds one.
INSTANTIATE_TEST_SUITE_P(Names, KeyNameTest,
                         ::testing::Values(KeyCase{"F1", 0x3B00, 0}, KeyCase{"F10", 0x4400, 0},
                                           KeyCase{"F12", 0x8600, 0}, KeyCase{"Enter", 0x1C0D, 0},
                                           KeyCase{"Esc", 0x011B, 0}, KeyCase{"ShiftTab", 0x0F00, 0x02},
                                           KeyCase{"Del", 0x5300, 0}, KeyCase{"Ins", 0x5200, 0},
                                           KeyCase{"Back", 0x0E08, 0}, KeyCase{"Space", 0x3920, 0},
                                           KeyCase{"GrayPlus", 0x4E2B, 0}, KeyCase{"Alt-X", 0x2D00, 0x08},
                                           KeyCase{"Alt-1", 0x7800, 0x08}, KeyCase{"Ctrl-X", 0x2D18, 0x04},
                                           KeyCase{"Shift-Left", 0x4B00, 0x02}, KeyCase{"a", 0x1E61, 0},
                                           KeyCase{"A", 0x1E41, 0x02}, KeyCase{"7", 0x0837, 0},
                                           KeyCase{"ä", 0x0084, 0}, KeyCase{"?", 0x353F, 0x02},
                                           KeyCase{"Shift-Tab", 0x0F00, 0x02}, KeyCase{"Alt-Ü", 0x1A00, 0x08},
                                           KeyCase{"Alt-ü", 0x1A00, 0x08}, KeyCase{"alt-Ö", 0x2700, 0x08},
                                           KeyCase{"Alt-ä", 0x2800, 0x08}),
                         [](const ::testing::TestParamInfo<KeyCase>& i) {
                             // UTF-8 bytes are spelled in hex ("Alt-Ü" -> Alt_C39C); a name
                             // without a letter or digit ("?") is named by its code.
                             std::string spelled;
                             for (const char* p = i.param.name; *p; ++p) {
                                 char hex[4];
                                 std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned char>(*p));
                                 // Compared as unsigned char because plain char may be signed: the
                                 // byte C3 would then be negative, pass as below 0x80 and go into
                                 // the name raw.
                                 spelled += static_cast<unsigned char>(*p) < 0x80 ? std::string(1, *p) : hex;
                             }
                             std::string n = testsupport::CaseName(spelled);
                             // For "?" nothing is left after CaseName, and gtest allows no empty
                             // name, so the case becomes code_353F.
                             if (n.empty()) {
                                 char hex[16];
                                 std::snprintf(hex, sizeof hex, "code_%04X", i.param.code);
                                 n = hex;
                             }
                             return n;
                         });

TEST(ScriptParse, ReadsEveryCommandAndSkipsComments) {
    std::vector<script::Line> lines;
    script::ParseError err;
    ASSERT_TRUE(script::Parse("# start\n"
                              "key F7 3   # three times\n"
                              "\n"
                              "type Zange öffnen # not a comment\n"
                              "wait 0.25\n"
                              "until \"Taster-Status\" 5\n"
                              "until \"a \\\"b\\\"\"\n"
                              "click 3 4\r\n"
                              "dclick 79 24\n"
                              "joystick 1 128 1 0\n"
                              "screen\n"
                              "state\n",
                              lines, err))
        << err.line << ": " << err.message;
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(lines[0].number, 2);
    EXPECT_EQ(lines[0].keys.size(), 3u);
    EXPECT_EQ(lines[1].op, script::Op::Type);
    // The # belongs to the typed text here, whereas the one after key F7 3 started a comment. The
    // string has 29 bytes but 28 characters, with ö at index 6.
    EXPECT_EQ(lines[1].keys.size(), std::string_view("Zange öffnen # not a comment").size() - 1); // ö is one char
    EXPECT_EQ(lines[1].keys[6].code & 0xFF, 0x94); // ö in code page 437
    EXPECT_DOUBLE_EQ(lines[2].seconds, 0.25);
    EXPECT_EQ(lines[3].text, "Taster-Status");
    EXPECT_DOUBLE_EQ(lines[3].seconds, 5);
    EXPECT_EQ(lines[4].text, "a \"b\"");
    // No number follows the text in this line, so the default of 60 seconds applies.
    EXPECT_DOUBLE_EQ(lines[4].seconds, 60);
    EXPECT_EQ(lines[5].op, script::Op::Click);
    EXPECT_EQ(lines[6].x, 79);
    EXPECT_EQ(lines[7].b1, 1);
    EXPECT_EQ(lines[9].op, script::Op::State);
}

// A number after a single name is a repeat count, and each repeat becomes its own entry in keys,
// so Down 12 gives twelve. Several names give one entry each, in the order written.
TEST(ScriptParse, KeyTakesSeveralNamesOrOneNameWithACount) {
    std::vector<script::Line> lines;
    script::ParseError err;
    ASSERT_TRUE(script::Parse("key Alt-I Down Enter\nkey Down 12\nkey Esc F10\n", lines, err)) << err.message;
    ASSERT_EQ(lines.size(), 3u);
    std::vector<uint16_t> codes;
    for (const auto& k : lines[0].keys) codes.push_back(k.code);
    EXPECT_EQ(codes, (std::vector<uint16_t>{0x1700, 0x5000, 0x1C0D}));
    EXPECT_EQ(lines[1].keys.size(), 12u);
    EXPECT_EQ(lines[2].keys.size(), 2u);
    EXPECT_EQ(lines[2].keys[1].code, 0x4400);
}

TEST(ScriptParse, MalformedLineGivesItsNumber) {
    const std::pair<const char*, int> cases[] = {
        {"key F7\nkey Nix\n", 2},     {"key F7 0\n", 1},           {"key F7 Nix\n", 1},
        {"key\n", 1},           {"wait\n", 1},
        {"wait -1\n", 1},             {"wait 1s\n", 1},            {"until Text\n", 1},
        {"until \"offen\n", 1},       {"until \"x\" 1 2\n", 1},    {"click 80 0\n", 1},
        {"dclick 1\n", 1},            {"joystick 1 2 3\n", 1},     {"screen now\n", 1},
        {"\n\nfrobnicate\n", 3},      {"type\n", 1},
        {"key Alt-é\n", 1},           {"key Alt-Üx\n", 1},         {"key Alt-\n", 1},
    };
    for (const auto& [text, line] : cases) {
        // Fresh for each case, so a line number or message left by the case before cannot satisfy
        // the checks.
        std::vector<script::Line> lines;
        script::ParseError err;
        EXPECT_FALSE(script::Parse(text, lines, err)) << text;
        EXPECT_EQ(err.line, line) << text;
        EXPECT_FALSE(err.message.empty()) << text;
    }
}

} // namespace
