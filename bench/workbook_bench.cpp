// Cell store throughput and footprint: 1,000,000 cells (100,000 rows of 5 number and 5 string
// columns) stored row by row the way the readers do (GetOrCreateCell + StoreCellValue with
// "'" + text), then read back the way the converter does (Cells.Item(r, c).Value).
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <memory>
#include <string>
#include <vector>

#include "workbook/cell_value.h"
#include "workbook/range.h"
#include "workbook/workbook.h"

namespace {

constexpr int kRows = 100000;
constexpr int kCols = 10;
constexpr double kCells = double{kRows} * kCols;

// Texts as a reader hands them over; `distinct` of them, reused round-robin.
std::vector<std::u16string> make_texts(int distinct) {
    std::vector<std::u16string> texts;
    texts.reserve(static_cast<std::size_t>(distinct));
    for (int i = 0; i < distinct; ++i) {
        std::u16string text = u"'客户";
        for (char c : std::to_string(100000 + i))
            text += static_cast<char16_t>(c);
        texts.push_back(std::move(text));
    }
    return texts;
}

void fill(IXLSWorksheet& sheet, const std::vector<std::u16string>& texts) {
    TXLSCellHeap& store = sheet.CellStore();
    std::size_t next_text = 0;
    for (int row = 0; row < kRows; ++row) {
        for (int col = 0; col < kCols; ++col) {
            TXLSCellRef* cell = store.GetOrCreateCell(row, col);
            if (col % 2 == 0) {
                StoreCellValue(*cell, sheet, Variant(row * 0.25 + col));
            } else {
                StoreCellValue(*cell, sheet, Variant(texts[next_text]));
                if (++next_text == texts.size()) next_text = 0;
            }
        }
    }
}

std::size_t heap_in_use() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

void store_cells(benchmark::State& state) {
    const auto texts = make_texts(static_cast<int>(state.range(0)));
    double bytes_per_cell = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::size_t before = heap_in_use();
        auto book = std::make_unique<TXLSWorkbook>();
        IXLSWorksheet& sheet = *book->Worksheets().Add();
        state.ResumeTiming();
        fill(sheet, texts);
        state.PauseTiming();
        bytes_per_cell = static_cast<double>(heap_in_use() - before) / kCells;
        book.reset();
        state.ResumeTiming();
    }
    state.counters["cells_per_second"] = benchmark::Counter(
        kCells * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["bytes_per_cell"] = bytes_per_cell;
}

void read_cells(benchmark::State& state) {
    const auto texts = make_texts(static_cast<int>(state.range(0)));
    TXLSWorkbook book;
    IXLSWorksheet& sheet = *book.Worksheets().Add();
    fill(sheet, texts);
    const std::shared_ptr<IXLSRange> cells = sheet.Cells();
    for (auto _ : state) {
        for (int row = 1; row <= kRows; ++row) {
            for (int col = 1; col <= kCols; ++col) {
                Variant value = cells->Item(row, col)->Value();
                benchmark::DoNotOptimize(value);
            }
        }
    }
    state.counters["cells_per_second"] = benchmark::Counter(
        kCells * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace

// Argument: distinct texts among the 500,000 string cells (a typical column of repeated
// categories, and every text different).
BENCHMARK(store_cells)->Arg(1000)->Arg(500000)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(read_cells)->Arg(1000)->Arg(500000)->Unit(benchmark::kMillisecond)->Iterations(5);

BENCHMARK_MAIN();
