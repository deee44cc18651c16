// The conversion road after opening, on an in-memory sheet shaped like the shared benchmark
// inputs (100,000 to 1,000,000 rows × 10 columns with a header row: whole and decimal numbers,
// codes, texts with blanks, Chinese texts, dates, a column with gaps): the layout scan on its
// own; the layout scan, the transfer into a working table and the copy to a table file in a row,
// as the window converts and saves; and the conversion straight into the table file, as xls2dbf
// converts. Items are rows: the time per row should not grow with the sheet.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include "bench_conversion.h"
#include "shaped_sheet.h"
#include "workbook/workbook.h"

namespace {

// The sheet, filled the way a reader fills the model.
std::unique_ptr<TXLSWorkbook> make_book(int rows) {
    auto book = std::make_unique<TXLSWorkbook>();
    fill_shaped_sheet(*book, rows);
    return book;
}

void row_counts(benchmark::internal::Benchmark* bench) {
    // The conversion runs on two threads: wall time is what counts.
    bench->Arg(100000)->Arg(400000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();
}

void BM_LayoutScan(benchmark::State& state) {
    const auto rows = static_cast<int>(state.range(0));
    auto book = make_book(rows);
    const auto folder = bench_folder("converter_bench");
    BenchHost host(folder.string() + "/");
    SheetConverter converter(*book, host);
    converter.set_csv_working_file(std::nullopt);
    converter.set_private_working_table(true);
    for (auto _ : state) {
        converter.tbl_dbf.Close();
        converter.tbl_dbf.SetDatabaseName(host.AppDir());
        converter.tbl_dbf.SetTableName(kWorkingTableName);
        converter.BuildTableLayout(u"Data", 1, rows + 1, 1, kShapedSheetColumns);
    }
    state.SetItemsProcessed(state.iterations() * rows);
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_LayoutScan)->Apply(row_counts);

void BM_ConvertAndSave(benchmark::State& state) {
    const auto rows = static_cast<int>(state.range(0));
    auto book = make_book(rows);
    const auto folder = bench_folder("converter_bench");
    BenchHost host(folder.string() + "/");
    SheetConverter converter(*book, host);
    converter.set_csv_working_file(std::nullopt);
    converter.set_private_working_table(true);
    const std::string out = (folder / "out.dbf").string();
    for (auto _ : state) {
        if (!converter.Convert(1, rows + 1, 1, kShapedSheetColumns) || !converter.SaveTable(out)) {
            state.SkipWithError(("conversion failed: " + host.failure()).c_str());
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * rows);
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_ConvertAndSave)->Apply(row_counts);

// As xls2dbf converts: the records go straight into the table file, which is then closed.
void BM_ConvertIntoTheFile(benchmark::State& state) {
    const auto rows = static_cast<int>(state.range(0));
    auto book = make_book(rows);
    const auto folder = bench_folder("converter_bench");
    BenchHost host(folder.string() + "/");
    SheetConverter converter(*book, host);
    converter.set_csv_working_file(std::nullopt);
    converter.set_private_working_table(true);
    converter.set_working_table_file(folder / "out.dbf");
    for (auto _ : state) {
        if (!converter.Convert(1, rows + 1, 1, kShapedSheetColumns)) {
            state.SkipWithError(("conversion failed: " + host.failure()).c_str());
            break;
        }
        converter.dbf_app.Close();
        converter.tbl_dbf.Close();
    }
    state.SetItemsProcessed(state.iterations() * rows);
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_ConvertIntoTheFile)->Apply(row_counts);

}  // namespace

BENCHMARK_MAIN();
