// The cells a reference names (RangeRef): a rectangle on one sheet or on the same rectangle of a
// range of sheets.
#pragma once

#include "workbook/workbook_types.h"

struct RangeRef {
    // 1-based positions of the sheets in tab order.
    int first_sheet = 0;
    int last_sheet = 0;
    CellRect rect;

    int rows() const { return rect.last_row - rect.first_row + 1; }
    int cols() const { return rect.last_col - rect.first_col + 1; }
    friend bool operator==(const RangeRef&, const RangeRef&) = default;
};
