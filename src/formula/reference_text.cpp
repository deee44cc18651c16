/*
 * Reads A1-style reference text into a TXLSRangeItem and writes column letters and cell text back.
 * parse_reference splits at the first colon and hands each side to parse_part, which accepts
 * column letters, row digits or both, each optionally marked absolute by "$". Both sides must have
 * the same shape, and whole columns or whole rows are widened across the full sheet. The writers
 * go the other way, turning 0-based positions into 1-based letters and digits.
 */
#include "formula/reference_text.h"

#include "workbook/workbook_types.h"

namespace {

// One side of a reference: column letters, row digits, or both.
struct Part {
    bool has_col = false;
    bool has_row = false;
    bool col_absolute = false;
    bool row_absolute = false;
    int col = 0;  // 0-based
    int row = 0;
};

bool is_letter(char16_t c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

bool parse_part(std::u16string_view text, Part& part) {
    std::size_t i = 0;
    const std::size_t n = text.size();
    if (i < n && text[i] == u'$') {
        part.col_absolute = true;
        ++i;
    }
    std::size_t letters = 0;
    int col = 0;
    while (i < n && is_letter(text[i])) {
        // At most three letters, read in bijective base 26: "AB" gives 1*26+2 = 28, stored as
        // column 27; anything past MaxCol fails.
        if (++letters > 3) return false;
        const char16_t c = text[i++];
        col = col * 26 + (c >= u'a' ? c - u'a' : c - u'A') + 1;
    }
    if (letters > 0) {
        if (col - 1 > MaxCol) return false;
        part.has_col = true;
        part.col = col - 1;
    } else if (part.col_absolute) {
        // A "$" before no letters belongs to the row.
        part.col_absolute = false;
        part.row_absolute = true;
    }
    if (i < n && text[i] == u'$') {
        // A second "$" needs letters before it and no "$" already given to the row, so "$$5"
        // fails.
        if (letters == 0 || part.row_absolute) return false;
        part.row_absolute = true;
        ++i;
    }
    std::size_t digits = 0;
    long long row = 0;
    while (i < n && text[i] >= u'0' && text[i] <= u'9') {
        // Seven digits at most. Row 0, as in "A0", fails, and so does any row above MaxRow + 1.
        if (++digits > 7) return false;
        row = row * 10 + (text[i++] - u'0');
    }
    if (digits > 0) {
        if (row < 1 || row - 1 > MaxRow) return false;
        part.has_row = true;
        part.row = static_cast<int>(row - 1);
    } else if (part.row_absolute && letters > 0) {
        return false;  // "A$" has no row after its "$"
    }
    // Every character must be used, and a part needs a column or a row, so "$" alone fails.
    return i == n && (part.has_col || part.has_row);
}

}  // namespace

bool parse_reference(std::u16string_view text, TXLSRangeItem& item) {
    const std::size_t colon = text.find(u':');
    Part first;
    // Nothing is written to item until both sides have parsed, so a failed text leaves it
    // unchanged.
    if (!parse_part(text.substr(0, colon), first)) return false;
    if (colon == std::u16string_view::npos) {
        // A lone part must be a full cell; "A" or "5" alone fails.
        if (!first.has_col || !first.has_row) return false;
        item.first_row = item.last_row = first.row;
        item.first_col = item.last_col = first.col;
        item.first_row_absolute = item.last_row_absolute = first.row_absolute;
        item.first_col_absolute = item.last_col_absolute = first.col_absolute;
        item.form = RangeForm::Cell;
        return true;
    }
    Part last;
    // A second colon stays in the right side and makes it fail, as in "A1:B2:C3".
    if (!parse_part(text.substr(colon + 1), last)) return false;
    // Both sides need the same shape, so "A1:C" fails. Sides are stored as written, not reordered,
    // so "B2:A1" keeps B2 first.
    if (first.has_col != last.has_col || first.has_row != last.has_row) return false;
    item.form = RangeForm::Area;
    if (first.has_col && first.has_row) {
        item.first_row = first.row;
        item.first_col = first.col;
        item.last_row = last.row;
        item.last_col = last.col;
        item.first_row_absolute = first.row_absolute;
        item.first_col_absolute = first.col_absolute;
        item.last_row_absolute = last.row_absolute;
        item.last_col_absolute = last.col_absolute;
    } else if (first.has_col) {
        // Whole columns: every row, which no copy moves.
        item.first_row = 0;
        item.last_row = MaxRow;
        item.first_row_absolute = item.last_row_absolute = true;
        item.first_col = first.col;
        item.last_col = last.col;
        item.first_col_absolute = first.col_absolute;
        item.last_col_absolute = last.col_absolute;
    } else {
        // Whole rows, such as "1:3", span every column, marked absolute in the same way as whole
        // columns.
        item.first_col = 0;
        item.last_col = MaxCol;
        item.first_col_absolute = item.last_col_absolute = true;
        item.first_row = first.row;
        item.last_row = last.row;
        item.first_row_absolute = first.row_absolute;
        item.last_row_absolute = last.row_absolute;
    }
    return true;
}

void append_column_letters(std::u16string& out, int col) {
    char16_t letters[4];
    int count = 0;
    // Column 27 gives n = 28, which yields 'B', then n = 1 yields 'A'. The letters are collected
    // backwards and written out as "AB", four letters at most.
    for (int n = col + 1; n > 0 && count < 4; n = (n - 1) / 26)
        letters[count++] = static_cast<char16_t>(u'A' + (n - 1) % 26);
    while (count > 0)
        out += letters[--count];
}

void append_cell_text(std::u16string& out, int row, int col, bool row_absolute, bool col_absolute) {
    if (col_absolute) out += u'$';
    append_column_letters(out, col);
    if (row_absolute) out += u'$';
    // Rows are 0-based here, so row 0, column 0 with both flags set gives "$A$1".
    const std::string digits = std::to_string(row + 1);
    out.append(digits.begin(), digits.end());
}
