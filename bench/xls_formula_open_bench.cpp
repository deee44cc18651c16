// Opening a 60,000-row sheet whose fourth column is one shared formula (=A+B+C of its row, a
// SHRFMLA after the first cell and a FORMULA pointing at it in every row) against the same sheet
// with the fourth column as plain numbers. Both workbooks are bare BIFF8 streams built here in
// memory, so the two runs differ only in the fourth column's records. The ratio of the two is
// the cost of keeping formulas as formulas.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "biff/xls_reader.h"
#include "converter/format_registration.h"
#include "platform/byte_writer.h"
#include "workbook/cell_heap.h"
#include "workbook/sheet_list.h"
#include "workbook/workbook.h"
#include "workbook/worksheet.h"

namespace {

constexpr int kRows = 60000;

void record(ByteWriter& w, std::uint16_t id, const std::vector<std::uint8_t>& body) {
    w.u16(id);
    w.u16(static_cast<std::uint16_t>(body.size()));
    w.bytes(body);
}

std::vector<std::uint8_t> bof(std::uint16_t type) {
    std::vector<std::uint8_t> body;
    ByteWriter b(body);
    b.u16(0x0600);
    b.u16(type);
    b.u16(0x0DBB);
    b.u16(0x07CC);
    b.u32(0);
    b.u32(0x0206);
    return body;
}

std::vector<std::uint8_t> number(int row, int col, double value) {
    std::vector<std::uint8_t> body;
    ByteWriter b(body);
    b.u16(static_cast<std::uint16_t>(row));
    b.u16(static_cast<std::uint16_t>(col));
    b.u16(15);
    b.f64(value);
    return body;
}

// A+B+C of the formula's own row, as the relative tokens of a shared formula.
const std::vector<std::uint8_t> kSharedTokens = {0x4C, 0x00, 0x00, 0xFD, 0xC0, 0x4C,
                                                 0x00, 0x00, 0xFE, 0xC0, 0x03, 0x4C,
                                                 0x00, 0x00, 0xFF, 0xC0, 0x03};

std::vector<std::uint8_t> workbook_stream(bool formulas) {
    std::vector<std::uint8_t> out;
    ByteWriter w(out);
    record(w, 0x0809, bof(0x0005));
    std::vector<std::uint8_t> sheet{0, 0, 0, 0, 0, 0, 6, 0};
    for (char c : std::string_view("Sheet1"))
        sheet.push_back(static_cast<std::uint8_t>(c));
    record(w, 0x0085, sheet);
    record(w, 0x000A, {});
    record(w, 0x0809, bof(0x0010));
    for (int row = 0; row < kRows; ++row) {
        const double a = row, b = row * 0.5, c = 7;
        record(w, 0x0203, number(row, 0, a));
        record(w, 0x0203, number(row, 1, b));
        record(w, 0x0203, number(row, 2, c));
        if (!formulas) {
            record(w, 0x0203, number(row, 3, a + b + c));
            continue;
        }
        std::vector<std::uint8_t> body = number(row, 3, a + b + c);
        ByteWriter f(body);
        f.u16(0x0008);  // shared
        f.u32(0);
        f.u16(5);
        f.u8(0x01);  // the shared formula's first cell
        f.u16(0);
        f.u16(3);
        record(w, 0x0006, body);
        if (row == 0) {
            std::vector<std::uint8_t> shared;
            ByteWriter s(shared);
            s.u16(0);
            s.u16(kRows - 1);
            s.u8(3);
            s.u8(3);
            s.u8(0);
            s.u8(255);
            s.u16(static_cast<std::uint16_t>(kSharedTokens.size()));
            s.bytes(kSharedTokens);
            record(w, 0x04BC, shared);
        }
    }
    record(w, 0x000A, {});
    return out;
}

void open(benchmark::State& state, bool formulas) {
    register_workbook_formats();
    const std::vector<std::uint8_t> stream = workbook_stream(formulas);
    std::size_t formula_cells = 0;
    for (auto _ : state) {
        auto book = std::make_unique<TXLSWorkbook>();
        TXLSReader reader(*book, u"");
        if (reader.read_bytes(stream) != 1) {
            state.SkipWithError("the workbook did not read");
            return;
        }
        state.PauseTiming();
        IXLSWorksheet* sheet = book->Worksheets().Item(1);
        formula_cells = sheet->CellFormula(kRows - 1, 3) ? 1 : 0;
        book.reset();
        state.ResumeTiming();
    }
    state.counters["last_cell_is_formula"] = static_cast<double>(formula_cells);
}

void BM_OpenPlainFourthColumn(benchmark::State& state) {
    open(state, false);
}
BENCHMARK(BM_OpenPlainFourthColumn)->Unit(benchmark::kMillisecond);

void BM_OpenSharedFormulaFourthColumn(benchmark::State& state) {
    open(state, true);
}
BENCHMARK(BM_OpenSharedFormulaFourthColumn)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
