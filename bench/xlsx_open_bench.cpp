// Opening large.xlsx (100,000 rows × 10 columns) into the workbook model through TXLSWorkbook's
// Open, beside the floor of the same run: inflating the sheet XML and the shared strings alone.
// The sheet part, inflated beforehand, is also read into a fresh sheet with its rows taken by the
// fast path and by the pull reader alone, to show what each costs.
// The open's peak memory is the process's peak resident size, which this benchmark reaches first
// (run it alone, with --benchmark_filter=OpenLargeXlsx, for a clean figure).
// Make the input with `/usr/bin/python3 gen_inputs.py DIR large.xlsx` and run with
// BENCH_INPUT_DIR=DIR.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "converter/format_registration.h"
#include "platform/code_page.h"
#include "workbook/result_codes.h"
#include "workbook/sheet_list.h"
#include "workbook/workbook.h"
#include "workbook/worksheet.h"
#include "xlsx/result_codes.h"
#include "xlsx/xlsx_shared_strings.h"
#include "xlsx/xlsx_sheet_reader.h"
#include "xlsx/zip_archive.h"

namespace {

std::filesystem::path input_path() {
    return bench_input("large.xlsx");
}

void BM_OpenLargeXlsx(benchmark::State& state) {
    register_workbook_formats();
    const std::u16string path = CodePage::utf8_to_utf16(input_path().string());
    std::size_t cells = 0;
    for (auto _ : state) {
        auto book = std::make_unique<TXLSWorkbook>();
        const int result = book->Open(path);
        if (result != workbook_codes::kOk) {
            state.SkipWithError((input_path().string() + ": " +
                                 workbook_codes::result_text(result) +
                                 " (set BENCH_INPUT_DIR to the folder of large.xlsx)")
                                    .c_str());
            return;
        }
        cells = book->Worksheets().Item(1)->CellStore().CellCount();
        state.PauseTiming();
        book.reset();
        state.ResumeTiming();
    }
    state.counters["cells"] = static_cast<double>(cells);
    state.counters["peak_rss_mb"] = peak_resident_mb();
}

// The floor: the two big parts inflated and nothing else.
void BM_InflateSheetAndStrings(benchmark::State& state) {
    TZipArchive zip;
    try {
        zip.open_file(input_path());
    } catch (const XlsxError& e) {
        state.SkipWithError((input_path().string() + ": " + e.what()).c_str());
        return;
    }
    std::vector<std::uint8_t> block(1 << 16);
    std::int64_t bytes = 0;
    for (auto _ : state) {
        for (std::u16string_view part : {u"xl/worksheets/sheet1.xml", u"xl/sharedStrings.xml"}) {
            auto s = zip.entry_stream(part);
            while (std::size_t n = s->read(block))
                bytes += static_cast<std::int64_t>(n);
        }
    }
    state.SetBytesProcessed(bytes);
}

std::vector<std::uint8_t> inflated(const TZipArchive& zip, std::u16string_view part) {
    std::vector<std::uint8_t> bytes;
    auto s = zip.entry_stream(part);
    std::vector<std::uint8_t> block(1 << 16);
    while (std::size_t n = s->read(block))
        bytes.insert(bytes.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(n));
    return bytes;
}

// The sheet part in memory read into a fresh sheet: argument 1 takes the fast path, 0 the pull
// reader alone. Shared strings are read once, before.
void BM_ReadSheetPart(benchmark::State& state) {
    TZipArchive zip;
    try {
        zip.open_file(input_path());
    } catch (const XlsxError& e) {
        state.SkipWithError((input_path().string() + ": " + e.what()).c_str());
        return;
    }
    const std::vector<std::uint8_t> sheet = inflated(zip, u"xl/worksheets/sheet1.xml");
    const std::vector<std::uint8_t> sst = inflated(zip, u"xl/sharedStrings.xml");
    for (auto _ : state) {
        // The texts move into the workbook's string table as the sheet asks for them, so every
        // round reads them again (outside the timing).
        state.PauseTiming();
        TXLSXSharedStrings strings;
        TXMLReader sst_reader(sst);
        strings.Read(sst_reader);
        auto book = std::make_unique<TXLSWorkbook>();
        IXLSWorksheet& target = *book->Worksheets().Add();
        state.ResumeTiming();
        TXLSXSheetContext context{*book, strings, 0, nullptr};
        context.fast_rows = state.range(0) == 1;
        TXMLReader reader(sheet);
        TXLSXSheetReader(context, target).Read(reader);
        state.PauseTiming();
        book.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(sheet.size()));
}

}  // namespace

BENCHMARK(BM_OpenLargeXlsx)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_InflateSheetAndStrings)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadSheetPart)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
