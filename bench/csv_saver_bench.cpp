// Writing a used range as CSV: 100,000 rows of 10 mixed cells (numbers, ASCII and Chinese text,
// dates, blanks), as the converter does once per conversion; and the number text alone.
#include <benchmark/benchmark.h>

#include <sstream>

#include "platform/variant_text.h"
#include "textexport/csv_saver.h"

namespace {

Variant make_range(int rows) {
    VariantArray a(0, rows, 0, 10);
    for (int r = 0; r < rows; ++r) {
        a.at(r, 0) = Variant(std::int32_t{r + 1});
        a.at(r, 1) = Variant(r * 1.25 + 0.001);
        a.at(r, 2) = Variant(u"item " + std::u16string(1, static_cast<char16_t>(u'A' + r % 26)));
        a.at(r, 3) = Variant(r % 3 == 0 ? u"上海市浦东新区" : u"北京");
        a.at(r, 4) = Variant::date_time(40000.0 + r % 5000);
        a.at(r, 5) = Variant(r % 2 == 0);
        a.at(r, 6) = r % 4 == 0 ? Variant::null() : Variant(r / 7.0);
        a.at(r, 7) = Variant(u"plain");
        a.at(r, 8) = Variant(123456789.0 * r);
        a.at(r, 9) = Variant(u"with \"quote\"");
    }
    return Variant(std::move(a));
}

// The output stream is made anew in each pass, so bytes holds one pass's CSV size; multiplying it
// by the iteration count assumes every pass writes the same text. Items are cells, ten per row.
void BM_CsvAnsi(benchmark::State& state) {
    const Variant range = make_range(static_cast<int>(state.range(0)));
    TXLSCSVSaver saver;
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::ostringstream out;
        benchmark::DoNotOptimize(saver.SaveToStream(out, range));
        bytes = out.str().size();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
    state.SetItemsProcessed(state.range(0) * 10 * state.iterations());
}
BENCHMARK(BM_CsvAnsi)->Arg(100000)->Unit(benchmark::kMillisecond);

// Same range and loop as the default saver, but the saver is built with true; no byte count is
// kept for this one.
void BM_CsvUnicode(benchmark::State& state) {
    const Variant range = make_range(static_cast<int>(state.range(0)));
    TXLSCSVSaver saver(true);
    for (auto _ : state) {
        std::ostringstream out;
        benchmark::DoNotOptimize(saver.SaveToStream(out, range));
    }
    state.SetItemsProcessed(state.range(0) * 10 * state.iterations());
}
BENCHMARK(BM_CsvUnicode)->Arg(100000)->Unit(benchmark::kMillisecond);

// Each call gets a new value: v grows by 1.37 per pass, so after three passes it is 0.001 + 3 ×
// 1.37 = 4.111.
void BM_NumberText(benchmark::State& state) {
    double v = 0.001;
    for (auto _ : state) {
        benchmark::DoNotOptimize(number_text(v));
        v += 1.37;
    }
}
BENCHMARK(BM_NumberText);

}  // namespace

BENCHMARK_MAIN();
