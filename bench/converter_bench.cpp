// The conversion road after opening, on an in-memory sheet shaped like the shared benchmark
// inputs (100,000 rows × 10 columns with a header row: whole and decimal numbers, codes, texts
// with blanks, Chinese texts, dates, a column with gaps): the layout scan, the transfer into
// xls2dbf's private working table, and the copy to a table file, each on its own and all three
// in a row.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include "bench_conversion.h"
#include "shaped_sheet.h"
#include "workbook/workbook.h"

namespace {

constexpr int kRows = 100000;

// The sheet, filled the way a reader fills the model.
std::unique_ptr<TXLSWorkbook> make_book() {
    auto book = std::make_unique<TXLSWorkbook>();
    fill_shaped_sheet(*book, kRows);
    return book;
}

void BM_LayoutScan(benchmark::State& state) {
    auto book = make_book();
    const auto folder = bench_folder("converter_bench");
    BenchHost host(folder.string() + "/");
    SheetConverter converter(*book, host);
    converter.set_csv_working_file(std::nullopt);
    converter.set_private_working_table(true);
    for (auto _ : state) {
        converter.tbl_dbf.Close();
        converter.tbl_dbf.SetDatabaseName(host.AppDir());
        converter.tbl_dbf.SetTableName(kWorkingTableName);
        converter.BuildTableLayout(u"Data", 1, kRows + 1, 1, kShapedSheetColumns);
    }
    state.SetItemsProcessed(state.iterations() * kRows * kShapedSheetColumns);
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_LayoutScan)->Unit(benchmark::kMillisecond);

void BM_ConvertAndSave(benchmark::State& state) {
    auto book = make_book();
    const auto folder = bench_folder("converter_bench");
    BenchHost host(folder.string() + "/");
    SheetConverter converter(*book, host);
    converter.set_csv_working_file(std::nullopt);
    converter.set_private_working_table(true);
    const std::string out = (folder / "out.dbf").string();
    for (auto _ : state) {
        if (!converter.Convert(1, kRows + 1, 1, kShapedSheetColumns) || !converter.SaveTable(out)) {
            state.SkipWithError(("conversion failed: " + host.failure()).c_str());
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kRows);
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_ConvertAndSave)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
