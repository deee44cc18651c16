// IXLSRange / TXLSRange: a rectangle of cells of one sheet, the way consumers reach cell values:
// Item addresses a cell (1-based, relative to the range), Value reads and writes values, SaveAs
// writes the values as delimited text. Also the A1 notation helpers.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/variant.h"
#include "workbook/workbook_types.h"

class IXLSWorksheet;

// Range addressing outside the sheet's limits; the only exception the workbook model lets out.
class RangeIndexError : public std::out_of_range {
public:
    RangeIndexError() : std::out_of_range("Invalid row/column index") {}
};

class IXLSRange {
public:
    virtual ~IXLSRange() = default;

    virtual IXLSWorksheet& Sheet() const = 0;
    // The rectangle, 0-based, first corner not after the last.
    virtual const CellRect& Rect() const = 0;

    // The one-cell range at (first row + row - 1, first column + col - 1), not limited to this
    // range's size. Throws RangeIndexError ("Invalid row/column index") when that cell lies
    // outside rows 0..MaxRow or columns 0..MaxCol.
    virtual std::shared_ptr<IXLSRange> Item(int row, int col) const = 0;

    // One cell: its value (Null when the cell does not exist; date-formatted numbers as
    // date-times). Larger ranges: a two-dimensional array [0..rows-1, 0..columns-1] of the cells'
    // values; Null for a range of more than kMaxValueCells cells.
    virtual Variant Value() const = 0;
    // Creates every cell of the range and stores the value into it; an array is spread over the
    // cells position by position (an extent of 1 repeats, cells beyond a longer extent get
    // "#N/D"). Then the workbook's RecalcGeneration advances. A range of more than
    // kMaxValueCells cells is left unchanged.
    virtual void SetValue(const Variant& value) = 0;

    // The value as comma-separated ANSI text; -1 on any failure.
    virtual int SaveAs(const std::u16string& file_name) const = 0;
    // 5 CSV, 6 tab text, 7 CSV Unicode, 8 tab text Unicode; any other format (the HTML export is
    // not built) -1; -1 as well on any failure during the write.
    virtual int SaveAs(const std::u16string& file_name, int format) const = 0;
    virtual int SaveAs(std::ostream& stream, int format) const = 0;

    // Merges the range into one area (with `across`, each row into its own area): every cell is
    // created, every cell but the top-left one loses its value, and all of them are marked as
    // belonging to the area. 1, or -1 (nothing changed) for an area of more than kMaxMergeCells
    // cells.
    virtual int Merge(bool across = false) = 0;

    // "B2" for one cell, "B2:D5" otherwise.
    virtual std::u16string Address() const = 0;

    // Bounds that keep a value array or a merge of untrusted extent within memory.
    static constexpr long long kMaxValueCells = 1LL << 26;
    static constexpr long long kMaxMergeCells = 1LL << 21;
};

// The range implementation. It refers to its sheet without owning it: a range stays usable while
// its sheet exists, that is until the workbook is emptied (ResetContents, a successful Open) or
// destroyed.
class TXLSRange final : public IXLSRange {
public:
    // Orders the corners itself.
    TXLSRange(IXLSWorksheet& sheet, int row1, int col1, int row2, int col2);

    IXLSWorksheet& Sheet() const override { return *sheet_; }
    const CellRect& Rect() const override { return rect_; }
    std::shared_ptr<IXLSRange> Item(int row, int col) const override;
    Variant Value() const override;
    void SetValue(const Variant& value) override;
    int SaveAs(const std::u16string& file_name) const override;
    int SaveAs(const std::u16string& file_name, int format) const override;
    int SaveAs(std::ostream& stream, int format) const override;
    int Merge(bool across = false) override;
    std::u16string Address() const override;

private:
    long long cell_count() const;
    void merge_area(int first_row, int first_col, int last_row, int last_col);

    IXLSWorksheet* sheet_;  // not owned; see the class comment
    CellRect rect_;
};

// Column letters of a 0-based column: 0 "A", 25 "Z", 26 "AA", 16383 "XFD".
std::u16string column_letters(int col);
// A cell name ("B2", "$B$2", letters in either case) as 0-based row and column; nothing when the
// text is no cell name or the cell lies outside the sheet.
std::optional<std::pair<int, int>> parse_cell_name(std::u16string_view name);
// "B2" for 0-based (1, 1).
std::u16string cell_name(int row, int col);

// The fewest bytes the text of a block takes in a text save format (text_formats.h): every row
// holds its separators and a line end (CR LF), in two-byte units for UTF-16, which also begins
// with its byte-order mark; whatever the cells hold adds to it.
std::uint64_t least_text_bytes(const CellRect& block, int format);
