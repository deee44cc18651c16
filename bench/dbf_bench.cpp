// DBF engine: 100,000 appends of the converter's record shape (C fields and N 30.2 fields) through
// raw puts on a shared table, and reading the records back through the handler.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "dbf/dbf_builder.h"
#include "dbf/dbf_table_handler.h"
#include "dbf_bench_rows.h"

namespace {

constexpr int kRecords = 100000;
using dbf_bench::field_names;
using dbf_bench::kFields;
using dbf_bench::sample_texts;

// The process id in the name keeps two benchmark processes running at once on different files.
std::filesystem::path bench_table() {
    return std::filesystem::temp_directory_path() /
           ("dbf_bench_" + std::to_string(getpid()) + ".dbf");
}

// Five C fields of width 24 and five N fields of width 30 with 2 decimals, alternating.
void create_table(const std::filesystem::path& path) {
    DbfBuilderFox builder(path.string());
    const auto names = field_names();
    for (int i = 0; i < kFields; ++i) {
        if (i % 2 == 0)
            builder.AddField(names[static_cast<std::size_t>(i)], 'C', 24, 0);
        else
            builder.AddField(names[static_cast<std::size_t>(i)], 'N', 30, 2);
    }
    builder.WriteTable();
}

// The name and text tables are static, so they are built on the first call only and shared by
// every later call. Each record is blanked, filled field by field through put_raw and then
// appended. Example: row 0, field 1 (F2, an N field) picks (1 % 1000) × 2 + 1 = 3, which is
// "31.1". Even field indexes always pick an even slot, the "item" text, so C fields get text and N
// fields get numbers.
void append_records(const std::filesystem::path& path, int count) {
    static const auto names = field_names();
    static const auto texts = sample_texts();
    DBFObject table(path.string(), "", true, true, nullptr);
    for (int r = 0; r < count; ++r) {
        table.blank_record();
        for (int f = 0; f < kFields; ++f) {
            const std::size_t pick = dbf_bench::text_pick(r, f);
            table.put_raw(names[static_cast<std::size_t>(f)], texts[pick]);
        }
        table.append_record();
    }
}

// Table creation is paused out of the timing, so only the appends are measured, on a table made
// fresh in each pass.
void BM_AppendRawPutsShared(benchmark::State& state) {
    const auto path = bench_table();
    for (auto _ : state) {
        state.PauseTiming();
        create_table(path);
        state.ResumeTiming();
        append_records(path, kRecords);
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
    // Cleanup also removes a .fpt file beside the table if one was written;
    // std::filesystem::remove just returns false when a file is absent.
    std::filesystem::remove(path);
    std::filesystem::remove(std::filesystem::path(path).replace_extension(".fpt"));
}
BENCHMARK(BM_AppendRawPutsShared)->Unit(benchmark::kMillisecond)->UseRealTime();

// The table is built and filled once, outside the timing. The argument turns read-ahead off (0) or
// on (1). Fields are read by 1-based number. Summing the text sizes into bytes, which goes to
// DoNotOptimize, keeps the reads from being dropped.
void BM_ReadBackDisplayTexts(benchmark::State& state) {
    const auto path = bench_table();
    create_table(path);
    append_records(path, kRecords);
    const bool read_ahead = state.range(0) != 0;
    std::size_t bytes = 0;
    for (auto _ : state) {
        DBFObject table(path.string(), "", true, false, nullptr);
        table.set_read_ahead(read_ahead);
        for (table.go_to_record(kDbfFirst); !table.at_end(); table.go_to_record(kDbfNext))
            for (int f = 1; f <= kFields; ++f)
                bytes += table.display_text(f).size();
    }
    benchmark::DoNotOptimize(bytes);
    state.SetItemsProcessed(state.iterations() * kRecords);
    std::filesystem::remove(path);
}
BENCHMARK(BM_ReadBackDisplayTexts)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("read_ahead")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
