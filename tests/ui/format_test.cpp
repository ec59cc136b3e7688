/*
 * Runs a table of format strings through ui::FormatStr and compares the resulting text. The cases
 * cover widths, fill, hexadecimal, missing arguments and arguments of the wrong kind. A second
 * test checks that bytes outside ASCII pass through unchanged and that arguments may come as a
 * braced list.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "ui/Format.h"

namespace {

using ui::FormatArg;

struct FormatCase {
    const char* format;
    std::vector<FormatArg> params;
    const char* expected;
};

TEST(FormatStrTest, Specifiers) {
    std::string owned = "Sockel";
    const FormatCase cases[] = {
        {"Zeile %d", {42}, "Zeile 42"},
        {"%d", {-7}, "-7"},
        {"%d", {LONG_MIN}, "-9223372036854775808"},
        {"[%4d]", {-12}, "[ -12]"},
        {"[%-4d]", {7}, "[7   ]"},
        {"[%04d]", {-12}, "[-012]"},
        {"[%3d]", {12345}, "[12345]"}, // a width never cuts
        {"%x", {255}, "FF"},
        {"%04x", {0xB}, "000B"},
        {"%x", {-1}, "FFFFFFFF"},
        {"%c%c", {'O', 'k'}, "Ok"},
        {"[%-8s]", {"Zange"}, "[Zange   ]"},
        {"[%8s]", {owned}, "[  Sockel]"},
        {"%s", {nullptr}, ""},
        {"100%%", {}, "100%"},
        {"%s und %s", {"a"}, "a und "}, // missing argument
        {"%d", {}, "0"},
        {"%s", {12}, "12"},         // a number where a string is wanted
        {"%d", {"abc"}, "0"},       // and the other way round
        {"50%q", {}, "50%q"},       // unknown specifier stays
        {"ends with %", {}, "ends with %"},
        {"%s: %d von %d", {"Zeile", 3, 10}, "Zeile: 3 von 10"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        // The old text shows that FormatStr replaces its target; the nullptr case must leave it
        // empty.
        std::string r = "stale";
        ui::FormatStr(r, c.format, std::span<const FormatArg>(c.params));
        EXPECT_EQ(r, c.expected);
    }
}

TEST(FormatStrTest, KeepsCp437BytesAndTakesInitializerLists) {
    std::string r;
    // The literal is split after \x94 because a hex escape takes in every following hex digit, and
    // f is one.
    ui::FormatStr(r, "\x03%s ge\x94" "ffnet.", {"Zange"});
    EXPECT_EQ(r, "\x03Zange ge\x94" "ffnet.");
    EXPECT_EQ(ui::FormatStr("%d/%d", {1, 2L}), "1/2");
}

} // namespace
