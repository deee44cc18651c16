/*
 * Writes one worksheet's cell table into the cells output list, in blocks of up to 32 rows taken
 * from the sheet's row information. Build splits the rows into blocks. Each block writes all its
 * ROW records first, then each row's cells in column order, then a DBCELL holding offsets back
 * into the block. While cells are written, consecutive RK numbers and consecutive blanks are held
 * in two run buffers. A gap in columns, a cell of another kind or the row's end flushes a run as
 * one record or as a MULRK/MULBLANK. The cells written widen the written bounds, each DBCELL
 * position goes to the index, and merged areas and the highest row outline level are gathered for
 * the sheet's other records.
 */
#include "biff/writer_cells.h"

#include <algorithm>

#include "biff/biff_format.h"
#include "biff/formula_encoder.h"
#include "biff/xls_writer.h"
#include "workbook/cell_formats.h"
#include "workbook/cell_heap.h"
#include "workbook/cell_value.h"
#include "workbook/result_codes.h"
#include "workbook/string_table.h"
#include "workbook/workbook.h"

namespace biff_writer {

namespace {

// Rows per block; it matches the 32 slots of TXLSDBCell's flagged and first_cell arrays, so a
// row's slot (row minus the block's first row) stays below 32.
constexpr int kRowsPerBlock = 32;
constexpr std::uint32_t kRowRecordSize = 20;  // header and 16-byte body
// The XF written in a ROW record whose row has no format of its own.
constexpr std::uint16_t kDefaultRowXF = 15;
// Subtracted from date values when the workbook counts from 1904; values below it become 0.
constexpr double kDays1900To1904 = 1462;
// The longest text, in UTF-16 units, written as a formula's STRING result; longer results are cut
// to it.
constexpr std::size_t kMaxStringResult = 32767;

// True for the seven codes listed. It is used both on an evaluation's result code and on an error
// value, to decide whether that value goes out as a cell error.
bool is_error_code(std::int64_t code) {
    switch (code) {
        case 0x00:
        case 0x07:
        case 0x0F:
        case 0x17:
        case 0x1D:
        case 0x24:
        case 0x2A:
            return true;
        default:
            return false;
    }
}

// A record of a text with a 16-bit character count and the option byte 1, continued in
// CONTINUE records between characters, each continuation starting with its option byte again.
void add_text_record(OutputList& list, std::uint16_t id, std::u16string_view text) {
    // The first record holds 3 header bytes and 2 bytes per character, and each continuation holds
    // 1 option byte and 2 per character. With a limit of 100, the first record takes 48 characters
    // (99 bytes) and each CONTINUE takes 49.
    const std::size_t limit = list.limit();
    const std::size_t first = std::min(text.size(), (limit - 3) / 2);
    RecordBuilder r(id, 3 + 2 * first);
    r.u16(static_cast<std::uint32_t>(text.size())).u8(1).text16(text.substr(0, first));
    list.add(r);
    for (text = text.substr(first); !text.empty();) {
        const std::size_t part = std::min(text.size(), (limit - 1) / 2);
        RecordBuilder more(biff_record::kContinue, 1 + 2 * part);
        more.u8(1).text16(text.substr(0, part));
        list.add(more);
        text = text.substr(part);
    }
}

}  // namespace

// Positions beyond kMaxBlocks are dropped, but those blocks still widen the row range. A block
// that flagged no row (-1) adds only its position.
void TXLSDBCellIndex::add(std::uint32_t position, int first_flagged_row, int last_flagged_row) {
    if (positions.size() < kMaxBlocks) positions.push_back(position);
    if (first_flagged_row < 0) return;
    if (first_row < 0 || first_flagged_row < first_row) first_row = first_flagged_row;
    last_row = std::max(last_row, last_flagged_row);
}

// The first call sets all four values, because -1 would otherwise win every std::min; later calls
// only widen.
void WrittenBounds::add(int row, int first_column, int last_column) {
    if (first_row < 0) {
        first_row = last_row = row;
        first_col = first_column;
        last_col = last_column;
        return;
    }
    first_row = std::min(first_row, row);
    last_row = std::max(last_row, row);
    first_col = std::min(first_col, first_column);
    last_col = std::max(last_col, last_column);
}

CellTableWriter::CellTableWriter(const WriterContext& context, IXLSWorksheet& sheet,
                                 OutputList& cells)
    : context_(context), sheet_(sheet), heap_(sheet.CellStore()), cells_(cells) {}

// Nothing is written when the sheet has no row information or its first such row lies past the
// version's last row. Blocks start at the first row, not at multiples of 32. For example, rows 5
// to 70 give blocks 5–36, 37–68 and 69–70.
void CellTableWriter::Build() {
    const TXLSRowInfoList& rows = sheet_.RowInfo();
    const int first = rows.FirstRow();
    if (first < 0 || first > context_.last_row()) return;
    const int last = std::min(rows.LastRow(), context_.last_row());
    for (int block_first = first; block_first <= last; block_first += kRowsPerBlock)
        write_block(block_first, std::min(block_first + kRowsPerBlock - 1, last));
}

// All ROW records of the block precede its cell records. Both loops visit only rows that have row
// information (NextRow), so rows without it get neither a ROW record nor cells.
void CellTableWriter::write_block(int first_row, int last_row) {
    const TXLSRowInfoList& rows = sheet_.RowInfo();
    TXLSDBCell block;
    block.first_row = first_row;
    block.start = cells_.length();
    for (int row = rows.NextRow(first_row); row >= 0 && row <= last_row;
         row = rows.NextRow(row + 1))
        write_row_record(row, *rows.Find(row));
    for (int row = rows.NextRow(first_row); row >= 0 && row <= last_row;
         row = rows.NextRow(row + 1)) {
        // first_cell is taken before the row's cells are written, so it is the position of the
        // row's first cell record; end_block turns these into DBCELL offsets.
        const std::size_t slot = static_cast<std::size_t>(row - first_row);
        block.flagged[slot] = true;
        block.first_cell[slot] = cells_.length();
        ++block.flagged_count;
        if (block.first_flagged_row < 0) block.first_flagged_row = row;
        block.last_flagged_row = row;
        write_row_cells(row);
    }
    block.last_row = last_row;
    end_block(block);
}

// The outline level keeps the low 3 bits. Bit 0x0010 is set when a neighbour row differs in level,
// and a neighbour without row information counts as level 0.
void CellTableWriter::write_row_record(int row, const TXLSRowInfo& info) {
    const TXLSRowInfoList& rows = sheet_.RowInfo();
    auto level_of = [&rows](int r) {
        const TXLSRowInfo* other = rows.Find(r);
        return other ? other->OutlineLevel & 0x07 : 0;
    };
    const int level = info.OutlineLevel & 0x07;
    max_row_level_ = std::max(max_row_level_, level);
    std::uint32_t options = 0x0100U | static_cast<std::uint32_t>(level);
    if (info.HasFormat) options |= 0x0080U;
    if (info.Hidden) options |= 0x0020U;
    if (info.HeightSet && info.CustomHeight && !info.Hidden) options |= 0x0040U;
    // For example, a level-1 row below a row of level 0 gets 0x0010, while a level-1 row between
    // two level-1 rows does not.
    if (level != level_of(row - 1) || level != level_of(row + 1)) options |= 0x0010U;

    // Columns are cut to 255, and the end column is one past the last used column. For example, a
    // LastUsedCol of 300 gives 256; a row with no used column gives 0 and 0.
    const int first_col = info.FirstUsedCol < 0 ? 0 : std::min<int>(info.FirstUsedCol, kLastColumn);
    const int end_col = info.LastUsedCol < 0 ? 0 : std::min<int>(info.LastUsedCol, kLastColumn) + 1;
    // Only the low 12 bits of the XF are written. A row without a format gets kDefaultRowXF, and
    // 255 stands for the height when none is set.
    const std::uint32_t xf =
        info.HasFormat
            ? static_cast<std::uint32_t>(context_.workbook.Styles().XFOutputIndex(info.XF))
            : kDefaultRowXF;
    RecordBuilder r(biff_record::kRow, 16);
    r.u16(static_cast<std::uint32_t>(row))
        .u16(static_cast<std::uint32_t>(first_col))
        .u16(static_cast<std::uint32_t>(end_col))
        .u16(info.HeightSet ? info.Height : 255U)
        .u16(0)
        .u16(0)
        .u16(options)
        .u16(xf & 0x0FFF);
    cells_.add(r);
}

// The walk stops at the first cell beyond column 255. A run is flushed whenever the next cell is
// not in the very next column, because MULRK and MULBLANK cover consecutive columns only. For
// example, with columns 2, 3 and 5 the runs are flushed after column 3. The final flush ends
// whatever run the row's last cell left open.
void CellTableWriter::write_row_cells(int row) {
    TXLSCellRef* cell = heap_.FirstCellInRow(row);
    while (cell && cell->Col <= kLastColumn) {
        write_cell(*cell);
        TXLSCellRef* next = heap_.NextCellInRow(*cell);
        if (!next || next->Col != cell->Col + 1) flush_runs(row);
        cell = next;
    }
    flush_runs(row);
}

std::uint16_t CellTableWriter::xf_of(const TXLSCellRef& cell) const {
    return static_cast<std::uint16_t>(context_.workbook.Styles().XFOutputIndex(cell.XF) & 0xFFFF);
}

// For a number cell, the format decides whether it is a date: the cell's own XF when positive,
// else the XF the sheet gives its row and column. For example, 45000 in a 1904 workbook becomes
// 43538.
double CellTableWriter::corrected(const TXLSCellRef& cell, double value, bool is_date) {
    if (!context_.workbook.Date1904()) return value;
    if (!is_date) {
        const int row = static_cast<int>(cell.Row);
        const int xf = cell.XF > 0 ? cell.XF : sheet_.GetCellXF(row, cell.Col);
        if (!context_.workbook.Styles().IsDateFormat(xf)) return value;
    }
    return value < kDays1900To1904 ? 0 : value - kDays1900To1904;
}

// A run is flushed before another kind of cell is written, so records stay in column order. An RK
// number first flushes the blank run, and a blank first flushes the RK run.
void CellTableWriter::write_cell(TXLSCellRef& cell) {
    const int row = static_cast<int>(cell.Row);
    // Merged cells never join a run, so any open run is flushed before them.
    if (cell.Merged) {
        flush_runs(row);
        write_merged_cell(cell);
        return;
    }
    if (cell.Kind == ckNumber) {
        std::uint32_t rk = 0;
        const double value = corrected(cell, cell.Number, false);
        // A number that cannot be encoded as RK goes out as its own NUMBER record, after both runs
        // are flushed.
        if (encode_rk(value, rk)) {
            flush_blank_run(row);
            rk_run_.push_back({cell.Col, xf_of(cell), rk});
        } else {
            flush_runs(row);
            write_number(row, cell.Col, xf_of(cell), value);
        }
        return;
    }
    if (cell.Kind == ckBlank) {
        flush_rk_run(row);
        blank_run_.push_back({cell.Col, xf_of(cell)});
        return;
    }
    flush_runs(row);
    write_single(cell);
}

// The top-left cell writes its own record. Every other cell of the area is written as a BLANK.
void CellTableWriter::write_merged_cell(TXLSCellRef& cell) {
    const int row = static_cast<int>(cell.Row);
    if (heap_.IsMergeMaster(cell)) {
        write_single(cell);
        // The area is cut at the sheet's last row and column.
        const long long area_last_row =
            static_cast<long long>(row) + std::max(heap_.MergeRows(cell), 1) - 1;
        const int last_row =
            static_cast<int>(std::min<long long>(area_last_row, context_.last_row()));
        const int last_col =
            std::min(cell.Col + std::max(heap_.MergeCols(cell), 1) - 1, kLastColumn);
        // Only areas that still span more than one cell after the cut are kept.
        if (last_row > row || last_col > cell.Col)
            merged_.push_back({row, cell.Col, last_row, last_col});
        return;
    }
    // Every other cell of the area is written in its own row as a BLANK: with its own format,
    // else with the area's.
    std::uint16_t xf = xf_of(cell);
    if (cell.XF <= 0) {
        if (const TXLSCellRef* master = heap_.MergeMaster(cell)) xf = xf_of(*master);
    }
    write_blank(row, cell.Col, xf);
}

void CellTableWriter::write_single(TXLSCellRef& cell) {
    const int row = static_cast<int>(cell.Row);
    const std::uint16_t xf = xf_of(cell);
    switch (cell.Kind) {
        case ckNumber: {
            const double value = corrected(cell, cell.Number, false);
            std::uint32_t rk = 0;
            // An RK value is pushed and flushed at once, so it comes out as a single RK record
            // rather than joining a run.
            if (encode_rk(value, rk)) {
                rk_run_.push_back({cell.Col, xf, rk});
                flush_rk_run(row);
            } else {
                write_number(row, cell.Col, xf, value);
            }
            break;
        }
        case ckDate:  // dates are never written as RK
            write_number(row, cell.Col, xf, corrected(cell, cell.Number, true));
            break;
        case ckString:
            write_string(cell, xf);
            break;
        case ckBoolean:
            write_boolean(row, cell.Col, xf, cell.Number > 0);
            break;
        case ckFormula:
            write_formula(cell, xf);
            break;
        case ckBlank:
            write_blank(row, cell.Col, xf);
            break;
    }
}

void CellTableWriter::write_number(int row, int col, std::uint16_t xf, double value) {
    RecordBuilder r(biff_record::kNumber, 14);
    r.u16(static_cast<std::uint32_t>(row)).u16(static_cast<std::uint32_t>(col)).u16(xf).f64(value);
    cells_.add(r);
    bounds_.add(row, col, col);
}

void CellTableWriter::write_string(const TXLSCellRef& cell, std::uint16_t xf) {
    const int row = static_cast<int>(cell.Row);
    const TXLSStringTable& strings = context_.workbook.Strings();
    // BIFF8 refers to the string's entry in the shared string table. BIFF5 writes the text itself
    // as a LABEL, with CRs for line breaks and cut to 255 bytes of the code page.
    if (context_.biff8) {
        const int number = strings.WriteIndexOf(cell.StringIndex);
        if (number < 0) return;  // a string cell whose text left the table has nothing to say
        RecordBuilder r(biff_record::kLabelSst, 10);
        r.u16(static_cast<std::uint32_t>(row))
            .u16(cell.Col)
            .u16(xf)
            .u32(static_cast<std::uint32_t>(number));
        cells_.add(r);
    } else {
        const std::string text = eight_bit_text(
            carriage_returns(strings.GetString(cell.StringIndex)), context_.code_page, 255);
        RecordBuilder r(biff_record::kLabel, 8 + text.size());
        r.u16(static_cast<std::uint32_t>(row))
            .u16(cell.Col)
            .u16(xf)
            .u16(static_cast<std::uint32_t>(text.size()))
            .text8(text);
        cells_.add(r);
    }
    bounds_.add(row, cell.Col, cell.Col);
}

void CellTableWriter::write_boolean(int row, int col, std::uint16_t xf, bool value) {
    RecordBuilder r(biff_record::kBoolErr, 8);
    r.u16(static_cast<std::uint32_t>(row))
        .u16(static_cast<std::uint32_t>(col))
        .u16(xf)
        .u8(value ? 1 : 0)
        .u8(0);
    cells_.add(r);
    bounds_.add(row, col, col);
}

void CellTableWriter::write_blank(int row, int col, std::uint16_t xf) {
    RecordBuilder r(biff_record::kBlank, 6);
    r.u16(static_cast<std::uint32_t>(row)).u16(static_cast<std::uint32_t>(col)).u16(xf);
    cells_.add(r);
    bounds_.add(row, col, col);
}

void CellTableWriter::write_formula(TXLSCellRef& cell, std::uint16_t xf) {
    BiffFormulaEncoder* encoder = context_.encoder;
    IXLSCompiledFormula* formula = heap_.Formula(cell);
    if (!formula) return;
    const int row = static_cast<int>(cell.Row);
    std::vector<std::uint8_t> tokens;
    // Without an encoder, on a failed encoding or with fewer than 2 token bytes, the cell keeps
    // only its value as a plain cell record.
    if (!encoder || !encoder->EncodeCellFormula(*formula, cell.Col, row, tokens) ||
        tokens.size() < 2) {
        write_formula_value(cell, *formula, xf);
        return;
    }

    Variant value;
    const int result = evaluate_formula(sheet_, *formula, row, cell.Col, value);
    // An error value from a successful evaluation is taken first; a failed evaluation whose own
    // code is an error code replaces it.
    std::int64_t error = -1;
    if (result == 1 && value.kind() == Variant::Kind::Error) error = value.integer();
    if (result != workbook_codes::kOk && is_error_code(result)) error = result;

    // 20 bytes precede the tokens: row, column and XF (6), the 8-byte result, the 2-byte option
    // word and 4 zero bytes.
    RecordBuilder r(biff_record::kFormula, 20 + tokens.size());
    r.u16(static_cast<std::uint32_t>(row)).u16(cell.Col).u16(xf);
    bool no_result = false;
    std::u16string text;
    // A non-number result fills the 8 result bytes as kind, 0, value byte, three zeros and 0xFFFF.
    // The kinds used here are 0 for a string, 1 for a boolean, 2 for an error and 3 for an empty
    // result.
    auto special = [&r](std::uint32_t kind, std::uint32_t byte) {
        r.u8(kind).u8(0).u8(byte).u8(0).u8(0).u8(0).u16(0xFFFF);
    };
    if (error >= 0 && is_error_code(error)) {
        special(2, static_cast<std::uint32_t>(error));
    } else if (result != workbook_codes::kOk) {
        r.f64(0);
        no_result = true;
    } else if (value.kind() == Variant::Kind::Boolean) {
        special(1, value.boolean() ? 1 : 0);
    } else if (value.kind() == Variant::Kind::DateTime) {
        r.f64(corrected(cell, value.to_double(), true));
    } else if (value.is_number()) {
        r.f64(corrected(cell, value.to_double(), false));
    } else if (value.is_empty() || value.is_null() ||
               (value.is_string() && value.string().empty())) {
        // BIFF5 has no empty-result form here, so it writes 0.
        if (context_.biff8)
            special(3, 0);
        else
            r.f64(0);
    } else if (value.is_string()) {
        special(0, 0);
        // The text result as it is: readers take it as the cell's value, line breaks included.
        text = value.string();
    } else {
        r.f64(0);
        no_result = true;
    }
    // The option word is 2 when the evaluation gave no usable result, else 0.
    r.u16(no_result ? 2 : 0).u32(0).bytes(tokens);
    cells_.add(r);
    bounds_.add(row, cell.Col, cell.Col);

    std::vector<std::uint8_t> array_body;
    // An ARRAY record, when the encoder produces one, follows the FORMULA record and precedes any
    // STRING record.
    if (encoder->EncodeArrayRecord(*formula, array_body)) {
        RecordBuilder array(biff_record::kArray, array_body.size());
        array.bytes(array_body);
        cells_.add(array);
    }
    // A STRING record follows only for a non-empty text result. BIFF8 splits it into CONTINUE
    // records at the list's limit; BIFF5 writes it as 8-bit text cut to 0xFFFF bytes.
    if (!text.empty()) {
        text.resize(std::min(text.size(), kMaxStringResult));
        if (context_.biff8) {
            add_text_record(cells_, biff_record::kString, text);
        } else {
            const std::string bytes = eight_bit_text(text, context_.code_page, 0xFFFF);
            RecordBuilder s(biff_record::kString, 2 + bytes.size());
            s.u16(static_cast<std::uint32_t>(bytes.size())).text8(bytes);
            cells_.add(s);
        }
    }
}

void CellTableWriter::write_formula_value(TXLSCellRef& cell, IXLSCompiledFormula& formula,
                                          std::uint16_t xf) {
    const int row = static_cast<int>(cell.Row);
    Variant value;
    const int result = evaluate_formula(sheet_, formula, row, cell.Col, value);
    // A failed evaluation writes a BOOLERR error cell when its code is an error code; any other
    // failure writes no record at all. The second byte 1 marks an error, against 0 for a boolean.
    if (result != 1) {
        if (!is_error_code(result)) return;  // nothing to show
        RecordBuilder r(biff_record::kBoolErr, 8);
        r.u16(static_cast<std::uint32_t>(row))
            .u16(cell.Col)
            .u16(xf)
            .u8(static_cast<std::uint32_t>(result))
            .u8(1);
        cells_.add(r);
        bounds_.add(row, cell.Col, cell.Col);
        return;
    }
    if (value.kind() == Variant::Kind::Boolean) {
        write_boolean(row, cell.Col, xf, value.boolean());
    } else if (value.kind() == Variant::Kind::DateTime) {
        write_number(row, cell.Col, xf, corrected(cell, value.to_double(), true));
    } else if (value.is_number()) {
        write_number(row, cell.Col, xf, corrected(cell, value.to_double(), false));
    } else if (value.is_string() && !value.string().empty()) {
        // A LABEL record: its text is not in the shared string table.
        const std::u16string text = carriage_returns(value.string()).substr(0, 255);
        // A BIFF8 LABEL carries 16-bit characters after the option byte 1: 9 bytes plus 2 per
        // character.
        if (context_.biff8) {
            RecordBuilder r(biff_record::kLabel, 9 + 2 * text.size());
            r.u16(static_cast<std::uint32_t>(row))
                .u16(cell.Col)
                .u16(xf)
                .u16(static_cast<std::uint32_t>(text.size()))
                .u8(1)
                .text16(text);
            cells_.add(r);
        } else {
            const std::string bytes = eight_bit_text(text, context_.code_page, 255);
            RecordBuilder r(biff_record::kLabel, 8 + bytes.size());
            r.u16(static_cast<std::uint32_t>(row))
                .u16(cell.Col)
                .u16(xf)
                .u16(static_cast<std::uint32_t>(bytes.size()))
                .text8(bytes);
            cells_.add(r);
        }
        bounds_.add(row, cell.Col, cell.Col);
    } else {
        // An empty string, an empty value or any other kind is written as a BLANK.
        write_blank(row, cell.Col, xf);
    }
}

// One cell gives an RK record. Several give a MULRK of row, first column, one XF-and-RK pair of 6
// bytes per cell and the last column; three cells make 24 bytes.
void CellTableWriter::flush_rk_run(int row) {
    if (rk_run_.empty()) return;
    const RkCell& first = rk_run_.front();
    if (rk_run_.size() == 1) {
        RecordBuilder r(biff_record::kRk, 10);
        r.u16(static_cast<std::uint32_t>(row))
            .u16(static_cast<std::uint32_t>(first.col))
            .u16(first.xf)
            .u32(first.rk);
        cells_.add(r);
    } else {
        RecordBuilder r(biff_record::kMulRk, 6 + 6 * rk_run_.size());
        r.u16(static_cast<std::uint32_t>(row)).u16(static_cast<std::uint32_t>(first.col));
        for (const RkCell& c : rk_run_)
            r.u16(c.xf).u32(c.rk);
        r.u16(static_cast<std::uint32_t>(rk_run_.back().col));
        cells_.add(r);
    }
    bounds_.add(row, first.col, rk_run_.back().col);
    rk_run_.clear();
}

void CellTableWriter::flush_blank_run(int row) {
    if (blank_run_.empty()) return;
    const BlankCell& first = blank_run_.front();
    // A lone blank goes through write_blank, which also widens the bounds. A MULBLANK widens them
    // over its whole column range.
    if (blank_run_.size() == 1) {
        // A lone blank cell with the default format says nothing.
        if (first.xf != 0) write_blank(row, first.col, first.xf);
    } else {
        // Row, first column, one XF per cell and the last column: 6 bytes plus 2 per cell.
        RecordBuilder r(biff_record::kMulBlank, 6 + 2 * blank_run_.size());
        r.u16(static_cast<std::uint32_t>(row)).u16(static_cast<std::uint32_t>(first.col));
        for (const BlankCell& c : blank_run_)
            r.u16(c.xf);
        r.u16(static_cast<std::uint32_t>(blank_run_.back().col));
        cells_.add(r);
        bounds_.add(row, first.col, blank_run_.back().col);
    }
    blank_run_.clear();
}

void CellTableWriter::end_block(TXLSDBCell& block) {
    // The DBCELL begins with its distance from the block's first ROW record. For example, a block
    // starting at 1000 whose DBCELL lands at 1500 writes 500.
    block.dbcell_position = cells_.length();
    index_.add(block.dbcell_position, block.first_flagged_row, block.last_flagged_row);
    RecordBuilder r(biff_record::kDbCell, 4 + 2 * static_cast<std::size_t>(block.flagged_count));
    r.u32(block.dbcell_position - block.start);
    // The first offset counts from the second ROW record of the block (its start + 20), each
    // later one from the previous row's first cell. An offset that does not fit in 16 bits ends
    // the usable offsets of the block: it and every later one are written as 0.
    std::uint32_t previous = block.start + kRowRecordSize;
    bool overflow = false;
    for (std::size_t slot = 0; slot < block.flagged.size(); ++slot) {
        if (!block.flagged[slot]) continue;
        const std::uint32_t cell = block.first_cell[slot];
        // For example, with three ROW records from position 1000, the first cell record sits at
        // 1060. Its offset counts from 1020, giving 40.
        const std::uint32_t offset = cell >= previous ? cell - previous : 0;
        previous = cell;
        if (offset > 0xFFFF) overflow = true;
        r.u16(overflow ? 0 : offset);
    }
    cells_.add(r);
}

}  // namespace biff_writer
