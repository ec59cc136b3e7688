// Program lines and their exact stream form (the content of a ".PRG" file).
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "shared/Records.h"
#include "support/CaseName.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Works wholly in memory streams, so the expected bytes are spelled out by hand instead of being
// read from a sample file.
class RecordsTest : public ::testing::Test {
protected:
    // The stream finds a class by its registered number, so both the program type and the line
    // type must be known before the first Put or Get.
    void SetUp() override {
        ui::RegisterObjects();
        ui::RegisterType(RRecCollection);
        ui::RegisterType(RRecObj);
    }

    // The status check does not stop the test, so after a failed write the caller still gets the
    // bytes written so far and its own comparison shows where they end.
    static Bytes Put(const TRecCollection& c) {
        ui::TMemoryStream s;
        s.Put(&c);
        EXPECT_EQ(s.Status, ui::stOk);
        return s.Data();
    }

    static TRecord Rec(const char* a, const char* b, const char* c, const char* d) {
        TRecord r;
        r.M[0] = a;
        r.M[1] = b;
        r.M[2] = c;
        r.M[3] = d;
        return r;
    }
};

// Four 16-bit words, low byte first: the type 1202 (B2 04), count 0, limit 10 and delta 5. Limit
// and delta are part of the file, not only of the object in memory.
TEST_F(RecordsTest, EmptyProgramIsEightBytes) {
    TRecCollection c(10, 5);
    EXPECT_EQ(Put(c), (Bytes{0xB2, 0x04, 0x00, 0x00, 0x0A, 0x00, 0x05, 0x00}));
}

// A line takes 22 bytes: its type 1203 (B3 04) and four fields of five bytes. With the 8 header
// bytes that makes 30, and resize supplies the 20 zero bytes of the empty fields.
TEST_F(RecordsTest, OneEmptyLineIsThirtyBytes) {
    TRecCollection c(10, 5);
    c.Insert(new TRecObj());
    Bytes want{0xB2, 0x04, 0x01, 0x00, 0x0A, 0x00, 0x05, 0x00, 0xB3, 0x04};
    want.resize(30, 0x00);
    EXPECT_EQ(Put(c), want);
}

// The first field starts at 8 + 2 = 10 and the fourth at 10 + 3 * 5 = 25. The size is asserted
// first because the iterators below would otherwise run past the end.
TEST_F(RecordsTest, MotorTextIsLengthByteAndFourCharacters) {
    TRecCollection c(10, 5);
    auto* line = new TRecObj();
    line->TransferRecord.M[0] = "123";
    line->TransferRecord.M[3] = "-50";
    c.Insert(line);
    Bytes b = Put(c);
    ASSERT_EQ(b.size(), 30u);
    EXPECT_EQ(Bytes(b.begin() + 10, b.begin() + 15), (Bytes{0x03, '1', '2', '3', 0x00}));
    EXPECT_EQ(Bytes(b.begin() + 25, b.begin() + 30), (Bytes{0x03, '-', '5', '0', 0x00}));
}

// Assigning "7" over "1100" changes only the length byte and the first character, so "100" stays
// behind it. Store is called directly here and writes no type number, which puts the second field
// at offset 5 instead of 15.
TEST_F(RecordsTest, ShorterValueKeepsLeftoverBytesInTheFile) {
    TRecObj line;
    line.TransferRecord.M[1] = "1100";
    line.TransferRecord.M[1] = "7";
    EXPECT_EQ(line.TransferRecord.M[1].View(), "7");
    ui::TMemoryStream s;
    line.Store(s);
    EXPECT_EQ(Bytes(s.Data().begin() + 5, s.Data().begin() + 10), (Bytes{0x01, '7', '1', '0', '0'}));
}

TEST_F(RecordsTest, LoadAndSaveKeepsCountLimitDeltaAndBytes) {
    // Limit 12, delta 7, two lines with leftovers behind shorter values.
    Bytes file{0xB2, 0x04, 0x02, 0x00, 0x0C, 0x00, 0x07, 0x00};
    // Expects exactly 20 bytes, four times a length byte and four characters; the size check after
    // the two calls catches a miscounted list.
    auto addLine = [&](Bytes fields) {
        file.push_back(0xB3);
        file.push_back(0x04);
        file.insert(file.end(), fields.begin(), fields.end());
    };
    addLine({4, '3', '6', '0', '0', 2, '1', '0', 'x', 'y', 0, 0, 0, 0, 0, 1, '5', '9', '9', '9'});
    addLine({0, 'a', 'b', 'c', 'd', 3, '1', '0', '0', 0, 4, '1', '1', '0', '0', 2, '-', '1', 0, 0});
    ASSERT_EQ(file.size(), 8u + 2 * 22);

    ui::TMemoryStream in(file);
    PRecCollection prg = GetRecCollection(in);
    ASSERT_NE(prg, nullptr);
    EXPECT_EQ(in.Status, ui::stOk);
    EXPECT_EQ(prg->Count, 2);
    EXPECT_EQ(prg->Limit, 12);
    EXPECT_EQ(prg->Delta, 7);
    EXPECT_EQ(prg->Line(0)->TransferRecord.M[0].View(), "3600");
    EXPECT_EQ(prg->Line(0)->TransferRecord.M[1].View(), "10");
    EXPECT_TRUE(prg->Line(1)->TransferRecord.M[0].Empty());
    EXPECT_EQ(prg->Line(1)->TransferRecord.M[3].View(), "-1");
    // Compares leftovers such as the 'x', 'y' behind "10" as well. A load that copied only the
    // visible text, or that fell back to another limit or delta, would fail here.
    EXPECT_EQ(Put(*prg), file);
    prg->Free();
}

// Damaged and foreign files: each must be refused without leaving anything behind.
struct Damaged {
    // Also becomes the name of the test case, by way of CaseName.
    const char* what;
    Bytes bytes;
};

// Takes signed values so that a negative count can be written: -1 goes out as FF FF. Header(1, 10,
// 5) gives B2 04 01 00 0A 00 05 00.
Bytes Header(int16_t count, int16_t limit, int16_t delta, uint16_t type = 1202) {
    auto w = [](Bytes& b, uint16_t v) {
        b.push_back(static_cast<uint8_t>(v));
        b.push_back(static_cast<uint8_t>(v >> 8));
    };
    Bytes b;
    w(b, type);
    w(b, static_cast<uint16_t>(count));
    w(b, static_cast<uint16_t>(limit));
    w(b, static_cast<uint16_t>(delta));
    return b;
}

// Appends n lines without touching the count in the header, so the two can be made to disagree.
// The four fields follow whatever type number is given, even 0 for a nil line.
Bytes WithLines(Bytes head, int n, uint16_t lineType = 1203, uint8_t lenByte = 1) {
    for (int i = 0; i < n; ++i) {
        head.push_back(static_cast<uint8_t>(lineType));
        head.push_back(static_cast<uint8_t>(lineType >> 8));
        for (int f = 0; f < 4; ++f) {
            head.push_back(lenByte);
            head.insert(head.end(), {'1', 0, 0, 0});
        }
    }
    return head;
}

// Meant for shortening only; a larger n would pad with zero bytes.
Bytes Cut(Bytes b, std::size_t n) {
    b.resize(n);
    return b;
}

class DamagedPrgTest : public RecordsTest, public ::testing::WithParamInterface<Damaged> {};

// Both signs of refusal are required: no object comes back, and the stream carries an error even
// where the bytes themselves could be read, as with the nil object.
TEST_P(DamagedPrgTest, IsRefused) {
    ui::TMemoryStream in(GetParam().bytes);
    PRecCollection prg = GetRecCollection(in);
    EXPECT_EQ(prg, nullptr);
    EXPECT_NE(in.Status, ui::stOk);
}

// Each case should break one rule only. The count of 16381 comes with an equal limit, so the check
// of count against limit cannot be what refuses it. The cut last line keeps 8 + 22 + 21 = 51 of 52
// bytes, one short of complete.
INSTANTIATE_TEST_SUITE_P(
    Forms, DamagedPrgTest,
    ::testing::Values(
        Damaged{"empty file", {}},
        Damaged{"nil object", {0x00, 0x00}},
        Damaged{"unregistered first type", WithLines(Header(1, 10, 5, 999), 1)},
        Damaged{"a line as first object", WithLines(Header(1, 10, 5, 1203), 0)},
        Damaged{"the framework's collection", WithLines(Header(1, 10, 5, 50), 1)},
        Damaged{"nil line", WithLines(Header(2, 10, 5), 1, 0)},
        Damaged{"nested program as line", WithLines(Header(1, 10, 5), 1, 1202)},
        Damaged{"unregistered line type", WithLines(Header(2, 10, 5), 2, 4711)},
        Damaged{"negative count", WithLines(Header(-1, 10, 5), 1)},
        Damaged{"count above limit", WithLines(Header(3, 2, 5), 3)},
        Damaged{"count above 16380", WithLines(Header(16381, 16381, 5), 1)},
        Damaged{"header cut", Cut(Header(1, 10, 5), 7)},
        Damaged{"fewer lines than count", WithLines(Header(3, 10, 5), 2)},
        Damaged{"last line cut", Cut(WithLines(Header(2, 10, 5), 2), 8 + 22 + 21)},
        Damaged{"length byte above 4", WithLines(Header(1, 10, 5), 1, 1203, 5)}),
    [](const auto& info) { return testsupport::CaseName(info.param.what); });

TEST_F(RecordsTest, NewLineStepCopiesMyRecordAndAppendsOrInserts) {
    RecCollection = new TRecCollection(10, 5);
    NeueZeile(Rec("1", "2", "3", "4"));
    // Index 0 puts the line in front, which moves the first one to index 1; without an index the
    // line went to the end.
    NeueZeile(Rec("9", "", "", ""), 0);
    ASSERT_EQ(RecCollection->Count, 2);
    EXPECT_EQ(TempRec, RecCollection->Line(0));
    EXPECT_EQ(RecCollection->Line(0)->TransferRecord.M[0].View(), "9");
    EXPECT_EQ(RecCollection->Line(1)->TransferRecord.M[3].View(), "4");
    EXPECT_EQ(MyRecord.M[0].View(), "9");
    MyRecord.M[0] = "77"; // the line holds its own copy
    EXPECT_EQ(RecCollection->Line(0)->TransferRecord.M[0].View(), "9");

    NeueZeile(Rec("5", "", "", ""), 7); // index out of range: not inserted, nothing leaks
    EXPECT_EQ(RecCollection->Count, 2);
    // TempRec must not keep pointing at a line that never reached the program.
    EXPECT_EQ(TempRec, nullptr);
    RecCollection->Free();
    // The pointer is global, so a later test would otherwise find a freed program.
    RecCollection = nullptr;
}

} // namespace
