/*
 * Checks the object streams of ui/Objects.h down to single bytes. Put writes a registered type
 * number followed by what the object stores, and Get looks that number up to build the object
 * again, so the types are registered first. Tests on memory streams cover the layout, nested and
 * damaged data and the error state, which stays until Reset. Tests on file streams go through the
 * DOS layer of a simulated machine and compare the files with what was written. There a stream is
 * closed by leaving its block before the file is read, because buffered bytes may reach it only
 * then.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "support/SimMachineFixture.h"
#include "ui/Objects.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A 20-byte record object, stored as its raw bytes (like a program line).
struct TestLine : ui::TStreamable {
    // Four cells of five bytes each: a length and up to four characters. Starting from zero keeps
    // the unused bytes fixed, so whole records can be compared.
    uint8_t raw[20] = {};
    TestLine() = default;
    // Has to read exactly what Store writes; otherwise the next item in a collection would be read
    // from the wrong place.
    explicit TestLine(ui::TStream& s) { s.Read(raw, sizeof raw); }
    void Store(ui::TStream& s) const override { s.Write(raw, sizeof raw); }
};

// A derived collection registered under its own number.
struct TestLines : ui::TCollection {
    using ui::TCollection::TCollection;
};

// Could store itself but has no stream record. Its word must not appear in the output when Put
// refuses it.
struct NotRegistered : ui::TStreamable {
    void Store(ui::TStream& s) const override { s.WriteWord(0xBEEF); }
};

constexpr uint16_t kLineType = 0x2329;  // 9001
constexpr uint16_t kLinesType = 0x232A; // 9002
const ui::TStreamRec RTestLine = ui::StreamRecOf<TestLine>(kLineType);
const ui::TStreamRec RTestLines = ui::StreamRecOf<TestLines>(kLinesType);

class StreamTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Runs before each test although registrations last for the whole program; registering the
        // same record again succeeds.
        ASSERT_TRUE(ui::RegisterType(RTestLine));
        ASSERT_TRUE(ui::RegisterType(RTestLines));
        ui::RegisterObjects();
    }
};

TestLine* line(std::initializer_list<const char*> cells) {
    auto* l = new TestLine;
    int i = 0;
    for (const char* c : cells) {
        auto len = static_cast<uint8_t>(std::strlen(c));
        // Cell i starts at i * 5, so "123" as the first cell gives 3, '1', '2', '3', 0. A text
        // over four characters would run into the next cell, and a fifth cell would leave the
        // record.
        l->raw[i * 5] = len;
        std::memcpy(&l->raw[i * 5 + 1], c, len);
        ++i;
    }
    return l;
}

TEST_F(StreamTest, PutWritesTypeNumbersHeaderAndItemsLittleEndian) {
    TestLines lines(10, 5);
    lines.Insert(line({"123", "", "7", "1100"}));
    lines.Insert(nullptr);
    ui::TMemoryStream s;
    s.Put(&lines);
    ASSERT_EQ(s.Status, ui::stOk);
    // Words go out low byte first, so type 0x232A becomes 2A 23. A nil item is just the type
    // number 0 with no data after it.
    Bytes expected = {0x2A, 0x23, 0x02, 0x00, 0x0A, 0x00, 0x05, 0x00, // type, Count, Limit, Delta
                      0x29, 0x23,                                     // item type
                      3, '1', '2', '3', 0, 0, 0, 0, 0, 0,
                      1, '7', 0, 0, 0, 4, '1', '1', '0', '0',
                      0x00, 0x00}; // nil item
    EXPECT_EQ(s.Data(), expected);
}

TEST_F(StreamTest, EmptyCollectionAndNilPointer) {
    TestLines empty(10, 5);
    ui::TMemoryStream s;
    s.Put(&empty);
    s.Put(nullptr);
    // The empty collection is its type number and three header words, eight bytes; the last two
    // zeros are the nil pointer.
    EXPECT_EQ(s.Data(), (Bytes{0x2A, 0x23, 0, 0, 0x0A, 0, 0x05, 0, 0, 0}));
}

TEST_F(StreamTest, GetRebuildsTheSameObjects) {
    TestLines lines(3, 7);
    lines.Insert(line({"5", "6", "", "99"}));
    lines.Insert(line({"", "", "", ""}));
    ui::TMemoryStream s;
    s.Put(&lines);
    // Put leaves the position behind the written data, so reading has to go back first.
    s.Seek(0);
    std::unique_ptr<ui::TStreamable> got(s.Get());
    ASSERT_EQ(s.Status, ui::stOk);
    // The number registered for TestLines must bring back that class and not a plain TCollection.
    auto* back = dynamic_cast<TestLines*>(got.get());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->Count, 2);
    // The limit is the stored one, not the number of items loaded.
    EXPECT_EQ(back->Limit, 3);
    EXPECT_EQ(back->Delta, 7);
    auto* first = static_cast<TestLine*>(back->At(0));
    EXPECT_EQ(0, std::memcmp(first->raw, static_cast<TestLine*>(lines.At(0))->raw, 20));
    // Storing what was loaded gives the same bytes.
    ui::TMemoryStream again;
    again.Put(back);
    EXPECT_EQ(again.Data(), s.Data());
}

TEST_F(StreamTest, GetOfAnUnregisteredNumberFails) {
    // The first two bytes are the type number 0x3039, or 12345, which ErrorInfo reports back.
    ui::TMemoryStream s(Bytes{0x39, 0x30, 1, 2, 3});
    EXPECT_EQ(s.Get(), nullptr);
    EXPECT_EQ(s.Status, ui::stGetError);
    EXPECT_EQ(s.ErrorInfo, 12345);
    // The failed stream does nothing until Reset.
    EXPECT_EQ(s.ReadByte(), 0);
    EXPECT_EQ(s.GetPos(), -1);
    s.Reset();
    // Get used up the two bytes of the number before it failed, so reading goes on at the third.
    EXPECT_EQ(s.ReadByte(), 1);
}

TEST_F(StreamTest, UnregisteredItemInsideACollectionFailsTheLoad) {
    // The header announces two items. The first is a complete line of 20 bytes; the second has the
    // unknown number 0x1111.
    ui::TMemoryStream s(Bytes{0x2A, 0x23, 2, 0, 2, 0, 1, 0, 0x29, 0x23, 3, 'a', 'b', 'c', 0, 0, 0, 0, 0, 0,
                              0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x11, 0x11});
    // The collection and the line read before the failure are destroyed, not handed out.
    EXPECT_EQ(s.Get(), nullptr);
    EXPECT_EQ(s.Status, ui::stGetError);
    EXPECT_EQ(s.ErrorInfo, 0x1111);
}

TEST_F(StreamTest, NestingIsLimited) {
    // Collections holding one collection each, ending in nil.
    auto nested = [](int depth) {
        Bytes b;
        // Each level is a type number with count 1, limit 1 and delta 0, and its single item is
        // the next level. The two zeros added afterwards are the nil inside the innermost one.
        for (int i = 0; i < depth; ++i) b.insert(b.end(), {ui::otCollection, 0, 1, 0, 1, 0, 0, 0});
        b.insert(b.end(), {0, 0});
        return b;
    };
    {
        // Exactly the maximum depth still loads.
        ui::TMemoryStream s(nested(ui::TStream::kMaxGetDepth));
        std::unique_ptr<ui::TStreamable> got(s.Get());
        EXPECT_EQ(s.Status, ui::stOk);
    }
    // Every level is loaded from within the one around it, so unlimited depth would use up the
    // stack. ErrorInfo names the type at which loading stopped.
    ui::TMemoryStream s(nested(100000));
    std::unique_ptr<ui::TStreamable> got(s.Get());
    EXPECT_EQ(s.Status, ui::stGetError);
    EXPECT_EQ(s.ErrorInfo, ui::otCollection);
}

TEST_F(StreamTest, PutOfAnUnregisteredTypeWritesNothing) {
    NotRegistered obj;
    ui::TObject plain;
    // One object can store itself but has no number, the other is a bare TObject. Both are refused
    // before even a type number is written.
    const ui::TObject* objects[] = {&obj, &plain};
    for (const ui::TObject* p : objects) {
        ui::TMemoryStream s;
        s.Put(p);
        EXPECT_EQ(s.Status, ui::stPutError);
        EXPECT_TRUE(s.Data().empty());
        s.WriteByte(1); // ignored after the error
        EXPECT_TRUE(s.Data().empty());
    }
}

TEST_F(StreamTest, DamagedCollectionHeadersAreReadErrors) {
    struct Case {
        const char* what;
        Bytes bytes;
    };
    // All cases begin with a registered number, so the error comes from the header or the item and
    // not from the lookup. The count is signed: FF FF is -1. The third case has 0x3FFD for both
    // count and limit, so only the maximum can reject it.
    const Case cases[] = {
        {"negative count", {0x2A, 0x23, 0xFF, 0xFF, 10, 0, 5, 0}},
        {"count above limit", {0x2A, 0x23, 3, 0, 2, 0, 5, 0}},
        {"count above the maximum", {0x2A, 0x23, 0xFD, 0x3F, 0xFD, 0x3F, 5, 0}},
        {"header cut short", {0x2A, 0x23, 1, 0, 10}},
        {"item cut short", {0x2A, 0x23, 1, 0, 10, 0, 5, 0, 0x29, 0x23, 3, '1'}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ui::TMemoryStream s(c.bytes);
        std::unique_ptr<ui::TStreamable> got(s.Get());
        EXPECT_EQ(s.Status, ui::stReadError);
        // Get may return null or a collection here; a collection must not claim items that were
        // not loaded.
        if (auto* back = dynamic_cast<TestLines*>(got.get())) {
            EXPECT_EQ(back->Count, 0);
        }
    }
}

TEST_F(StreamTest, StringsAndNumbers) {
    ui::TMemoryStream s;
    s.WriteStr("Zange");
    s.WriteStr("");
    s.WriteStr(std::string(300, 'x')); // a Pascal string holds 255 characters
    s.StrWrite("ab");
    s.WriteInt(-2);
    s.WriteLong(0x12345678);
    const Bytes& d = s.Data();
    // WriteStr puts one length byte before the text, so the first three strings take 6, 1 and 256
    // bytes. StrWrite uses a length word, so "ab" takes 4. It starts at 6 + 1 + 256 = 263.
    ASSERT_EQ(d.size(), 6u + 1 + 256 + 4 + 2 + 4);
    EXPECT_EQ(d[0], 5);
    EXPECT_EQ(d[6], 0);
    EXPECT_EQ(d[7], 255);
    EXPECT_EQ((Bytes(d.begin() + 263, d.end())), (Bytes{2, 0, 'a', 'b', 0xFE, 0xFF, 0x78, 0x56, 0x34, 0x12}));
    s.Seek(0);
    EXPECT_EQ(s.ReadStr(), "Zange");
    EXPECT_EQ(s.ReadStr(), "");
    EXPECT_EQ(s.ReadStr().size(), 255u);
    EXPECT_EQ(s.StrRead(), "ab");
    EXPECT_EQ(s.ReadInt(), -2);
    EXPECT_EQ(s.ReadLong(), 0x12345678);
    EXPECT_EQ(s.Status, ui::stOk);
    // Everything has been read, so even the length byte is missing. The result looks like the
    // stored empty string; only Status tells them apart.
    EXPECT_EQ(s.ReadStr(), "");
    EXPECT_EQ(s.Status, ui::stReadError);
}

TEST_F(StreamTest, StringCollectionRoundTrip) {
    ui::TStringCollection names(4, 2);
    names.Insert(new std::string("PROG2.PRG"));
    names.Insert(new std::string("PROG1.PRG"));
    ui::TMemoryStream s;
    s.Put(&names);
    // Type 51, count 2, limit 4 and delta 2, then the length 9 of the first name. The strings
    // follow directly, without a type number for each.
    EXPECT_EQ((Bytes(s.Data().begin(), s.Data().begin() + 9)), (Bytes{51, 0, 2, 0, 4, 0, 2, 0, 9}));
    EXPECT_EQ(s.Data().back(), 0); // Duplicates
    s.Seek(0);
    std::unique_ptr<ui::TStreamable> got(s.Get());
    auto* back = dynamic_cast<ui::TStringCollection*>(got.get());
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->Count, 2);
    // Inserted second but stored first, as the collection sorts.
    EXPECT_EQ(*static_cast<std::string*>(back->At(0)), "PROG1.PRG");
}

// The registry is shared by the whole program, so these numbers differ from those of the other
// tests.
TEST(RegisterTypeTest, ConflictsAreRefused) {
    struct A : ui::TStreamable {
        A() = default;
        explicit A(ui::TStream&) {}
        void Store(ui::TStream&) const override {}
    };
    struct B : A {
        using A::A;
    };
    const ui::TStreamRec ra = ui::StreamRecOf<A>(9100);
    EXPECT_TRUE(ui::RegisterType(ra));
    EXPECT_TRUE(ui::RegisterType(ra)); // the same record again
    EXPECT_FALSE(ui::RegisterType(ui::StreamRecOf<B>(9100))); // number taken
    EXPECT_FALSE(ui::RegisterType(ui::StreamRecOf<A>(9101))); // class taken
    EXPECT_FALSE(ui::RegisterType(ui::StreamRecOf<B>(0)));    // 0 is nil
    EXPECT_EQ(ui::FindStreamRec(9100)->Type, &typeid(A));
    // A refused registration leaves no entry behind.
    EXPECT_EQ(ui::FindStreamRec(9101), nullptr);
}

// Files through the DOS layer of a simulated machine.
class FileStreamTest : public SimMachineFixture {};

TEST_F(FileStreamTest, OpenFailuresCarryTheDosErrorCode) {
    struct Case {
        const char* name;
        uint16_t mode;
        int info;
    };
    // The codes are those of DOS: 2 for file not found, 3 for path not found, 12 for an invalid
    // access mode.
    const Case cases[] = {
        {"MISSING.PRG", ui::stOpenRead, 2},
        {"NODIR\\X.PRG", ui::stOpenRead, 3},
        {"NODIR\\X.PRG", ui::stCreate, 3},
        {"X.PRG", 0x1234, 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ui::TBufStream s(c.name, c.mode, 1024);
        EXPECT_EQ(s.Status, ui::stInitError);
        EXPECT_EQ(s.ErrorInfo, c.info);
        s.WriteByte(1); // does nothing
    }
    // The invalid mode has to be refused before a file is created.
    EXPECT_FALSE(std::filesystem::exists(dir() / "X.PRG"));
}

TEST_F(FileStreamTest, BufferedWritesReachTheFileOnDestruction) {
    {
        ui::TBufStream s("OUT.PRG", ui::stCreate, 4); // smaller than what is written
        for (int i = 0; i < 10; ++i) s.WriteByte(static_cast<uint8_t>('0' + i));
        s.WriteStr("abc");
        // The position counts bytes still in the buffer: 10 digits, a length byte and 3 letters
        // make 14.
        EXPECT_EQ(s.GetPos(), 14);
        EXPECT_EQ(s.Status, ui::stOk);
    }
    EXPECT_EQ(readFile("OUT.PRG"), std::string("0123456789\x03" "abc"));
}

TEST_F(FileStreamTest, SeekFlushesAndRereadsAfterAnOverwrite) {
    writeFile("DATA.BIN", "ABCDEFGHIJ");
    {
        // DOS names ignore case, so this opens the DATA.BIN written above.
        ui::TBufStream s("data.bin", ui::stOpen, 4);
        EXPECT_EQ(s.GetSize(), 10);
        EXPECT_EQ(s.ReadByte(), 'A'); // fills the buffer with ABCD
        s.WriteByte('x');             // at position 1, not after the read-ahead
        // The changed byte has to reach the file before the buffer is used for another place.
        s.Seek(8);
        s.WriteByte('y');
        s.Seek(0);
        char back[10];
        s.Read(back, 10);
        EXPECT_EQ(std::string(back, 10), "AxCDEFGHyJ");
        s.Seek(5);
        // Cuts the file at the current position, so bytes 0 to 4 remain.
        s.Truncate();
        EXPECT_EQ(s.GetSize(), 5);
        EXPECT_EQ(s.Status, ui::stOk);
    }
    EXPECT_EQ(readFile("DATA.BIN"), "AxCDE");
}

TEST_F(FileStreamTest, ReadPastTheEndIsAReadErrorAndZeroFills) {
    writeFile("SHORT.PRG", "xyz");
    // One buffer is smaller than the file, so the read needs several fills; the other holds the
    // whole file at once.
    for (uint16_t bufSize : {2, 1024}) {
        ui::TBufStream s("SHORT.PRG", ui::stOpenRead, bufSize);
        uint8_t buf[6];
        // The pattern shows that Read itself clears the three bytes it could not fill.
        std::memset(buf, 0xAA, sizeof buf);
        s.Read(buf, sizeof buf);
        EXPECT_EQ(s.Status, ui::stReadError);
        EXPECT_EQ(s.ErrorInfo, 0);
        EXPECT_EQ((Bytes(buf, buf + 6)), (Bytes{'x', 'y', 'z', 0, 0, 0}));
    }
    ui::TDosStream plain("SHORT.PRG", ui::stOpenRead);
    uint8_t buf[4];
    plain.Read(buf, 4);
    EXPECT_EQ(plain.Status, ui::stReadError);
}

TEST_F(FileStreamTest, WritingAReadOnlyStreamReportsAccessDenied) {
    writeFile("RO.PRG", "abc");
    {
        ui::TBufStream s("RO.PRG", ui::stOpenRead, 16);
        // The word fits into the buffer, so the file need not be touched before Flush, which has
        // to report the refusal. DOS code 5 is access denied.
        s.WriteWord(0x1234);
        s.Flush();
        EXPECT_EQ(s.Status, ui::stWriteError);
        EXPECT_EQ(s.ErrorInfo, 5);
    }
    EXPECT_EQ(readFile("RO.PRG"), "abc");
}

TEST_F(FileStreamTest, ObjectsThroughAFile) {
    // This fixture does not register the types in a SetUp of its own, and the test must also work
    // when run alone.
    ui::RegisterType(RTestLine);
    ui::RegisterType(RTestLines);
    TestLines lines(10, 5);
    lines.Insert(line({"", "", "", ""}));
    {
        ui::TBufStream s("NEU.PRG", ui::stCreate, 1024);
        s.Put(&lines);
    }
    std::string file = readFile("NEU.PRG");
    // Type number 2, header 6, item number 2 and the line's 20 bytes.
    ASSERT_EQ(file.size(), 30u);
    // The length is given because the text contains zero bytes, at which a plain C string would
    // end.
    EXPECT_EQ(file.substr(0, 10), std::string("\x2A\x23\x01\x00\x0A\x00\x05\x00\x29\x23", 10));
    ui::TBufStream in("NEU.PRG", ui::stOpenRead, 1024);
    std::unique_ptr<ui::TStreamable> got(in.Get());
    EXPECT_EQ(in.Status, ui::stOk);
    ASSERT_NE(dynamic_cast<TestLines*>(got.get()), nullptr);
    EXPECT_EQ(static_cast<TestLines*>(got.get())->Count, 1);
}

} // namespace
