// Reading back what the BIFF writer built: the records of a workbook stream with their stream
// offsets, the substreams they belong to, and small builders of workbook models for the tests.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "biff/biff_format.h"
#include "biff/result_codes.h"
#include "biff/xls_writer.h"
#include "platform/byte_reader.h"
#include "platform/byte_writer.h"
#include "workbook/cell_heap.h"
#include "workbook/range.h"
#include "workbook/sheet_list.h"
#include "workbook/workbook.h"

namespace written {

using Bytes = std::vector<std::uint8_t>;

struct Record {
    std::uint16_t id = 0;
    Bytes body;
    std::uint32_t offset = 0;  // stream offset of the header

    std::uint16_t u16(std::size_t at) const { return le::get_u16(body, at); }
    std::uint32_t u32(std::size_t at) const { return le::get_u32(body, at); }
    double f64(std::size_t at) const { return le::get_f64(body, at); }
};

// Every record of a stream; fails the test on a record cut short.
inline std::vector<Record> records_of(std::span<const std::uint8_t> stream) {
    std::vector<Record> out;
    std::size_t at = 0;
    while (at + 4 <= stream.size()) {
        Record r;
        r.offset = static_cast<std::uint32_t>(at);
        r.id = le::get_u16(stream, at);
        const std::size_t size = le::get_u16(stream, at + 2);
        EXPECT_LE(at + 4 + size, stream.size()) << "record cut short at " << at;
        if (at + 4 + size > stream.size()) break;
        r.body.assign(stream.begin() + static_cast<std::ptrdiff_t>(at + 4),
                      stream.begin() + static_cast<std::ptrdiff_t>(at + 4 + size));
        out.push_back(std::move(r));
        at += 4 + size;
    }
    EXPECT_EQ(at, stream.size());
    return out;
}

// A saved workbook stream without the zero bytes that pad it to a multiple of 512.
inline Bytes unpadded(Bytes stream) {
    std::size_t at = 0;
    while (at + 4 <= stream.size() && le::get_u32(stream, at) != 0)
        at += 4 + le::get_u16(stream, at + 2);
    stream.resize(std::min(at, stream.size()));
    return stream;
}

// A workbook stream cut into its substreams: [0] the globals, then one per sheet, each from its
// BOF to its EOF.
inline std::vector<std::vector<Record>> substreams(const std::vector<Record>& records) {
    std::vector<std::vector<Record>> out;
    for (const Record& r : records) {
        if (r.id == biff_record::kBof) out.emplace_back();
        if (out.empty()) continue;
        out.back().push_back(r);
    }
    return out;
}

// Builds the writer's lists for the workbook and returns the stream's substreams.
inline std::vector<std::vector<Record>> write_workbook(TXLSWorkbook& book, int format = ffBIFF8,
                                                       BiffFormulaEncoder* encoder = nullptr) {
    TXLSWriter writer(book, format, encoder);
    EXPECT_EQ(writer.WriteBiff(), biff_codes::kOk);
    return substreams(records_of(writer.StreamBytes()));
}

inline std::vector<Record> with_id(const std::vector<Record>& records, std::uint16_t id) {
    std::vector<Record> out;
    for (const Record& r : records)
        if (r.id == id) out.push_back(r);
    return out;
}

inline std::vector<std::uint16_t> ids_of(const std::vector<Record>& records) {
    std::vector<std::uint16_t> out;
    for (const Record& r : records)
        out.push_back(r.id);
    return out;
}

// The cell records of a sheet substream (everything between DIMENSIONS-less ROW/DBCELL framing
// that carries a cell position).
inline bool is_cell_record(std::uint16_t id) {
    switch (id) {
        case biff_record::kRk:
        case biff_record::kMulRk:
        case biff_record::kNumber:
        case biff_record::kLabelSst:
        case biff_record::kLabel:
        case biff_record::kBoolErr:
        case biff_record::kBlank:
        case biff_record::kMulBlank:
        case biff_record::kFormula:
            return true;
        default:
            return false;
    }
}

// Sets a value through the range interface at 0-based (row, col).
inline void put(IXLSWorksheet& sheet, int row, int col, const Variant& value) {
    sheet.Cells()->Item(row + 1, col + 1)->SetValue(value);
}

// A record body from little-endian pieces written by a lambda over ByteWriter.
template <class F>
Bytes body(F&& fill) {
    Bytes out;
    ByteWriter w(out);
    fill(w);
    return out;
}

}  // namespace written
