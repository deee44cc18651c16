// The cells a sheet stores inside a range, found without looking at the positions between them:
// range functions go over these only and count the positions between as empty, so that a range
// of a whole sheet costs what its cells cost, not its area.
#pragma once

#include <cstdint>
#include <vector>

#include "workbook/workbook_types.h"

class IXLSWorksheet;
class TXLSCellHeap;
class TXLSRowInfoList;
struct TXLSCellRef;

// A cell's place inside a range as one number that orders places row by row.
inline std::uint64_t offset_key(int row_offset, int col_offset) {
    return (static_cast<std::uint64_t>(row_offset) << 14) | static_cast<std::uint64_t>(col_offset);
}
inline int key_row(std::uint64_t key) {
    return static_cast<int>(key >> 14);
}
inline int key_col(std::uint64_t key) {
    return static_cast<int>(key & 0x3FFF);
}

// Appends the places (offset_key from the rectangle's first cell) of the cells the sheet stores
// inside `rect`, row by row.
void append_stored_places(IXLSWorksheet& sheet, const CellRect& rect,
                          std::vector<std::uint64_t>& out);

// The cells a sheet stores along one column (down) or one row (across) of `length` positions
// from a first cell, one after another, so that a search can stop at the first that answers it.
class StoredLine {
public:
    StoredLine(IXLSWorksheet& sheet, int row, int col, int length, bool down);
    // The next stored cell with its offset from the first position; nothing once past the end.
    TXLSCellRef* next(int& offset);

private:
    TXLSCellHeap& store_;
    const TXLSRowInfoList& rows_;
    int row_;
    int col_;
    int length_;
    bool down_;
    int at_ = 0;                     // down: the next row offset to look at
    TXLSCellRef* across_ = nullptr;  // across: the last cell given
    bool started_ = false;
};
