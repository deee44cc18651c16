// BIFF8 writer throughput and footprint: a workbook model of 100,000 rows × 10 columns (5
// number columns, whole and fractional, and 5 text columns) written as BIFF8, of which the
// first 65,536 rows are kept. Measured: building the record lists in memory (WriteBiff), and
// the whole save to a file (lists, compound file, padding). Counters: rows written per second,
// the workbook stream's size, the heap the lists hold at their peak, and the process's peak
// resident size.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "biff/biff_file_writer.h"
#include "biff/xls_writer.h"
#include "platform/code_page.h"
#include "workbook/cell_value.h"
#include "workbook/workbook.h"
#include "workbook/workbook_formats.h"

namespace {

constexpr int kRows = 100000;
constexpr int kCols = 10;
constexpr double kRowsWritten = 65536;

std::size_t heap_in_use() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// The model, with `distinct` different texts reused round-robin.
std::unique_ptr<TXLSWorkbook> make_model(int distinct) {
    auto book = std::make_unique<TXLSWorkbook>();
    IXLSWorksheet& sheet = *book->Worksheets().Add();
    TXLSCellHeap& store = sheet.CellStore();
    std::vector<std::u16string> texts;
    for (int i = 0; i < distinct; ++i)
        texts.push_back(u"'客户 " + CodePage::utf8_to_utf16(std::to_string(100000 + i)));
    std::size_t next_text = 0;
    for (int row = 0; row < kRows; ++row) {
        for (int col = 0; col < kCols; ++col) {
            TXLSCellRef* cell = store.GetOrCreateCell(row, col);
            if (col % 2 == 0) {
                // Whole numbers and hundredths go as RK, thirds as NUMBER.
                const double value = col == 4 ? row / 3.0 : row * (col == 0 ? 1.0 : 0.25) + col;
                StoreCellValue(*cell, sheet, Variant(value));
            } else {
                StoreCellValue(*cell, sheet, Variant(texts[next_text]));
                if (++next_text == texts.size()) next_text = 0;
            }
        }
    }
    return book;
}

void build_lists(benchmark::State& state) {
    auto book = make_model(static_cast<int>(state.range(0)));
    double stream_bytes = 0, list_bytes = 0;
    for (auto _ : state) {
        const std::size_t before = heap_in_use();
        TXLSWriter writer(*book, ffBIFF8);
        if (writer.WriteBiff() != 1) state.SkipWithError("WriteBiff failed");
        state.PauseTiming();
        list_bytes = static_cast<double>(heap_in_use() - before);
        stream_bytes = writer.GlobalsA().length() + writer.GlobalsB().length();
        for (int i = 0; i < writer.SheetCount(); ++i)
            stream_bytes += writer.Sheet(i).total();
        state.ResumeTiming();
    }
    state.counters["rows_per_second"] = benchmark::Counter(
        kRowsWritten * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["stream_MB"] = stream_bytes / 1e6;
    state.counters["lists_heap_MB"] = list_bytes / 1e6;
    state.counters["peak_rss_MB"] = peak_resident_mb();
}

void save_file(benchmark::State& state) {
    ScopedWorkbookFormats formats(
        WorkbookFormats{{}, {}, [] { return std::make_unique<BiffFileWriter>(); }, {}});
    auto book = make_model(static_cast<int>(state.range(0)));
    const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                       ("xls_write_bench_" + std::to_string(getpid()) + ".xls");
    double file_bytes = 0;
    for (auto _ : state) {
        if (book->SaveAs(CodePage::utf8_to_utf16(path.string())) != 1)
            state.SkipWithError("SaveAs failed");
        state.PauseTiming();
        file_bytes = static_cast<double>(std::filesystem::file_size(path));
        state.ResumeTiming();
    }
    std::filesystem::remove(path);
    state.counters["rows_per_second"] = benchmark::Counter(
        kRowsWritten * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["file_MB"] = file_bytes / 1e6;
    state.counters["peak_rss_MB"] = peak_resident_mb();
}

}  // namespace

// Argument: distinct texts (a few repeated names, or every text different).
BENCHMARK(build_lists)->Arg(1000)->Arg(500000)->Unit(benchmark::kMillisecond);
BENCHMARK(save_file)->Arg(1000)->Arg(500000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
