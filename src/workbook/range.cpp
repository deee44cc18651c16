/*
 * Represents a rectangle of cells on one worksheet, stored with first ≤ last on both axes and
 * zero-based rows and columns. It reads the cells as one value or as a two-dimensional array and
 * writes a value into every cell, spreading an array over the rectangle. It hands rows to a text
 * saver in bounded blocks and merges the cells. It also converts between zero-based positions and
 * one-based "A1" names. Oversized ranges are refused by cell-count limits: reading gives a null
 * value, writing does nothing, and merging reports failure.
 */
#include "workbook/range.h"

#include <algorithm>
#include <exception>
#include <new>
#include <vector>

#include "textexport/csv_saver.h"
#include "workbook/cell_value.h"
#include "workbook/result_codes.h"
#include "workbook/workbook.h"
#include "workbook/worksheet.h"

// Corners may come in any order: (5,3,2,1) becomes rows 2..5 and columns 1..3.
TXLSRange::TXLSRange(IXLSWorksheet& sheet, int row1, int col1, int row2, int col2)
    : sheet_(&sheet),
      rect_{std::min(row1, row2), std::min(col1, col2), std::max(row1, row2),
            std::max(col1, col2)} {}

// The product is taken in long long, so a range as large as the sheet cannot overflow int.
long long TXLSRange::cell_count() const {
    return (static_cast<long long>(rect_.last_row) - rect_.first_row + 1) *
           (static_cast<long long>(rect_.last_col) - rect_.first_col + 1);
}

// Indexes are one-based from the top-left cell and may lie outside the range: for a range starting
// at B2, Item(0,0) is A1. Only the sheet's bounds are checked, and the long long sums keep wild
// indexes from overflowing.
std::shared_ptr<IXLSRange> TXLSRange::Item(int row, int col) const {
    const long long r = static_cast<long long>(rect_.first_row) + row - 1;
    const long long c = static_cast<long long>(rect_.first_col) + col - 1;
    if (r < 0 || r > MaxRow || c < 0 || c > MaxCol) throw RangeIndexError();
    const int r0 = static_cast<int>(r);
    const int c0 = static_cast<int>(c);
    return std::make_shared<TXLSRange>(*sheet_, r0, c0, r0, c0);
}

Variant TXLSRange::Value() const {
    // A single cell gives its plain value, not a 1×1 array.
    if (rect_.first_row == rect_.last_row && rect_.first_col == rect_.last_col) {
        return cell_value(*sheet_, rect_.first_row, rect_.first_col);
    }
    if (cell_count() > kMaxValueCells) return Variant::null();
    const int rows = rect_.last_row - rect_.first_row + 1;
    const int cols = rect_.last_col - rect_.first_col + 1;
    // If building the array runs out of memory, the result is null as for an oversized range.
    try {
        VariantArray values(0, rows, 0, cols);
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < cols; ++c) {
                values.at(r, c) = cell_value(*sheet_, rect_.first_row + r, rect_.first_col + c);
            }
        }
        return Variant(std::move(values));
    } catch (const std::bad_alloc&) {
        return Variant::null();
    }
}

namespace {

const Variant& not_available() {
    static const Variant text(u"#N/D");
    return text;
}

// The element of an array value that the cell at (row, col) of the range takes; a
// one-dimensional array counts as one row.
const Variant& element_for(const VariantArray& array, int row, int col) {
    int rows = 1;
    int cols = 0;
    if (array.dimensions() == 1) {
        cols = array.count(0);
    } else if (array.dimensions() == 2) {
        rows = array.count(0);
        cols = array.count(1);
    }
    // A length-1 dimension repeats across the range; any other index past the array's size gives
    // "#N/D". A 1×3 array in a 2×4 range puts row 0 into both rows and "#N/D" into the fourth
    // column.
    if (row >= rows) {
        if (rows != 1) return not_available();
        row = 0;
    }
    if (col >= cols) {
        if (cols != 1) return not_available();
        col = 0;
    }
    return array.dimensions() == 1 ? array.at(col) : array.at(row, col);
}

}  // namespace

void TXLSRange::SetValue(const Variant& value) {
    // Every cell of the rectangle is created if it is missing, even when it is written with an
    // empty value.
    if (cell_count() > kMaxValueCells) return;
    TXLSCellHeap& store = sheet_->CellStore();
    for (int row = rect_.first_row; row <= rect_.last_row; ++row) {
        for (int col = rect_.first_col; col <= rect_.last_col; ++col) {
            TXLSCellRef* cell = store.GetOrCreateCell(row, col);
            if (value.is_array()) {
                StoreCellValue(
                    *cell, *sheet_,
                    element_for(value.array(), row - rect_.first_row, col - rect_.first_col));
            } else {
                StoreCellValue(*cell, *sheet_, value);
            }
        }
    }
    // The recalculation generation advances once after all cells are written, not once per cell.
    sheet_->Workbook().AdvanceRecalcGeneration();
}

namespace {

// Rows of a range are read for a text writer this many cells at a time (at least one row), so
// that a big range never stands in memory as one array of values; and with no more text than
// this (at least one row), so that rows of long texts do not either: 65,536 cells of 32,767
// characters would take 4 GB.
constexpr long long kTextBlockCells = 65536;
constexpr std::size_t kTextBlockUnits = std::size_t{4} << 20;

// The range's values a block of whole rows at a time, as a text writer takes them.
TXLSCSVSaver::RowBlocks row_blocks(IXLSWorksheet& sheet, const CellRect& rect) {
    const int cols = rect.last_col - rect.first_col + 1;
    // With 10 columns a block holds at most 6,553 rows; with more than 65,536 columns it holds one
    // row.
    const int block_rows = static_cast<int>(std::max<long long>(1, kTextBlockCells / cols));
    // The callback holds the sheet by reference, so the sheet must outlive it. Each call moves
    // `next` past the rows it returned and returns false once past the last row.
    return [&sheet, rect, cols, block_rows, next = rect.first_row](Variant& block) mutable {
        if (next > rect.last_row) return false;
        if (rect.first_row == rect.last_row && rect.first_col == rect.last_col) {
            block = cell_value(sheet, rect.first_row, rect.first_col);
            next = rect.last_row + 1;
            return true;
        }
        const auto width = static_cast<std::size_t>(cols);
        std::vector<Variant> cells;
        cells.reserve(static_cast<std::size_t>(block_rows) * width);
        std::size_t units = 0;
        int rows = 0;
        // The text limit is checked only between rows, so a row can go past it. With rows of 1.5M
        // units each, rows are added at 0, 1.5M and 3M units and the loop stops at 4.5M, giving
        // three rows.
        while (rows < block_rows && next + rows <= rect.last_row &&
               (rows == 0 || units < kTextBlockUnits)) {
            for (int c = 0; c < cols; ++c) {
                cells.push_back(cell_value(sheet, next + rows, rect.first_col + c));
                units += cells.back().string().size();
            }
            ++rows;
        }
        VariantArray values(0, rows, 0, cols);
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < cols; ++c)
                values.at(r, c) = std::move(
                    cells[static_cast<std::size_t>(r) * width + static_cast<std::size_t>(c)]);
        }
        block = Variant(std::move(values));
        next += rows;
        return true;
    };
}

// Runs `save` with the text saver of a format; -1 for a format without one or on any failure.
template <class Save>
int with_text_saver(int format, Save save) {
    try {
        std::unique_ptr<TXLSCSVSaver> saver = make_text_saver(format);
        return saver ? save(*saver) : workbook_codes::kFailed;
    } catch (const std::exception&) {
        return workbook_codes::kFailed;
    }
}

}  // namespace

std::uint64_t least_text_bytes(const CellRect& block, int format) {
    const auto rows = static_cast<std::uint64_t>(block.last_row - block.first_row + 1);
    const auto cols = static_cast<std::uint64_t>(block.last_col - block.first_col + 1);
    // Each row needs at least cols − 1 separators plus two units of line end: 3 rows of 4 columns
    // give 3 × 5 = 15. The Unicode formats double that and add 2, giving 32.
    const std::uint64_t units = rows * (cols - 1 + 2);
    const bool unicode = format == ffCSVUnicode || format == ffTabTextUnicode;
    return unicode ? 2 * units + 2 : units;
}

int TXLSRange::SaveAs(const std::u16string& file_name) const {
    try {
        // Without a format, the default-constructed saver is used.
        return TXLSCSVSaver().SaveToFile(file_name, row_blocks(*sheet_, rect_));
    } catch (const std::exception&) {
        return workbook_codes::kFailed;
    }
}

int TXLSRange::SaveAs(const std::u16string& file_name, int format) const {
    return with_text_saver(format, [&](TXLSCSVSaver& saver) {
        return saver.SaveToFile(file_name, row_blocks(*sheet_, rect_));
    });
}

int TXLSRange::SaveAs(std::ostream& stream, int format) const {
    return with_text_saver(format, [&](TXLSCSVSaver& saver) {
        return saver.SaveToStream(stream, row_blocks(*sheet_, rect_));
    });
}

int TXLSRange::Merge(bool across) {
    if (cell_count() > kMaxMergeCells) return workbook_codes::kFailed;
    // Across merges each row on its own: A1:C3 becomes three 1×3 areas.
    if (across) {
        for (int row = rect_.first_row; row <= rect_.last_row; ++row) {
            merge_area(row, rect_.first_col, row, rect_.last_col);
        }
    } else {
        merge_area(rect_.first_row, rect_.first_col, rect_.last_row, rect_.last_col);
    }
    return workbook_codes::kOk;
}

void TXLSRange::merge_area(int first_row, int first_col, int last_row, int last_col) {
    TXLSCellHeap& store = sheet_->CellStore();
    const int rows = last_row - first_row + 1;
    const int cols = last_col - first_col + 1;
    for (int row = first_row; row <= last_row; ++row) {
        for (int col = first_col; col <= last_col; ++col) {
            TXLSCellRef* cell = store.GetOrCreateCell(row, col);
            const bool master = row == first_row && col == first_col;
            // Only the top-left cell keeps its value. The others are emptied and get zero spans
            // that point back to it.
            if (!master) StoreCellValue(*cell, *sheet_, Variant::null());
            store.MarkMerged(*cell, first_row, first_col, master ? rows : 0, master ? cols : 0);
        }
    }
}

std::u16string TXLSRange::Address() const {
    std::u16string text = cell_name(rect_.first_row, rect_.first_col);
    if (rect_.first_row != rect_.last_row || rect_.first_col != rect_.last_col) {
        text += u':';
        text += cell_name(rect_.last_row, rect_.last_col);
    }
    return text;
}

std::u16string column_letters(int col) {
    std::u16string letters;
    // Letters form bijective base 26: col 0 is "A" and col 25 is "Z". Col 27 gives n = 28, so (28
    // − 1) % 26 = 1 gives "B", then n = 27 / 26 = 1 gives "A", making "AB".
    for (int n = col + 1; n > 0; n = (n - 1) / 26) {
        letters.insert(letters.begin(), static_cast<char16_t>(u'A' + (n - 1) % 26));
    }
    return letters;
}

std::u16string cell_name(int row, int col) {
    std::u16string name = column_letters(col);
    for (char c : std::to_string(row + 1))
        name += static_cast<char16_t>(c);
    return name;
}

std::optional<std::pair<int, int>> parse_cell_name(std::u16string_view name) {
    std::size_t i = 0;
    // A "$" may stand before the letters and before the digits, and letters of either case count;
    // "$b$3" gives (2, 1).
    if (i < name.size() && name[i] == u'$') ++i;
    long long col = 0;
    const std::size_t letters_start = i;
    for (; i < name.size(); ++i) {
        const char16_t c = name[i];
        int letter = 0;
        if (c >= u'A' && c <= u'Z') {
            letter = c - u'A' + 1;
        } else if (c >= u'a' && c <= u'z') {
            letter = c - u'a' + 1;
        } else {
            break;
        }
        col = col * 26 + letter;
        // The bound is checked after each letter or digit, so a long run stops early instead of
        // overflowing.
        if (col > MaxCol + 1) return std::nullopt;
    }
    if (i == letters_start) return std::nullopt;
    if (i < name.size() && name[i] == u'$') ++i;
    long long row = 0;
    const std::size_t digits_start = i;
    for (; i < name.size() && name[i] >= u'0' && name[i] <= u'9'; ++i) {
        row = row * 10 + (name[i] - u'0');
        if (row > MaxRow + 1) return std::nullopt;
    }
    // Empty digits, trailing characters and row 0 are all rejected.
    if (i == digits_start || i != name.size() || row < 1) return std::nullopt;
    return std::pair<int, int>(static_cast<int>(row - 1), static_cast<int>(col - 1));
}
