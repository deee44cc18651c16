// Sheetwell's main window driven offscreen through its own steps on the shared large input
// (large.xlsx, 100,000 rows x 10 columns and a header row, or another file named by
// $SHEETWELL_BENCH_INPUT): opening it (the open button, the file chosen in the dialog) until the
// view shows it, and converting all of it with the header box checked (the convert button)
// until the grid shows the table. Each benchmark reports the process's peak memory; run one at
// a time (--benchmark_filter) for the peak of that step alone.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "bench_support.h"
#include "converter/format_registration.h"
#include "converter/sheet_converter.h"
#include "converter/window/dataset_grid.h"
#include "converter/window/main_window.h"
#include "converter/window/sheet_view_widget.h"
#include "platform/huge_page_heap.h"
#include "ui/prompts.h"
#include "workbook/range.h"
#include "workbook/sheet_list.h"
#include "workbook/workbook.h"
#include "workbook/worksheet.h"

namespace {

// Answers the open dialog with the input; any message is a failure of the step.
class BenchPrompts final : public Prompts {
public:
    explicit BenchPrompts(QString input) : input_(std::move(input)) {}
    std::optional<QString> open_file(QWidget*, const FileRequest&) override { return input_; }
    std::optional<QString> save_file(QWidget*, const FileRequest&) override { return {}; }
    PromptAnswer message(QWidget*, const QString& text, PromptIcon, PromptButtons) override {
        failure = text.toStdString();
        return PromptAnswer::cancel;
    }
    std::optional<QString> input(QWidget*, const QString&, const QString&,
                                 const QString&) override {
        return {};
    }
    std::optional<QString> password(QWidget*, const QString&, const QString&) override {
        return {};
    }
    std::string failure;

private:
    QString input_;
};

std::filesystem::path input_file() {
    if (const char* named = std::getenv("SHEETWELL_BENCH_INPUT")) return named;
    return bench_input("large.xlsx");
}

// A window with its working files in a folder of its own, removed afterwards.
class BenchWindow {
public:
    BenchWindow()
        : folder_(std::filesystem::temp_directory_path() /
                  ("sheetwell_bench_" + std::to_string(QCoreApplication::applicationPid()))),
          prompts_(QString::fromStdString(input_file().string())) {
        std::filesystem::create_directories(folder_);
        form_ = std::make_unique<Tfrm_main>(prompts_, folder_.string() + "/");
        form_->show();
    }
    ~BenchWindow() {
        form_->close();
        form_.reset();
        std::filesystem::remove_all(folder_);
    }
    BenchWindow(const BenchWindow&) = delete;
    BenchWindow& operator=(const BenchWindow&) = delete;

    // Opens the input as the user does; false with the reason in failure() when it fails.
    bool open() {
        form_->btn_open->click();
        QCoreApplication::processEvents();
        return prompts_.failure.empty() && form_->dev_book->sheet_count() > 0;
    }
    // Converts rows 1 to the last one and every column, the first row holding the names, and
    // lets the grid catch up; the number of records in the grid.
    int convert() {
        const CellRect used = used_range();
        form_->txt_start_row->setText(QStringLiteral("1"));
        form_->txt_end_row->setText(QString::number(used.last_row + 1));
        form_->txt_start_col->setText(QStringLiteral("1"));
        form_->txt_end_col->setText(QString::number(used.last_col + 1));
        form_->chk_title->setChecked(true);
        form_->btn_convert->click();
        QCoreApplication::processEvents();
        form_->grid_model().reload_if_pending();
        return prompts_.failure.empty() ? form_->grid_model().rowCount() : -1;
    }
    const std::string& failure() const { return prompts_.failure; }

private:
    CellRect used_range() const;

    std::filesystem::path folder_;
    BenchPrompts prompts_;
    std::unique_ptr<Tfrm_main> form_;
};

CellRect BenchWindow::used_range() const {
    IXLSWorkSheets& sheets = form_->workbook().Worksheets();
    IXLSWorksheet* sheet =
        sheets.Item(sheets.IndexOfName(form_->dev_book->ActiveSheetCaption().toStdU16String()));
    return sheet == nullptr ? CellRect{} : sheet->UsedRange()->Rect();
}

void BM_WindowOpen(benchmark::State& state) {
    BenchWindow window;
    for (auto _ : state) {
        if (!window.open()) {
            state.SkipWithError(("open failed: " + window.failure()).c_str());
            break;
        }
    }
    state.counters["peak_MB"] = peak_resident_mb();
}
BENCHMARK(BM_WindowOpen)->Unit(benchmark::kMillisecond);
// One open alone: the peak of a window that had no workbook before.
BENCHMARK(BM_WindowOpen)->Name("BM_WindowOpenOnce")->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_WindowConvert(benchmark::State& state) {
    BenchWindow window;
    if (!window.open()) {
        state.SkipWithError(("open failed: " + window.failure()).c_str());
        return;
    }
    int records = 0;
    for (auto _ : state) {
        records = window.convert();
        if (records <= 0) {
            state.SkipWithError(("conversion failed: " + window.failure()).c_str());
            break;
        }
    }
    state.counters["records"] = records;
    state.counters["peak_MB"] = peak_resident_mb();
}
BENCHMARK(BM_WindowConvert)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WindowConvert)
    ->Name("BM_WindowConvertOnce")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    restart_with_huge_page_heap(argv);  // as sheetwell itself runs
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    register_workbook_formats();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
