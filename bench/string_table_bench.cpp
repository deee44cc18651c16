// Shared string table: a reader adding one text per string cell, half of them repeats; the texts
// of a sheet like the shared benchmark inputs' (codes, names, Chinese place names), nearly all
// distinct and added in no particular order; and reading all of those back, with the heap the
// filled table takes.
#include <benchmark/benchmark.h>
#include <malloc.h>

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

// Three texts per row, as the shared large input has them.
std::vector<std::u16string> sheet_texts(int rows) {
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
    return texts;
}

std::size_t heap_in_use() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

void BM_AddSheetTexts(benchmark::State& state) {
    const auto texts = sheet_texts(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        TXLSStringTable table;
        for (const auto& t : texts)
            benchmark::DoNotOptimize(table.AddString(t));
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(texts.size()) * state.iterations());
}
BENCHMARK(BM_AddSheetTexts)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// Every text read back by index, as the conversion reads the string cells; the counters give the
// heap the filled table takes, in all and per text.
void BM_ReadSheetTexts(benchmark::State& state) {
    const auto texts = sheet_texts(static_cast<int>(state.range(0)));
    const std::size_t before = heap_in_use();
    TXLSStringTable table;
    std::vector<int> indexes;
    indexes.reserve(texts.size());
    for (const auto& t : texts)
        indexes.push_back(table.AddString(t));
    const std::size_t table_bytes = heap_in_use() - before - indexes.capacity() * sizeof(int);
    for (auto _ : state) {
        std::size_t units = 0;
        for (int index : indexes)
            units += table.GetString(index).size();
        benchmark::DoNotOptimize(units);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(indexes.size()) * state.iterations());
    state.counters["table_MB"] = static_cast<double>(table_bytes) / 1e6;
    state.counters["bytes_per_text"] =
        static_cast<double>(table_bytes) / static_cast<double>(table.UniqueCount());
}
BENCHMARK(BM_ReadSheetTexts)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
