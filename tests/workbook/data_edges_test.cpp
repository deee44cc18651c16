// Where Ctrl+arrow keys and Ctrl+End land in a sheet: runs of data, gaps, the grid's edges, and
// blank cells that only carry a format.
#include "workbook/data_edges.h"

#include <gtest/gtest.h>

#include "workbook/cell_formats.h"
#include "workbook/range.h"
#include "workbook/workbook.h"
#include "workbook/worksheet.h"

namespace {

struct EdgeCase {
    const char* what;
    GridCell from;
    EdgeDirection direction;
    GridCell to;
};

// Column A: rows 1-3 and 6-8 hold numbers; row 1: A to C and E hold texts; A10 is a blank cell
// with a format only.
class DataEdges : public ::testing::Test {
protected:
    DataEdges() {
        sheet = book.Worksheets().Add();
        for (int row : {1, 2, 3, 6, 7, 8})
            sheet->Cells()->Item(row, 1)->SetValue(Variant(static_cast<double>(row)));
        for (int col : {2, 3, 5})
            sheet->Cells()->Item(1, col)->SetValue(Variant(u"x"));
        sheet->SetCellXF(9, 0, book.Styles().SetNumFormat(15, 2));
    }
    TXLSWorkbook book;
    IXLSWorksheet* sheet = nullptr;
};

}  // namespace

TEST_F(DataEdges, CtrlArrowsStopAtTheEdgesOfTheData) {
    constexpr int kRows = 65536;
    constexpr int kCols = 256;
    using D = EdgeDirection;
    const EdgeCase cases[] = {
        {"down a run", {0, 0}, D::down, {2, 0}},
        {"down over a gap", {2, 0}, D::down, {5, 0}},
        {"down the last run", {5, 0}, D::down, {7, 0}},
        {"down past the data, the format-only blank left out", {7, 0}, D::down, {kRows - 1, 0}},
        {"down at the bottom", {kRows - 1, 0}, D::down, {kRows - 1, 0}},
        {"up from far below", {40000, 0}, D::up, {7, 0}},
        {"up a run", {7, 0}, D::up, {5, 0}},
        {"up over a gap", {5, 0}, D::up, {2, 0}},
        {"up to the top", {2, 0}, D::up, {0, 0}},
        {"up at the top", {0, 0}, D::up, {0, 0}},
        {"up an empty column", {500, 3}, D::up, {0, 3}},
        {"down a cell with data above nothing", {0, 1}, D::down, {kRows - 1, 1}},
        {"right a run", {0, 0}, D::right, {0, 2}},
        {"right over a gap", {0, 2}, D::right, {0, 4}},
        {"right past the data", {0, 4}, D::right, {0, kCols - 1}},
        {"left from far right", {0, 200}, D::left, {0, 4}},
        {"left over a gap", {0, 4}, D::left, {0, 2}},
        {"left along an empty row", {20, 7}, D::left, {20, 0}},
    };
    for (const EdgeCase& c : cases) {
        const GridCell to = data_edge(*sheet, c.from, c.direction, kRows, kCols);
        EXPECT_EQ(to, c.to) << c.what << ": got " << to.row << "," << to.col;
    }
    // The grid of an .xlsx sheet reaches further.
    EXPECT_EQ(data_edge(*sheet, {7, 0}, D::down, 1048576, 16384), (GridCell{1048575, 0}));
    EXPECT_EQ(data_edge(*sheet, {0, 4}, D::right, 1048576, 16384), (GridCell{0, 16383}));
}

TEST_F(DataEdges, CtrlEndGoesToTheLastCellOfTheUsedRange) {
    // The format-only blank counts here, as the used range counts it.
    EXPECT_EQ(last_used_cell(*sheet), (GridCell{9, 4}));
    TXLSWorkbook empty_book;
    EXPECT_EQ(last_used_cell(*empty_book.Worksheets().Add()), (GridCell{0, 0}));
}
