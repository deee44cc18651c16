/*
 * Tests a worksheet's cell store: a tree of blocks keyed row * 256 + column / 64, where each block
 * holds up to 64 cells of one row and a bit mask of the columns present. Cells keep their
 * addresses while neighbours come and go. A new cell takes the row format, else the column format,
 * else 15. The sheet bounds and each row's used columns follow every creation and deletion.
 * Randomized runs compare the store with std::map and std::set models. A table of creation and
 * deletion histories checks that every block finds its cells, whether it ends as a run or spelled
 * out.
 */
#include "workbook/cell_heap.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <utility>

#include "workbook/range.h"
#include "workbook/workbook.h"

namespace {

// Members initialise in declaration order, so book must come before sheet and sheet before store.
struct SheetFixture : ::testing::Test {
    TXLSWorkbook book;
    IXLSWorksheet& sheet = *book.Worksheets().Add();
    TXLSCellHeap& store = sheet.CellStore();

    struct Bounds {
        int first_row, last_row, first_col, last_col, row_span, col_span;
        friend bool operator==(const Bounds&, const Bounds&) = default;
    };
    // Gathers all six bound values so a single comparison checks them together.
    Bounds bounds() const {
        return {store.FirstRow(), store.LastRow(), store.FirstCol(),
                store.LastCol(),  store.RowSpan(), store.ColSpan()};
    }
    // -2 marks a missing row entry, distinct from the -1 an entry without used cells reports.
    std::pair<int, int> used_cols(int row) const {
        const TXLSRowInfo* info = sheet.RowInfo().Find(row);
        return info ? std::pair<int, int>(info->FirstUsedCol, info->LastUsedCol)
                    : std::pair<int, int>(-2, -2);
    }
};

using CellHeap = SheetFixture;

}  // namespace

TEST_F(CellHeap, BlocksHoldOneRowInBandsOf64Columns) {
    // Columns 63 and 64 fall in bands 0 and 1 of row 0, keys 0 and 1, and row 1 band 0 is key 256:
    // three blocks.
    store.GetOrCreateCell(0, 63);
    store.GetOrCreateCell(0, 64);
    store.GetOrCreateCell(1, 0);
    EXPECT_EQ(store.NodeCount(), 3);
    ASSERT_NE(store.Find(0), nullptr);
    ASSERT_NE(store.Find(1), nullptr);
    ASSERT_NE(store.Find(256), nullptr);
    // Bit col % 64 marks each cell, so column 63 sets the top bit and column 64 sets bit 0 of its
    // own block.
    EXPECT_EQ(static_cast<TXLSCellBlock*>(store.Find(0))->Mask, std::uint64_t{1} << 63);
    EXPECT_EQ(static_cast<TXLSCellBlock*>(store.Find(1))->Mask, 1u);
    // The last column of the sheet sits in band 255 of its row.
    store.GetOrCreateCell(MaxRow, MaxCol);
    EXPECT_NE(store.Find(MaxRow * 256 + 255), nullptr);
}

TEST_F(CellHeap, CellsKeepTheirAddressAndPositionAndStartWithTheDefaultFormat) {
    TXLSCellRef* a = store.GetOrCreateCell(5, 10);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->Row, 5u);
    EXPECT_EQ(a->Col, 10);
    EXPECT_EQ(a->Kind, ckBlank);
    EXPECT_EQ(a->XF, 15);
    // Neighbours in the same block shift the block's slots, not the cells.
    for (int col = 0; col < 64; ++col)
        store.GetOrCreateCell(5, col);
    EXPECT_EQ(store.FindCell(5, 10), a);
    EXPECT_EQ(store.GetOrCreateCell(5, 10), a);
    // The count is 64, not 65, because column 10 already existed and is not duplicated.
    EXPECT_EQ(store.CellCount(), 64u);
    // Outside the sheet there is no cell.
    EXPECT_EQ(store.GetOrCreateCell(MaxRow + 1, 0), nullptr);
    EXPECT_EQ(store.GetOrCreateCell(0, MaxCol + 1), nullptr);
    EXPECT_EQ(store.FindCell(-1, 0), nullptr);
}

TEST_F(CellHeap, NewCellsTakeTheRowFormatElseTheColumnFormat) {
    TXLSColumnInfo column;
    column.XF = 16;
    // Column 2 lies in the range given to Set. Row 7's own format beats column 2's, and column 4
    // has neither, so it gets 15.
    sheet.ColumnInfo().Set(2, 3, column);
    TXLSRowInfo& row = sheet.RowInfo().GetOrCreate(7);
    row.HasFormat = true;
    row.XF = 17;
    EXPECT_EQ(store.GetOrCreateCell(0, 2)->XF, 16);
    EXPECT_EQ(store.GetOrCreateCell(7, 2)->XF, 17);
    EXPECT_EQ(store.GetOrCreateCell(0, 4)->XF, 15);
}

TEST_F(CellHeap, DeletingTheLastCellOfABlockRemovesTheBlock) {
    store.GetOrCreateCell(0, 63);
    store.GetOrCreateCell(0, 64);
    // Deleting band 1's only cell removes that block node and leaves band 0's.
    store.DeleteCell(0, 64);
    EXPECT_EQ(store.Find(1), nullptr);
    EXPECT_EQ(store.NodeCount(), 1);
    EXPECT_EQ(store.FindCell(0, 64), nullptr);
    // Deleting a missing cell changes nothing.
    store.DeleteCell(0, 64);  // nothing there any more
    EXPECT_EQ(store.CellCount(), 1u);
}

TEST_F(CellHeap, ARemovedBlocksRoomIsUsedAgain) {
    store.GetOrCreateCell(0, 0);
    const TAVLNode* first = store.Find(0);
    store.GetOrCreateCell(1, 0);
    // Removing block 0 frees its node. The next new block reuses it at the same address under key
    // 7 × 256 + 70 / 64 = 1793.
    store.DeleteCell(0, 0);
    store.GetOrCreateCell(7, 70);
    EXPECT_EQ(store.Find(7 * 256 + 1), first);
    EXPECT_EQ(store.FindCell(7, 70)->Col, 70);
    EXPECT_EQ(store.NodeCount(), 2);
}

TEST_F(CellHeap, DeletingTheLastCellResetsTheBoundsAndTheUsedRangeBecomesA1) {
    store.GetOrCreateCell(4, 6);
    // One cell gives spans of 1. G5 is zero-based row 4, column 6.
    EXPECT_EQ(bounds(), (Bounds{4, 4, 6, 6, 1, 1}));
    EXPECT_EQ(sheet.UsedRange()->Address(), u"G5");
    store.DeleteCell(4, 6);
    // An empty store reports all zeros, and the used range falls back to A1.
    EXPECT_EQ(bounds(), (Bounds{0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(sheet.UsedRange()->Address(), u"A1");
    EXPECT_EQ(store.NodeCount(), 0);
    EXPECT_EQ(sheet.RowInfo().Find(4), nullptr);  // the row entry held only defaults
}

TEST_F(CellHeap, BoundsAndRowSpansFollowCreationAndDeletion) {
    for (auto [r, c] : {std::pair{2, 5}, {2, 300}, {9, 1}, {9, 70}, {4, 40}}) {
        store.GetOrCreateCell(r, c);
    }
    // Rows 2 to 9 give a span of 8, and columns 1 to 300 a span of 300.
    EXPECT_EQ(bounds(), (Bounds{2, 9, 1, 300, 8, 300}));
    EXPECT_EQ(used_cols(2), std::pair(5, 300));

    store.DeleteCell(2, 300);  // last used column of row 2 moves left, last column inwards
    EXPECT_EQ(used_cols(2), std::pair(5, 5));
    // With 300 gone, the widest column left is 70, so the column span becomes 70 − 1 + 1 = 70.
    EXPECT_EQ(bounds(), (Bounds{2, 9, 1, 70, 8, 70}));

    store.DeleteCell(9, 1);  // first used column of row 9 moves right
    EXPECT_EQ(used_cols(9), std::pair(70, 70));
    // With column 1 gone, the leftmost cell is (2, 5), so the column span is 70 − 5 + 1 = 66.
    EXPECT_EQ(bounds(), (Bounds{2, 9, 5, 70, 8, 66}));

    store.DeleteCell(9, 70);  // row 9 empties: the last row moves up to 4
    EXPECT_EQ(sheet.RowInfo().Find(9), nullptr);
    // Rows 2 to 4 span 3, and columns 5 to 40 span 36.
    EXPECT_EQ(bounds(), (Bounds{2, 4, 5, 40, 3, 36}));

    store.DeleteCell(2, 5);
    EXPECT_EQ(bounds(), (Bounds{4, 4, 40, 40, 1, 1}));
}

TEST_F(CellHeap, ARowEntryWithItsOwnValuesStaysWhenItsCellsGo) {
    // Height 400 is a value of the entry's own, so the entry outlives its cells with used columns
    // reset to -1.
    sheet.RowInfo().GetOrCreate(3).Height = 400;
    store.GetOrCreateCell(3, 1);
    store.GetOrCreateCell(3, 2);
    EXPECT_EQ(used_cols(3), std::pair(1, 2));
    store.DeleteCell(3, 1);
    store.DeleteCell(3, 2);
    EXPECT_EQ(used_cols(3), std::pair(-1, -1));
    EXPECT_EQ(sheet.RowInfo().Find(3)->Height, 400);
}

TEST_F(CellHeap, ARowEmptiedAndFilledAgainGetsAFreshEntry) {
    store.GetOrCreateCell(4, 6);
    store.DeleteCell(4, 6);  // the row entry goes with the row's only cell
    store.GetOrCreateCell(4, 2);
    // The new entry records only column 2, not the old column 6.
    EXPECT_EQ(used_cols(4), std::pair(2, 2));
    EXPECT_EQ(sheet.RowInfo().Count(), 1);
}

TEST_F(CellHeap, RowWalkCrossesBlocksAndSkipsGaps) {
    for (int col : {3, 63, 64, 200, 16383})
        store.GetOrCreateCell(8, col);
    // Row 7 band 1 (key 1793) and row 9 band 0 (key 2304) sit just outside row 8's keys 2048 to
    // 2303, where the walk must stop.
    store.GetOrCreateCell(7, 100);  // neighbouring rows do not leak into the walk
    store.GetOrCreateCell(9, 0);
    std::vector<int> walked;
    for (TXLSCellRef* c = store.FirstCellInRow(8); c; c = store.NextCellInRow(*c)) {
        EXPECT_EQ(c->Row, 8u);
        walked.push_back(c->Col);
    }
    EXPECT_EQ(walked, (std::vector<int>{3, 63, 64, 200, 16383}));
    // A row with no cells yields null at once.
    EXPECT_EQ(store.FirstCellInRow(10), nullptr);
}

TEST_F(CellHeap, AgreesWithAPlainMapUnderRandomCreationAndDeletion) {
    std::map<std::pair<int, int>, TXLSCellRef*> model;
    std::mt19937 random(11);
    std::uniform_int_distribution<int> row(0, 40);
    std::uniform_int_distribution<int> col(0, 400);
    for (int step = 0; step < 6000; ++step) {
        const int r = row(random);
        const int c = col(random);
        if (random() % 2 == 0) {
            store.DeleteCell(r, c);
            model.erase({r, c});
        } else {
            TXLSCellRef* cell = store.GetOrCreateCell(r, c);
            // emplace keeps the first pointer, so a repeated creation must return the same
            // address.
            auto [it, added] = model.emplace(std::pair{r, c}, cell);
            ASSERT_EQ(it->second, cell);
        }
    }
    ASSERT_EQ(store.CellCount(), model.size());
    // Starting from the extremes lets min and max fold the model's cells into the expected bounds.
    int first_row = MaxRow, last_row = 0, first_col = MaxCol, last_col = 0;
    std::map<int, std::vector<int>> rows;
    for (const auto& [position, cell] : model) {
        rows[position.first].push_back(position.second);
        first_row = std::min(first_row, position.first);
        last_row = std::max(last_row, position.first);
        first_col = std::min(first_col, position.second);
        last_col = std::max(last_col, position.second);
    }
    EXPECT_EQ(bounds(), (Bounds{first_row, last_row, first_col, last_col, last_row - first_row + 1,
                                last_col - first_col + 1}));
    for (int r = 0; r <= 40; ++r) {
        std::vector<int> walked;
        for (TXLSCellRef* c = store.FirstCellInRow(r); c; c = store.NextCellInRow(*c)) {
            walked.push_back(c->Col);
        }
        // Each row's walk must list columns in ascending order, which the map's key order gives
        // the model.
        EXPECT_EQ(walked, rows[r]) << "row " << r;
        if (!rows[r].empty()) {
            EXPECT_EQ(used_cols(r), std::pair(rows[r].front(), rows[r].back()));
        }
    }
}

TEST_F(CellHeap, BlockWalkVisitsTheCellsInsideRowAfterRowInColumnOrder) {
    std::set<std::pair<int, int>> cells;
    std::mt19937 random(5);
    for (int step = 0; step < 3000; ++step) {
        const int r = static_cast<int>(random() % 60);
        const int c = static_cast<int>(random() % 300);
        store.GetOrCreateCell(r, c);
        cells.emplace(r, c);
    }
    // The two corners make the walks reach the last row and the last band.
    for (const auto& corner : {std::pair{MaxRow, 0}, std::pair{MaxRow, MaxCol}}) {
        store.GetOrCreateCell(corner.first, corner.second);
        cells.insert(corner);
    }
    struct Block {
        int first_row, last_row, first_col, last_col;
    };
    // Inside one band, across bands, a block whose rows hold cells on both sides of it, single
    // cells, the whole sheet, and blocks that hold nothing.
    for (const Block& b : std::vector<Block>{{0, 59, 0, 63},
                                             {10, 20, 60, 130},
                                             {5, 40, 100, 150},
                                             {7, 7, 64, 64},
                                             {0, MaxRow, 0, MaxCol},
                                             {60, MaxRow, 1, MaxCol - 1},
                                             {MaxRow, MaxRow, MaxCol, MaxCol},
                                             {61, 100, 0, MaxCol},
                                             {20, 10, 0, 10}}) {
        std::vector<std::pair<int, int>> expected;
        // The set orders by row then column, the order ForEachCell must follow within the
        // rectangle.
        for (const auto& [r, c] : cells)
            if (r >= b.first_row && r <= b.last_row && c >= b.first_col && c <= b.last_col)
                expected.emplace_back(r, c);
        std::vector<std::pair<int, int>> walked;
        // Bounds are inclusive on all four sides.
        store.ForEachCell(b.first_row, b.last_row, b.first_col, b.last_col, [&](TXLSCellRef& cell) {
            walked.emplace_back(static_cast<int>(cell.Row), cell.Col);
        });
        EXPECT_EQ(walked, expected)
            << b.first_row << ".." << b.last_row << " x " << b.first_col << ".." << b.last_col;
    }
}

namespace {

// One step of a block's history: a cell created (its value is row * 1000 + col) or deleted.
struct Step {
    bool create;
    int row;
    int col;
};
Step make(int row, int col) {
    return {true, row, col};
}
Step drop(int row, int col) {
    return {false, row, col};
}

struct BlockCase {
    const char* name;
    std::vector<Step> steps;
    int spelled_out;  // blocks that keep an array of pool numbers at the end
};

std::vector<Step> row_of(int row, int first_col, int last_col) {
    std::vector<Step> steps;
    for (int col = first_col; col <= last_col; ++col)
        steps.push_back(make(row, col));
    return steps;
}

// Joins step lists so a case can be written as row_of(...) plus extra steps.
std::vector<Step> operator+(std::vector<Step> a, const std::vector<Step>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace

TEST_F(CellHeap, BlocksFindEveryCellWhateverTheOrderOfCreationAndDeletion) {
    // In these cases a block stays a run when its cells' numbers rise by one in column order. A
    // gap or an out-of-order number makes it spelled out, as with numbers 0, 1, 2 given to columns
    // 5, 3, 4.
    const std::vector<BlockCase> cases = {
        {"rows left to right", row_of(0, 0, 9) + row_of(1, 0, 9), 0},
        {"a row across two bands", row_of(3, 58, 70), 0},
        {"a cell before the others", {make(0, 5), make(0, 3), make(0, 4)}, 1},
        {"right to left", {make(0, 3), make(0, 2), make(0, 1), make(0, 0)}, 1},
        // Row 0 gets numbers 0 and 2: the second is out of sequence.
        {"rows interleaved", {make(0, 0), make(1, 0), make(0, 1), make(1, 1)}, 2},
        {"first cell deleted", row_of(0, 0, 9) + std::vector{drop(0, 0)}, 0},
        {"last cell deleted", row_of(0, 0, 9) + std::vector{drop(0, 9)}, 0},
        {"middle cell deleted", row_of(0, 0, 9) + std::vector{drop(0, 4)}, 1},
        // The freed numbers 0 and 5 come back swapped.
        {"front and end deleted, then filled again",
         row_of(0, 0, 5) + std::vector{drop(0, 0), drop(0, 5), make(0, 0), make(0, 5)}, 1},
        {"every cell deleted",
         row_of(0, 0, 3) + std::vector{drop(0, 1), drop(0, 3), drop(0, 0), drop(0, 2)}, 0},
        // Freed numbers 4 then 3 come back as 3 then 4: row 2 runs on again.
        {"freed numbers reused in order",
         row_of(0, 0, 4) + std::vector{drop(0, 4), drop(0, 3)} + row_of(2, 0, 1), 0},
        // Freed numbers 0 then 1 come back as 1 then 0.
        {"freed numbers reused backwards",
         row_of(0, 0, 4) + std::vector{drop(0, 0), drop(0, 1)} + row_of(2, 0, 1), 1},
        // The freed number 0 comes back just in front of the run 1..
        {"a run grown at its front", {make(0, 5), make(0, 6), drop(0, 5), make(0, 4)}, 0},
        // Freed numbers 9, 63, 62: the next row gets 62 and 63 and runs on.
        {"a full block spelled out, then thinned",
         row_of(0, 1, 63) + std::vector{make(0, 0), drop(0, 10), drop(0, 0), drop(0, 63)} +
             row_of(1, 0, 1),
         1},
    };
    for (const BlockCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh workbook per case makes every history start from an empty store.
        TXLSWorkbook fresh;
        TXLSCellHeap& cells = fresh.Worksheets().Add()->CellStore();
        std::map<std::pair<int, int>, double> model;
        for (const Step& step : c.steps) {
            if (step.create) {
                // Storing row × 1000 + col makes a cell found through the wrong slot show a wrong
                // Number.
                cells.GetOrCreateCell(step.row, step.col)->Number = step.row * 1000 + step.col;
                model[{step.row, step.col}] = step.row * 1000 + step.col;
            } else {
                cells.DeleteCell(step.row, step.col);
                model.erase({step.row, step.col});
            }
        }
        ASSERT_EQ(cells.CellCount(), model.size());
        for (const auto& [position, value] : model) {
            const TXLSCellRef* cell = cells.FindCell(position.first, position.second);
            ASSERT_NE(cell, nullptr) << position.first << "," << position.second;
            EXPECT_EQ(std::pair(static_cast<int>(cell->Row), static_cast<int>(cell->Col)),
                      position);
            EXPECT_EQ(cell->Number, value);
        }
        std::map<std::pair<int, int>, double> walked;
        cells.ForEachCell(0, MaxRow, 0, MaxCol, [&](TXLSCellRef& cell) {
            walked.emplace(std::pair(static_cast<int>(cell.Row), static_cast<int>(cell.Col)),
                           cell.Number);
        });
        // Comparing the full walk with the model catches cells that are missing, extra or
        // misplaced.
        EXPECT_EQ(walked, model);
        int spelled_out = 0;
        // Walks the nodes in key order, as in the AVL test, counting blocks that are not runs.
        for (TAVLNode* node = cells.First(); node; node = cells.LowerBound(node->Key + 1))
            spelled_out += static_cast<TXLSCellBlock*>(node)->IsRun() ? 0 : 1;
        EXPECT_EQ(spelled_out, c.spelled_out);
    }
}
