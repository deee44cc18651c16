// The formula engine's cost on the converter's road: opening and converting a 100,000-row .xlsx
// whose column D holds =A{n}*B{n}+ROUND(C{n},2) without cached values, beside the same workbook
// with plain values in D (the target: at most 1.5 times its time); and compiling formula texts
// on one core (the target: at least 1,000,000 formulas a second).
// Make the inputs with `scripts/make_formula_bench_inputs.py DIR` and run with
// BENCH_INPUT_DIR=DIR.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench_conversion.h"
#include "bench_support.h"
#include "converter/format_registration.h"
#include "formula/calculator.h"
#include "platform/code_page.h"
#include "workbook/cell_value.h"
#include "workbook/result_codes.h"
#include "workbook/sheet_list.h"
#include "workbook/workbook.h"

namespace {

constexpr int kRows = 100000;

// Opens the workbook and converts its 100,000 data rows and four columns into a table file.
void open_and_convert(benchmark::State& state, const std::string& name) {
    register_workbook_formats();
    const std::filesystem::path input = bench_input(name);
    const std::u16string path = CodePage::utf8_to_utf16(input.string());
    const auto folder = bench_folder("formula_bench");
    BenchHost host(folder.string() + "/");
    const std::string out = (folder / "out.dbf").string();
    for (auto _ : state) {
        auto book = std::make_unique<TXLSWorkbook>();
        const int result = book->Open(path);
        if (result != workbook_codes::kOk) {
            state.SkipWithError((input.string() + ": " + workbook_codes::result_text(result) +
                                 " (make it with scripts/make_formula_bench_inputs.py and set "
                                 "BENCH_INPUT_DIR)")
                                    .c_str());
            break;
        }
        SheetConverter converter(*book, host);
        converter.set_csv_working_file(std::nullopt);
        converter.set_private_working_table(true);
        if (!converter.Convert(1, kRows + 1, 1, 4) || !converter.SaveTable(out)) {
            state.SkipWithError(("conversion failed: " + host.failure()).c_str());
            break;
        }
        state.PauseTiming();
        book.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
    std::filesystem::remove_all(folder);
}

void BM_OpenConvertPlainXlsx(benchmark::State& state) {
    open_and_convert(state, "plain.xlsx");
}
BENCHMARK(BM_OpenConvertPlainXlsx)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3)
    ->MeasureProcessCPUTime();

void BM_OpenConvertFormulaXlsx(benchmark::State& state) {
    open_and_convert(state, "formulas.xlsx");
}
BENCHMARK(BM_OpenConvertFormulaXlsx)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3)
    ->MeasureProcessCPUTime();

// Compiling the formula texts of a column like the one above, in the syntax of .xlsx files.
void BM_CompileFormulas(benchmark::State& state) {
    TXLSWorkbook book;
    book.Worksheets().Add()->SetName(u"Data");
    TXLSCalculator calculator(book);
    calculator.Syntax = FormulaSyntax::XlsxFile();
    std::vector<std::u16string> texts;
    for (int n = 2; n < 1002; ++n) {
        const std::u16string row = CodePage::utf8_to_utf16(std::to_string(n));
        texts.push_back(u"A" + row + u"*B" + row + u"+ROUND(C" + row + u",2)");
    }
    const int sheet_id = book.Worksheets().Item(1)->SheetId();
    std::size_t next = 0;
    for (auto _ : state) {
        auto formula = calculator.Compile(texts[next], sheet_id);
        benchmark::DoNotOptimize(formula);
        if (++next == texts.size()) next = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CompileFormulas);

// Evaluating the compiled column for its 100,000 cells (each kept result dropped first).
void BM_EvaluateFormulaColumn(benchmark::State& state) {
    register_workbook_formats();
    TXLSWorkbook book;
    const std::u16string path = CodePage::utf8_to_utf16(bench_input("formulas.xlsx").string());
    if (book.Open(path) != workbook_codes::kOk) {
        state.SkipWithError("no formulas.xlsx (set BENCH_INPUT_DIR)");
        return;
    }
    IXLSWorksheet& sheet = *book.Worksheets().Item(1);
    for (auto _ : state) {
        book.AdvanceRecalcGeneration();
        double sum = 0;
        for (int row = 1; row <= kRows; ++row)
            sum += cell_value(sheet, row, 3).to_double();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_EvaluateFormulaColumn)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
