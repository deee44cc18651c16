/*
 * Reads one worksheet part into an IXLSWorksheet: handle sends each known element to its reader,
 * and read_sheet_data turns rows and cells into Records that a CellPipeline stores on a worker
 * thread, batch by batch. Rows of a common shape are scanned straight from the XML reader's buffer
 * by scan_, the rest go through the pull reader, and both paths pass through begin_row,
 * begin_cell, begin_formula and add_cell, which keep the current row and column. On the worker,
 * store_batch resolves shared-string positions through context_.strings, applies cell formats,
 * moves 1904 date serials, and compiles formulas when context_.calculator is set. Shared-formula
 * masters and array ranges are kept for one part only.
 */
#include "xlsx/xlsx_sheet_reader.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <stop_token>
#include <thread>

#include "platform/date_time.h"
#include "workbook/cell_formats.h"
#include "workbook/cell_value.h"
#include "workbook/header_sections.h"
#include "workbook/range.h"
#include "workbook/string_table.h"
#include "workbook/workbook.h"
#include "workbook/worksheet.h"
#include "xlsx/cell_reference.h"
#include "xlsx/result_codes.h"
#include "xlsx/xlsx_shared_strings.h"
#include "xlsx/xlsx_styles_reader.h"

using namespace xml_access;

namespace {

// Days between the 1904 and the 1900 date systems.
constexpr double kDate1904Offset = 1462;

std::string_view utf8_or(const TXMLReader& reader, std::string_view name,
                         std::string_view fallback) {
    const TXMLAttribute* a = reader.Attribute(name);
    return a ? a->value_utf8() : fallback;
}

[[noreturn]] void bad_reference(std::string_view what) {
    throw XlsxError(xlsx_codes::kBadCellReference, std::string(what));
}

// The BIFF code of an error value's text.
std::int32_t error_code(std::string_view text) {
    constexpr std::pair<std::string_view, std::int32_t> kErrors[] = {
        {"#NULL!", 0x00}, {"#DIV/0!", 0x07}, {"#VALUE!", 0x0F}, {"#REF!", 0x17},
        {"#NAME?", 0x1D}, {"#NUM!", 0x24},   {"#N/A", 0x2A},    {"#GETTING_DATA", 0x2B}};
    for (const auto& [name, code] : kErrors)
        if (text == name) return code;
    // Any text not in the table gets the same code as "#N/A".
    return 0x2A;
}

// An ISO 8601 date with an optional time ("2023-03-15", "2023-03-15T12:30:00.5", a zone suffix
// ignored) as a date-time number; false for any other text.
bool parse_iso_date(std::string_view text, double& serial) {
    // Reads exactly `digits` decimal digits at i and moves i past them only on success; a short
    // text or a non-digit fails without moving it.
    auto number = [&](std::size_t& i, std::size_t digits, int& out) {
        if (i + digits > text.size()) return false;
        out = 0;
        for (std::size_t k = 0; k < digits; ++k) {
            const char c = text[i + k];
            if (c < '0' || c > '9') return false;
            out = out * 10 + (c - '0');
        }
        i += digits;
        return true;
    };
    std::size_t i = 0;
    CivilDate date;
    // "2023-03-15T12:30:00.5" gives year 2023, month 3, day 15, then hour 12, minute 30, second 0
    // and, from ".5", 500 milliseconds.
    if (!number(i, 4, date.year) || i >= text.size() || text[i++] != '-' ||
        !number(i, 2, date.month) || i >= text.size() || text[i++] != '-' ||
        !number(i, 2, date.day) || !is_valid_date(date))
        return false;
    TimeOfDay time;
    if (i < text.size() && text[i] == 'T') {
        ++i;
        if (!number(i, 2, time.hour) || i >= text.size() || text[i++] != ':' ||
            !number(i, 2, time.minute))
            return false;
        if (i < text.size() && text[i] == ':') {
            ++i;
            if (!number(i, 2, time.second)) return false;
            if (i < text.size() && text[i] == '.') {
                ++i;
                // Fraction digits weigh 100, 10 and 1 milliseconds; from the fourth on the scale
                // is 0, so ".1259" gives 125.
                int scale = 100;
                while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
                    time.millisecond += (text[i] - '0') * scale;
                    scale /= 10;
                    ++i;
                }
            }
        }
        // An hour of 24 passes; a larger hour, or minutes or seconds over 59, rejects the text.
        if (time.hour > 24 || time.minute > 59 || time.second > 59) return false;
    }
    // Only the end of the text or a zone marker may follow, and nothing after the marker is read:
    // "2023-03-15+01:00" is taken as that day at midnight.
    if (i < text.size() && text[i] != 'Z' && text[i] != '+' && text[i] != '-') return false;
    serial = encode_date_time(date, time);
    return true;
}

bool is_blank(std::string_view text) {
    // Empty text counts as blank as well.
    return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

double number_of(std::string_view text) {
    double value = 0;
    if (!parse_xml_double(text, value))
        throw XlsxError(xlsx_codes::kNotAFloat,
                        "'" + std::string(text) + "' is not a valid floating point value");
    return value;
}

int integer_of(std::string_view text) {
    int value = 0;
    if (!parse_xml_integer(text, value))
        throw XlsxError(xlsx_codes::kNotAnInteger,
                        "'" + std::string(text) + "' is not a valid integer value");
    return value;
}

// A column width in characters as the model's unit: first rounded up to 1/256 of what fits in
// whole pixels of a 7-pixel character, then whole part w and fraction f: w = 0 gives f × 256 ×
// 1.8, otherwise w × 256 + f × 256 + 182 (the padding of a column).
std::uint16_t column_width_units(double width) {
    // Width 8.43: (59.01 - 5) / 7 × 256 = 1975.2, ceiling 1976, so 7 and 184/256; units 7 × 256 +
    // 184 + 182 = 2158. Width 1: 73.1 rounds up to 74, whole 0, so round(74 × 1.8) = 133.
    const double rounded = std::ceil((width * 7 - 5) / 7 * 256) / 256;
    const double whole = std::trunc(rounded);
    const double fraction = std::round((rounded - whole) * 256);
    const double units = whole == 0 ? std::round(fraction * 1.8) : whole * 256 + fraction + 182;
    // Very narrow widths come out negative and are clamped to 0; very wide ones stop at 65535.
    return static_cast<std::uint16_t>(std::clamp(units, 0.0, 65535.0));
}

}  // namespace

TXLSXSheetReader::TXLSXSheetReader(TXLSXSheetContext& context, IXLSWorksheet& sheet)
    : context_(context), sheet_(sheet) {}

void TXLSXSheetReader::Read(TXMLReader& reader) {
    // An element handle knows answers kOk; any other gets nullopt, which leaves it to read_part.
    read_part(reader, names_, [&](std::string_view name) -> std::optional<int> {
        if (!handle(reader, name)) return std::nullopt;
        return xlsx_codes::kOk;
    });
    // Both hold cell positions of this part only, so nothing carries over to the next sheet read
    // with this reader.
    shared_masters_.clear();
    array_areas_.clear();
}

// Elements of the worksheet map, at any depth; others are read through.
bool TXLSXSheetReader::handle(TXMLReader& reader, std::string_view name) {
    if (name == "sheetData") {
        read_sheet_data(reader);
    } else if (name == "cols") {
        read_cols(reader);
    } else if (name == "mergeCells") {
        read_merge_cells(reader);
    } else if (name == "sheetPr") {
        read_sheet_pr(reader);
    } else if (name == "pageSetup") {
        read_page_setup(reader);
    } else if (name == "sheetViews") {
        read_sheet_views(reader);
    } else if (name == "sheetFormatPr") {
        read_sheet_format(reader);
    } else if (name == "pageMargins") {
        read_page_margins(reader);
    } else if (name == "colBreaks" || name == "rowBreaks") {
        // Row and column breaks share one reader; the flag picks the list they go to.
        read_breaks(reader, name == "rowBreaks");
    } else if (name == "printOptions") {
        read_print_options(reader);
    } else if (name == "headerFooter") {
        read_header_footer(reader);
    } else if (name == "sheetProtection") {
        read_sheet_protection(reader);
    } else if (name == "dimension" || name == "hyperlinks") {
        // The dimension is the writer's claim, not used; the model has no place for hyperlinks.
        read_to_end(reader);
    } else {
        return false;
    }
    return true;
}

// Stores the rows and cells of a sheetData element into the sheet on a worker thread while the
// reading thread goes on through the part: one batch of records fills while the other is stored.
// Between start and finish the reading thread leaves the model alone.
class TXLSXSheetReader::CellPipeline {
public:
    explicit CellPipeline(TXLSXSheetReader& reader)
        : reader_(reader), worker_([this](std::stop_token stop) { run(stop); }) {
        filling_.records.reserve(kBatchRecords);
    }
    CellPipeline(const CellPipeline&) = delete;
    CellPipeline& operator=(const CellPipeline&) = delete;

    // The batch to add records to; hand it over with added() after each record.
    RecordBatch& filling() { return filling_; }
    void added() {
        // Called once per record, so a batch holds at most 4096 records when it is handed over.
        if (filling_.records.size() >= kBatchRecords) hand_over();
    }
    // Hands over what is left and waits until everything is stored. Raises the failure of
    // storing a record, which lay before anything the reading thread read since.
    void finish() {
        // The last, partial batch is handed over, then the wait for the worker to be idle means
        // every batch has been stored or a failure was kept.
        if (!filling_.records.empty()) hand_over();
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return !busy_; });
        if (failure_) std::rethrow_exception(failure_);
    }

private:
    static constexpr std::size_t kBatchRecords = 4096;

    void hand_over() {
        {
            std::unique_lock lock(mutex_);
            // Waiting until the worker is idle means storing_ is free to swap; a failure already
            // kept is raised before anything more is handed over.
            changed_.wait(lock, [&] { return !busy_; });
            if (failure_) std::rethrow_exception(failure_);
            std::swap(filling_, storing_);
            busy_ = true;
        }
        changed_.notify_all();
        // After the swap filling_ is the batch the worker stored last; clearing keeps its reserved
        // capacity for reuse.
        filling_.records.clear();
        filling_.texts.clear();
    }

    void run(std::stop_token stop) {
        for (;;) {
            {
                std::unique_lock lock(mutex_);
                // The wait returns false only on a stop with no batch handed over, which ends the
                // worker when the pipeline is destroyed.
                if (!changed_.wait(lock, stop, [&] { return busy_; })) return;
            }
            std::exception_ptr failure;
            try {
                // storing_ is used without the lock: it is the worker's alone while busy_ is set,
                // and hand_over touches it only after busy_ is cleared.
                reader_.store_batch(storing_);
            } catch (...) {
                failure = std::current_exception();
            }
            {
                std::lock_guard lock(mutex_);
                if (failure) failure_ = failure;
                busy_ = false;
            }
            changed_.notify_all();
            if (failure) return;  // nothing after a failure is stored
        }
    }

    TXLSXSheetReader& reader_;
    RecordBatch filling_;
    RecordBatch storing_;  // the worker's while busy_
    std::mutex mutex_;
    std::condition_variable_any changed_;
    bool busy_ = false;
    std::exception_ptr failure_;
    std::jthread worker_;  // last: stopped and joined first
};

void TXLSXSheetReader::RowAttributes::take(std::string_view name, std::string_view value) {
    auto first = [&](std::optional<std::string_view>& slot) {
        if (!slot) slot = value;
    };
    if (name == "r")
        first(r);
    else if (name == "s")
        first(s);
    else if (name == "customFormat")
        first(custom_format);
    else if (name == "customHeight")
        first(custom_height);
    else if (name == "hidden")
        first(hidden);
    else if (name == "ht")
        first(height);
    else if (name == "outlineLevel")
        first(outline);
}

void TXLSXSheetReader::CellAttributes::take(std::string_view name, std::string_view value) {
    if (name.size() != 1) return;
    if (name[0] == 'r') r = value;
    if (name[0] == 's') s = value;
    if (name[0] == 't') t = value;
}

void TXLSXSheetReader::FormulaAttributes::take(std::string_view name, std::string_view value) {
    auto first = [&](std::optional<std::string_view>& slot) {
        if (!slot) slot = value;
    };
    if (name == "t")
        first(t);
    else if (name == "si")
        first(si);
    else if (name == "ref")
        first(ref);
}

void TXLSXSheetReader::read_sheet_data(TXMLReader& reader) {
    // row_ of -1 makes a first row without "r" row 0; the pause is reset so every sheetData starts
    // with the fast path allowed.
    row_ = -1;
    long_row_pause_ = 0;
    CellPipeline pipeline(*this);
    try {
        // The children as for_each_child walks them, with the rows of the common shape read
        // straight from the bytes wherever the reader stands between two nodes.
        if (!reader.IsEmptyElement()) {
            const int depth = reader.Depth();
            // Texts lie four levels below sheetData: near the depth bound, the pull reader reads
            // everything so that it can apply the bound. Prefixed names are its own as well.
            const bool fast = context_.fast_rows && depth + 5 < kMaxXmlDepth;
            // False after pass_over, which leaves the reader already on the following node: the
            // next round looks at that node without advancing and without trying the fast path.
            bool between = true;
            for (;;) {
                if (between) {
                    if (fast && long_row_pause_ == 0) read_rows_fast(reader, pipeline);
                    next(reader);
                }
                between = true;
                const XmlNodeType type = reader.NodeType();
                // The end element at sheetData's own depth ends the walk; deeper end elements are
                // passed by.
                if (type == XmlNodeType::EndElement && reader.Depth() == depth) break;
                if (type != XmlNodeType::StartElement) continue;
                if (names_.local(reader.Name()) == "row") {
                    read_row(reader, pipeline);
                    // The pause counts down one per row the pull reader reads; at zero the fast
                    // path is tried again between nodes.
                    if (long_row_pause_ > 0) --long_row_pause_;
                } else {
                    pass_over(reader);
                    between = false;
                }
            }
        }
    } catch (...) {
        // What was read before the failure is stored, as it would have been cell by cell; a
        // failure to store it came first in the part and is the one raised.
        pipeline.finish();
        throw;
    }
    pipeline.finish();
}

// Rows of the common shape, read from the reader's buffer until something else comes.
void TXLSXSheetReader::read_rows_fast(TXMLReader& reader, CellPipeline& pipeline) {
    // A longer row is left to the pull reader, whose token bound applies to it.
    constexpr std::size_t kMaxRowBytes = std::size_t{256} << 10;
    for (;;) {
        // Leading blanks are counted but skipped only once the scan has decided, so a NeedMore
        // with blanks at hand does not lose them before more bytes come.
        const std::string_view bytes = reader.UnreadBytes();
        std::size_t blanks = 0;
        while (blanks < bytes.size() && (bytes[blanks] == ' ' || bytes[blanks] == '\n' ||
                                         bytes[blanks] == '\t' || bytes[blanks] == '\r'))
            ++blanks;
        switch (scan_.scan(bytes.substr(blanks))) {
            case SheetRowScan::Result::Row:
                add_scanned_row(pipeline);
                // The row's bytes and the blanks before it are consumed together, and the loop
                // scans the next row from the buffer.
                reader.SkipBytes(blanks + scan_.size());
                continue;
            case SheetRowScan::Result::NeedMore:
                // A row still unfinished within 256 KiB of buffer is not waited for any longer;
                // below that, more bytes are read and the same row is scanned again from its
                // start.
                if (bytes.size() - blanks < kMaxRowBytes) {
                    reader.SkipBytes(blanks);
                    if (reader.ReadMoreBytes()) continue;
                    // With no more bytes the reader is left just past the blanks and the pull
                    // reader takes over from there.
                    return;
                }
                // Rows this long tend to come together: the next ones go to the pull reader
                // straight away rather than be looked at in vain.
                long_row_pause_ = kLongRowPause;
                break;
            case SheetRowScan::Result::Other:
                break;
        }
        reader.SkipBytes(blanks);
        return;
    }
}

// The row the fast path read, given to the model exactly as read_row and read_cell give theirs.
void TXLSXSheetReader::add_scanned_row(CellPipeline& pipeline) {
    RowAttributes row;
    // Attributes go through the same take functions as the pull path, so duplicates and unknown
    // names are handled alike on both.
    for (const ScannedAttribute& a : scan_.attributes(scan_.row()))
        row.take(a.name, a.value);
    begin_row(row, pipeline);
    for (const SheetRowScan::Cell& c : scan_.cells()) {
        CellAttributes cell;
        for (const ScannedAttribute& a : scan_.attributes(c.tag))
            cell.take(a.name, a.value);
        begin_cell(cell);
        if (c.has_formula) {
            FormulaAttributes formula;
            for (const ScannedAttribute& a : scan_.attributes(c.formula))
                formula.take(a.name, a.value);
            begin_formula(formula);
            formula_text_.clear();
            append_utf8_as_utf16(scan_.text(c.formula_text), formula_text_);
        }
        // An inline string wins over a "v", as in read_cell.
        if (c.has_inline) {
            value_.assign(scan_.text(c.inline_text));
            has_inline_ = true;
        } else if (c.has_value) {
            value_.assign(scan_.text(c.value));
            has_value_ = true;
        }
        add_cell(pipeline);
    }
}

void TXLSXSheetReader::read_row(TXMLReader& reader, CellPipeline& pipeline) {
    RowAttributes attributes;
    for (int i = 0; i < reader.AttributeCount(); ++i) {
        const TXMLAttribute* a = reader.Attribute(i);
        attributes.take(a->name(), a->value_utf8());
    }
    begin_row(attributes, pipeline);
    for_each_child(reader, [&] {
        if (names_.local(reader.Name()) != "c") return false;
        read_cell(reader, pipeline);
        return true;
    });
}

void TXLSXSheetReader::begin_row(const RowAttributes& a, CellPipeline& pipeline) {
    // "r" is 1-based: r="5" gives row 4, and a following row without "r" gives 5. The arithmetic
    // is in long long so row_ + 1 and r - 1 cannot overflow int before the range check.
    const long long row = a.r ? static_cast<long long>(integer_of(*a.r)) - 1 : row_ + 1LL;
    if (row < 0 || row > MaxRow)
        bad_reference("Row " + std::to_string(row + 1) + " lies outside the sheet");
    row_ = static_cast<int>(row);
    // A first cell without "r" in this row then lands in column 0.
    col_ = -1;
    // A row record is made only for a row carrying one of these attributes; a bare row just moves
    // the row counter.
    if (a.s || a.custom_format || a.custom_height || a.hidden || a.height || a.outline) {
        Record& record = pipeline.filling().records.emplace_back();
        record.is_row = true;
        RowRecord& info = record.row;
        info.row = row_;
        info.style = a.s ? integer_of(*a.s) : 0;
        info.own_format = a.custom_format && xml_boolean(*a.custom_format);
        // A missing height stays 0, which store_row takes as no height.
        info.points = a.height ? number_of(*a.height) : 0;
        info.outline_level = a.outline ? integer_of(*a.outline) : 0;
        info.has_custom_height = a.custom_height.has_value();
        info.custom_height = a.custom_height && xml_boolean(*a.custom_height);
        info.has_hidden = a.hidden.has_value();
        info.hidden = a.hidden && xml_boolean(*a.hidden);
        info.has_outline = a.outline.has_value();
        pipeline.added();
    }
}

void TXLSXSheetReader::read_cell(TXMLReader& reader, CellPipeline& pipeline) {
    CellAttributes attributes;
    for (int i = 0; i < reader.AttributeCount(); ++i) {
        const TXMLAttribute* a = reader.Attribute(i);
        attributes.take(a->name(), a->value_utf8());
    }
    begin_cell(attributes);
    for_each_child(reader, [&] {
        const std::string_view name = names_.local(reader.Name());
        if (name == "v") {
            // An inline string read earlier in the cell keeps its place over a later "v".
            if (has_inline_) return false;
            value_.clear();
            append_element_text(reader, value_);
            has_value_ = true;
        } else if (name == "is") {
            value_.clear();
            append_string_item_text(reader, value_);
            has_inline_ = true;
        } else if (name == "f") {
            read_formula(reader);
        } else {
            return false;
        }
        return true;
    });
    add_cell(pipeline);
}

void TXLSXSheetReader::begin_cell(const CellAttributes& a) {
    // A cell read before any row, or after a row, goes into the current row, and without "r" into
    // the column after the previous cell: in row 3, two cells without "r" land at (2,0) and (2,1).
    int row = row_ < 0 ? 0 : row_;
    int col = col_ + 1;
    if (a.r) {
        if (!parse_cell_reference(*a.r, row, col))
            bad_reference("Cell reference '" + std::string(*a.r) + "' is not valid");
    } else if (col > MaxCol) {
        bad_reference("Cell after column XFD");
    }
    col_ = col;
    cell_row_ = row;
    cell_style_ = a.s ? integer_of(*a.s) : 0;
    const std::string_view t = a.t;
    type_ = t == "n"           ? CellType::Number
            : t == "s"         ? CellType::SharedString
            : t == "str"       ? CellType::String
            : t == "inlineStr" ? CellType::InlineString
            : t == "b"         ? CellType::Boolean
            : t == "d"         ? CellType::Date
                               : CellType::Error;  // "e" and unknown types carry no value
    // The value and formula flags are per cell: each begin_cell clears what the previous cell
    // left.
    has_value_ = has_inline_ = has_formula_ = false;
}

void TXLSXSheetReader::add_cell(CellPipeline& pipeline) {
    // parse_value runs on the reading thread, so a malformed value raises there, before the record
    // is added.
    parse_value();
    const int row = cell_row_;
    const int col = col_;
    RecordBatch& batch = pipeline.filling();
    CellRecord& cell = batch.records.emplace_back().cell;
    cell.row = row;
    cell.col = col;
    cell.style = cell_style_;
    cell.type = type_;
    cell.value_kind = value_kind_;
    cell.number = number_;
    if (value_kind_ == ValueKind::Text) {
        // A shared string is found by its position when stored; other texts go with the batch.
        cell.owned_text = has_inline_ || type_ != CellType::SharedString;
        if (cell.owned_text) {
            // text_ is reused for the next cell, so the text is copied into the batch's text pool
            // and the record keeps its offset and length; the hash is taken here so that the
            // storing thread need not hash it.
            cell.text_begin = batch.texts.size();
            cell.text_size = text_.size();
            cell.text_hash = TXLSStringTable::Hash(text_);
            batch.texts += text_;
        } else {
            cell.shared_position = shared_position_;
        }
    }
    cell.has_formula = has_formula_;
    if (has_formula_) {
        cell.shared_formula = shared_formula_;
        cell.array_formula = array_formula_;
        cell.other_formula = other_formula_;
        cell.shared_index = shared_index_;
        // An array's range starts at its formula's cell; without such a range (none, or a
        // damaged one) the array covers that one cell.
        const CellRect& area = array_range_;
        // An array formula at B2 with ref "B2:C3" keeps that range; a ref starting elsewhere, or
        // none (all -1), gives the single cell (row, col).
        const bool own = area.first_row == row && area.first_col == col;
        cell.array_range = own ? area : CellRect{row, col, row, col};
        // The formula text is appended to the same pool, after the cell's own text if it has one.
        cell.formula_begin = batch.texts.size();
        cell.formula_size = formula_text_.size();
        batch.texts += formula_text_;
    }
    pipeline.added();
}

void TXLSXSheetReader::store_batch(const RecordBatch& batch) {
    const std::u16string_view texts(batch.texts);
    for (const Record& record : batch.records) {
        if (record.is_row) {
            store_row(record.row);
            continue;
        }
        const CellRecord& cell = record.cell;
        std::u16string_view text;
        TXLSXSharedStrings::TableText shared;
        if (cell.owned_text) {
            text = texts.substr(cell.text_begin, cell.text_size);
        } else if (cell.value_kind == ValueKind::Text) {
            TXLSStringTable& table = context_.workbook.Strings();
            shared = context_.strings.TableEntry(cell.shared_position, table);
            text = table.GetString(shared.index);
        }
        const std::u16string_view formula =
            cell.has_formula ? texts.substr(cell.formula_begin, cell.formula_size)
                             : std::u16string_view();
        store_cell(cell, text, formula, shared);
    }
}

void TXLSXSheetReader::store_row(const RowRecord& row) {
    TXLSRowInfo& info = sheet_.RowInfo().GetOrCreate(row.row);
    if (row.has_custom_height) info.CustomHeight = row.custom_height;
    if (row.has_hidden) info.Hidden = row.hidden;
    if (row.points > 0) {
        // Heights go to quarter points, then twips: 15.1 points gives round(60.4) = 60, 15 points,
        // 300 twips; the result is capped at 65535.
        const double twips = std::round(std::round(row.points * 4) / 4 * 20);
        info.Height = static_cast<std::uint16_t>(std::min(twips, 65535.0));
        info.HeightSet = true;
    }
    // The level is stored one higher: outlineLevel 2 becomes 3, clamped to 0..255.
    if (row.has_outline)
        info.OutlineLevel = static_cast<std::uint8_t>(std::clamp(row.outline_level + 1, 0, 255));
    // A row's "s" counts only when customFormat is true.
    if (row.own_format) {
        info.HasFormat = true;
        info.XF = xlsx_positions::cell_format(row.style, context_.style_xf_max);
    }
}

void TXLSXSheetReader::store_cell(const CellRecord& c, std::u16string_view text,
                                  std::u16string_view formula,
                                  TXLSXSharedStrings::TableText shared) {
    TXLSWorkbook& workbook = context_.workbook;
    // Most texts of a big sheet are new to the string table: its slot for the text is fetched
    // while the cell is found or made.
    if (c.value_kind == ValueKind::Text && c.owned_text)
        workbook.Strings().PrefetchHash(c.text_hash);
    TXLSCellHeap& store = sheet_.CellStore();
    // A cell element without value, formula or format of its own holds nothing a reader of the
    // sheet could see; making it a cell would only stretch the used range (some writers list
    // every cell of the sheet).
    if (c.value_kind == ValueKind::None && !c.has_formula && c.style <= 0 &&
        !store.FindCell(c.row, c.col))
        return;
    TXLSCellRef* cell = store.GetOrCreateCell(c.row, c.col);
    // Style 0 or none leaves the format the cell already has; a positive style replaces it.
    if (c.style > 0) {
        const int xf = xlsx_positions::cell_format(c.style, context_.style_xf_max);
        workbook.Styles().MoveUse(cell->XF, xf);
        cell->XF = xf;
    }
    double number = c.number;
    // Serials of the 1904 date system become serials of the model's 1900 system.
    if (c.value_kind == ValueKind::Number && c.type != CellType::Date && workbook.Date1904() &&
        workbook.Styles().IsDateFormat(cell->XF))
        number += kDate1904Offset;

    // Formulas are kept only when a calculator is present; when store_formula gives no formula (a
    // data table, or nothing compiled), the cached result below becomes the plain value.
    if (context_.calculator) {
        if (c.has_formula && store_formula(c, number, text, formula)) return;
        // A cell without "f" that lies in an array range read earlier in this part gets the
        // array's element formula instead of a plain value.
        if (!c.has_formula && !array_areas_.empty() && store_array_member(c, number, text)) return;
    }
    // Without a formula of the model the cached result is the cell's value.
    switch (c.value_kind) {
        case ValueKind::Number:
            StoreCellValue(*cell, sheet_, Variant(number));
            break;
        case ValueKind::Boolean:
            StoreCellValue(*cell, sheet_, Variant(number != 0));
            break;
        case ValueKind::Text:
            if (c.owned_text)
                store_cell_text(*cell, sheet_, text, c.text_hash);
            else if (shared.index > 0)
                store_cell_string(*cell, sheet_, shared.index, shared.line_feed);
            else  // a position the shared strings do not have
                store_cell_text(*cell, sheet_, text);
            break;
        case ValueKind::None:
        case ValueKind::Error:  // an error value has no cell form: the cell is blank
            // A cell already blank is left as it is.
            if (cell->Kind != ckBlank) StoreCellValue(*cell, sheet_, Variant());
            break;
    }
}

// The value the cell's children give, by its type: a number, a Boolean, a text (escapes
// decoded), the error value of a formula result, or nothing.
void TXLSXSheetReader::parse_value() {
    value_kind_ = ValueKind::None;
    // An inline string is text whatever the cell's type says.
    if (has_inline_) {
        text_.clear();
        append_spreadsheet_text(value_, text_);
        value_kind_ = ValueKind::Text;
        return;
    }
    if (!has_value_) return;
    switch (type_) {
        case CellType::Number:
            // A "v" of only whitespace gives a number cell no value.
            if (is_blank(value_)) return;
            number_ = number_of(value_);
            value_kind_ = ValueKind::Number;
            return;
        case CellType::SharedString:
            // The position is only parsed here; a negative or unknown one is answered with index 0
            // by TableEntry when the cell is stored.
            shared_position_ = integer_of(value_);
            value_kind_ = ValueKind::Text;
            return;
        case CellType::Boolean:
            number_ = xml_boolean(value_) ? 1 : 0;
            value_kind_ = ValueKind::Boolean;
            return;
        case CellType::String:
            text_.clear();
            append_spreadsheet_text(value_, text_);
            value_kind_ = ValueKind::Text;
            return;
        case CellType::Date:
            if (is_blank(value_)) return;
            if (!parse_iso_date(value_, number_))
                throw XlsxError(xlsx_codes::kNotAFloat, "'" + value_ + "' is not a valid date");
            value_kind_ = ValueKind::Number;
            return;
        case CellType::Error:
            // An error matters only as a formula's cached result.
            if (!has_formula_) return;
            // The error's code travels in number_ and comes back as the error value in
            // keep_cached_value.
            number_ = error_code(value_);
            value_kind_ = ValueKind::Error;
            return;
        case CellType::InlineString:
            return;
    }
}

// Gives the cell the formula the engine compiles from its "f" (a shared formula copied from its
// master, an array formula as its range's first cell), with the cached value as the formula's
// kept result; false when there is none.
bool TXLSXSheetReader::store_formula(const CellRecord& c, double number, std::u16string_view text,
                                     std::u16string_view formula_text) {
    IXLSCalculator& calculator = *context_.calculator;
    std::unique_ptr<IXLSCompiledFormula> formula;
    // Such a cell, like one with no formula compiled, keeps the cached value as its plain value in
    // store_cell.
    if (c.other_formula) return false;  // data-table formulas keep their values only
    if (c.array_formula) {
        formula = calculator.CompileArray(formula_text, sheet_.SheetId(), c.array_range);
        const CellRect& r = c.array_range;
        // Only arrays spanning more than one cell are tracked, for store_array_member to find
        // their other cells.
        if (formula && (r.last_row > r.first_row || r.last_col > r.first_col))
            array_areas_.push_back(r);
    } else if (!c.shared_formula) {
        formula = calculator.Compile(formula_text, sheet_.SheetId());
    } else if (c.shared_index >= 0) {
        // The first cell seen with an si becomes its master and is compiled; later cells copy the
        // master's compiled formula shifted by their offset: master (1,2) and cell (4,2) give a
        // shift of (3,0).
        auto [master, first] = shared_masters_.try_emplace(c.shared_index, c.row, c.col);
        if (first) {
            formula = calculator.Compile(formula_text, sheet_.SheetId());
        } else if (IXLSCompiledFormula* source =
                       sheet_.CellFormula(master->second.first, master->second.second)) {
            formula = calculator.CopyFormula(*source, c.row - master->second.first,
                                             c.col - master->second.second);
        }
    }
    if (!formula) return false;
    keep_cached_value(*formula, c, number, text);
    sheet_.SetCellFormula(c.row, c.col, std::move(formula));
    return true;
}

// A cell without "f" inside the range of an array formula read before it: its value is that
// formula's element for the cell (the file's value kept for generation 1).
bool TXLSXSheetReader::store_array_member(const CellRecord& c, double number,
                                          std::u16string_view text) {
    // Cells come row by row: ranges that end above this row are done.
    std::erase_if(array_areas_, [&](const CellRect& r) { return r.last_row < c.row; });
    for (const CellRect& r : array_areas_) {
        if (c.row < r.first_row || c.col < r.first_col || c.col > r.last_col) continue;
        // The range's first cell holds the array formula itself.
        if (c.row == r.first_row && c.col == r.first_col) continue;
        std::unique_ptr<IXLSCompiledFormula> formula =
            context_.calculator->ArrayMember(r.first_row, r.first_col);
        // No element formula for the cell: the caller falls back to the cached value.
        if (!formula) return false;
        keep_cached_value(*formula, c, number, text);
        sheet_.SetCellFormula(c.row, c.col, std::move(formula));
        return true;
    }
    return false;
}

void TXLSXSheetReader::keep_cached_value(IXLSCompiledFormula& formula, const CellRecord& c,
                                         double number, std::u16string_view text) {
    switch (c.value_kind) {
        case ValueKind::Number:
            formula.SetCachedResult(Variant(number));
            break;
        case ValueKind::Boolean:
            formula.SetCachedResult(Variant(number != 0));
            break;
        case ValueKind::Text:
            formula.SetCachedResult(Variant(text));
            break;
        case ValueKind::Error:
            formula.SetCachedResult(Variant::error(static_cast<std::int32_t>(number)));
            break;
        case ValueKind::None:
            break;
    }
}

void TXLSXSheetReader::read_formula(TXMLReader& reader) {
    FormulaAttributes attributes;
    for (int i = 0; i < reader.AttributeCount(); ++i) {
        const TXMLAttribute* a = reader.Attribute(i);
        attributes.take(a->name(), a->value_utf8());
    }
    begin_formula(attributes);
    formula_text_ = element_text(reader);
}

void TXLSXSheetReader::begin_formula(const FormulaAttributes& a) {
    // A missing "t" is a normal formula; any type other than normal, shared or array, such as a
    // data table, sets other_formula_.
    const std::string_view type = a.t ? *a.t : "normal";
    shared_formula_ = type == "shared";
    array_formula_ = type == "array";
    other_formula_ = type != "normal" && !shared_formula_ && !array_formula_;
    // Without "si" the index is -1, which store_formula takes as no shared group.
    shared_index_ = a.si ? integer_of(*a.si) : -1;
    if (array_formula_) {
        const std::optional<CellRect> range = parse_range_reference(a.ref ? *a.ref : "");
        // A missing or unparsable ref gives the all -1 range, which add_cell replaces with the
        // formula's own cell.
        array_range_ = range ? *range : CellRect{-1, -1, -1, -1};
    }
    has_formula_ = true;
}

void TXLSXSheetReader::read_cols(TXMLReader& reader) {
    for_each_child(reader, [&] {
        if (names_.local(reader.Name()) != "col") return false;
        // min and max are 1-based and inclusive, each 1 when missing.
        const int first = integer_or(reader, "min", 1);
        const int last = integer_or(reader, "max", 1);
        TXLSColumnInfo info;
        info.Hidden = boolean_or(reader, "hidden", false);
        info.OutlineLevel = static_cast<std::uint8_t>(
            std::clamp(integer_or(reader, "outlineLevel", 0) + 1, 0, 255));
        info.XF =
            xlsx_positions::cell_format(integer_or(reader, "style", 0), context_.style_xf_max);
        const double width = float_or(reader, "width", 0);
        if (width > 0) {
            info.Width = column_width_units(width);
            info.WidthSet = true;
        }
        // The span is clamped to the sheet: min 16000 and max 20000 set columns 15999 to MaxCol.
        // An inverted span, or one wholly outside, sets nothing.
        if (last >= first && last >= 1 && first <= MaxCol + 1) {
            const int from = std::max(first, 1) - 1;
            const int to = std::min(last, MaxCol + 1) - 1;
            // column_budget_ caps the columns one reader may set in total; an element asking for
            // more than remains is skipped whole, not cut to fit.
            if (to - from + 1 <= column_budget_) {
                column_budget_ -= to - from + 1;
                sheet_.ColumnInfo().Set(from, to, info);
            }
        }
        read_to_end(reader);
        return true;
    });
}

void TXLSXSheetReader::read_merge_cells(TXMLReader& reader) {
    for_each_child(reader, [&] {
        if (names_.local(reader.Name()) != "mergeCell") return false;
        const std::string_view ref = required(reader, "ref").value_utf8();
        // An area that does not parse is left unmerged: its cells keep their values either way.
        if (const std::optional<CellRect> area = parse_range_reference(ref)) {
            // Counted in long long so a whole-sheet area cannot overflow: A1:C2 counts 2 × 3 = 6
            // cells.
            const long long cells = (static_cast<long long>(area->last_row) - area->first_row + 1) *
                                    (static_cast<long long>(area->last_col) - area->first_col + 1);
            // The budget lives in the context, so what one sheet spends is gone for later sheets
            // read with that context; an area larger than what remains stays unmerged.
            if (cells <= context_.merge_budget) {
                context_.merge_budget -= cells;
                sheet_.Range(area->first_row, area->first_col, area->last_row, area->last_col)
                    ->Merge();
            }
        }
        read_to_end(reader);
        return true;
    });
}

void TXLSXSheetReader::read_sheet_pr(TXMLReader& reader) {
    if (const TXMLAttribute* code_name = reader.Attribute("codeName"))
        sheet_.CodeName() = code_name->value();
    for_each_child(reader, [&] {
        const std::string_view name = names_.local(reader.Name());
        if (name == "outlinePr") {
            sheet_.View().summary_rows_below = boolean_or(reader, "summaryBelow", true);
            sheet_.View().summary_columns_right = boolean_or(reader, "summaryRight", true);
        } else if (name == "pageSetUpPr") {
            // Kept until read_page_setup copies it, so it counts only when sheetPr comes before
            // pageSetup, as the worksheet schema orders them.
            fit_to_page_ = boolean_or(reader, "fitToPage", false);
        } else {
            return false;
        }
        read_to_end(reader);
        return true;
    });
}

void TXLSXSheetReader::read_page_setup(TXMLReader& reader) {
    SheetPageSetup& setup = sheet_.PageSetup();
    setup.scale = integer_or(reader, "scale", 100);
    setup.fit_height = integer_or(reader, "fitToHeight", 0);
    setup.fit_width = integer_or(reader, "fitToWidth", 0);
    const std::string_view orientation = utf8_or(reader, "orientation", "");
    // Any other orientation, or none, leaves the setting as it was.
    if (orientation == "portrait") setup.landscape = false;
    if (orientation == "landscape") setup.landscape = true;
    setup.paper_size = integer_or(reader, "paperSize", 1);
    setup.fit_to_page = fit_to_page_;
    read_to_end(reader);
}

void TXLSXSheetReader::read_sheet_views(TXMLReader& reader) {
    bool first = true;
    for_each_child(reader, [&] {
        // Only the first sheetView is read; later ones are passed back.
        if (!first || names_.local(reader.Name()) != "sheetView") return false;
        first = false;
        SheetView& view = sheet_.View();
        view.right_to_left = boolean_or(reader, "rightToLeft", false);
        view.show_gridlines = boolean_or(reader, "showGridLines", true);
        view.show_zeros = boolean_or(reader, "showZeros", true);
        view.selected = boolean_or(reader, "tabSelected", false);
        if (const TXMLAttribute* top_left = reader.Attribute("topLeftCell"))
            parse_cell_reference(top_left->value_utf8(), view.top_row, view.left_col);
        view.page_break_preview = utf8_or(reader, "view", "normal") == "pageBreakPreview";
        const int zoom = integer_or(reader, "zoomScale", 100);
        // A zoom outside 10 to 400 leaves the view's zoom as it was.
        if (zoom >= 10 && zoom <= 400) view.zoom = zoom;
        bool selection_read = false;
        for_each_child(reader, [&] {
            const std::string_view name = names_.local(reader.Name());
            if (name == "pane") {
                view.pane_x = float_or(reader, "xSplit", 0);
                view.pane_y = float_or(reader, "ySplit", 0);
                if (const TXMLAttribute* top_left = reader.Attribute("topLeftCell"))
                    parse_cell_reference(top_left->value_utf8(), view.pane_top_row,
                                         view.pane_left_col);
                const std::string_view state = utf8_or(reader, "state", "split");
                view.frozen_panes = state == "frozen" || state == "frozenSplit";
                view.split_panes = state == "split";
            } else if (name == "selection" && !selection_read) {
                selection_read = true;
                // The first area of the selected list, else the active cell.
                std::string_view areas = utf8_or(reader, "sqref", "");
                // The first area of a space-separated list: "A1:B2 D4" gives "A1:B2".
                areas = areas.substr(0, areas.find(' '));
                if (areas.empty()) areas = utf8_or(reader, "activeCell", "");
                if (const std::optional<CellRect> area = parse_range_reference(areas))
                    sheet_.Selection() = *area;
            } else {
                return false;
            }
            read_to_end(reader);
            return true;
        });
        return true;
    });
}

void TXLSXSheetReader::read_sheet_format(TXMLReader& reader) {
    // defaultColWidth wins over baseColWidth when both are given.
    if (reader.HasAttribute("defaultColWidth"))
        sheet_.DefaultColumnWidth() = float_or(reader, "defaultColWidth", 0);
    else if (reader.HasAttribute("baseColWidth"))
        sheet_.DefaultColumnWidth() = float_or(reader, "baseColWidth", 0);
    if (reader.HasAttribute("defaultRowHeight"))
        sheet_.DefaultRowHeight() = float_or(reader, "defaultRowHeight", 0);
    read_to_end(reader);
}

void TXLSXSheetReader::read_page_margins(TXMLReader& reader) {
    SheetPageSetup& setup = sheet_.PageSetup();
    setup.bottom_margin = float_or(reader, "bottom", 1);
    setup.top_margin = float_or(reader, "top", 1);
    setup.left_margin = float_or(reader, "left", 0.75);
    setup.right_margin = float_or(reader, "right", 0.75);
    setup.header_margin = float_or(reader, "header", 0.5);
    setup.footer_margin = float_or(reader, "footer", 0.5);
    read_to_end(reader);
}

void TXLSXSheetReader::read_breaks(TXMLReader& reader, bool rows) {
    std::vector<int>& breaks =
        rows ? sheet_.PageSetup().row_breaks : sheet_.PageSetup().column_breaks;
    for_each_child(reader, [&] {
        if (names_.local(reader.Name()) != "brk") return false;
        // A break without "id" is added as 0; breaks are added in file order, repeats included.
        breaks.push_back(integer_or(reader, "id", 0));
        read_to_end(reader);
        return true;
    });
}

void TXLSXSheetReader::read_print_options(TXMLReader& reader) {
    SheetPageSetup& setup = sheet_.PageSetup();
    setup.print_gridlines = boolean_or(reader, "gridLines", false);
    setup.print_headings = boolean_or(reader, "headings", false);
    setup.center_horizontally = boolean_or(reader, "horizontalCentered", false);
    setup.center_vertically = boolean_or(reader, "verticalCentered", false);
    read_to_end(reader);
}

void TXLSXSheetReader::read_header_footer(TXMLReader& reader) {
    SheetPageSetup& setup = sheet_.PageSetup();
    for_each_child(reader, [&] {
        const std::string_view name = names_.local(reader.Name());
        if (name == "oddHeader")
            split_header_sections(element_text(reader), setup.header_left, setup.header_center,
                                  setup.header_right);
        else if (name == "oddFooter")
            split_header_sections(element_text(reader), setup.footer_left, setup.footer_center,
                                  setup.footer_right);
        else
            return false;
        return true;
    });
}

void TXLSXSheetReader::read_sheet_protection(TXMLReader& reader) {
    SheetProtection& protection = sheet_.Protection();
    // The hex password hash is kept in 16 bits.
    protection.password_hash = static_cast<std::uint16_t>(hex_or(reader, "password", 0));
    protection.is_protected = boolean_or(reader, "sheet", false);
    read_to_end(reader);
}
