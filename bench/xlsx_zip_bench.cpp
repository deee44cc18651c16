// ZIP and XML reading speed on the sheet of large.xlsx (100,000 rows × 10 columns, about 40 MB of
// sheet XML): inflating the entry alone, reading it node by node, and the shared strings.
// Make the input with `/usr/bin/python3 gen_inputs.py DIR large.xlsx` and run with
// BENCH_INPUT_DIR=DIR.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_support.h"
#include "xlsx/result_codes.h"
#include "xlsx/xml_reader.h"
#include "xlsx/zip_archive.h"

namespace {

std::filesystem::path input_path() {
    return bench_input("large.xlsx");
}

// Opens large.xlsx or marks the benchmark as skipped; the archive stays open for all runs.
TZipArchive* archive(benchmark::State& state) {
    static TZipArchive zip;
    if (!zip.is_open()) {
        try {
            zip.open_file(input_path());
        } catch (const XlsxError& e) {
            state.SkipWithError((input_path().string() + ": " + e.what() +
                                 " (set BENCH_INPUT_DIR to the folder of large.xlsx)")
                                    .c_str());
            return nullptr;
        }
    }
    return &zip;
}

constexpr std::u16string_view kSheet = u"xl/worksheets/sheet1.xml";
constexpr std::u16string_view kStrings = u"xl/sharedStrings.xml";

void BM_InflateSheetXml(benchmark::State& state) {
    TZipArchive* zip = archive(state);
    if (!zip) return;
    std::vector<std::uint8_t> block(TXMLScaner::kBlockSize);
    std::int64_t bytes = 0;
    for (auto _ : state) {
        auto s = zip->entry_stream(kSheet);
        while (std::size_t n = s->read(block))
            bytes += static_cast<std::int64_t>(n);
    }
    state.SetBytesProcessed(bytes);
}

// What the worksheet reader does per node: compare names, fetch the cell attributes, take the
// text of values as bytes.
void BM_ReadSheetXmlNodes(benchmark::State& state) {
    TZipArchive* zip = archive(state);
    if (!zip) return;
    std::int64_t nodes = 0;
    std::size_t checksum = 0;
    for (auto _ : state) {
        TXMLReader reader(zip->entry_stream(kSheet));
        while (reader.Read()) {
            ++nodes;
            if (reader.NodeType() == XmlNodeType::StartElement && reader.Name() == "c") {
                if (const TXMLAttribute* r = reader.Attribute("r"))
                    checksum += r->value_utf8().size();
                if (const TXMLAttribute* t = reader.Attribute("t"))
                    checksum += t->value_utf8().size();
                if (const TXMLAttribute* s = reader.Attribute("s"))
                    checksum += s->value_utf8().size();
            } else if (reader.NodeType() == XmlNodeType::Text) {
                checksum += reader.value_utf8().size();
            }
        }
    }
    benchmark::DoNotOptimize(checksum);
    state.counters["nodes"] = static_cast<double>(nodes) / static_cast<double>(state.iterations());
}

// The same, with every text and the cell reference decoded to UTF-16 as well.
void BM_ReadSheetXmlNodesWide(benchmark::State& state) {
    TZipArchive* zip = archive(state);
    if (!zip) return;
    std::size_t checksum = 0;
    for (auto _ : state) {
        TXMLReader reader(zip->entry_stream(kSheet));
        while (reader.Read()) {
            if (reader.NodeType() == XmlNodeType::StartElement && reader.Name() == "c") {
                if (const TXMLAttribute* r = reader.Attribute("r")) checksum += r->value().size();
            } else if (reader.NodeType() == XmlNodeType::Text) {
                checksum += reader.Value().size();
            }
        }
    }
    benchmark::DoNotOptimize(checksum);
}

// Passing over the whole sheet with Skip from the root element.
void BM_SkipSheetXml(benchmark::State& state) {
    TZipArchive* zip = archive(state);
    if (!zip) return;
    for (auto _ : state) {
        TXMLReader reader(zip->entry_stream(kSheet));
        while (reader.Read() && reader.NodeType() != XmlNodeType::StartElement) {
        }
        benchmark::DoNotOptimize(reader.Skip());
    }
}

void BM_ReadSharedStrings(benchmark::State& state) {
    TZipArchive* zip = archive(state);
    if (!zip) return;
    std::size_t checksum = 0;
    for (auto _ : state) {
        TXMLReader reader(zip->entry_stream(kStrings));
        while (reader.Read())
            if (reader.NodeType() == XmlNodeType::Text) checksum += reader.Value().size();
    }
    benchmark::DoNotOptimize(checksum);
}

}  // namespace

BENCHMARK(BM_InflateSheetXml)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadSheetXmlNodes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadSheetXmlNodesWide)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SkipSheetXml)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadSharedStrings)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
