/*
 * Exercises the collections of ui/Objects.h: growth, bad indexes, limits, ownership, searching and
 * sorted strings. Many items count their live instances, and the fixture demands zero after each
 * of its tests, so a forgotten or doubled deletion is noticed. A collection that records its
 * errors lets a test go on after a refused call and compare code and value. An item that was
 * refused or taken out still belongs to the test, which deletes it.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "ui/Objects.h"

namespace {

using ui::TCollection;

// Counts live instances, so ownership mistakes show up as wrong counts (and ASan reports).
struct Counted : ui::TObject {
    // Shared by all tests in the program, so a leak in one would also upset the counts of the
    // next.
    static inline int live = 0;
    int id;
    explicit Counted(int i) : id(i) { ++live; }
    ~Counted() override { --live; }
};

// Records every Error call instead of printing.
struct RecordingCollection : TCollection {
    std::vector<std::pair<int, int>> errors;
    using TCollection::TCollection;
    void Error(int code, int info) override { errors.emplace_back(code, info); }
};

// Only for valid indexes holding a Counted: the result of At is used without a null check.
int idAt(TCollection& c, int16_t i) { return static_cast<Counted*>(c.At(i))->id; }

class CollectionTest : public ::testing::Test {
protected:
    // Runs after the locals of the test body are gone, so the collections have already freed their
    // items.
    void TearDown() override { EXPECT_EQ(Counted::live, 0); }
};

TEST_F(CollectionTest, GrowsByDeltaAndKeepsInsertionOrder) {
    RecordingCollection c(2, 3);
    EXPECT_EQ(c.Limit, 2);
    for (int i = 0; i < 4; ++i) c.Insert(new Counted(i));
    EXPECT_EQ(c.Count, 4);
    EXPECT_EQ(c.Limit, 5); // 2, then 2 + 3
    c.AtInsert(0, new Counted(10));
    // Index 5 equals Count here, which appends. The sixth item does not fit the limit of 5, so it
    // grows once more to 5 + 3 = 8.
    c.AtInsert(5, new Counted(11)); // at the end is allowed
    std::vector<int> ids;
    c.ForEach([&](void* p) { ids.push_back(static_cast<Counted*>(p)->id); });
    EXPECT_EQ(ids, (std::vector<int>{10, 0, 1, 2, 3, 11}));
    EXPECT_EQ(c.Limit, 8);
    EXPECT_TRUE(c.errors.empty());
}

TEST_F(CollectionTest, IndexErrorsReportMinusOneAndChangeNothing) {
    RecordingCollection c(4, 4);
    c.Insert(new Counted(0));
    c.Insert(new Counted(1));
    auto* stray = new Counted(99);

    EXPECT_EQ(c.At(2), nullptr);
    EXPECT_EQ(c.At(-1), nullptr);
    c.AtDelete(2);
    c.AtFree(5);
    c.AtPut(2, stray);
    c.AtInsert(3, stray);
    c.AtInsert(-1, stray);
    c.Free(stray); // not in the collection

    // One entry for each of the eight calls above, in the same order. AtInsert accepts an index
    // equal to Count, so 2 would have been valid and 3 is the first that fails. Free looks the
    // item up first and reports the -1 it gets.
    std::vector<std::pair<int, int>> expected = {
        {ui::coIndexError, 2}, {ui::coIndexError, -1}, {ui::coIndexError, 2}, {ui::coIndexError, 5},
        {ui::coIndexError, 2}, {ui::coIndexError, 3},  {ui::coIndexError, -1}, {ui::coIndexError, -1}};
    EXPECT_EQ(c.errors, expected);
    EXPECT_EQ(c.Count, 2);
    EXPECT_EQ(idAt(c, 0), 0);
    EXPECT_EQ(idAt(c, 1), 1);
    delete stray;
}

TEST_F(CollectionTest, WithoutDeltaAFullCollectionOverflows) {
    RecordingCollection c(2, 0);
    c.Insert(new Counted(0));
    c.Insert(new Counted(1));
    // A delta of 0 means the limit of 2 cannot grow, so this item is refused and has to be deleted
    // here.
    auto* third = new Counted(2);
    c.Insert(third);
    ASSERT_EQ(c.errors.size(), 1u);
    EXPECT_EQ(c.errors[0], std::make_pair(int(ui::coOverflow), 2));
    EXPECT_EQ(c.Count, 2);
    EXPECT_EQ(c.IndexOf(third), -1);
    delete third;
}

TEST_F(CollectionTest, StopsAtMaxCollectionSize) {
    RecordingCollection c(10, 5000);
    // Only the addresses serve as items. Destroying the collection while it still holds them would
    // try to delete places inside this array, hence the DeleteAll at the end. Static, because an
    // array of this size would burden the stack.
    static int dummy[ui::MaxCollectionSize + 1];
    for (int i = 0; i < ui::MaxCollectionSize; ++i) c.Insert(&dummy[i]);
    EXPECT_TRUE(c.errors.empty());
    EXPECT_EQ(c.Count, ui::MaxCollectionSize);
    EXPECT_EQ(c.Limit, ui::MaxCollectionSize); // growth was clipped, not wrapped
    c.Insert(&dummy[ui::MaxCollectionSize]);
    ASSERT_EQ(c.errors.size(), 1u);
    EXPECT_EQ(c.errors[0].first, ui::coOverflow);
    EXPECT_EQ(c.Count, ui::MaxCollectionSize);
    c.DeleteAll(); // the items are not objects
}

TEST_F(CollectionTest, SetLimitNeverDropsItemsOrPassesTheMaximum) {
    RecordingCollection c(10, 5);
    for (int i = 0; i < 3; ++i) c.Insert(new Counted(i));
    // A limit below Count is raised to Count, here from 1 to 3.
    c.SetLimit(1);
    EXPECT_EQ(c.Limit, 3);
    c.SetLimit(30000);
    EXPECT_EQ(c.Limit, ui::MaxCollectionSize);
    EXPECT_EQ(idAt(c, 2), 2);
}

TEST_F(CollectionTest, OwnershipOfDeleteFreeAndDestruction) {
    auto* kept = new Counted(1);
    {
        RecordingCollection c(4, 4);
        c.Insert(new Counted(0));
        c.Insert(kept);
        c.Insert(new Counted(2));
        c.Insert(nullptr); // nil items are allowed and skipped when freeing
        c.Delete(kept);    // removed, not destroyed
        // Still alive are 0 and 2 in the collection and 1, which now belongs to the test alone.
        EXPECT_EQ(Counted::live, 3);
        c.AtFree(0); // destroyed
        EXPECT_EQ(Counted::live, 2);
        EXPECT_EQ(idAt(c, 0), 2);
        // Takes out the nil item and closes the gap, leaving only the object with id 2.
        c.Pack();
        EXPECT_EQ(c.Count, 1);
    } // the rest is destroyed with the collection
    EXPECT_EQ(Counted::live, 1);
    delete kept;
}

TEST_F(CollectionTest, FirstThatAndLastThat) {
    RecordingCollection c(4, 4);
    for (int i : {1, 4, 6, 7}) c.Insert(new Counted(i));
    auto even = [](void* p) { return static_cast<Counted*>(p)->id % 2 == 0; };
    EXPECT_EQ(static_cast<Counted*>(c.FirstThat(even))->id, 4);
    // The search runs from the end: 7 is odd, so 6 is the first match.
    EXPECT_EQ(static_cast<Counted*>(c.LastThat(even))->id, 6);
    EXPECT_EQ(c.FirstThat([](void*) { return false; }), nullptr);
    c.FreeAll();
    EXPECT_EQ(c.Count, 0);
    // FreeAll empties the collection but keeps the room it had.
    EXPECT_EQ(c.Limit, 4);
}

TEST(StringCollectionTest, SortsByBytesAndRefusesDuplicates) {
    ui::TStringCollection c(4, 4);
    for (const char* s : {"b", "\x84rger", "a", "B", "b"}) {
        auto* str = new std::string(s);
        c.Insert(str);
        if (c.IndexOf(str) < 0) delete str; // a refused duplicate stays the caller's
    }
    std::vector<std::string> got;
    c.ForEach([&](void* p) { got.push_back(*static_cast<std::string*>(p)); });
    // CP437 bytes above 0x7F sort after ASCII.
    EXPECT_EQ(got, (std::vector<std::string>{"B", "a", "b", "\x84rger"}));
    int16_t at = -1;
    std::string key = "b";
    EXPECT_TRUE(c.Search(&key, at));
    // The order is B, a, b and then the CP437 string, so "b" is at 2.
    EXPECT_EQ(at, 2);
    key = "ab";
    EXPECT_FALSE(c.Search(&key, at));
    // When nothing matches, Search gives the place where the key would be inserted: "ab" belongs
    // after "a" at 1, so at 2.
    EXPECT_EQ(at, 2);
}

TEST(StringCollectionTest, DuplicatesAreKeptWhenAllowed) {
    ui::TStringCollection c(2, 2);
    // Has to be set before inserting, since a sorted collection refuses an equal key at the moment
    // of the insert.
    c.Duplicates = true;
    auto* first = new std::string("x");
    auto* second = new std::string("x");
    c.Insert(first);
    c.Insert(second);
    EXPECT_EQ(c.Count, 2);
    // IndexOf tells equal keys apart by the pointer.
    EXPECT_GE(c.IndexOf(first), 0);
    EXPECT_GE(c.IndexOf(second), 0);
    EXPECT_NE(c.IndexOf(first), c.IndexOf(second));
}

} // namespace
