// The German command line: every parse error gets its German sentence and status 2, the
// help has no English framing, and a good command line goes on.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "host/CommandLine.h"

namespace {

// What one parse leaves behind. The two streams are captured apart, so a test can require that an
// error writes nothing to out.
struct Outcome {
    int status = 0;
    std::string out, err;
};

// A command line like the tools': a required file, a word list, a number range, a plain
// number, a flag.
Outcome Parse(std::vector<const char*> args) {
    // The second argument is the program name; it comes back as the "prog" in front of every
    // expected message and in the help's Aufruf line.
    CLI::App app{"Prüfprogramm.", "prog"};
    host::commandline::MakeGerman(app);
    std::string file, out, robot = "sim";
    unsigned ems = 0, count = 1;
    bool headless = false;
    app.add_option("DATEI", file, "die Eingabe")->required()->type_name("");
    app.add_option("--robot", robot, "Roboter")->check(host::commandline::OneOf({"sim", "ports"}))->capture_default_str();
    // Unit and range are shown together: the help test expects KB:0..32768, and the error cases
    // try 40000 and the non-number x1 on this same option.
    app.add_option("--ems", ems, "EMS in KB")->check(host::commandline::Between(0, 32768))->type_name("KB");
    app.add_option("--count", count, "Anzahl"); // no type name: CLI11 would call it UINT
    app.add_flag("--headless", headless, "ohne Terminal");
    // CLI11 takes the first argv entry as the program's own name, so without this entry the first
    // word of a case would not be parsed as an argument.
    args.insert(args.begin(), "prog");
    std::ostringstream o, e;
    Outcome r;
    r.status = host::commandline::Parse(app, static_cast<int>(args.size()), args.data(), o, e);
    r.out = o.str();
    r.err = e.str();
    return r;
}

TEST(CommandLine, ErrorsAreGermanAndExitTwo) {
    const struct {
        std::vector<const char*> args;
        const char* message;
    } cases[] = {
        {{}, "prog: DATEI fehlt\n"},
        {{"a", "b"}, "prog: unerwartetes Argument: b\n"},
        {{"a", "b", "c"}, "prog: unerwartete Argumente: b c\n"},
        {{"a", "--robot=arm"}, "prog: --robot: \"arm\" ist nicht erlaubt (erlaubt: sim, ports)\n"},
        {{"a", "--ems", "x1"}, "prog: --ems: \"x1\" ist keine ganze Zahl\n"},
        {{"a", "--ems", "40000"}, "prog: --ems: 40000 liegt nicht zwischen 0 und 32768\n"},
        {{"a", "--ems"}, "prog: --ems braucht einen Wert\n"},
        {{"a", "--headless=vielleicht"}, "prog: --headless: ungültiger Wert vielleicht\n"},
    };
    for (const auto& c : cases) {
        std::string line;
        for (const char* a : c.args) line += std::string(a) + " ";
        SCOPED_TRACE(line);
        const Outcome r = Parse(c.args);
        EXPECT_EQ(r.status, 2);
        // The hint line follows each sentence, so the table holds only the first line and the
        // comparison covers the whole of err.
        EXPECT_EQ(r.err, std::string(c.message) + "prog --help zeigt die erlaubten Optionen.\n");
        EXPECT_EQ(r.out, "");
    }
}

TEST(CommandLine, HelpIsGermanThroughout) {
    const Outcome r = Parse({"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("Aufruf: prog [OPTIONEN] DATEI"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Optionen:"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("diese Hilfe zeigen und beenden"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("--ems KB:0..32768"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("--count ZAHL"), std::string::npos) << r.out;
    // Fragments of CLI11's own default help texts; one that turns up shows a label still left in
    // English.
    for (const char* english : {"Usage", "Options", "OPTIONS", "Positionals", "REQUIRED", "Print this help",
                                "UINT", " in ["})
        EXPECT_EQ(r.out.find(english), std::string::npos) << english << " in\n" << r.out;
}

TEST(CommandLine, AGoodCommandLineGoesOn) {
    // -1 is no exit status but the sign to go on. The hexadecimal 0x800 is 2048, so it also has to
    // pass the 0 to 32768 check.
    EXPECT_EQ(Parse({"a", "--robot", "ports", "--ems=0x800", "--headless"}).status, -1);
}

} // namespace
