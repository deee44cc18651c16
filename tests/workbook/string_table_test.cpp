#include "workbook/string_table.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <new>
#include <random>
#include <string>
#include <vector>

namespace {

// Allocation failures on demand: the allocation after `allocations_left` more fails.
thread_local long allocations_left = -1;

}  // namespace

void* operator new(std::size_t size) {
    if (allocations_left == 0) throw std::bad_alloc();
    if (allocations_left > 0) --allocations_left;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
// The array forms too: a sanitizer's run-time library would otherwise take them over.
void* operator new[](std::size_t size) {
    return operator new(size);
}
// The warning sees malloc in a new and free in a delete, which is the pairing meant here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
#pragma GCC diagnostic pop

namespace {

std::u16string text_of(int n) {
    std::u16string s = u"t";
    for (char c : std::to_string(n))
        s += static_cast<char16_t>(c);
    return s;
}

// Everything a caller can see of the table, to compare before and after.
struct Snapshot {
    int count, allocated, chunks, mask, total, unique;
    std::vector<std::u16string> texts;
    std::vector<int> uses;
    bool operator==(const Snapshot&) const = default;
};

Snapshot snapshot(const TXLSStringTable& t) {
    Snapshot s{
        t.Count(), t.Allocated(), t.ChunkCapacity(), t.Mask(), t.TotalUses(), t.UniqueCount(), {},
        {}};
    for (int i = 1; i <= t.Count(); ++i) {
        s.texts.emplace_back(t.GetString(i));
        s.uses.push_back(t.UseCountOf(i));
    }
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
    // Entries taken or freed afterwards have no number until the next packing.
    EXPECT_EQ(t.AddString(u"d"), 2);
    t.ReleaseString(1);
    EXPECT_EQ(t.WriteIndexOf(1), -1);
    EXPECT_EQ(t.WriteIndexOf(2), -1);
    EXPECT_EQ(t.WriteIndexOf(3), 1);
    t.PackIndexes();
    EXPECT_EQ(t.WriteIndexOf(1), -1);
    EXPECT_EQ(t.WriteIndexOf(2), 0);
    EXPECT_EQ(t.WriteIndexOf(3), 1);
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
    std::map<std::u16string, std::pair<int, int>, std::less<>> held;  // text -> index, uses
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

TEST(StringTable, KeepsLongTextsWhole) {
    // The longest text a cell holds, and longer ones as a damaged file may give.
    for (std::size_t length : {std::size_t{32767}, std::size_t{1} << 20, (std::size_t{1} << 20) + 1,
                               std::size_t{3000000}}) {
        TXLSStringTable t;
        std::u16string text(length, u'x');
        text.back() = u'y';
        t.AddString(u"before");
        EXPECT_EQ(t.AddString(text), 2);
        EXPECT_EQ(t.AddString(u"after"), 3);
        EXPECT_EQ(t.AddString(text), 2);
        EXPECT_EQ(t.GetString(2), text);
        EXPECT_EQ(t.GetString(3), u"after");
        const std::size_t pool = t.PoolUnits();
        t.ReleaseString(2);
        t.ReleaseString(2);
        EXPECT_EQ(t.GetString(2), u"");
        // A text with a block of its own gives it back at once.
        if (length > (std::size_t{1} << 20)) {
            EXPECT_EQ(t.PoolUnits(), pool - length);
        }
        EXPECT_EQ(t.AddString(text.substr(1)), 2);
        EXPECT_EQ(t.GetString(2), text.substr(1));
        EXPECT_EQ(t.GetString(1), u"before");
    }
}

TEST(StringTable, ReclaimsTheRoomOfReleasedTexts) {
    // Texts come and go while others stay: the pool stays bounded and the texts that stay are
    // still found, under their indexes, after their room has been moved.
    TXLSStringTable t;
    std::vector<std::u16string> kept_texts;
    for (int i = 0; i < 2000; ++i)
        kept_texts.push_back(text_of(i) + std::u16string(40, u'k'));
    const std::size_t long_length = 1200000;  // one kept text has a block of its own
    kept_texts[1000] = std::u16string(long_length, u'L') + text_of(1000);
    std::vector<int> kept;
    for (const auto& text : kept_texts)
        kept.push_back(t.AddString(text));
    std::size_t most = 0;
    for (int round = 0; round < 300; ++round) {
        std::vector<int> passing;
        for (int i = 0; i < 1000; ++i)
            passing.push_back(t.AddString(text_of(round * 1000 + i) + std::u16string(60, u'p')));
        if (round % 50 == 0) passing.push_back(t.AddString(std::u16string(1100000, u'q')));
        for (int index : passing)
            t.ReleaseString(index);
        most = std::max(most, t.PoolUnits());
    }
    // 2000 kept texts of about 45 units and the long one, 1000 passing ones of about 65; without
    // reclaiming, the pool would grow to about 20 million units.
    EXPECT_LT(most, (std::size_t{1} << 20) + long_length) << most;
    for (std::size_t i = 0; i < kept.size(); ++i) {
        ASSERT_EQ(t.GetString(kept[i]), kept_texts[i]);
        ASSERT_EQ(t.AddString(kept_texts[i]), kept[i]);
    }
    EXPECT_EQ(t.UniqueCount(), 2000);
}

TEST(StringTable, RunningOutOfMemoryLeavesTheTableAsItWas) {
    // Each case fails every allocation its step makes, one after another, and the table must be
    // as before each time; then the step succeeds.
    struct Case {
        const char* what;
        int texts;     // distinct texts added first
        int released;  // of those, released from the second on (onto the free stack)
        bool release;  // the step releases text 1 instead of adding a new text
        int failures;  // allocations the step makes at the least
    };
    const Case cases[] = {
        {"bigger hash and new pool block", 192, 0, false, 3},
        {"new chunk and new pool block", 200, 0, false, 2},
        {"shrinking free stack and new pool block", 300, 150, false, 2},
        {"growing free stack", 300, 100, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TXLSStringTable t;
        for (int i = 0; i < c.texts; ++i)
            t.AddString(text_of(i) + std::u16string(30, u'f'));
        for (int i = 2; i < 2 + c.released; ++i)
            t.ReleaseString(i);
        const Snapshot before = snapshot(t);
        const std::u16string added(20000, u'n');
        int failures = 0;
        for (long fail_at = 0;; ++fail_at) {
            allocations_left = fail_at;
            try {
                if (c.release) {
                    t.ReleaseString(1);
                } else {
                    t.AddString(added);
                }
                allocations_left = -1;
                break;
            } catch (const std::bad_alloc&) {
                allocations_left = -1;
                ++failures;
                ASSERT_EQ(snapshot(t), before) << "failing allocation " << fail_at;
            }
        }
        EXPECT_GE(failures, c.failures);
        EXPECT_NE(snapshot(t), before);
        if (!c.release) {
            EXPECT_EQ(t.GetString(t.AddString(added)), added);
        }
    }
}
