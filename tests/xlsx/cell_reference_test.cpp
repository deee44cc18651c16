// A1 references as the parts write them: cells, and ranges with whole rows and columns.
#include <gtest/gtest.h>

#include "xlsx/cell_reference.h"

// parse_cell_reference gives zero-based results, so "AA10" yields row 9 and column 26. It accepts
// a dollar sign before the column and before the row and either letter case. It rejects row 0,
// anything past MaxRow or MaxCol, a missing part, trailing characters and a doubled dollar sign.
TEST(CellReference, ParsesCellsWithinTheSheet) {
    struct Case {
        std::string_view text;
        bool valid;
        int row, col;
    };
    const Case cases[] = {
        {"A1", true, 0, 0},        {"$B$2", true, 1, 1}, {"xfd1048576", true, MaxRow, MaxCol},
        {"AA10", true, 9, 26},     {"A$3", true, 2, 0},  {"XFE1", false, 0, 0},
        {"A1048577", false, 0, 0}, {"A0", false, 0, 0},  {"A", false, 0, 0},
        {"1", false, 0, 0},        {"A1 ", false, 0, 0}, {"", false, 0, 0},
        {"$$A1", false, 0, 0},     {"A1B", false, 0, 0}, {"AAAAAAAAA1", false, 0, 0},
    };
    for (const Case& c : cases) {
        // Both start at -1, and they are compared only for valid cases.
        int row = -1;
        int col = -1;
        EXPECT_EQ(parse_cell_reference(c.text, row, col), c.valid) << c.text;
        if (c.valid) {
            EXPECT_EQ(row, c.row) << c.text;
            EXPECT_EQ(col, c.col) << c.text;
        }
    }
}

// B2:D5 gives CellRect{1, 1, 4, 3}: top row, left column, bottom row, right column, all
// zero-based. Corners given in reverse give the same rectangle. Columns alone span every row, rows
// alone span every column.
TEST(CellReference, RangesMayLeaveOutRowsOrColumns) {
    EXPECT_EQ(parse_range_reference("B2:D5"), (CellRect{1, 1, 4, 3}));
    EXPECT_EQ(parse_range_reference("D5:B2"), (CellRect{1, 1, 4, 3}));
    EXPECT_EQ(parse_range_reference("C3"), (CellRect{2, 2, 2, 2}));
    EXPECT_EQ(parse_range_reference("$A:$B"), (CellRect{0, 0, MaxRow, 1}));
    EXPECT_EQ(parse_range_reference("1:2"), (CellRect{0, 0, 1, MaxCol}));
    EXPECT_EQ(parse_range_reference("A"), std::nullopt);  // a lone part must be a whole cell
    EXPECT_EQ(parse_range_reference("A1:"), std::nullopt);
    EXPECT_EQ(parse_range_reference("A1:B2:C3"), std::nullopt);
}
