// Shared string table: a reader adding one text per string cell, half of them repeats.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "workbook/string_table.h"

namespace {

void BM_AddString(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    std::vector<std::u16string> texts;
    texts.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        std::u16string s = u"客户";
        for (char c : std::to_string(i % (n / 2))) s += static_cast<char16_t>(c);
        texts.push_back(std::move(s));
    }
    for (auto _ : state) {
        TXLSStringTable table;
        for (const auto& t : texts) benchmark::DoNotOptimize(table.AddString(t));
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(n) * state.iterations());
}
BENCHMARK(BM_AddString)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
