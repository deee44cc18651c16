// The mapping dialog's proposal for every column of a sheet: each cell of the data rows read once
// through the automation stand-in, its text measured and its kind noted. The input is the shared
// large.xlsx (100,000 rows × 10 columns, `gen_inputs.py`), or the workbook $MAPPING_BENCH_INPUT
// names (its active sheet, all its used columns); the workbook is opened once, outside the timing.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "batch/excel_application.h"
#include "batch/mapping_proposal.h"
#include "bench_support.h"
#include "converter/format_registration.h"

namespace {

std::filesystem::path input_file() {
    if (const char* named = std::getenv("MAPPING_BENCH_INPUT")) return named;
    return bench_input("large.xlsx");
}

void BM_ProposeMapping(benchmark::State& state) {
    register_workbook_formats();
    const std::filesystem::path file = input_file();
    if (!std::filesystem::exists(file)) {
        state.SkipWithError(("no input " + file.string()).c_str());
        return;
    }
    ExcelApplication excel;
    const ExcelWorksheet sheet = excel.WorkBooks().Open(file.string()).ActiveSheet();
    const ExcelRange used = sheet.UsedRange();
    const ProposalRange range{1, 2, 0, 1, used.Columns().Count()};
    for (auto _ : state)
        benchmark::DoNotOptimize(propose_mapping(sheet, range, 936));
    const long long cells =
        static_cast<long long>(used.Rows().Count() - 1) * used.Columns().Count();
    state.SetItemsProcessed(state.iterations() * cells);
    state.counters["rows"] = used.Rows().Count() - 1;
    state.counters["columns"] = used.Columns().Count();
    state.counters["peak_mb"] = peak_resident_mb();
}
BENCHMARK(BM_ProposeMapping)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
