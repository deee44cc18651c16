// Opening large.xls (60,000 rows × 10 columns written by python3-xlwt, about 10 MB) through the
// workbook model: the whole read (compound file, record loop, shared strings, every cell into the
// cell store) and, for comparison, the record loop alone over the same stream and the model's
// operations alone for as many cells. The peak resident memory of the process is reported as a
// counter.
// Make the input with `/usr/bin/python3 gen_inputs.py DIR large.xls` and run with
// BENCH_INPUT_DIR=DIR.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "biff/read_stream.h"
#include "biff/record_loop.h"
#include "biff/result_codes.h"
#include "converter/format_registration.h"
#include "platform/code_page.h"
#include "platform/variant.h"
#include "workbook/cell_value.h"
#include "workbook/sheet_list.h"
#include "workbook/workbook.h"

namespace {

std::filesystem::path input_path() {
    return bench_input("large.xls");
}

bool have_input(benchmark::State& state) {
    if (std::filesystem::exists(input_path())) return true;
    state.SkipWithError(
        (input_path().string() + " is missing (set BENCH_INPUT_DIR to the folder of large.xls)")
            .c_str());
    return false;
}

void BM_OpenLargeXls(benchmark::State& state) {
    if (!have_input(state)) return;
    register_workbook_formats();
    const std::u16string name = CodePage::utf8_to_utf16(input_path().string());
    std::size_t cells = 0;
    for (auto _ : state) {
        auto book = std::make_unique<TXLSWorkbook>();
        if (book->Open(name) != 1) {
            state.SkipWithError("large.xls did not open");
            return;
        }
        cells = book->Worksheets().Item(1)->CellStore().CellCount();
        // Freeing the model is not part of opening.
        state.PauseTiming();
        book.reset();
        state.ResumeTiming();
    }
    state.counters["cells"] = static_cast<double>(cells);
    state.counters["peak_rss_MB"] = peak_resident_mb();
}
BENCHMARK(BM_OpenLargeXls)->Unit(benchmark::kMillisecond);

// The record loop over the same workbook stream with a handler that does nothing: what reading
// the records costs before any of them reaches the model.
class CountingHandler : public RecordGroupHandler {
public:
    int handle_group(std::uint16_t id, TXLSBlobList&) override {
        if (id == 0x0809) ++depth_;
        if (id == 0x000A) --depth_;
        ++groups;
        return biff_codes::kOk;
    }
    bool in_chart_sheet() const override { return false; }
    bool between_substreams() const override { return depth_ == 0; }
    std::size_t groups = 0;

private:
    int depth_ = 0;
};

void BM_RecordLoopLargeXls(benchmark::State& state) {
    if (!have_input(state)) return;
    std::size_t groups = 0;
    for (auto _ : state) {
        TXLSReadStream stream;
        stream.OpenFile(input_path());
        CountingHandler handler;
        read_record_groups(stream, handler);
        groups = handler.groups;
    }
    state.counters["groups"] = static_cast<double>(groups);
}
BENCHMARK(BM_RecordLoopLargeXls)->Unit(benchmark::kMillisecond);

// The model's share: the same number of cells of the same kinds (three columns of distinct texts,
// seven of numbers) stored through the operations the reader uses, without any file. With
// argument 0 the cell's format is set by position and texts go through the value setter as
// "'" + text; with 1 as the reader does it, on the cell at hand and with the text as it is.
void BM_ModelFillLikeLargeXls(benchmark::State& state) {
    const bool on_cell = state.range(0) == 1;
    std::vector<std::u16string> texts;
    for (int i = 0; i < 3 * 60000; ++i)
        texts.push_back(u"'text number " + CodePage::utf8_to_utf16(std::to_string(i)));
    for (auto _ : state) {
        auto book = std::make_unique<TXLSWorkbook>();
        IXLSWorksheet& sheet = *book->Worksheets().Add();
        std::size_t next_text = 0;
        for (int row = 0; row < 60000; ++row) {
            for (int col = 0; col < 10; ++col) {
                TXLSCellRef* cell = sheet.CellStore().GetOrCreateCell(row, col);
                const bool text = col >= 5 && col <= 7;
                if (text && on_cell)
                    store_cell_text(*cell, sheet,
                                    std::u16string_view(texts[next_text++]).substr(1));
                else if (text)
                    StoreCellValue(*cell, sheet, Variant(texts[next_text++]));
                else
                    StoreCellValue(*cell, sheet, Variant(row * 10.0 + col));
                if (on_cell)
                    sheet.SetCellXF(*cell, 15);
                else
                    sheet.SetCellXF(row, col, 15);
            }
        }
        state.PauseTiming();
        book.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ModelFillLikeLargeXls)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
