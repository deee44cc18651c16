#include "converter/block_walk.h"

#include <exception>
#include <thread>

#include "platform/code_page.h"
#include "platform/regional_settings.h"
#include "platform/variant_text.h"
#include "workbook/cell_heap.h"
#include "workbook/cell_value.h"
#include "workbook/string_table.h"
#include "workbook/workbook.h"
#include "workbook/worksheet.h"

namespace {

// A layout scan of at least this many cells is shared with a worker thread.
constexpr std::int64_t kParallelScanCells = 65536;
// Progress is told every this many cells.
constexpr std::int64_t kProgressStep = 1024;

std::uint64_t position(const TXLSCellRef& cell) {
    return (static_cast<std::uint64_t>(cell.Row) << 16) | cell.Col;
}

// Walks the stored cells of the block's 1-based rows first..last.
template <class Visit>
void walk_rows(IXLSWorksheet& sheet, const CellBlock& block, long long first, long long last,
               Visit&& visit) {
    sheet.CellStore().ForEachCell(static_cast<int>(first - 1), static_cast<int>(last - 1),
                                  static_cast<int>(block.first_col - 1),
                                  static_cast<int>(block.last_col - 1), visit);
}

// What one part of the rows tells about one column: how many of its cells exist, whether all of
// them read as numbers, and the lengths of text that were longer than every text above them
// and than the narrowest width. Those lengths alone decide how the width grows, whatever width
// the rows above left: any other text is no longer than one of them that came before it.
struct ColumnRun {
    std::int64_t stored = 0;
    bool numeric = true;
    std::vector<std::uint32_t> longer;
};

void scan_rows(IXLSWorksheet& sheet, const CellBlock& block, const BlockFormulas& formulas,
               long long first, long long last, std::size_t narrowest, std::vector<ColumnRun>& runs,
               const std::function<void(long long)>& on_cell) {
    CellTexts texts(sheet, &formulas);
    walk_rows(sheet, block, first, last, [&](TXLSCellRef& cell) {
        const std::string& text = texts.ansi(cell);
        ColumnRun& run = runs[static_cast<std::size_t>(cell.Col + 1 - block.first_col)];
        ++run.stored;
        if (run.numeric && !IsNumber(text)) run.numeric = false;
        const std::size_t longest = run.longer.empty() ? narrowest : run.longer.back();
        if (text.size() > longest) run.longer.push_back(static_cast<std::uint32_t>(text.size()));
        on_cell(static_cast<long long>(cell.Row) + 1);
    });
}

}  // namespace

BlockFormulas::BlockFormulas(IXLSWorksheet& sheet, const CellBlock& block) {
    walk_rows(sheet, block, block.first_row, block.last_row, [&](TXLSCellRef& cell) {
        if (cell.Kind == ckFormula) values_.emplace(position(cell), cell_value(sheet, &cell));
    });
}

const Variant& BlockFormulas::value(const TXLSCellRef& cell) const {
    return values_.at(position(cell));
}

CellTexts::CellTexts(IXLSWorksheet& sheet, const BlockFormulas* formulas)
    : sheet_(sheet), formulas_(formulas), code_page_(regional_settings().ansi_code_page) {}

const std::string& CellTexts::ansi(TXLSCellRef& cell) {
    // A string cell's value is its text in the string table; a merged one other than the top-left
    // cell of its area reads as nothing, which the value rules decide.
    if (cell.Kind == ckString && !cell.Merged)
        return to_ansi(sheet_.Workbook().Strings().GetString(cell.StringIndex));
    wide_.clear();
    if (cell.Kind == ckFormula && formulas_) {
        append_variant_text(wide_, formulas_->value(cell));
    } else {
        append_variant_text(wide_, cell_value(sheet_, &cell));
    }
    return to_ansi(wide_);
}

const std::string& CellTexts::to_ansi(std::u16string_view text) {
    CodePage::from_utf16(text, code_page_, ansi_);
    return ansi_;
}

std::vector<ColumnLayout> scan_block_layout(
    IXLSWorksheet& sheet, const CellBlock& block, const BlockFormulas& formulas,
    std::size_t narrowest_width, std::size_t margin,
    const std::function<void(std::int64_t, std::int64_t)>& progress) {
    const long long rows = block.rows();
    const auto cols = static_cast<std::size_t>(block.cols());
    const std::int64_t total = rows * block.cols();
    progress(0, total);
    const auto stored = static_cast<std::int64_t>(sheet.CellStore().CellCount());
    const bool split = rows >= 2 && std::min(total, stored) >= kParallelScanCells;
    // The lower half of the rows goes to a worker thread; progress follows this thread's half.
    const long long worker_first = split ? block.first_row + rows / 2 : block.last_row + 1;
    const long long own_rows = worker_first - block.first_row;
    std::vector<ColumnRun> upper(cols);
    std::vector<ColumnRun> lower(cols);
    std::exception_ptr worker_failure;
    {
        std::jthread worker;
        if (split) {
            worker = std::jthread([&] {
                try {
                    scan_rows(sheet, block, formulas, worker_first, block.last_row, narrowest_width,
                              lower, [](long long) {});
                } catch (...) {
                    worker_failure = std::current_exception();
                }
            });
        }
        std::int64_t visited = 0;
        scan_rows(sheet, block, formulas, block.first_row, worker_first - 1, narrowest_width, upper,
                  [&](long long row) {
                      if (++visited % kProgressStep == 0)
                          progress((row - block.first_row) * total / own_rows, total);
                  });
    }
    if (worker_failure) std::rethrow_exception(worker_failure);

    // Missing cells read as the empty text: no longer than any width, a number only if the
    // empty text is one.
    const bool empty_is_number = IsNumber(std::string_view());
    std::vector<ColumnLayout> layouts(cols);
    for (std::size_t k = 0; k < cols; ++k) {
        ColumnLayout& layout = layouts[k];
        layout.width = narrowest_width;
        for (const ColumnRun* run : {&upper[k], &lower[k]}) {
            for (const std::uint32_t length : run->longer)
                if (length > layout.width) layout.width = length + margin;
            layout.numeric = layout.numeric && run->numeric;
        }
        if (upper[k].stored + lower[k].stored < rows && !empty_is_number) layout.numeric = false;
    }
    progress(total, total);
    return layouts;
}

void for_each_block_row(
    IXLSWorksheet& sheet, const CellBlock& block, const BlockFormulas& formulas,
    const std::function<void(long long, std::span<const std::string>)>& row_texts) {
    CellTexts texts(sheet, &formulas);
    std::vector<std::string> row(static_cast<std::size_t>(block.cols()));
    long long current = block.first_row;
    auto finish_rows_before = [&](long long next) {
        for (; current < next; ++current) {
            row_texts(current, row);
            for (std::string& text : row)
                text.clear();
        }
    };
    walk_rows(sheet, block, block.first_row, block.last_row, [&](TXLSCellRef& cell) {
        finish_rows_before(static_cast<long long>(cell.Row) + 1);
        row[static_cast<std::size_t>(cell.Col + 1 - block.first_col)] = texts.ansi(cell);
    });
    finish_rows_before(block.last_row + 1);
}
