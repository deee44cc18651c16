/*
 * Checks ranges on a worksheet: addressing cells by index or by A1-style name, reading a block as
 * a two-dimensional array, and spreading a written array over a block. It also checks the
 * workbook's recalculation counter and writing a sheet or range as CSV or tab text. Each test gets
 * a fresh workbook from RangeFixture with one added sheet, and at reads one cell through Cells
 * with a 1-based row and column.
 */
#include "workbook/range.h"

#include <gtest/gtest.h>

#include <limits>
#include <sstream>

#include "platform/code_page.h"
#include "support/test_support.h"
#include "workbook/cell_formats.h"
#include "workbook/workbook.h"

namespace {

struct RangeFixture : ::testing::Test {
    TXLSWorkbook book;
    // sheet points into book, so book must be declared first, because members are initialised in
    // declaration order.
    IXLSWorksheet& sheet = *book.Worksheets().Add();

    Variant at(int row, int col) { return sheet.Cells()->Item(row, col)->Value(); }
};

using Ranges = RangeFixture;

}  // namespace

TEST_F(Ranges, ItemAddressesTheWholeSheetAndRaisesOutsideIt) {
    // Item takes 1-based numbers, and its Rect holds 0-based ones, so the last cell's Rect is
    // MaxRow and MaxCol.
    auto last = sheet.Cells()->Item(1048576, 16384);
    EXPECT_EQ(last->Rect(), (CellRect{MaxRow, MaxCol, MaxRow, MaxCol}));
    EXPECT_EQ(last->Address(), u"XFD1048576");
    last->SetValue(Variant(1.0));
    EXPECT_EQ(at(1048576, 16384), Variant(1.0));

    // Zero, negative, and one past the last row or column each raise RangeIndexError with the same
    // message.
    for (auto [row, col] : {std::pair{0, 1}, {1, 0}, {1048577, 1}, {1, 16385}, {-5, 3}}) {
        try {
            sheet.Cells()->Item(row, col);
            ADD_FAILURE() << "no exception for " << row << "," << col;
        } catch (const RangeIndexError& e) {
            EXPECT_STREQ(e.what(), "Invalid row/column index");
        }
    }
    // Item counts from the range's corner and is not limited to the range's size.
    auto block = sheet.Range(u"C3:D4");
    EXPECT_EQ(block->Item(1, 1)->Address(), u"C3");
    // Item(1, 1) is the corner C3, so Item(5, 0) is four rows down and one column left, B7. Column
    // -1 reaches A, and -2 would fall before the first column.
    EXPECT_EQ(block->Item(5, 0)->Address(), u"B7");
    EXPECT_EQ(block->Item(1, -1)->Address(), u"A3");
    EXPECT_THROW(block->Item(1, -2), RangeIndexError);
}

TEST_F(Ranges, ValueOfABlockIsATwoDimensionalArray) {
    sheet.Range(u"B2")->SetValue(Variant(u"x"));
    sheet.Range(u"C3")->SetValue(Variant(2.0));
    // Cells never written read as Null inside the array.
    const Variant v = sheet.Range(u"B2:C3")->Value();
    ASSERT_TRUE(v.is_array());
    const VariantArray& a = v.array();
    EXPECT_EQ(a.dimensions(), 2);
    EXPECT_EQ(a.low(0), 0);
    EXPECT_EQ(a.count(0), 2);
    EXPECT_EQ(a.count(1), 2);
    EXPECT_EQ(a.at(0, 0), Variant(u"x"));
    EXPECT_TRUE(a.at(0, 1).is_null());
    EXPECT_EQ(a.at(1, 1), Variant(2.0));
    // A block too large for memory reads as Null instead of failing.
    EXPECT_TRUE(sheet.Cells()->Value().is_null());
}

// A one-dimensional array counts as one row, so A1:C2 repeats it down. Column C lies beyond its
// two values and gets the text "#N/D".
TEST_F(Ranges, WritingAnArraySpreadsItAndFillsTheRestWithND) {
    VariantArray row_of_two(0, 2);
    row_of_two.at(0) = Variant(1.0);
    row_of_two.at(1) = Variant(2.0);
    sheet.Range(u"A1:C2")->SetValue(Variant(row_of_two));
    // One row repeats down; the third column is beyond the array's two.
    EXPECT_EQ(at(1, 1), Variant(1.0));
    EXPECT_EQ(at(2, 2), Variant(2.0));
    EXPECT_EQ(at(1, 3), Variant(u"#N/D"));
    EXPECT_EQ(at(2, 3), Variant(u"#N/D"));

    // The first index is the row, so "a" and "b" land in E1 and E2 and repeat into F. Row 3 lies
    // beyond the array's two rows.
    VariantArray two_by_one(0, 2, 0, 1);
    two_by_one.at(0, 0) = Variant(u"a");
    two_by_one.at(1, 0) = Variant(u"b");
    sheet.Range(u"E1:F3")->SetValue(Variant(two_by_one));
    EXPECT_EQ(at(1, 5), Variant(u"a"));
    EXPECT_EQ(at(2, 6), Variant(u"b"));  // one column repeats across
    EXPECT_EQ(at(3, 5), Variant(u"#N/D"));

    // A single value fills every cell of the block, and its leading apostrophe is not stored.
    sheet.Range(u"H1:H2")->SetValue(Variant(u"'=same"));
    EXPECT_EQ(at(2, 8), Variant(u"=same"));
}

// A new workbook starts at generation 1, and each SetValue adds one. From -1 the next value, 0, is
// skipped to 1, and from INT_MAX the count wraps to INT_MIN.
TEST_F(Ranges, EveryWriteAdvancesTheRecalcGenerationSkippingZero) {
    EXPECT_EQ(book.RecalcGeneration(), 1);
    sheet.Range(u"A1")->SetValue(Variant(1.0));
    EXPECT_EQ(book.RecalcGeneration(), 2);
    book.SetRecalcGeneration(-1);
    sheet.Range(u"A1")->SetValue(Variant(1.0));
    EXPECT_EQ(book.RecalcGeneration(), 1);
    book.SetRecalcGeneration(std::numeric_limits<int>::max());
    sheet.Range(u"A1")->SetValue(Variant(1.0));
    EXPECT_EQ(book.RecalcGeneration(), std::numeric_limits<int>::min());
}

// Range by indexes takes 0-based corners in either order. Range by name accepts $ signs, lower
// case and reversed corners. Indexes outside the sheet and malformed names give nullptr instead of
// raising.
TEST_F(Ranges, CornersAreOrderedAndNamesParsed) {
    EXPECT_EQ(sheet.Range(4, 3, 1, 0)->Address(), u"A2:D5");
    EXPECT_EQ(sheet.Range(u"$C$5:a1")->Address(), u"A1:C5");
    EXPECT_EQ(sheet.Range(MaxRow + 1, 0, 0, 0), nullptr);
    for (const char16_t* bad : {u"", u"A", u"1", u"A0", u"XFE1", u"A1048577", u"A1B", u"A1:"}) {
        EXPECT_EQ(sheet.Range(bad), nullptr) << std::string(bad, bad + 3);
    }
    struct NameCase {
        int col;
        const char16_t* letters;
    };
    // Letters run A to Z, then AA from 26, up to XFD at 16383, the last column. parse_cell_name
    // gives a 0-based row and column, so "A7" is (6, col).
    for (const NameCase c : {NameCase{0, u"A"},
                             {25, u"Z"},
                             {26, u"AA"},
                             {255, u"IV"},
                             {256, u"IW"},
                             {16383, u"XFD"}}) {
        EXPECT_EQ(column_letters(c.col), c.letters);
        EXPECT_EQ(parse_cell_name(std::u16string(c.letters) + u"7"), std::pair(6, c.col));
    }
}

// The used range is B2:C3, so rows start at column B and the empty C3 gives an empty last field.
// SaveAs returns 1 on success.
TEST_F(Ranges, SheetSaveAsWritesTheUsedRangeAsCsv) {
    test_support::TempDir dir;
    sheet.Range(u"B2")->SetValue(Variant(1.0));
    sheet.Range(u"C2")->SetValue(Variant(u"a b"));
    sheet.Range(u"B3")->SetValue(Variant(true));
    const std::u16string path = CodePage::utf8_to_utf16((dir / "out.csv").string());
    ASSERT_EQ(sheet.SaveAs(path), 1);
    EXPECT_EQ(test_support::read_file(dir / "out.csv"),
              test_support::hex_bytes("31 2C 22 61 20 62 22 0D 0A 54 72 75 65 2C 0D 0A"));

    std::ostringstream tab;
    ASSERT_EQ(sheet.SaveAs(tab, ffTabText), 1);
    EXPECT_EQ(tab.str(), "1\t\"a b\"\r\nTrue\t\r\n");
    std::ostringstream unicode;
    // The expected text holds zero bytes, so its length of 8 is given; each character takes two
    // bytes, low byte first, after a two-byte mark.
    ASSERT_EQ(sheet.Range(u"B2")->SaveAs(unicode, ffCSVUnicode), 1);
    EXPECT_EQ(unicode.str(), std::string("\xFF\xFE"
                                         "1\0\r\0\n\0",
                                         8));

    // Non-text formats and an unknown format number give -1, and so does a path in a folder that
    // does not exist.
    for (int format : {ffBIFF8, ffHTML, ffRTF, ffXLSX, 42}) {
        std::ostringstream none;
        EXPECT_EQ(sheet.SaveAs(none, format), -1) << format;
    }
    EXPECT_EQ(sheet.SaveAs(CodePage::utf8_to_utf16((dir / "no/such/dir.csv").string())), -1);
}

TEST_F(Ranges, BigRangesAreWrittenInBlocksOfRowsAsOneText) {
    // 30,000 rows of three cells: read for the writer in two blocks of whole rows.
    std::string expected;
    for (int r = 1; r <= 30000; ++r) {
        sheet.Cells()->Item(r, 1)->SetValue(Variant(static_cast<double>(r)));
        sheet.Cells()->Item(r, 3)->SetValue(Variant(r % 2 == 0 ? u"中" : u"a b"));
        // Each row is A, an empty B, then C, where the CJK text is given as its encoded bytes and
        // "a b" is quoted.
        expected += std::to_string(r) + ",," + (r % 2 == 0 ? "\xD6\xD0" : "\"a b\"") + "\r\n";
    }
    std::ostringstream out;
    ASSERT_EQ(sheet.UsedRange()->SaveAs(out, ffCSV), 1);
    EXPECT_EQ(out.str(), expected);
}

TEST_F(Ranges, RowsOfLongTextsAreWrittenInSmallerBlocksInOrder) {
    // 300 rows of 32,767 characters: blocks are cut by their text, not only by their cells, and
    // every row comes once, in order.
    std::string expected;
    for (int r = 1; r <= 300; ++r) {
        // A number at the start and "-end-" at the end of each text would show a row that is cut,
        // repeated or out of order.
        const std::string text = std::to_string(r) + std::string(32767 - 6, 'x') + "-end-";
        sheet.Cells()->Item(r, 1)->SetValue(Variant(CodePage::utf8_to_utf16(text)));
        expected += text + "\r\n";
    }
    std::ostringstream out;
    ASSERT_EQ(sheet.UsedRange()->SaveAs(out, ffCSV), 1);
    // Comparing with == keeps the multi-megabyte texts out of a failure message; only the sizes
    // are printed.
    EXPECT_TRUE(out.str() == expected) << out.str().size() << " bytes of " << expected.size();
}
