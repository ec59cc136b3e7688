// velmora-prg check against the editor: for each program the tool's first finding is the
// box the editor's "Programmstart" shows (title, message, the line it focuses), and after
// that line is corrected, the next finding is the editor's next box. Also the round trip
// of a program edited in the editor, whose cells keep leftovers of longer values.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "PrgCsv.h"
#include "PrgText.h"
#include "ToolFiles.h"
#include "program/PrgFixture.h"

using namespace prgtest;

namespace {

// The text of a message box: its three lines, from the row holding "Für", between the
// box's frame, without the centring blanks, joined by one blank.
std::string BoxMessage() {
    constexpr uint8_t kFrame = 0xBA; // the double vertical line of an active frame
    for (int y = 0; y + 2 < 25; ++y)
        for (int x = 0; x + 3 < 80; ++x) {
            if (ui::ScreenChar(x, y) != 'F' || ui::ScreenChar(x + 1, y) != 0x81 || ui::ScreenChar(x + 2, y) != 'r') continue;
            int left = x, right = x;
            while (left > 0 && ui::ScreenChar(left, y) != kFrame) --left;
            while (right < 79 && ui::ScreenChar(right, y) != kFrame) ++right;
            std::string message;
            for (int k = 0; k < 3; ++k) {
                std::string cp;
                for (int c = left + 1; c < right; ++c) cp += static_cast<char>(ui::ScreenChar(c, y + k));
                cp.erase(0, cp.find_first_not_of(' '));
                cp.erase(cp.find_last_not_of(' ') + 1);
                message += (k ? " " : "") + cp437::ToUtf8(cp);
            }
            return message;
        }
    return {};
}

// Nineteen lines of zeros, then a fault in line 20 and another in line 22.
std::vector<Line> Deep() {
    std::vector<Line> l(19, Line{"0", "0", "0", "0"});
    l.push_back({"", "371", "", ""});
    l.push_back({"", "500", "500", ""});
    l.push_back({"", "1210", "839", ""});
    return l;
}

struct EditorBox {
    std::string title;   // as the tool writes it: "Fehler in Zeile N"
    std::string message; // the box's three lines, joined by a blank
    int focusedLine = -1;
};

class CheckAgainstEditor : public PrgDialogTest {
protected:
    void Load(const std::vector<Line>& lines) {
        delete RecCollection;
        RecCollection = new TRecCollection(10, 5);
        for (const Line& l : lines) AddLine(l);
    }

    // Opens the editor, presses "Programmstart" with the focus on line 1, Sockel, and
    // reads the box it shows. No box: an empty title.
    EditorBox EditorsFinding() {
        EditorBox box;
        Open();
        Keys({ui::kbAltP});
        Then([&] {
            for (int y = 0; y < 25; ++y) {
                const std::string row = ScreenText(0, y, 80);
                const auto at = row.find("Fehler in Zeile ");
                if (at != std::string::npos) {
                    box.title = row.substr(at);
                    box.title.erase(box.title.find(' ', 16));
                }
            }
            box.message = BoxMessage();
            if (!box.title.empty()) BiosPushKey(ui::kbEsc);
        });
        Then([&] { box.focusedLine = dlg->FocusedLine(); });
        Run();
        return box;
    }
};

TEST_F(CheckAgainstEditor, FirstFindingIsTheEditorsBoxAndAfterTheFixTheNext) {
    struct Case {
        const char* name;
        std::vector<Line> lines;
        int fixLine;  // index of the line that the first finding names
        Line fixed;   // its corrected form
    };
    const Case cases[] = {
        {"Unterarm band, then a later Oberarm fault",
         {{"0", "0", "0", "0"}, {"", "371", "0", ""}, {"", "400", "800", ""}, {"", "1210", "839", ""}},
         1, {"", "370", "0", ""}},
        {"Oberarm fault first (line has its own value)",
         {{"0", "0", "0", "0"}, {"", "1210", "839", ""}, {"", "0", "0", ""}, {"", "371", "", ""}},
         1, {"", "1210", "840", ""}},
        {"carried Oberarm: a line without one is judged by the Unterarm band",
         {{"100", "200", "1000", ""}, {"", "50", "", ""}, {"", "500", "500", ""}, {"", "399", "1160", ""}},
         1, {"", "109", "", ""}},
        {"below the page: the editor scrolls to it", Deep(), 19, {"", "370", "0", ""}},
        {"letters count as 0 and right-aligned cells read as numbers",
         {{"   0", "   0", "   0", ""}, {"", " 12a", "1000", ""}, {"", " 500", " 500", ""}, {"", " 399", "1160", ""}},
         1, {"", " 500", "1000", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Load(c.lines);
        const std::vector<std::string> before = prgtool::CheckProgram(*RecCollection);
        ASSERT_GE(before.size(), 2u);
        EditorBox box = EditorsFinding();
        EXPECT_EQ(before[0], box.title + ": " + box.message);
        EXPECT_EQ(box.title, "Fehler in Zeile " + std::to_string(c.fixLine + 1));
        EXPECT_EQ(box.focusedLine, c.fixLine);

        std::vector<Line> fixedLines = c.lines;
        fixedLines[static_cast<std::size_t>(c.fixLine)] = c.fixed;
        Load(fixedLines);
        const std::vector<std::string> after = prgtool::CheckProgram(*RecCollection);
        ASSERT_FALSE(after.empty());
        EXPECT_EQ(after, std::vector<std::string>(before.begin() + 1, before.end())) << "the tool listed the rest";
        box = EditorsFinding();
        EXPECT_EQ(after[0], box.title + ": " + box.message);
    }
}

TEST_F(CheckAgainstEditor, AProgramWithoutFindingsRunsInTheEditor) {
    Load({{"0", "0", "0", "0"}, {"", "370", "0", ""}, {"", "1210", "840", ""}});
    EXPECT_TRUE(prgtool::CheckProgram(*RecCollection).empty());
    Open();
    Then([this] { EXPECT_TRUE(dlg->VerifyPrg()); });
    Run();
}

// Cells the editor emptied keep the bytes of their longer value past the length; the CSV
// form gives the program back with those bytes zero, and nothing else changed.
TEST_F(CheckAgainstEditor, AnEditedProgramComesBackWithTheLeftoversZero) {
    AddLine({"1234", "1000", "1100", "100"});
    AddLine({"-5", "100", "300", "-1"}); // taught below the reference
    Open();
    Then([this] { Place(0, 0); });
    Keys({0x19});             // Ctrl-Y: Sockel of line 1 empty, "1234" stays behind it
    Keys({ui::kbRight});      // Unterarm
    Type("900");              // " 900" replaces "1000"
    Keys({ui::kbDown});       // line 2: shown right-aligned, stored back so
    Keys({ui::kbEsc});        // closing with Esc leaves the negative values as they are
    Run();
    const std::string bytes = prgtool::BytesOfProgram(*RecCollection);
    ASSERT_EQ(bytes.substr(10, 5), std::string("\0" "1234", 5)) << "the emptied cell keeps its old bytes";
    EXPECT_EQ(M(0, 1), " 900");
    EXPECT_EQ(M(1, 0), "  -5");
    EXPECT_EQ(M(1, 3), "  -1");

    const auto csv = prgtool::CsvToProgram(prgtool::ProgramToCsv(*RecCollection), prgtool::CellCheck::Editor);
    ASSERT_TRUE(csv.problems.empty()) << csv.problems[0].text;
    std::string zeroed = bytes;
    zeroed.replace(11, 4, 4, '\0');
    EXPECT_EQ(prgtool::BytesOfProgram(*prgtool::MakeProgram(csv)), zeroed);
}

} // namespace
