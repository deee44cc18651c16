// The A1 text of references: reading a cell or area without its sheet part ($A$1, B$2, A1:C5,
// whole columns A:C and whole rows 1:3) and writing corners back.
#pragma once

#include <string>
#include <string_view>

#include "formula/syntax_tree.h"

// Reads `text` (no sheet part) into the positions and absolute flags of `item` and sets its
// form to Cell or Area; false when the text is no reference, mixes the forms of its two sides
// (A1:2) or names a cell outside the sheet. Letters are read in any case.
bool parse_reference(std::u16string_view text, TXLSRangeItem& item);

// Appends a corner in A1 form, "$" before each absolute part.
void append_cell_text(std::u16string& out, int row, int col, bool row_absolute, bool col_absolute);
// Appends the column letters of a 0-based column (0 is A).
void append_column_letters(std::u16string& out, int col);
