#include "converter/block_walk.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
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

// The texts of consecutive rows of a block, column after column within a row.
struct RowChunk {
    long long first_row = 0;
    long long rows = 0;
    std::string bytes;
    std::vector<std::uint32_t> ends;  // where each cell's text ends in `bytes`
};

// Rows are formatted this many at a time, fewer when their texts pass kChunkBytes: a chunk
// stays small whatever the rows hold.
constexpr long long kChunkRows = 4096;
constexpr std::size_t kChunkBytes = std::size_t{1} << 20;

// Formats the rows of the block into chunks, in order, and hands each to `ready(chunk)`, which
// may take its contents; stops when it returns false.
template <class Ready>
void format_rows(IXLSWorksheet& sheet, const CellBlock& block, const BlockFormulas& formulas,
                 Ready&& ready) {
    CellTexts texts(sheet, &formulas);
    const auto cols = static_cast<std::size_t>(block.cols());
    std::vector<std::string> row(cols);
    RowChunk chunk;
    chunk.first_row = block.first_row;
    bool stopped = false;
    long long current = block.first_row;
    auto finish_rows_before = [&](long long next) {
        for (; current < next && !stopped; ++current) {
            for (std::string& text : row) {
                chunk.bytes += text;
                chunk.ends.push_back(static_cast<std::uint32_t>(chunk.bytes.size()));
                text.clear();
            }
            const bool full = ++chunk.rows == kChunkRows || chunk.bytes.size() >= kChunkBytes;
            if (!full && current < block.last_row) continue;
            stopped = !ready(chunk);
            chunk.bytes.clear();
            chunk.ends.clear();
            chunk.first_row = current + 1;
            chunk.rows = 0;
        }
    };
    walk_rows(sheet, block, block.first_row, block.last_row, [&](TXLSCellRef& cell) {
        if (stopped) return;
        finish_rows_before(static_cast<long long>(cell.Row) + 1);
        row[static_cast<std::size_t>(cell.Col + 1 - block.first_col)] = texts.ansi(cell);
    });
    finish_rows_before(block.last_row + 1);
}

// Hands chunks from the thread that formats them to the one that writes them, two at most
// waiting, so that the texts held stay small whatever the block's size.
class ChunkQueue {
public:
    // Takes the chunk's contents; false when the reader gave up.
    bool push(RowChunk& chunk) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return cancelled_ || waiting_.size() < kMostWaiting; });
        if (cancelled_) return false;
        waiting_.push_back(std::move(chunk));
        changed_.notify_all();
        return true;
    }
    // No more chunks will come.
    void close() {
        std::lock_guard lock(mutex_);
        closed_ = true;
        changed_.notify_all();
    }
    // The reader gives up: the writer stops at its next chunk.
    void cancel() {
        std::lock_guard lock(mutex_);
        cancelled_ = true;
        changed_.notify_all();
    }
    // The next chunk; false after the last one.
    bool pop(RowChunk& chunk) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return closed_ || !waiting_.empty(); });
        if (waiting_.empty()) return false;
        chunk = std::move(waiting_.front());
        waiting_.pop_front();
        changed_.notify_all();
        return true;
    }

private:
    static constexpr std::size_t kMostWaiting = 2;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<RowChunk> waiting_;
    bool closed_ = false;
    bool cancelled_ = false;
};

}  // namespace

BlockFormulas::BlockFormulas(IXLSWorksheet& sheet, const CellBlock& block) {
    if (!sheet.CellStore().HasFormulas()) return;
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
    const std::function<void(long long, std::span<const std::string_view>)>& row_texts) {
    const auto cols = static_cast<std::size_t>(block.cols());
    std::vector<std::string_view> views(cols);
    auto consume = [&](const RowChunk& chunk) {
        std::size_t begin = 0;
        for (long long r = 0; r < chunk.rows; ++r) {
            for (std::size_t k = 0; k < cols; ++k) {
                const std::size_t end = chunk.ends[static_cast<std::size_t>(r) * cols + k];
                views[k] = std::string_view(chunk.bytes).substr(begin, end - begin);
                begin = end;
            }
            row_texts(chunk.first_row + r, views);
        }
    };
    // A small block is formatted and handed over on this thread alone.
    if (block.rows() * block.cols() < kParallelScanCells) {
        format_rows(sheet, block, formulas, [&](RowChunk& chunk) {
            consume(chunk);
            return true;
        });
        return;
    }
    ChunkQueue queue;
    std::exception_ptr worker_failure;
    std::jthread worker([&] {
        try {
            format_rows(sheet, block, formulas, [&](RowChunk& chunk) { return queue.push(chunk); });
        } catch (...) {
            worker_failure = std::current_exception();
        }
        queue.close();
    });
    try {
        RowChunk chunk;
        while (queue.pop(chunk))
            consume(chunk);
    } catch (...) {
        queue.cancel();
        throw;
    }
    worker.join();
    if (worker_failure) std::rethrow_exception(worker_failure);
}
