/*
 * Parses A1-style references with one scanner, parse_part, which reads an optional "$", column
 * letters, an optional "$" and row digits, leaving a missing column or row at -1. A single
 * reference needs both parts; in a range either end may omit one, and the sheet's edges fill it
 * in.
 */
#include "xlsx/cell_reference.h"

#include <algorithm>

namespace {

// One part of a reference; a missing column or row is left at -1.
bool parse_part(std::string_view text, int& row, int& col) {
    std::size_t i = 0;
    row = col = -1;
    if (i < text.size() && text[i] == '$') ++i;
    int column = 0;
    std::size_t letters = 0;
    while (i < text.size()) {
        char c = text[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c < 'A' || c > 'Z') break;
        column = column * 26 + (c - 'A' + 1);
        // Checking after each letter stops well before int could overflow: "XFE" is 16385 and is
        // refused.
        if (column > MaxCol + 1) return false;
        ++letters;
        ++i;
    }
    if (letters > 0) col = column - 1;
    const bool dollar = i < text.size() && text[i] == '$';
    if (dollar) ++i;
    int number = 0;
    std::size_t digits = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        number = number * 10 + (text[i] - '0');
        if (number > MaxRow + 1) return false;
        ++digits;
        ++i;
    }
    if (i != text.size()) return false;
    if (digits > 0) {
        // A row of 0 ("A0") is refused; digits alone, as in "12" or "$12", give a part with only a
        // row.
        if (number < 1) return false;
        row = number - 1;
    } else if (dollar || letters == 0) {
        return false;  // "$" must come before a row, and a part needs something
    }
    return true;
}

}  // namespace

bool parse_cell_reference(std::string_view text, int& row, int& col) {
    int r = -1;
    int c = -1;
    if (!parse_part(text, r, c) || r < 0 || c < 0) return false;
    row = r;
    col = c;
    return true;
}

std::optional<CellRect> parse_range_reference(std::string_view text) {
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) {
        int row = 0;
        int col = 0;
        if (!parse_cell_reference(text, row, col)) return std::nullopt;
        return CellRect{row, col, row, col};
    }
    int r1 = -1, c1 = -1, r2 = -1, c2 = -1;
    if (!parse_part(text.substr(0, colon), r1, c1) || !parse_part(text.substr(colon + 1), r2, c2))
        return std::nullopt;
    if (r1 < 0) r1 = 0;
    if (c1 < 0) c1 = 0;
    // A missing end reaches the sheet's edge: "A:B" is every row of columns 0 and 1, and "3:1"
    // becomes rows 0 through 2 of every column after ordering.
    if (r2 < 0) r2 = MaxRow;
    if (c2 < 0) c2 = MaxCol;
    return CellRect{std::min(r1, r2), std::min(c1, c2), std::max(r1, r2), std::max(c1, c2)};
}
