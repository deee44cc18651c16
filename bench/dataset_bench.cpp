// DBF dataset: the converter's fill sequence (Edit, Append, one PutFieldString per field, Post;
// FlushTable at the end) for 100,000 rows of 10 fields, C and N 30.2 alternating, on a table that
// a second dataset holds open as the converter's does; and a grid's walk reading every field's
// display text.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "dbf/create_quarry_dataset.h"
#include "dbf/quarry_dataset.h"
#include "dbf_bench_rows.h"

namespace {

constexpr int kRows = 100000;
using dbf_bench::field_names;
using dbf_bench::kFields;
using dbf_bench::sample_texts;

std::filesystem::path bench_folder() {
    auto folder =
        std::filesystem::temp_directory_path() / ("dataset_bench_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    return folder;
}

// Creates the table through the creation component, which leaves `tbl` open on it.
void create_table(const std::filesystem::path& folder, TQuarryDataSet& tbl) {
    tbl.SetDatabaseName(folder.string());
    tbl.SetTableName("bench.dbf");
    TCreateQuarryDataSet creator;
    creator.SetDBFTable(&tbl);
    creator.SetDBFType(TDBFTypes::FoxPro2);
    creator.SetAutoOverwrite(true);
    const auto names = field_names();
    for (int i = 0; i < kFields; ++i)
        creator.CreateFields().push_back(names[static_cast<std::size_t>(i)] +
                                         (i % 2 == 0 ? ";C;24;0" : ";N;30;2"));
    creator.CreateTable();
}

void fill(TQuarryDataSet& app, int rows) {
    static const auto names = field_names();
    static const auto texts = sample_texts();
    for (int r = 0; r < rows; ++r) {
        app.Edit();
        app.Append();
        for (int f = 0; f < kFields; ++f) {
            const std::size_t pick = dbf_bench::text_pick(r, f);
            app.PutFieldString(names[static_cast<std::size_t>(f)], texts[pick]);
        }
        app.Post();
    }
    app.FlushTable();
}

void BM_ConverterFillSequence(benchmark::State& state) {
    const auto folder = bench_folder();
    for (auto _ : state) {
        state.PauseTiming();
        TQuarryDataSet tbl, app;
        create_table(folder, tbl);
        app.SetDatabaseName(folder.string());
        app.SetTableName("bench.dbf");
        app.Open();
        state.ResumeTiming();
        fill(app, kRows);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_ConverterFillSequence)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GridWalkDisplayTexts(benchmark::State& state) {
    const auto folder = bench_folder();
    {
        TQuarryDataSet tbl, app;
        create_table(folder, tbl);
        app.SetDatabaseName(folder.string());
        app.SetTableName("bench.dbf");
        app.Open();
        fill(app, kRows);
    }
    std::size_t bytes = 0;
    for (auto _ : state) {
        TQuarryDataSet ds;
        ds.SetDatabaseName(folder.string());
        ds.SetTableName("bench.dbf");
        ds.Open();
        for (ds.First(); !ds.Eof(); ds.Next())
            for (int f = 0; f < ds.FieldCount(); ++f)
                bytes += ds.Fields(f).DisplayText().size();
    }
    benchmark::DoNotOptimize(bytes);
    state.SetItemsProcessed(state.iterations() * kRows);
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_GridWalkDisplayTexts)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
