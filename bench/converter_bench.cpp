// The conversion road after opening, on an in-memory sheet shaped like the shared benchmark
// inputs (100,000 rows × 10 columns with a header row: whole and decimal numbers, codes, texts
// with blanks, Chinese texts, dates, a column with gaps): the layout scan, the transfer into
// xls2dbf's private working table, and the copy to a table file, each on its own and all three
// in a row.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "converter/sheet_converter.h"
#include "shaped_sheet.h"
#include "workbook/workbook.h"

namespace {

constexpr int kRows = 100000;

class BenchHost final : public ConversionHost {
public:
    explicit BenchHost(std::string folder) : folder_(std::move(folder)) {}
    std::u16string ActiveSheetCaption() override { return u"Data"; }
    bool HeaderChecked() override { return true; }
    std::string AppDir() override { return folder_; }
    void ShowMessage(std::u16string_view, MessageKind, std::string_view detail) override {
        failure_ = std::string(detail);
    }
    bool AskOverwrite(std::string_view) override { return true; }
    const std::string& failure() const { return failure_; }

private:
    std::string folder_;
    std::string failure_;
};

// The sheet, filled the way a reader fills the model.
std::unique_ptr<TXLSWorkbook> make_book() {
    auto book = std::make_unique<TXLSWorkbook>();
    fill_shaped_sheet(*book, kRows);
    return book;
}

std::filesystem::path bench_folder() {
    auto folder =
        std::filesystem::temp_directory_path() / ("converter_bench_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    return folder;
}

void BM_LayoutScan(benchmark::State& state) {
    auto book = make_book();
    const auto folder = bench_folder();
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
    const auto folder = bench_folder();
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
