// Lookup and reference functions: VLOOKUP, HLOOKUP, LOOKUP, MATCH, INDEX, ROW, COLUMN, ROWS and
// COLUMNS.
#include <algorithm>
#include <cmath>
#include <optional>

#include "formula/function_support.h"
#include "formula/stored_cells.h"
#include "workbook/worksheet.h"

using namespace formula_codes;

namespace {

// How a searched cell compares with the lookup value: -1, 0 or 1, or nothing for values of
// different kinds, which no search matches or orders. An empty one stands for 0, the empty
// text or false; numbers within 1E-7 of each other are equal; texts compare without regard to
// letter case.
std::optional<int> lookup_compare(const Variant& cell, const Variant& value) {
    ValueKind kc = kind_of(cell);
    ValueKind kv = kind_of(value);
    if (kc == ValueKind::Empty && kv == ValueKind::Empty) return 0;
    if (kc == ValueKind::Empty) kc = kv;
    if (kv == ValueKind::Empty) kv = kc;
    if (kc != kv || kc == ValueKind::Other) return std::nullopt;
    if (kc == ValueKind::Number) {
        const double a = cell.to_double();
        const double b = value.to_double();
        if (std::fabs(a - b) < 1e-7) return 0;
        return a < b ? -1 : 1;
    }
    return compare_values(cell, value);
}

// True when the cell equals the lookup value; a text value with wildcards is a mask.
bool lookup_equal(const Variant& cell, const Variant& value) {
    if (kind_of(value) == ValueKind::Text && kind_of(cell) == ValueKind::Text &&
        has_wildcards(value.string()))
        return wildcard_match(value.string(), cell.string());
    const std::optional<int> c = lookup_compare(cell, value);
    return c && *c == 0;
}

// Searches the cells of a line. Exact: the first equal cell. Ascending: the last cell not
// greater than the value, stopping at the first greater one once there is one (or at an equal
// one). Descending: the last cell not smaller, stopping at the first smaller one.
enum class Search { Exact, Ascending, Descending };

// The search over a line as runs of equal cells come along: a run is one cell or the empty
// positions between two stored cells, which all answer alike.
class Searcher {
public:
    Searcher(const Variant& value, Search mode) : value_(value), mode_(mode) {}

    // Takes the run of positions first..last holding `cell`; false once the search is decided.
    bool take(int first, int last, const Variant& cell) {
        if (mode_ == Search::Exact) {
            if (!lookup_equal(cell, value_)) return true;
            found_ = first;
            return false;
        }
        const std::optional<int> c = lookup_compare(cell, value_);
        if (!c) return true;
        if (*c == 0) {
            found_ = first;
            return false;
        }
        if (mode_ == Search::Ascending ? *c < 0 : *c > 0) {
            found_ = last;
            return true;
        }
        return !found_;
    }
    std::optional<int> found() const { return found_; }

private:
    const Variant& value_;
    Search mode_;
    std::optional<int> found_;
};

// Searches `length` cells of a range from its first cell, down its first column or across its
// first row, up to the sheet's used cells: only the cells the sheet stores are read, the empty
// places between them taken as one run each. The offset found, or nothing; the failure of a
// cell read is `code`.
std::optional<int> search(Evaluator& ev, const RangeRef& range, bool down, int length,
                          const Variant& value, Search mode, int& code) {
    code = kOk;
    IXLSWorksheet* sheet = ev.sheet_at(range.first_sheet);
    if (!sheet) {
        code = kForeignReference;
        return std::nullopt;
    }
    TXLSCellHeap& store = sheet->CellStore();
    const int first_row = range.rect.first_row;
    const int first_col = range.rect.first_col;
    // Places past the sheet's used cells are not looked at.
    if (store.CellCount() == 0 ||
        (down ? first_col > store.LastCol() : first_row > store.LastRow()))
        length = 0;
    else
        length = std::min(length,
                          down ? store.LastRow() - first_row + 1 : store.LastCol() - first_col + 1);
    Searcher searcher(value, mode);
    StoredLine line(*sheet, first_row, first_col, std::max(length, 0), down);
    int at = 0;  // the first place not yet taken
    Variant cell;
    for (;;) {
        int offset = 0;
        TXLSCellRef* stored = line.next(offset);
        if (!stored) offset = length;
        if (offset > at && !searcher.take(at, offset - 1, Variant::null())) break;
        if (!stored) break;
        code = ev.cell_value(*sheet, stored, cell);
        if (code != kOk) return std::nullopt;
        at = offset + 1;
        if (!searcher.take(offset, offset, cell)) break;
    }
    return searcher.found();
}

// The value of the cell at a 0-based offset inside a range.
int range_cell(Evaluator& ev, const RangeRef& range, int row, int col, Variant& out) {
    IXLSWorksheet* sheet = ev.sheet_at(range.first_sheet);
    if (!sheet) return kForeignReference;
    return ev.cell_value(*sheet, range.rect.first_row + row, range.rect.first_col + col, out);
}

template <bool Vertical>
int table_lookup_fn(Call& call, Variant& out) {
    Variant value;
    RangeRef table;
    double index = 0;
    bool approximate = true;
    int code = expect_count(call, 3, 4);
    if (code == kOk) code = call.value(0, value);
    if (code == kOk) code = call.range(1, table);
    if (code == kOk) code = call.whole_number(2, index);
    if (code == kOk && call.count() == 4) code = call.boolean(3, approximate);
    if (code != kOk) return code;
    const int across = Vertical ? table.cols() : table.rows();
    const int along = Vertical ? table.rows() : table.cols();
    if (index < 1 || index > across) return kWrongValue;
    const std::optional<int> found = search(call.ev, table, Vertical, along, value,
                                            approximate ? Search::Ascending : Search::Exact, code);
    if (code != kOk) return code;
    if (!found) return kNotAvailable;
    const int k = static_cast<int>(index) - 1;
    return Vertical ? range_cell(call.ev, table, *found, k, out)
                    : range_cell(call.ev, table, k, *found, out);
}

// The i-th cell of a one-row or one-column range (for a larger one, of its first column).
int vector_cell(Evaluator& ev, const RangeRef& range, int i, Variant& out) {
    return range.rows() == 1 ? range_cell(ev, range, 0, i, out) : range_cell(ev, range, i, 0, out);
}

int vector_length(const RangeRef& range) {
    return range.rows() == 1 ? range.cols() : range.rows();
}

// Searches a one-row or one-column range (for a larger one, its first column).
std::optional<int> search_vector(Evaluator& ev, const RangeRef& range, const Variant& value,
                                 Search mode, int& code) {
    return search(ev, range, range.rows() != 1, vector_length(range), value, mode, code);
}

int match_fn(Call& call, Variant& out) {
    Variant value;
    RangeRef range;
    double type = 1;
    int code = expect_count(call, 2, 3);
    if (code == kOk) code = call.value(0, value);
    if (code == kOk) code = call.range(1, range);
    if (code == kOk && call.count() == 3) code = call.whole_number(2, type);
    if (code != kOk) return code;
    if (range.rows() != 1 && range.cols() != 1) return kNotAvailable;
    const Search mode = type == 0  ? Search::Exact
                        : type > 0 ? Search::Ascending
                                   : Search::Descending;
    const std::optional<int> found = search_vector(call.ev, range, value, mode, code);
    if (code != kOk) return code;
    if (!found) return kNotAvailable;
    out = Variant(static_cast<double>(*found + 1));
    return kOk;
}

int lookup_fn(Call& call, Variant& out) {
    Variant value;
    RangeRef lookup;
    int code = expect_count(call, 2, 3);
    if (code == kOk) code = call.value(0, value);
    if (code == kOk) code = call.range(1, lookup);
    if (code != kOk) return code;
    // A table without a result vector: search its first row when it is wider than high (its
    // first column otherwise) and give the last row's (column's) cell.
    RangeRef result = lookup;
    const bool across = call.count() == 2 && lookup.cols() > lookup.rows();
    if (call.count() == 3) {
        code = call.range(2, result);
        if (code != kOk) return code;
    } else if (across) {
        lookup.rect.last_row = lookup.rect.first_row;
        result.rect.first_row = result.rect.last_row;
    } else {
        lookup.rect.last_col = lookup.rect.first_col;
        result.rect.first_col = result.rect.last_col;
    }
    const std::optional<int> found = search_vector(call.ev, lookup, value, Search::Ascending, code);
    if (code != kOk) return code;
    if (!found || *found >= vector_length(result)) return kNotAvailable;
    return vector_cell(call.ev, result, *found, out);
}

int index_fn(Call& call, Variant& out) {
    RangeRef cell;
    const int code = index_reference(call, cell);
    return code == kOk ? call.ev.single_value(cell, out) : code;
}

template <bool Row>
int position_fn(Call& call, Variant& out) {
    if (call.count() == 0) {
        out = Variant(static_cast<double>((Row ? call.ev.row() : call.ev.col()) + 1));
        return kOk;
    }
    if (call.count() != 1 || !call.is_reference(0)) return kNotEvaluated;
    RangeRef range;
    const int code = call.range(0, range);
    if (code == kOk)
        out = Variant(static_cast<double>((Row ? range.rect.first_row : range.rect.first_col) + 1));
    return code;
}

template <bool Rows>
int extent_fn(Call& call, Variant& out) {
    int code = expect_count(call, 1, 1);
    if (code != kOk) return code;
    if (!call.is_reference(0)) return kNotEvaluated;
    RangeRef range;
    code = call.range(0, range);
    if (code == kOk) out = Variant(static_cast<double>(Rows ? range.rows() : range.cols()));
    return code;
}

constexpr FunctionBinding kBindings[] = {
    {"VLOOKUP", table_lookup_fn<true>},
    {"HLOOKUP", table_lookup_fn<false>},
    {"LOOKUP", lookup_fn},
    {"MATCH", match_fn},
    {"INDEX", index_fn},
    {"ROW", position_fn<true>},
    {"COLUMN", position_fn<false>},
    {"ROWS", extent_fn<true>},
    {"COLUMNS", extent_fn<false>},
};

}  // namespace

int index_reference(Call& call, RangeRef& out) {
    RangeRef range;
    double row = 0;
    double col = 0;
    int code = expect_count(call, 2, 4);
    if (code == kOk) code = call.range(0, range);
    if (code == kOk) code = call.whole_number(1, row);
    if (code == kOk && call.count() >= 3) code = call.whole_number(2, col);
    if (code != kOk) return code;
    // One index into a one-row range counts its columns.
    if (call.count() == 2 && range.rows() == 1 && range.cols() > 1) std::swap(row, col);
    if (row < 0 || col < 0 || row > range.rows() || col > range.cols()) return kDeletedReference;
    out = range;
    if (row > 0)
        out.rect.first_row = out.rect.last_row = range.rect.first_row + static_cast<int>(row) - 1;
    if (col > 0)
        out.rect.first_col = out.rect.last_col = range.rect.first_col + static_cast<int>(col) - 1;
    return kOk;
}

std::span<const FunctionBinding> lookup_functions() {
    return kBindings;
}
