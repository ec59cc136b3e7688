// s3mrender's command line: the options it takes, its help and version, and its German
// messages for a wrong command line (status 2).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "RenderCommandLine.h"

namespace {

// Runs s3mrender's command line parser in memory and compares its status, its two output streams
// and the options it fills in. The helper parse() supplies the program name and collects both
// streams in a Parsed. A status of -1 means that the options are complete and rendering may go on,
// 0 that help or version was printed, and 2 that the command line was wrong. The tests compare the
// German messages word for word, so any change of wording has to be made here too.
struct Parsed {
    int status = 0;
    std::string out, err;
    s3mrender::RenderOptions options;
};

// args is taken by value because the program name is put in front and argv points into its
// strings. The pointers are collected after the insert, which may move the strings, and args must
// stay unchanged until the parser returns.
Parsed parse(std::vector<std::string> args) {
    args.insert(args.begin(), "s3mrender");
    std::vector<const char*> argv;
    for (const auto& a : args) argv.push_back(a.c_str());
    Parsed p;
    char* outText = nullptr;
    char* errText = nullptr;
    size_t outSize = 0, errSize = 0;
    std::FILE* out = open_memstream(&outText, &outSize);
    std::FILE* err = open_memstream(&errText, &errSize);
    p.status = s3mrender::parseCommandLine(static_cast<int>(argv.size()), argv.data(), p.options, out, err);
    // The buffer and size of open_memstream are only dependable after a flush or close, so both
    // streams are closed before the text is copied. The buffers then belong to the caller and are
    // freed below.
    std::fclose(out);
    std::fclose(err);
    p.out.assign(outText, outSize);
    p.err.assign(errText, errSize);
    std::free(outText);
    std::free(errText);
    return p;
}

TEST(RenderCommandLine, TakesEveryOptionInBothFormsAndArgumentsAnywhere) {
    // Values come both after a space and after an equals sign, and the two file names stand
    // between options. 0x1F40 is 8000, and the lone - after --voices is its value, not a third
    // argument.
    const Parsed p = parse({"--rate", "0x1F40", "song.s3m", "--mono", "--bits=8", "--loop", "--card", "sb1",
                            "out.wav", "--max=2.5", "--voices", "-"});
    // The options are only worth comparing when parsing succeeded, so a failure stops here and
    // prints the message.
    ASSERT_EQ(p.status, -1) << p.err;
    EXPECT_EQ(p.options.module, "song.s3m");
    EXPECT_EQ(p.options.wavOut, "out.wav");
    EXPECT_EQ(p.options.rateHz, 8000);
    EXPECT_FALSE(p.options.stereo);
    EXPECT_EQ(p.options.bits, 8);
    EXPECT_TRUE(p.options.loop);
    EXPECT_EQ(p.options.card, machine::SoundModel::Sb1);
    EXPECT_EQ(p.options.maxSeconds, 2.5);
    EXPECT_EQ(p.options.voiceTrace, "-");
    EXPECT_EQ(p.out + p.err, "");

    // After -- nothing is read as an option, so --mono becomes the module name and stereo keeps
    // its default. The other checks pin the remaining defaults.
    const Parsed d = parse({"--", "--mono", "-"});
    ASSERT_EQ(d.status, -1) << d.err;
    EXPECT_EQ(d.options.module, "--mono");
    EXPECT_EQ(d.options.wavOut, "-");
    EXPECT_TRUE(d.options.stereo);
    EXPECT_EQ(d.options.rateHz, 44100);
    EXPECT_EQ(d.options.bits, 16);
    EXPECT_EQ(d.options.card, machine::SoundModel::Sb16);

    // A switch also takes a value: --mono=0 leaves stereo on, and --loop=yes turns the loop on.
    const Parsed f = parse({"a", "b", "--mono=0", "--loop=yes"});
    ASSERT_EQ(f.status, -1) << f.err;
    EXPECT_TRUE(f.options.stereo);
    EXPECT_TRUE(f.options.loop);
}

TEST(RenderCommandLine, AWrongCommandLineIsNamedInGermanWithStatusTwo) {
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // The rates 4999 and 0xAC45, which is 44101, lie one outside the limits. The 20-digit number
    // is too large for 64 bits and is reported as no whole number. nan has its own row because a
    // test for value <= 0 would let it pass. --ra shows that shortened names are not accepted, and
    // the --help row that a bad value is reported before help is shown.
    const std::vector<Case> cases = {
        {{}, "MODUL fehlt"},
        {{"a"}, "AUSGABE fehlt"},
        {{"a", "b", "c"}, "unerwartetes Argument: c"},
        {{"--bogus", "a", "b", "-x"}, "unerwartete Argumente: --bogus -x"},
        {{"a", "b", "--ra", "8000"}, "unerwartete Argumente: --ra 8000"},
        {{"a", "b", "--rate"}, "--rate braucht einen Wert"},
        {{"a", "b", "--voices="}, "--voices braucht einen Wert"},
        {{"a", "b", "--rate", "8000", "--rate=9000"}, "--rate: falsche Zahl von Werten"},
        {{"a", "b", "--rate", "8000.5"}, "--rate: \"8000.5\" ist keine ganze Zahl"},
        {{"a", "b", "--rate", "99999999999999999999"}, "--rate: \"99999999999999999999\" ist keine ganze Zahl"},
        {{"a", "b", "--rate", "4999"}, "--rate: 4999 liegt nicht zwischen 5000 und 44100"},
        {{"a", "b", "--rate", "0xAC45"}, "--rate: 44101 liegt nicht zwischen 5000 und 44100"},
        {{"a", "b", "--bits", "12"}, "--bits: \"12\" ist nicht erlaubt (erlaubt: 8, 16)"},
        {{"a", "b", "--card", "SB16"}, "--card: \"SB16\" ist nicht erlaubt (erlaubt: sb16, sbpro, sb20, sb1)"},
        {{"a", "b", "--max", "0"}, "--max: der Wert muss größer als 0 sein"},
        {{"a", "b", "--max", "nan"}, "--max: der Wert muss größer als 0 sein"},
        {{"a", "b", "--max", "1s"}, "--max: \"1s\" ist keine Zahl"},
        {{"a", "b", "--mono=x"}, "--mono: ungültiger Wert x"},
        // Value errors come first, in order; then a missing argument, then extras.
        {{"--rate", "3", "--bits", "9", "--help"}, "--rate: 3 liegt nicht zwischen 5000 und 44100"},
        {{"a", "c", "--bits", "9"}, "--bits: \"9\" ist nicht erlaubt (erlaubt: 8, 16)"},
        {{"-x"}, "MODUL fehlt"},
    };
    for (const Case& c : cases) {
        // The joined arguments serve only to name the case in a failure message.
        std::string line;
        for (const auto& a : c.args) line += " " + a;
        const Parsed p = parse(c.args);
        EXPECT_EQ(p.status, 2) << line;
        // The whole text is compared, so a command line with several errors must report just the
        // first, followed by the hint.
        EXPECT_EQ(p.err, "s3mrender: " + c.message + "\ns3mrender --help zeigt die erlaubten Optionen.\n") << line;
        EXPECT_EQ(p.out, "") << line;
    }
}

// Help is shown even beside an unknown option or complete arguments, and --version wins over a
// --help that stands before it.
TEST(RenderCommandLine, HelpAndVersionEndWithStatusZero) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--help"}, {"a", "b", "-h"}, {"--bogus", "--help"}}) {
        const Parsed p = parse(args);
        EXPECT_EQ(p.status, 0);
        // rfind with position 0 can match only at the start, so this checks how the text begins.
        EXPECT_EQ(p.out.rfind("Spielt ein S3M-Modul", 0), 0u) << p.out;
        EXPECT_NE(p.out.find("\nAufruf: s3mrender [OPTIONEN] MODUL AUSGABE\n"), std::string::npos);
        for (const char* option : {"--rate HZ:5000..44100", "--mono", "--bits BITS:{8, 16}", "--loop",
                                   "--card KARTE:{sb16, sbpro, sb20, sb1}", "--max SEKUNDEN", "--voices DATEI"})
            EXPECT_NE(p.out.find(option), std::string::npos) << option;
        EXPECT_EQ(p.err, "");
    }
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--version"}, {"--help", "--version"}}) {
        const Parsed p = parse(args);
        EXPECT_EQ(p.status, 0);
        // VELMORA_VERSION must be a string literal, since it is joined to its neighbours at
        // compile time.
        EXPECT_EQ(p.out, "s3mrender " VELMORA_VERSION "\n");
    }
}

} // namespace
