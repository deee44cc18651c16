// The layout scan's texts kept for the transfer: kept only for exactly the block scanned, and
// not at all past the budget.
#include "converter/block_texts.h"

#include <gtest/gtest.h>

namespace {

const IXLSWorksheet* const kSheet = reinterpret_cast<const IXLSWorksheet*>(0x1000);

}  // namespace

TEST(BlockTexts, KeepsTheTextsOfExactlyTheScannedBlock) {
    BlockTexts texts;
    const TextBlock block{kSheet, 1, 2, 4, 3, 4};  // rows 2..4, columns 3..4
    texts.start(block);
    for (const char* t : {"a", "", "ccc", "d", "ee", ""})  // column 3, then column 4
        texts.add(t);
    EXPECT_FALSE(texts.holds(block));  // not before the scan is complete
    texts.finish();
    ASSERT_TRUE(texts.holds(block));
    EXPECT_EQ(texts.text(2, 3), "a");
    EXPECT_EQ(texts.text(3, 3), "");
    EXPECT_EQ(texts.text(4, 3), "ccc");
    EXPECT_EQ(texts.text(2, 4), "d");
    EXPECT_EQ(texts.text(4, 4), "");

    TextBlock other = block;
    other.generation = 2;  // a value was written since
    EXPECT_FALSE(texts.holds(other));
    other = block;
    other.first_row = 3;
    EXPECT_FALSE(texts.holds(other));
    texts.clear();
    EXPECT_FALSE(texts.holds(block));
}

TEST(BlockTexts, KeepsNothingOfABlockOverItsBudgetOrCutShort) {
    const TextBlock block{kSheet, 1, 1, 2, 1, 1};
    BlockTexts small(2 * sizeof(std::uint32_t) + 3);  // room for the offsets and three bytes
    small.start(block);
    small.add("ab");
    small.add("cd");
    small.finish();
    EXPECT_FALSE(small.holds(block));

    BlockTexts cut_short;
    cut_short.start(block);
    cut_short.add("only one");
    cut_short.finish();
    EXPECT_FALSE(cut_short.holds(block));

    BlockTexts huge;  // offsets alone would pass the default budget
    huge.start(TextBlock{kSheet, 1, 1, 1048576, 1, 16384});
    huge.add("x");
    huge.finish();
    EXPECT_FALSE(huge.holds(TextBlock{kSheet, 1, 1, 1048576, 1, 16384}));
}

TEST(BlockTexts, TakesOverTheTextsOfAPartScannedElsewhere) {
    const TextBlock block{kSheet, 1, 1, 2, 1, 3};  // rows 1..2, columns 1..3
    const TextBlock tail{kSheet, 1, 1, 2, 2, 2};   // column 2 only
    BlockTexts texts;
    texts.start(block);
    texts.add("a1");
    texts.add("a2");
    BlockTexts part;
    part.start(tail);
    part.add("b1");
    part.add("");
    part.finish();
    texts.add_all(std::move(part));
    EXPECT_FALSE(part.holds(tail));
    texts.add("c1");  // later texts follow the part taken over
    texts.add("c2");
    texts.finish();
    ASSERT_TRUE(texts.holds(block));
    const char* expected[2][3] = {{"a1", "b1", "c1"}, {"a2", "", "c2"}};
    for (int r = 1; r <= 2; ++r)
        for (int c = 1; c <= 3; ++c)
            EXPECT_EQ(texts.text(r, c), expected[r - 1][c - 1]);

    // A part that went past its own budget, or one that overflows this budget, drops it all.
    for (const bool part_complete : {false, true}) {
        BlockTexts small(6 * sizeof(std::uint32_t) + 5);  // offsets and five bytes of text
        small.start(block);
        small.add("abc");
        BlockTexts other;
        other.start(tail);
        other.add("def");
        if (part_complete) other.add("");
        other.finish();
        small.add_all(std::move(other));
        small.add("");
        small.add("");
        small.finish();
        EXPECT_FALSE(small.holds(block)) << part_complete;
    }
}
