#include "workbook/string_table.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>

namespace {

std::u16string text_of(int n) {
    std::u16string s = u"t";
    for (char c : std::to_string(n))
        s += static_cast<char16_t>(c);
    return s;
}

}  // namespace

TEST(StringTable, HashesByTheTableFormula) {
    EXPECT_EQ(TXLSStringTable::Hash(u""), 0u);
    EXPECT_EQ(TXLSStringTable::Hash(u"a"), 97u + (97u >> 5));
    const std::uint32_t h = 98u + 33u * 97u;
    EXPECT_EQ(TXLSStringTable::Hash(u"ab"), h + (h >> 5));
    // Wraps modulo 2^32 and counts UTF-16 code units.
    std::uint32_t w = 0;
    for (int i = 0; i < 40; ++i)
        w = 0x4E2Du + 33u * w;
    EXPECT_EQ(TXLSStringTable::Hash(std::u16string(40, u'中')), w + (w >> 5));
}

TEST(StringTable, AddsEachTextOnceWithUseCounts) {
    TXLSStringTable t;
    EXPECT_EQ(t.AddString(u"a"), 1);
    EXPECT_EQ(t.AddString(u"b"), 2);
    EXPECT_EQ(t.AddString(u"a"), 1);
    EXPECT_EQ(t.AddString(u"A"), 3);  // case-sensitive
    EXPECT_EQ(t.TotalUses(), 4);
    EXPECT_EQ(t.UniqueCount(), 3);
    EXPECT_EQ(t.UseCountOf(1), 2);
    EXPECT_EQ(t.GetString(2), u"b");
    EXPECT_EQ(t.GetString(0), u"");
    EXPECT_EQ(t.GetString(4), u"");
    EXPECT_EQ(t.AddString(u""), 4);  // the empty text is a text like any other
}

TEST(StringTable, ReleasingTheTopEntryLowersTheCount) {
    TXLSStringTable t;
    t.AddString(u"a");
    t.AddString(u"b");
    t.ReleaseString(2);
    EXPECT_EQ(t.Count(), 1);
    EXPECT_EQ(t.UniqueCount(), 1);
    EXPECT_EQ(t.TotalUses(), 1);
    EXPECT_EQ(t.AddString(u"c"), 2);
}

TEST(StringTable, ReusesFreedIndexesLastFreedFirst) {
    TXLSStringTable t;
    for (auto s : {u"a", u"b", u"c", u"d"})
        t.AddString(s);
    t.ReleaseString(2);
    t.ReleaseString(3);
    EXPECT_EQ(t.Count(), 4);
    EXPECT_EQ(t.GetString(2), u"");
    EXPECT_EQ(t.AddString(u"x"), 3);
    EXPECT_EQ(t.AddString(u"y"), 2);
    EXPECT_EQ(t.AddString(u"z"), 5);
    EXPECT_EQ(t.AddString(u"b"), 6);  // the freed text is gone from the hash
}

TEST(StringTable, KeepsTheTextWhileUsesRemain) {
    TXLSStringTable t;
    t.AddString(u"a");
    t.AddString(u"a");
    t.ReleaseString(1);
    EXPECT_EQ(t.GetString(1), u"a");
    EXPECT_EQ(t.AddString(u"a"), 1);
}

TEST(StringTable, IgnoresReleasesOfFreeOrMissingEntries) {
    TXLSStringTable t;
    for (auto s : {u"a", u"b", u"c"})
        t.AddString(s);
    t.ReleaseString(2);
    t.ReleaseString(2);  // already free
    t.ReleaseString(0);
    t.ReleaseString(-1);
    t.ReleaseString(4);
    EXPECT_EQ(t.TotalUses(), 2);
    EXPECT_EQ(t.UniqueCount(), 2);
    EXPECT_EQ(t.Count(), 3);
    EXPECT_EQ(t.AddString(u"d"), 2);
    EXPECT_EQ(t.AddString(u"e"), 4);  // 2 was on the free stack once only
}

TEST(StringTable, AddUseMovesAHolderBetweenTexts) {
    TXLSStringTable t;
    const int a = t.AddString(u"a");
    const int b = t.AddString(u"b");
    t.AddUse(a, b);  // the holder of a now holds b
    EXPECT_EQ(t.GetString(a), u"");
    EXPECT_EQ(t.UseCountOf(b), 2);
    EXPECT_EQ(t.TotalUses(), 2);
    t.AddUse(0, b);  // a new holder
    EXPECT_EQ(t.UseCountOf(b), 3);
    t.AddUse(b, b);  // onto the text it holds: nothing changes, the text stays
    EXPECT_EQ(t.UseCountOf(b), 3);
    EXPECT_EQ(t.GetString(b), u"b");
    t.AddUse(0, 99);  // no such entry: no use counted
    t.AddUse(0, a);   // a free entry
    EXPECT_EQ(t.TotalUses(), 3);
    EXPECT_EQ(t.UseCountOf(a), 0);
    const int c = t.AddString(u"c");
    t.AddUse(c, c);  // even with its only use
    EXPECT_EQ(t.GetString(c), u"c");
    EXPECT_EQ(t.TotalUses(), 4);
}

TEST(StringTable, PackIndexesNumbersTheTextsInUse) {
    TXLSStringTable t;
    for (auto s : {u"a", u"b", u"c"})
        t.AddString(s);
    t.ReleaseString(2);
    t.PackIndexes();
    EXPECT_EQ(t.WriteIndexOf(1), 0);
    EXPECT_EQ(t.WriteIndexOf(2), -1);
    EXPECT_EQ(t.WriteIndexOf(3), 1);
    EXPECT_EQ(t.WriteIndexOf(0), -1);
    EXPECT_EQ(t.WriteIndexOf(4), -1);
}

TEST(StringTable, GrowsChunksAndBucketsInSteps) {
    TXLSStringTable t;
    EXPECT_EQ(t.Mask(), 7);
    for (int i = 1; i <= 8; ++i)
        t.AddString(text_of(i));
    EXPECT_EQ(t.Mask(), 7);
    t.AddString(text_of(9));  // the ninth distinct text
    EXPECT_EQ(t.Mask(), 15);
    for (int i = 10; i <= 100; ++i)
        t.AddString(text_of(i));
    EXPECT_EQ(t.Allocated(), 100);
    EXPECT_EQ(t.ChunkCapacity(), 100);
    EXPECT_EQ(t.AddString(text_of(101)), 101);
    EXPECT_EQ(t.Allocated(), 200);
    EXPECT_EQ(t.Mask(), 127);
}

TEST(StringTable, ShrinksWhenReleasedFromTheTop) {
    TXLSStringTable t;
    const int n = 10001;  // one chunk past the first hundred chunk slots
    for (int i = 1; i <= n; ++i)
        t.AddString(text_of(i));
    EXPECT_EQ(t.Allocated(), 10100);
    EXPECT_EQ(t.ChunkCapacity(), 200);
    for (int i = n; i >= 251; --i)
        t.ReleaseString(i);
    EXPECT_EQ(t.Count(), 250);
    EXPECT_EQ(t.Allocated(), 300);  // freed while Allocated >= Count + 150
    EXPECT_EQ(t.ChunkCapacity(), 100);
    for (int i = 250; i >= 1; --i)
        t.ReleaseString(i);
    EXPECT_EQ(t.Count(), 0);
    EXPECT_EQ(t.Allocated(), 100);
    EXPECT_EQ(t.TotalUses(), 0);
    EXPECT_EQ(t.UniqueCount(), 0);
    EXPECT_EQ(t.AddString(text_of(7)), 1);
}

TEST(StringTable, AgreesWithAPlainMapUnderRandomUse) {
    // Indexes stay stable while a text is held; every held text is found again under its index.
    TXLSStringTable t;
    std::map<std::u16string, std::pair<int, int>> held;  // text -> index, uses
    std::mt19937 rng(12345);
    int total = 0;
    for (int step = 0; step < 60000; ++step) {
        const std::u16string s = text_of(static_cast<int>(rng() % 3000));
        auto it = held.find(s);
        if (rng() % 5 < 3) {
            const int index = t.AddString(s);
            if (it != held.end()) {
                ASSERT_EQ(index, it->second.first);
                ++it->second.second;
            } else {
                held[s] = {index, 1};
            }
            ++total;
        } else if (it != held.end()) {
            t.ReleaseString(it->second.first);
            if (--it->second.second == 0) held.erase(it);
            --total;
        }
    }
    EXPECT_EQ(t.TotalUses(), total);
    EXPECT_EQ(t.UniqueCount(), static_cast<int>(held.size()));
    t.PackIndexes();
    int in_use_below = 0;
    for (int i = 1; i <= t.Count(); ++i) {
        if (t.UseCountOf(i) == 0) {
            EXPECT_EQ(t.WriteIndexOf(i), -1);
            continue;
        }
        EXPECT_EQ(t.WriteIndexOf(i), in_use_below++);
        auto it = held.find(t.GetString(i));
        ASSERT_NE(it, held.end());
        EXPECT_EQ(it->second.first, i);
        EXPECT_EQ(it->second.second, t.UseCountOf(i));
    }
    EXPECT_EQ(in_use_below, static_cast<int>(held.size()));
}

TEST(StringTable, ClearStartsOver) {
    TXLSStringTable t;
    for (int i = 1; i <= 150; ++i)
        t.AddString(text_of(i));
    t.SetMaxRecordData(2080);
    t.Clear();
    EXPECT_EQ(t.Count(), 0);
    EXPECT_EQ(t.TotalUses(), 0);
    EXPECT_EQ(t.Mask(), 7);
    EXPECT_EQ(t.MaxRecordData(), 8224);
    EXPECT_EQ(t.AddString(text_of(5)), 1);
}
