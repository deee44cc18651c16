// The cell table of one worksheet: ROW records, the cell records (RK, MULRK, NUMBER, LABELSST or
// LABEL, BOOLERR, BLANK, MULBLANK, FORMULA with STRING and ARRAY) and one DBCELL per block of 32
// rows, with what the sheet's other records need of it (written bounds, INDEX positions,
// outline levels, merged areas).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "biff/writer_context.h"
#include "workbook/workbook_types.h"

class IXLSCompiledFormula;
class TXLSCellHeap;
struct TXLSCellRef;
struct TXLSRowInfo;

namespace biff_writer {

// One block of 32 rows. Positions count from the start of the cells list.
struct TXLSDBCell {
    int first_row = 0;
    std::uint32_t start = 0;
    std::uint32_t dbcell_position = 0;
    int last_row = 0;
    int first_flagged_row = -1;  // first and last row with a ROW record, -1 while none
    int last_flagged_row = -1;
    std::array<bool, 32> flagged{};
    std::array<std::uint32_t, 32> first_cell{};  // position of the row's first cell record
    int flagged_count = 0;
};

// The DBCELL positions of a sheet for its INDEX record.
struct TXLSDBCellIndex {
    static constexpr std::size_t kMaxBlocks = 2048;

    std::vector<std::uint32_t> positions;  // relative to the start of the cells list
    int first_row = -1;                    // over all blocks that flagged a row; -1 while unknown
    int last_row = -1;

    void add(std::uint32_t position, int first_flagged_row, int last_flagged_row);
};

// First and last row and column of the cells actually written.
struct WrittenBounds {
    int first_row = -1;
    int last_row = -1;
    int first_col = -1;
    int last_col = -1;

    bool empty() const { return first_row < 0; }
    void add(int row, int first_column, int last_column);
};

class CellTableWriter {
public:
    CellTableWriter(const WriterContext& context, IXLSWorksheet& sheet, OutputList& cells);

    // Writes the blocks from the first to the last row that has row information.
    void Build();

    const WrittenBounds& bounds() const { return bounds_; }
    const TXLSDBCellIndex& index() const { return index_; }
    int max_row_outline_level() const { return max_row_level_; }
    // The merged areas met, cut to the sheet's limits, with more than one cell each.
    const std::vector<CellRect>& merged_areas() const { return merged_; }

private:
    struct RkCell {
        int col;
        std::uint16_t xf;
        std::uint32_t rk;
    };
    struct BlankCell {
        int col;
        std::uint16_t xf;
    };

    void write_block(int first_row, int last_row);
    void write_row_record(int row, const TXLSRowInfo& info);
    void write_row_cells(int row);
    void write_cell(TXLSCellRef& cell);
    void write_merged_cell(TXLSCellRef& cell);
    // A cell's own record outside any run (the top-left cell of a merged area).
    void write_single(TXLSCellRef& cell);
    void write_number(int row, int col, std::uint16_t xf, double value);
    void write_string(const TXLSCellRef& cell, std::uint16_t xf);
    void write_boolean(int row, int col, std::uint16_t xf, bool value);
    void write_blank(int row, int col, std::uint16_t xf);
    void write_formula(TXLSCellRef& cell, std::uint16_t xf);
    // A formula whose tokens cannot be written keeps its value as a plain cell.
    void write_formula_value(TXLSCellRef& cell, IXLSCompiledFormula& formula, std::uint16_t xf);
    void flush_rk_run(int row);
    void flush_blank_run(int row);
    void flush_runs(int row) {
        flush_rk_run(row);
        flush_blank_run(row);
    }
    void end_block(TXLSDBCell& block);

    std::uint16_t xf_of(const TXLSCellRef& cell) const;
    // The value with the 1904 correction when the workbook counts from 1904 and the value is a
    // date (a date cell, or a number whose format shows dates).
    double corrected(const TXLSCellRef& cell, double value, bool is_date);

    const WriterContext& context_;
    IXLSWorksheet& sheet_;
    TXLSCellHeap& heap_;
    OutputList& cells_;
    WrittenBounds bounds_;
    TXLSDBCellIndex index_;
    int max_row_level_ = 0;
    std::vector<CellRect> merged_;
    std::vector<RkCell> rk_run_;
    std::vector<BlankCell> blank_run_;
};

}  // namespace biff_writer
