// A task run end to end, as `xls2dbf task run` does it: the workbook file opened through the
// automation stand-in, one INSERT INTO statement per row through local SQL into a new dBASE
// table. The input is a 60,000-row, 10-column .xls of the shaped sheet (shaped_sheet.h), written
// once by the BIFF writer; with $BENCH_INPUT_DIR/large.xls from
// `gen_inputs.py` the same task runs on that file too. The program runs on the heap xls2dbf
// runs on.
//
// Memory: run_mb is how far the resident size rose during a run above where it started,
// workbook_mb how far it rises when the workbook is only opened; the two stay close, and
// 30,000 rows show the same gap as 60,000, so the run adds nothing that grows with the rows.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "batch/config_lib.h"
#include "batch/excel_application.h"
#include "batch/import_run.h"
#include "bench_support.h"
#include "converter/format_registration.h"
#include "platform/huge_page_heap.h"
#include "shaped_sheet.h"
#include "workbook/workbook.h"

namespace fs = std::filesystem;

namespace {

fs::path bench_folder() {
    static const fs::path folder = [] {
        auto f = fs::temp_directory_path() / ("task_run_bench_" + std::to_string(getpid()));
        fs::create_directories(f);
        return f;
    }();
    return folder;
}

// The shaped sheet of `rows` data rows, as an .xls file.
std::string make_workbook(int rows) {
    const fs::path path = bench_folder() / ("data" + std::to_string(rows) + ".xls");
    if (fs::exists(path)) return path.string();
    TXLSWorkbook book;
    fill_shaped_sheet(book, rows);
    if (book.SaveAs(path.u16string()) != 1) return {};
    return path.string();
}

std::vector<RecTaskwell> task() {
    const auto field = [](int col, const char* name, FieldKind kind, const char* width,
                          const char* decimals) {
        return RecTaskwell{name, true, name, field_type_name(kind), width, decimals, col};
    };
    return {field(1, "ID", FieldKind::numeric, "10", "0"),
            field(2, "QTY", FieldKind::numeric, "10", "0"),
            field(3, "SCORE", FieldKind::numeric, "10", "0"),
            field(4, "PRICE", FieldKind::numeric, "12", "2"),
            field(5, "AMOUNT", FieldKind::numeric, "12", "2"),
            field(6, "CODE", FieldKind::character, "10", ""),
            field(7, "NAME", FieldKind::character, "40", ""),
            field(8, "CITY", FieldKind::character, "24", ""),
            field(9, "HIRED", FieldKind::date, "8", ""),
            field(10, "BONUS", FieldKind::numeric, "10", "0")};
}

// The resident size in megabytes now, and the peak since the last reset_peak().
double resident_mb(const char* key) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(key, 0) == 0) return std::stod(line.substr(std::string(key).size())) / 1024;
    return 0;
}
void reset_peak() {
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
}

void run_task(benchmark::State& state, const std::string& workbook, long long rows) {
    if (workbook.empty() || !fs::exists(workbook)) {
        state.SkipWithError(("no input " + workbook).c_str());
        return;
    }
    const std::string table = (bench_folder() / "out.dbf").string();
    double run_mb = 0;
    for (auto _ : state) {
        state.PauseTiming();
        reset_peak();
        const double start_mb = resident_mb("VmRSS:");
        state.ResumeTiming();
        ImportRun run({workbook, table, u"Data", 2, 0}, task());
        ImportEvents events;
        const ImportResult result = run.run(events);
        if (result.outcome != ImportOutcome::completed || result.count != rows) {
            state.SkipWithError("the run did not complete");
            break;
        }
        run_mb = std::max(run_mb, resident_mb("VmHWM:") - start_mb);
    }
    reset_peak();
    const double start_mb = resident_mb("VmRSS:");
    {
        ExcelApplication excel;
        excel.WorkBooks().Open(workbook);
        state.counters["workbook_mb"] = resident_mb("VmHWM:") - start_mb;
        excel.Quit();
    }
    state.counters["run_mb"] = run_mb;
    state.SetItemsProcessed(state.iterations() * rows);
}

void BM_TaskRun(benchmark::State& state) {
    register_workbook_formats();
    const int rows = static_cast<int>(state.range(0));
    run_task(state, make_workbook(rows), rows);
}
BENCHMARK(BM_TaskRun)->Arg(30000)->Arg(60000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TaskRunSharedInput(benchmark::State& state) {
    register_workbook_formats();
    run_task(state, bench_input("large.xls").string(), 60000);
}
BENCHMARK(BM_TaskRunSharedInput)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    // The heap xls2dbf runs on (see huge_page_heap.h).
    restart_with_huge_page_heap(argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fs::remove_all(bench_folder());
    return 0;
}
