// Reading a block of a sheet for a conversion: the texts of its stored cells row after row, in the
// cell store's own order, so that the cost follows the cells that exist and not the block's area;
// the layout scan on two threads by halves of the rows, merged so that the result is the same as
// one scan of every column from top to bottom.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/variant.h"

class IXLSWorksheet;
struct TXLSCellRef;

// A block of a sheet: 1-based rows and columns, inclusive, inside the sheet.
struct CellBlock {
    long long first_row = 1;
    long long last_row = 0;
    long long first_col = 1;
    long long last_col = 0;

    long long rows() const { return last_row >= first_row ? last_row - first_row + 1 : 0; }
    long long cols() const { return last_col >= first_col ? last_col - first_col + 1 : 0; }
};

// The values of a block's formula cells, evaluated once, in row order, before any thread reads
// the block: evaluating writes the kept results into the model.
class BlockFormulas {
public:
    BlockFormulas(IXLSWorksheet& sheet, const CellBlock& block);
    // The value of a formula cell of the block.
    const Variant& value(const TXLSCellRef& cell) const;

private:
    std::unordered_map<std::uint64_t, Variant> values_;
};

// Turns cells into the ANSI text of their value, the text of Cells.Item(row, col).Value, in
// buffers it keeps so that formatting many cells does not allocate for each.
class CellTexts {
public:
    // Formula cells read their value from `formulas`, which may be nothing for a reader of
    // single cells.
    CellTexts(IXLSWorksheet& sheet, const BlockFormulas* formulas);
    CellTexts(const CellTexts&) = delete;
    CellTexts& operator=(const CellTexts&) = delete;

    const std::string& ansi(TXLSCellRef& cell);
    const std::string& to_ansi(std::u16string_view text);

private:
    IXLSWorksheet& sheet_;
    const BlockFormulas* formulas_;
    int code_page_;
    std::u16string wide_;
    std::string ansi_;
};

// What the layout scan finds out about one column.
struct ColumnLayout {
    std::size_t width = 0;
    bool numeric = true;
};

// The layout scan of a block: for each column the width of its character field (the narrowest
// width, grown by `margin` past every text longer than the width so far, in row order) and
// whether every cell of it, missing ones included, reads as a number. `progress(done, total)`
// is called now and then on the calling thread, in cells of the block.
std::vector<ColumnLayout> scan_block_layout(
    IXLSWorksheet& sheet, const CellBlock& block, const BlockFormulas& formulas,
    std::size_t narrowest_width, std::size_t margin,
    const std::function<void(std::int64_t, std::int64_t)>& progress);

// Calls `row_texts(row, texts)` for every row of the block, in order, with one text per column
// ("" for a cell that does not exist). A big block is formatted on a worker thread a few
// thousand rows ahead of the calls; an exception from `row_texts` stops it and passes through.
void for_each_block_row(
    IXLSWorksheet& sheet, const CellBlock& block, const BlockFormulas& formulas,
    const std::function<void(long long, std::span<const std::string_view>)>& row_texts);
