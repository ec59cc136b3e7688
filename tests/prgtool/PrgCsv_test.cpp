// The CSV form of programs: exact text, the round trip of every kind of file the program
// writes (byte for byte once the bytes past each cell's text are zero), foreign cells
// with the raw check, and the inputs import refuses, each with its message.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PrgCsv.h"
#include "ToolFiles.h"
#include "control/TeachIn.h"
#include "robot/Robot.h"
#include "support/PrgBuilder.h"

namespace {

using prgtool::CellCheck;
using prgtool::CsvToProgram;

// File bytes -> program -> CSV -> program -> file bytes.
std::string RoundTrip(const std::string& bytes, CellCheck check = CellCheck::Editor) {
    auto prg = prgtool::ProgramFromBytes(bytes);
    if (!prg) {
        // ASSERT macros need a function returning void, so a null program is recorded with
        // ADD_FAILURE, and the empty string returned then fails the caller's comparison as well.
        ADD_FAILURE() << "not a program";
        return {};
    }
    // The check decides what may come back: Editor refuses letters, Raw takes any text of up to
    // four characters. A refused cell shows up below with its file line, which makes a failing
    // round trip easier to place than a mere difference in bytes.
    const prgtool::CsvProgram back = CsvToProgram(prgtool::ProgramToCsv(*prg), check);
    for (const auto& p : back.problems) ADD_FAILURE() << p.fileLine << ": " << p.text;
    // The exported comment carries the program's own limit. Had import raised it, the limit word
    // in the header would differ from the input.
    EXPECT_FALSE(back.limitRaised());
    return prgtool::BytesOfProgram(*prgtool::MakeProgram(back));
}

// The bytes with everything past each cell's length set to zero.
std::string ZeroLeftovers(std::string b) {
    // A file is an 8-byte header followed by 22 bytes for each line: 2 bytes, then four cells of 5
    // bytes, each a length byte and four characters. The bound stops before a partial record, and
    // a file with the header alone passes through unchanged.
    for (std::size_t line = 8; line + 22 <= b.size(); line += 22)
        for (std::size_t c = 0; c < 4; ++c) {
            // Index of the cell's length byte. For the first line and c = 1 it is 8 + 2 + 5 = 15,
            // so the text lies at 16 to 19; with a length of 1 the loop below clears 17 to 19. A
            // length of 4 or more clears nothing.
            const std::size_t f = line + 2 + 5 * c;
            for (std::size_t k = static_cast<uint8_t>(b[f]); k < 4; ++k) b[f + 1 + k] = '\0';
        }
    return b;
}

std::string Bytes(const TRecCollection& p) { return prgtool::BytesOfProgram(p); }

TEST(PrgCsv, ExportWritesTheCommentTheHeaderAndEachCellAsStored) {
    // The second line holds the characters that need care: the separator, a quote, a CP437 letter,
    // and a NUL with a control character. That last cell is built with an explicit length, because
    // a plain literal would end at its NUL.
    const std::string file = prgtest::File({{"100", "", "  50", "-5"}, {";", "\"a", "\xE1", std::string("\0\x01", 2)}}, 12, 0);
    auto prg = prgtool::ProgramFromBytes(file);
    ASSERT_TRUE(prg);
    // Blanks stay in front of the 50 and empty cells stay empty. A cell with a semicolon or a
    // quote is wrapped in quotes and its own quotes are doubled, so a quote followed by a becomes
    // three quotes, a, and a closing one.
    EXPECT_EQ(prgtool::ProgramToCsv(*prg), "# Limit 12, Delta 0\n"
                                           "Nr;Sockel;Unterarm;Oberarm;Zange\n"
                                           "1;100;;  50;-5\n"
                                           "2;\";\";\"\"\"a\";ß;" + std::string(1, '\0') + "☺\n");
}

TEST(PrgCsv, FilesTheProgramWritesComeBackByteForByte) {
    RecCollection = new TRecCollection(10, 5);
    // "Programm neu": one empty line.
    NeueZeile(TRecord{});
    EXPECT_EQ(RoundTrip(Bytes(*RecCollection)), Bytes(*RecCollection));
    // One line makes 8 header bytes plus 22 bytes of record.
    EXPECT_EQ(Bytes(*RecCollection).size(), 30u);

    // Teach-in with the arm below its reference on some joints.
    RecCollection->FreeAll();
    // PositionSpeichern takes the joint positions from the globals S1 to S4 and appends a line.
    // The second pose has S2 = 880, stored as -120, which fills all four characters of the cell; a
    // longer text would not fit.
    const uint16_t poses[][4] = {{995, 1000, 1100, 1050}, {1000, 880, 999, 1000}, {4600, 2100, 2100, 1100}};
    for (const auto& p : poses) {
        S1 = p[0], S2 = p[1], S3 = p[2], S4 = p[3];
        ShortString<4> m1, m2, m3, m4;
        PositionSpeichern(m1, m2, m3, m4);
    }
    ASSERT_EQ(RecCollection->Count, 3);
    EXPECT_EQ(RecCollection->Line(1)->TransferRecord.M[1].View(), "-120");
    EXPECT_EQ(RoundTrip(Bytes(*RecCollection)), Bytes(*RecCollection));

    // The full program: 16380 lines, every kind of cell.
    RecCollection->FreeAll();
    const std::vector<std::vector<std::string>> kinds = {
        {"3600", "1210", "1160", " 100"}, {"   0", "", "  -5", ""}, {"", "", "", ""}, {"-999", "12", "0", "   7"}};
    // 16380 is the largest line count import accepts, so this is the upper edge of the format: 8 +
    // 16380 * 22 = 360368 bytes. The four kinds take turns by i modulo 4, which puts
    // right-aligned, empty and negative cells next to each other throughout.
    for (int i = 0; i < 16380; ++i) {
        TRecord r{};
        for (int c = 0; c < 4; ++c) r.M[c] = kinds[static_cast<std::size_t>(i) % kinds.size()][static_cast<std::size_t>(c)];
        NeueZeile(r);
    }
    // Checked before the round trip, since a collection that had dropped lines could still come
    // back equal to itself.
    ASSERT_EQ(RecCollection->Count, 16380);
    EXPECT_EQ(RoundTrip(Bytes(*RecCollection)), Bytes(*RecCollection));
    // RecCollection is a global that other code reads, so it is set to null once its collection is
    // gone.
    delete RecCollection;
    RecCollection = nullptr;
}

TEST(PrgCsv, LimitsAndDeltasOtherThanTheDefaultsComeBack) {
    const std::vector<prgtest::Cells> two = {{"1", "2", "3", "4"}, {"", "", "", ""}};
    // The pairs cover a limit equal to the line count, a delta of 0, the largest limit with the
    // largest signed 16-bit delta, and a negative delta. Both numbers travel only in the CSV's
    // comment line, so losing its sign or range would show here.
    for (const auto& [limit, delta] : std::vector<std::pair<int, int>>{{2, 5}, {300, 0}, {16380, 32767}, {40, -7}}) {
        const std::string file = prgtest::File(two, limit, delta);
        EXPECT_EQ(RoundTrip(file), file) << limit << " " << delta;
    }
    // A program without lines is just the header; here it has limit 0 and the smallest signed
    // 16-bit delta.
    const std::string empty = prgtest::File({}, 0, -32768);
    EXPECT_EQ(RoundTrip(empty), empty);
}

TEST(PrgCsv, ForeignCellsRoundTripRawWithTheLeftoversZero) {
    // Letters, blanks around digits, the characters CSV quotes, every byte value once.
    std::vector<prgtest::Cells> lines = {{"ab", " 12 ", "1 2", "x9"}, {";;", "\"", "\n\r", "\xFF\x7F"}};
    // Each round takes four neighbouring byte values and mixes them with blanks and each other.
    // For b = 56 the cells are "8", "98", a colon with two blanks after it, and a blank before a
    // semicolon. The 64 rounds reach all 256 values.
    for (int b = 0; b < 256; b += 4) {
        std::string cells[4];
        for (int k = 0; k < 4; ++k) cells[k] = std::string(1, static_cast<char>(b + k));
        lines.push_back({cells[0], cells[1] + cells[0], cells[2] + "  ", " " + cells[3]});
    }
    const std::string clean = prgtest::File(lines, 200, 5);
    EXPECT_EQ(RoundTrip(clean, CellCheck::Raw), clean);
    // The same file with older, longer values behind every short cell.
    std::string dirty = clean;
    // Starts at each cell's length and fills the rest of its four characters with Z; cells that
    // are already full stay as they are.
    for (std::size_t i = 8; i + 22 <= dirty.size(); i += 22)
        for (std::size_t c = 0; c < 4; ++c)
            for (std::size_t k = static_cast<uint8_t>(dirty[i + 2 + 5 * c]); k < 4; ++k) dirty[i + 3 + 5 * c + k] = 'Z';
    // Without this, a loop that changed nothing would let the next two checks pass while proving
    // nothing.
    ASSERT_NE(dirty, clean);
    EXPECT_EQ(ZeroLeftovers(dirty), clean);
    // The CSV holds only the text up to each cell's length, so the Z bytes have no way into the
    // result.
    EXPECT_EQ(RoundTrip(dirty, CellCheck::Raw), clean);
    // The editor's check refuses them.
    auto prg = prgtool::ProgramFromBytes(clean);
    EXPECT_FALSE(CsvToProgram(prgtool::ProgramToCsv(*prg), CellCheck::Editor).problems.empty());
}

TEST(PrgCsv, TheEditorsCheckTakesWhatTheEditorAndTeachInWrite) {
    // Mixes what a spreadsheet or a text editor may leave in a file: a UTF-8 byte order mark, CRLF
    // and LF line ends, an empty line, a note after the header and a quoted number. None of it may
    // count as a program line or change a cell.
    const std::string text = "\xEF\xBB\xBF# Limit 10, Delta 5\r\n"
                             "Nr;Sockel;Unterarm;Oberarm;Zange\r\n"
                             "1;   0;1210;1160; 100\r\n"
                             "\r\n"
                             "# a note\n"
                             "2;-5;  -5;-120;\"7\"\n"
                             "3;0012;    ;;\n";
    const auto p = CsvToProgram(text, CellCheck::Editor);
    ASSERT_TRUE(p.problems.empty()) << p.problems[0].fileLine << ": " << p.problems[0].text;
    ASSERT_EQ(p.lines.size(), 3u);
    EXPECT_EQ(p.lines[0].M[3].View(), " 100");
    EXPECT_EQ(p.lines[1].M[1].View(), "  -5");
    EXPECT_EQ(p.lines[1].M[3].View(), "7");
    // Blanks are content: a cell of four blanks is not turned into an empty one, which would
    // change its length byte.
    EXPECT_EQ(p.lines[2].M[1].View(), "    ");
}

TEST(PrgCsv, WithoutTheCommentTheDefaultsApplyAndMoreLinesRaiseTheLimit) {
    std::string text = "Nr;Sockel;Unterarm;Oberarm;Zange\n";
    for (int i = 1; i <= 3; ++i) text += std::to_string(i) + ";;;;\n";
    auto p = CsvToProgram(text, CellCheck::Editor);
    EXPECT_TRUE(p.problems.empty());
    EXPECT_EQ(p.limit, 10);
    EXPECT_EQ(p.delta, 5);
    EXPECT_FALSE(p.limitRaised());
    // The comment allows 2 lines but 3 follow, so the limit becomes 3 while givenLimit keeps the 2
    // that was written. In the first call the default of 10 had room for all three.
    p = CsvToProgram("# Limit 2, Delta 1\n" + text, CellCheck::Editor);
    EXPECT_TRUE(p.problems.empty());
    EXPECT_EQ(p.limit, 3);
    EXPECT_EQ(p.givenLimit, 2);
    EXPECT_TRUE(p.limitRaised());
    EXPECT_EQ(prgtool::MakeProgram(p)->Limit, 3);
}

TEST(PrgCsv, RefusedInputsNameTheirLineAndWhatIsWrong) {
    const std::string H = "Nr;Sockel;Unterarm;Oberarm;Zange\n";
    std::string tooMany = H;
    for (int i = 1; i <= 16381; ++i) tooMany += std::to_string(i) + ";;;;\n";
    struct Case {
        const char* name;
        std::string text;
        CellCheck check;
        int line;
        const char* message;
    };
    // Line numbers count from 1 with the header included; 0 marks a problem with the file as a
    // whole. Each message is only a part of the full text. The overlong pair C0 BB would decode to
    // a semicolon, so accepting it would let a separator in by another spelling.
    const Case cases[] = {
        {"a letter in a cell", H + "1;12a;;;\n", CellCheck::Editor, 2,
         "Programmzeile 1, Sockel: „12a“: nur Ziffern und führende Leerzeichen erlaubt"},
        {"blanks after the digits", H + "1;;;12 ;\n", CellCheck::Editor, 2, "Programmzeile 1, Oberarm: „12 “: nur Ziffern"},
        {"a value out of range", H + "1;;;;\n2;;1211;;\n", CellCheck::Editor, 3,
         "Programmzeile 2, Unterarm: „1211“ liegt außerhalb von 0 bis 1210"},
        {"a gripper value out of range", H + "1;;;; 101\n", CellCheck::Editor, 2, "Zange: „ 101“ liegt außerhalb von 0 bis 100"},
        {"five digits", H + "1;12345;;;\n", CellCheck::Editor, 2, "Programmzeile 1, Sockel: „12345“ hat mehr als vier Zeichen"},
        {"five characters raw", H + "1;abcde;;;\n", CellCheck::Raw, 2, "„abcde“ hat mehr als vier Zeichen"},
        {"a missing column", H + "1;1;2;3\n", CellCheck::Editor, 2, "Programmzeile 1: 4 Spalten statt 5"},
        {"a column too many", H + "1;1;2;3;4;5\n", CellCheck::Raw, 2, "Programmzeile 1: 6 Spalten statt 5"},
        {"a line too many", tooMany, CellCheck::Editor, 16382, "mehr als 16380 Programmzeilen"},
        {"a broken header", "Nr;Sockel;Unterarm;Oberarm\n1;;;;\n", CellCheck::Editor, 1,
         "Kopfzeile „Nr;Sockel;Unterarm;Oberarm;Zange“ erwartet, gefunden: „Nr;Sockel;Unterarm;Oberarm“"},
        {"no header at all", "# Limit 10, Delta 5\n", CellCheck::Editor, 0, "die Kopfzeile „Nr;Sockel;Unterarm;Oberarm;Zange“ fehlt"},
        {"a non-UTF-8 byte", H + "1;;;;\n2;\xFF;;;\n", CellCheck::Raw, 3, "kein gültiges UTF-8 (Byte 0xFF an Stelle 3)"},
        {"an overlong UTF-8 form", H + "1;\xC0\xBB;;;\n", CellCheck::Raw, 2, "kein gültiges UTF-8 (Byte 0xC0"},
        {"an empty file", "", CellCheck::Editor, 0, "die Datei ist leer"},
        {"a character without CP437 form", H + "1;€;;;\n", CellCheck::Raw, 2, "das Zeichen „€“ gibt es in Codepage 437 nicht"},
        {"an open quote", H + "1;\"12;;;\n", CellCheck::Raw, 2, "Anführungszeichen nicht geschlossen"},
        {"text after a quote", H + "1;\"12\"x;;;\n", CellCheck::Raw, 2, "Zeichen nach dem schließenden Anführungszeichen"},
        {"a limit no program has", "# Limit 16381, Delta 5\n" + H, CellCheck::Editor, 1, "Limit muss eine ganze Zahl von 0 bis 16380 sein"},
        {"a delta out of range", "# Limit 10, Delta 40000\n" + H, CellCheck::Editor, 1, "Delta muss eine ganze Zahl"},
        {"a broken limit comment", "# Limit 10\n" + H, CellCheck::Editor, 1, "Kommentar „# Limit N, Delta M“ erwartet"},
        {"two limit comments", "# Limit 10, Delta 5\n# Limit 10, Delta 5\n" + H, CellCheck::Editor, 2, "schon angegeben"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto p = CsvToProgram(c.text, c.check);
        ASSERT_FALSE(p.problems.empty());
        EXPECT_EQ(p.problems[0].fileLine, c.line);
        EXPECT_NE(p.problems[0].text.find(c.message), std::string::npos) << p.problems[0].text;
    }
}

TEST(PrgCsv, EveryRefusedCellIsListedUpToALimit) {
    std::string text = "Nr;Sockel;Unterarm;Oberarm;Zange\n1;a;b;;\n2;;;c;d\n";
    auto p = CsvToProgram(text, CellCheck::Editor);
    ASSERT_EQ(p.problems.size(), 4u);
    EXPECT_EQ(p.problems[3].fileLine, 3);
    EXPECT_NE(p.problems[3].text.find("Zange"), std::string::npos);
    // With the four from before this makes 204 refused cells, enough to pass the cap.
    for (int i = 0; i < 200; ++i) text += "9;x;;;\n";
    p = CsvToProgram(text, CellCheck::Editor);
    // The list stops at kMaxProblems entries and gets one more that says the rest was left out.
    ASSERT_EQ(p.problems.size(), prgtool::kMaxProblems + 1);
    EXPECT_EQ(p.problems.back().text, "weitere Fehler nicht aufgeführt");
}

} // namespace
