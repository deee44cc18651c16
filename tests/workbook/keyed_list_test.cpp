/*
 * Tests TXLSObjectKeyList, which holds keys at numbered positions. The positions below the count
 * given to the constructor are fixed: they hold keys but count no uses, while later positions
 * count uses. PutAt places a key, Register finds or appends a key and moves a use onto it, and
 * Find looks a key up.
 */
#include "workbook/keyed_list.h"

#include <gtest/gtest.h>

namespace {

// Values 20 and 23 share hash 2, so Register must tell them apart by equality.
struct Key {
    int value = 0;
    friend bool operator==(const Key&, const Key&) = default;
    // Few distinct hashes, so that lookups must compare the keys themselves.
    std::size_t hash() const { return static_cast<std::size_t>(value % 3); }
};

using List = TXLSObjectKeyList<Key>;

}  // namespace

// With two fixed positions, PutAt(4) grows the list to five and leaves 2 and 3 empty. A put on a
// counted position starts its count at 1. Replacing position 4's key leaves InUse at 1. Positions
// below 0 or at kMaxPositions are refused without growing the list.
TEST(KeyedList, PutAtGrowsReplacesAndCountsFromTheFixedPart) {
    List list(2, Key{0});
    EXPECT_TRUE(list.PutAt(4, Key{4}));
    EXPECT_EQ(list.Count(), 5);
    EXPECT_EQ(list.KeyAt(2), nullptr);  // a gap
    EXPECT_EQ(list.KeyAt(5), nullptr);
    EXPECT_EQ(list.KeyAt(-1), nullptr);
    EXPECT_EQ(list.UseCount(4), 1);
    list.PutAt(1, Key{1});
    EXPECT_EQ(list.UseCount(1), 0);  // fixed
    EXPECT_EQ(list.InUse(), 1);
    list.PutAt(4, Key{7});
    EXPECT_EQ(list.Find(Key{4}), -1);
    EXPECT_EQ(list.Find(Key{7}), 4);
    EXPECT_EQ(list.InUse(), 1);
    EXPECT_FALSE(list.PutAt(-1, Key{1}));
    EXPECT_FALSE(list.PutAt(List::kMaxPositions, Key{1}));
    EXPECT_EQ(list.Count(), 5);
}

// Register(from, key) takes a use off position from and puts it on the position holding key,
// appending key if no position holds it. Position 0 is fixed, so nothing is taken from it.
TEST(KeyedList, RegisterFindsAppendsAndMovesUses) {
    List list(1, Key{0});
    list.PutAt(0, Key{10});
    const int a = list.Register(0, Key{20});  // appended, nothing to take from a fixed entry
    EXPECT_EQ(a, 1);
    EXPECT_EQ(list.UseCount(a), 1);
    EXPECT_EQ(list.Register(a, Key{20}), a);  // already holds it
    EXPECT_EQ(list.UseCount(a), 1);
    const int b = list.Register(a, Key{23});  // same hash bucket, other key
    EXPECT_EQ(b, 2);
    EXPECT_EQ(list.UseCount(a), 0);
    EXPECT_EQ(list.Register(b, Key{20}), a);  // found again elsewhere
    EXPECT_EQ(list.UseCount(a), 1);
    EXPECT_EQ(list.UseCount(b), 0);
    EXPECT_EQ(list.Register(-1, Key{10}), 0);  // a fixed entry is found too
    EXPECT_EQ(list.InUse(), 1);
}

// Among equal keys, Find returns the lowest position, not the one put first.
TEST(KeyedList, FindTakesTheFirstOfEqualKeys) {
    List list(0, Key{0});
    list.PutAt(3, Key{5});
    list.PutAt(1, Key{5});
    list.PutAt(2, Key{5});
    EXPECT_EQ(list.Find(Key{5}), 1);
}

// ReleaseUse never takes a count below 0. MoveUse to or from fixed position 0 changes only the
// counted side. AddUse past the end does nothing.
TEST(KeyedList, UseCountsStayOnCountedPositionsAndAboveZero) {
    List list(1, Key{0});
    list.PutAt(0, Key{1});
    list.PutAt(1, Key{2});
    list.ReleaseUse(1);
    list.ReleaseUse(1);
    EXPECT_EQ(list.UseCount(1), 0);
    EXPECT_EQ(list.InUse(), 0);
    list.MoveUse(0, 1);
    EXPECT_EQ(list.UseCount(1), 1);
    list.MoveUse(1, 0);
    EXPECT_EQ(list.UseCount(1), 0);
    EXPECT_EQ(list.UseCount(0), 0);
    list.AddUse(7);  // missing position
    EXPECT_EQ(list.UseCount(7), 0);
}
