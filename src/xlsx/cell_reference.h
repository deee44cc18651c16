// A1-style cell references as the parts of an .xlsx package write them: in cells, merged areas,
// print areas, panes and selections.
#pragma once

#include <optional>
#include <string_view>

#include "workbook/workbook_types.h"

// A reference such as "B2" or "$B$2": an optional "$", letters read as a base-26 column (A = 1,
// case ignored), an optional "$", decimal digits as the row; nothing may follow. The column must
// lie in 1..16384 and the row in 1..1048576. Gives the 0-based row and column.
bool parse_cell_reference(std::string_view text, int& row, int& col);

// Two references joined by ":" (one reference is a one-cell range). In a range the first part
// may lack its row or its column (row 1, column 1) and the second part likewise (the last row or
// column), so whole columns (A:A) and whole rows (1:1) are accepted. 0-based and ordered.
std::optional<CellRect> parse_range_reference(std::string_view text);
