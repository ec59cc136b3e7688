// The mark of lines that are in no file: which changes count as changes of the program.
#include <gtest/gtest.h>

#include <string>

#include "shared/Records.h"
#include "shared/Ungesichert.h"
#include "support/PrgBuilder.h"

namespace {

class UngesichertTest : public ::testing::Test {
protected:
    void SetUp() override {
        ui::RegisterObjects();
        ui::RegisterType(RRecCollection);
        ui::RegisterType(RRecObj);
        RecCollection = new TRecCollection(10, 5);
        Zeile("102", "", "7", "");
        ProgrammGesichert();
    }
    void TearDown() override {
        delete RecCollection;
        RecCollection = nullptr;
    }
    static void Zeile(const char* a, const char* b, const char* c, const char* d) {
        TRecord r;
        r.M[0] = a;
        r.M[1] = b;
        r.M[2] = c;
        r.M[3] = d;
        NeueZeile(r);
    }
};

TEST_F(UngesichertTest, TheEditorMarksOnlyLinesWithOtherValues) {
    // The editor's right-aligned texts, blanks for empty cells, and empty lines it leaves
    // at the end are the same program.
    RecCollection->Line(0)->TransferRecord.M[0] = " 102";
    RecCollection->Line(0)->TransferRecord.M[1] = "    ";
    RecCollection->Line(0)->TransferRecord.M[2] = "   7";
    Zeile("", "", "", "");
    EditorGeschlossen();
    EXPECT_FALSE(ZeilenUngesichert());
    EXPECT_EQ(UngesichertesProgramm(), "");

    RecCollection->Line(0)->TransferRecord.M[3] = "   1";
    EditorGeschlossen();
    EXPECT_TRUE(ZeilenUngesichert());
    // Exactly the stream form, the editor's texts and the empty last line included.
    EXPECT_EQ(UngesichertesProgramm(), prgtest::File({{" 102", "    ", "   7", "   1"}, {"", "", "", ""}}));
    ProgrammGesichert();
    EXPECT_EQ(UngesichertesProgramm(), "");
}

TEST_F(UngesichertTest, AChangeFromAControlDialogMarksEvenTheSameValues) {
    ZeilenGeaendert();
    EXPECT_TRUE(ZeilenUngesichert());
    EXPECT_EQ(UngesichertesProgramm(), prgtest::File({{"102", "", "7", ""}}));
    // A program of empty lines keeps nothing worth a copy.
    RecCollection->FreeAll();
    Zeile("", "", "", "");
    EXPECT_TRUE(ZeilenUngesichert());
    EXPECT_EQ(UngesichertesProgramm(), "");
}

} // namespace
