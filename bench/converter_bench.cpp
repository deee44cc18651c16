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
#include "workbook/cell_formats.h"
#include "workbook/cell_heap.h"
#include "workbook/cell_value.h"
#include "workbook/sheet_list.h"
#include "workbook/workbook.h"
#include "workbook/worksheet.h"

namespace {

constexpr int kRows = 100000;
constexpr int kCols = 10;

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
    IXLSWorksheet* sheet = book->Worksheets().Add();
    sheet->SetName(u"Data");
    const int date_xf = book->Styles().SetNumFormat(15, 14);
    const char16_t* names[kCols] = {u"ID",   u"QTY",  u"SCORE", u"PRICE", u"AMOUNT",
                                    u"CODE", u"NAME", u"CITY",  u"HIRED", u"BONUS"};
    const std::u16string cities[] = {u"北京", u"上海市", u"广州", u"深圳市南山区", u"杭州"};
    const std::u16string words[] = {u"alpha", u"bravo", u"charlie delta", u"echo", u"foxtrot"};
    TXLSCellHeap& store = sheet->CellStore();
    for (int c = 0; c < kCols; ++c)
        store_cell_text(*store.GetOrCreateCell(0, c), *sheet, names[c]);
    std::uint32_t x = 12345;
    auto next = [&] { return x = x * 1103515245u + 12345u; };
    for (int r = 1; r <= kRows; ++r) {
        auto put = [&](int c, const Variant& v) {
            StoreCellValue(*store.GetOrCreateCell(r, c), *sheet, v);
        };
        put(0, Variant(static_cast<double>(r)));
        put(1, Variant(static_cast<double>(next() % 100000)));
        put(2, Variant(static_cast<double>(static_cast<int>(next() % 10001) - 5000)));
        put(3, Variant(static_cast<double>(next() % 10000000) / 100.0));
        put(4, Variant(static_cast<double>(static_cast<int>(next() % 10000001) - 5000000) / 100.0));
        store_cell_text(*store.GetOrCreateCell(r, 5), *sheet,
                        u"A" + std::u16string(6, u'0' + static_cast<char16_t>(r % 10)));
        store_cell_text(*store.GetOrCreateCell(r, 6), *sheet,
                        words[next() % 5] + u" " + words[next() % 5] + u" " +
                            std::u16string(1, u'a' + static_cast<char16_t>(r % 26)));
        store_cell_text(*store.GetOrCreateCell(r, 7), *sheet, cities[next() % 5]);
        put(8, Variant(static_cast<double>(32874 + next() % 14975)));
        sheet->SetCellXF(r, 8, date_xf);
        if (r % 10 != 0) put(9, Variant(static_cast<double>(next() % 10000)));
    }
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
        converter.BuildTableLayout(u"Data", 1, kRows + 1, 1, kCols);
    }
    state.SetItemsProcessed(state.iterations() * kRows * kCols);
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
        if (!converter.Convert(1, kRows + 1, 1, kCols) || !converter.SaveTable(out)) {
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
