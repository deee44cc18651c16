/*
 * Finds the cells a sheet stores in a range by walking its cell store, not every position.
 * append_stored_places collects a rectangle's cells as offset keys. StoredLine hands out one cell
 * per next call along a column or row, keeping its place between calls so a search can stop early.
 */
#include "formula/stored_cells.h"

#include "workbook/cell_heap.h"
#include "workbook/row_info.h"
#include "workbook/worksheet.h"

void append_stored_places(IXLSWorksheet& sheet, const CellRect& rect,
                          std::vector<std::uint64_t>& out) {
    sheet.CellStore().ForEachCell(
        rect.first_row, rect.last_row, rect.first_col, rect.last_col, [&](const TXLSCellRef& cell) {
            out.push_back(
                offset_key(static_cast<int>(cell.Row) - rect.first_row, cell.Col - rect.first_col));
        });
}

StoredLine::StoredLine(IXLSWorksheet& sheet, int row, int col, int length, bool down)
    : store_(sheet.CellStore()),
      rows_(sheet.RowInfo()),
      row_(row),
      col_(col),
      length_(length),
      down_(down) {}

TXLSCellRef* StoredLine::next(int& offset) {
    if (down_) {
        // Only the rows that have an entry can hold a cell.
        while (at_ < length_) {
            // at_ moves past each row looked at, so a row that has an entry but no cell in this
            // column is passed and never visited again.
            const int row = rows_.NextRow(row_ + at_);
            if (row < 0 || row - row_ >= length_) break;
            at_ = row - row_ + 1;
            if (TXLSCellRef* cell = store_.FindCell(row, col_)) {
                offset = row - row_;
                return cell;
            }
        }
        at_ = length_;
        return nullptr;
    }
    if (!started_) {
        started_ = true;
        across_ = store_.FirstCellInRow(row_);
        while (across_ && across_->Col < col_)
            across_ = store_.NextCellInRow(*across_);
    } else if (across_) {
        across_ = store_.NextCellInRow(*across_);
    }
    // Stepping past the line's end clears across_, so later calls return nothing without walking
    // again.
    if (!across_ || across_->Col - col_ >= length_) {
        across_ = nullptr;
        return nullptr;
    }
    offset = across_->Col - col_;
    return across_;
}
