// Shared string table: a reader adding one text per string cell, half of them repeats; and the
// texts of a sheet like the shared benchmark inputs' (codes, names, Chinese place names), nearly
// all distinct and added in no particular order.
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
        for (char c : std::to_string(i % (n / 2)))
            s += static_cast<char16_t>(c);
        texts.push_back(std::move(s));
    }
    for (auto _ : state) {
        TXLSStringTable table;
        for (const auto& t : texts)
            benchmark::DoNotOptimize(table.AddString(t));
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(n) * state.iterations());
}
BENCHMARK(BM_AddString)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_AddSheetTexts(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    const std::u16string words[] = {u"alpha",   u"bravo", u"charlie", u"delta", u"echo",
                                    u"foxtrot", u"golf",  u"hotel",   u"india", u"juliet"};
    const std::u16string hanzi = u"的一是在不了有和人这中大为上个国我以要他时来用们生到作地于出";
    std::uint32_t x = 20240601;
    auto next = [&] { return x = x * 1103515245u + 12345u; };
    std::vector<std::u16string> texts;
    texts.reserve(static_cast<std::size_t>(rows) * 3);
    for (int r = 0; r < rows; ++r) {
        std::u16string code(1, static_cast<char16_t>(u'A' + next() % 26));
        for (int k = 0; k < 6; ++k)
            code += static_cast<char16_t>(u'0' + (next() >> 8) % 10);
        texts.push_back(std::move(code));
        std::u16string name;
        for (std::uint32_t k = 0, n = 1 + (next() >> 8) % 5; k < n; ++k)
            name += (k ? u" " : u"") + words[(next() >> 8) % 10];
        texts.push_back(std::move(name));
        std::u16string city;
        for (std::uint32_t k = 0, n = 2 + (next() >> 8) % 10; k < n; ++k)
            city += hanzi[(next() >> 8) % hanzi.size()];
        texts.push_back(std::move(city));
    }
    for (auto _ : state) {
        TXLSStringTable table;
        for (const auto& t : texts)
            benchmark::DoNotOptimize(table.AddString(t));
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(texts.size()) * state.iterations());
}
BENCHMARK(BM_AddSheetTexts)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
