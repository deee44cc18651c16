// What the sheet view shows in a cell: the display text of its value and the side it leans to.
// Numbers in general form, date-formatted numbers by the date and time parts of their number
// format, Booleans and error values as a spreadsheet writes them, strings as they are.
#pragma once

#include <string>
#include <string_view>

class IXLSWorksheet;

enum class CellAlign { left, right, center };

struct CellDisplay {
    std::u16string text;
    CellAlign align = CellAlign::left;
};

// The display of the cell at 0-based (row, col); the empty text for a cell that does not exist.
// Never throws except on exhausted memory.
CellDisplay cell_display(IXLSWorksheet& sheet, int row, int col);

// A date-time (days from 30 December 1899) written by the date and time codes of a number format
// (its first section): y, m, d, h, s in their usual lengths, m as minutes after h or before s,
// AM/PM and A/P, fractions of a second, quoted text, "\" escapes, [h] [m] [s] elapsed time; colour
// and locale brackets are left out. Nothing when the format holds no date or time code or the
// date lies outside years 100 to 9999 (the caller then shows the value otherwise).
std::u16string format_date_time(std::u16string_view format, double serial);
