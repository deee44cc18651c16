/*
 * Reads a BIFF workbook stream, record group by record group, into a TXLSWorkbook, keeping track
 * of the substream (globals, worksheet or chart) that the last BOF opened. read_record_groups
 * calls handle_group for each record with its continuation chunks. handle_group deals with BOF and
 * EOF itself and passes other records to dispatch, which finds the id in a compile-time table for
 * the current substream and calls the handler, giving handlers marked kOfSheet the current sheet.
 * Globals end at their EOF or at the next BOF, which finishes fonts, book values and defined
 * names. After the last record, finish applies tab selection, print areas and print titles.
 */
#include "biff/xls_reader.h"

#include <algorithm>
#include <array>
#include <exception>

#include "biff/biff_format.h"
#include "biff/kept_file_item.h"
#include "biff/result_codes.h"
#include "formula/biff_tokens.h"
#include "platform/byte_reader.h"
#include "platform/code_page.h"
#include "workbook/cell_formats.h"
#include "workbook/range.h"
#include "workbook/sheet_list.h"
#include "workbook/workbook.h"

namespace rec = biff_record;

namespace {

// Marks a dispatch table entry as a record of the sheet being read.
constexpr bool kOfSheet = true;
// Runs at compile time to order the table by id, which the binary search in dispatch needs.
constexpr auto sorted(auto table) {
    std::ranges::sort(table, {}, &TXLSReader::HandlerEntry::id);
    return table;
}

template <std::size_t N>
constexpr TXLSReader::HandlerTable indexed(const std::array<TXLSReader::HandlerEntry, N>& entries) {
    // A direct slot holds the entry index plus one in a byte, with 0 meaning no entry, so a table
    // can have at most 255 entries.
    static_assert(N < 256);
    TXLSReader::HandlerTable table{entries, {}};
    for (std::size_t i = 0; i < N; ++i) {
        // An entry at index 0 with id 0x0A sets direct[0x0A] to 1; ids at or above kDirectIds get
        // no slot and are found by binary search.
        if (entries[i].id < TXLSReader::kDirectIds)
            table.direct[entries[i].id] = static_cast<std::uint8_t>(i + 1);
    }
    return table;
}

// "$first:$last", the text of print title rows or columns. Built by appending: the operator+
// chain starting from a literal trips a false overlap warning of some compilers at -O3.
std::u16string absolute_span(std::u16string_view first, std::u16string_view last) {
    // For first "3" and last "5" this gives "$3:$5"; for "A" and "C", "$A:$C".
    std::u16string text = u"$";
    text += first;
    text += u":$";
    text += last;
    return text;
}

}  // namespace

// The dispatcher: one table per substream, record id to handler. Records that are not listed
// are skipped, among them those of the parts this reader does not fill (drawings, charts,
// comments, conditional formats, data validation, autofilters, hyperlinks).
const TXLSReader::HandlerTable& TXLSReader::globals_table() {
    // Each entry is an id, a handler, the smallest body size the handler accepts, and whether it
    // needs the current sheet; dispatch skips bodies shorter than that size.
    static constexpr auto entries = sorted(std::array<HandlerEntry, 19>{{
        {rec::kRefMode, &TXLSReader::on_ref_mode, 2},
        {rec::kProtect, &TXLSReader::on_protect, 2},
        {rec::kPassword, &TXLSReader::on_password, 2},
        {rec::kExternSheet, &TXLSReader::on_extern_sheet},
        {rec::kName, &TXLSReader::on_name},
        {rec::kDateMode, &TXLSReader::on_date_mode, 2},
        {rec::kFilePass, &TXLSReader::on_file_pass},
        {rec::kFont, &TXLSReader::on_font},
        {rec::kWindow1, &TXLSReader::on_window1, 16},
        {rec::kCodePage, &TXLSReader::on_code_page, 2},
        {rec::kBoundSheet, &TXLSReader::on_bound_sheet},
        {rec::kPalette, &TXLSReader::on_palette, 2},
        {rec::kXf, &TXLSReader::on_xf},
        {rec::kSst, &TXLSReader::on_sst},
        {rec::kCodeName, &TXLSReader::on_code_name},
        {rec::kStyle, &TXLSReader::on_style, 4},
        {rec::kFormat, &TXLSReader::on_format, 3},
        {rec::kSupBook, &TXLSReader::on_supbook, 4},
        {rec::kExternName, &TXLSReader::on_extern_name, 6},
    }});
    // Built once at compile time; every call returns the same static table.
    static constexpr HandlerTable table = indexed(entries);
    return table;
}

const TXLSReader::HandlerTable& TXLSReader::worksheet_table() {
    // Entries with a null handler are listed only so their records are recognised and skipped. The
    // BOF entry catches a chart embedded in the sheet.
    static constexpr auto entries = sorted(std::array<HandlerEntry, 46>{{
        // Cells.
        {rec::kLabelSst, &TXLSReader::on_label_sst, 10},
        {rec::kLabel, &TXLSReader::on_label, 8},
        {rec::kRString, &TXLSReader::on_rstring, 8},
        {rec::kNumber, &TXLSReader::on_number, 14},
        {rec::kRk, &TXLSReader::on_rk, 10},
        {rec::kMulRk, &TXLSReader::on_mulrk, 6},
        {rec::kBlank, &TXLSReader::on_blank, 6},
        {rec::kMulBlank, &TXLSReader::on_mulblank, 6},
        {rec::kBoolErr, &TXLSReader::on_boolerr, 8},
        {rec::kFormula, &TXLSReader::on_formula, 16},
        {rec::kFormulaBiff4, &TXLSReader::on_formula, 16},
        {rec::kString, &TXLSReader::on_string},
        // Layout.
        {rec::kRow, &TXLSReader::on_row, 16, kOfSheet},
        {rec::kColInfo, &TXLSReader::on_col_info, 10, kOfSheet},
        {rec::kMergedCells, &TXLSReader::on_merged_cells, 2, kOfSheet},
        {rec::kDefColWidth, &TXLSReader::on_def_col_width, 2, kOfSheet},
        {rec::kStandardWidth, &TXLSReader::on_standard_width, 2, kOfSheet},
        {rec::kDefaultRowHeight, &TXLSReader::on_default_row_height, 4, kOfSheet},
        {rec::kSelection, &TXLSReader::on_selection, 9, kOfSheet},
        // Protection, view and page setup values the sheet keeps.
        {rec::kProtect, &TXLSReader::on_sheet_protect, 2, kOfSheet},
        {rec::kPassword, &TXLSReader::on_sheet_password, 2, kOfSheet},
        {rec::kSheetProtection, &TXLSReader::on_sheet_protection, 23, kOfSheet},
        {rec::kExternSheet, &TXLSReader::on_extern_sheet},
        {rec::kCodeName, &TXLSReader::on_sheet_code_name, 0, kOfSheet},
        {rec::kWindow2, &TXLSReader::on_window2, 6, kOfSheet},
        {rec::kPane, &TXLSReader::on_pane, 8, kOfSheet},
        {rec::kScl, &TXLSReader::on_scl, 4, kOfSheet},
        {rec::kWsBool, &TXLSReader::on_wsbool, 2, kOfSheet},
        {rec::kHeader, &TXLSReader::on_header_footer, 0, kOfSheet},
        {rec::kFooter, &TXLSReader::on_header_footer, 0, kOfSheet},
        {rec::kLeftMargin, &TXLSReader::on_margin, 8, kOfSheet},
        {rec::kRightMargin, &TXLSReader::on_margin, 8, kOfSheet},
        {rec::kTopMargin, &TXLSReader::on_margin, 8, kOfSheet},
        {rec::kBottomMargin, &TXLSReader::on_margin, 8, kOfSheet},
        {rec::kPrintHeaders, &TXLSReader::on_print_flag, 2, kOfSheet},
        {rec::kPrintGridlines, &TXLSReader::on_print_flag, 2, kOfSheet},
        {rec::kHCenter, &TXLSReader::on_print_flag, 2, kOfSheet},
        {rec::kVCenter, &TXLSReader::on_print_flag, 2, kOfSheet},
        {rec::kSetup, &TXLSReader::on_setup, 12, kOfSheet},
        {rec::kHorizontalPageBreaks, &TXLSReader::on_page_breaks, 2, kOfSheet},
        {rec::kVerticalPageBreaks, &TXLSReader::on_page_breaks, 2, kOfSheet},
        {rec::kBof, &TXLSReader::on_sheet_bof},
        {rec::kDimensions, nullptr},  // the used range follows from the cells
        {rec::kShrFmla, &TXLSReader::on_shared_formula, 10},
        {rec::kArray, &TXLSReader::on_array, 14},
        {rec::kTableOp, nullptr},  // data table cells keep the values of their FORMULA records
    }});
    static constexpr HandlerTable table = indexed(entries);
    return table;
}

TXLSReader::TXLSReader(TXLSWorkbook& workbook, std::u16string password)
    : workbook_(workbook), stream_(std::move(password)) {}

TXLSReader::~TXLSReader() = default;

int TXLSReader::ReadFile(const std::filesystem::path& file_name) {
    // Reading starts only when opening succeeded; otherwise the open's code is returned and read()
    // is not called.
    int result = stream_.OpenFile(file_name);
    return result == biff_codes::kOk ? read() : result;
}

int TXLSReader::ReadStream(std::istream& stream) {
    int result = stream_.OpenFromStream(stream);
    return result == biff_codes::kOk ? read() : result;
}

int TXLSReader::read_bytes(std::span<const std::uint8_t> bytes) {
    int result = stream_.open_bytes(bytes);
    return result == biff_codes::kOk ? read() : result;
}

int TXLSReader::read() {
    // The workbook is cleared before anything is read, so a failed read leaves partly read
    // contents rather than the earlier ones.
    workbook_.ResetContents();
    // Formula cells keep their tokens only when there is an engine to evaluate them.
    if (workbook_.EnsureCalculator()) tokens_ = std::make_unique<TXLSFormulaTokens>(workbook_);
    workbook_.SetDate1904(false);  // a file without DATEMODE counts from 1900
    workbook_.Styles().ResetFills();
    int result = biff_codes::kFail;
    try {
        // The group reader calls handle_group for every record; finish runs only when the whole
        // stream was read without failure.
        result = read_record_groups(stream_, *this);
        if (result == biff_codes::kOk) finish();
    } catch (const std::exception&) {
        // Only an allocation failure can come here; the workbook keeps what was read.
        result = biff_codes::kFail;
        error_text_ = "out of memory";
    }
    // The workbook stream is closed on every path, before the VBA storage and controls stream are
    // captured, and only a successful read keeps them.
    stream_.CloseWorkbookStream();
    if (result == biff_codes::kOk) {
        WorkbookCaptures captures = capture_vba_and_controls(stream_, biff_version_);
        if (captures.VBAStorage)
            workbook_.VBAStorage() =
                std::make_unique<TXLSKeptFileItem>(std::move(captures.VBAStorage));
        if (captures.ControlsStream)
            workbook_.ControlsStream() =
                std::make_unique<TXLSKeptFileItem>(std::move(captures.ControlsStream));
    }
    // Storage is released last, after the captures have taken what they need.
    stream_.ReleaseStorage();
    return result;
}

std::u16string TXLSReader::ExternSheetName(int index) const {
    // Indexes are 1-based: index 1 gives the first name, while 0, negatives and indexes past the
    // list give an empty string.
    if (index < 1 || index > static_cast<int>(biff5_extern_sheets_.size())) return {};
    return biff5_extern_sheets_[static_cast<std::size_t>(index - 1)];
}

IXLSWorksheet* TXLSReader::sheet() const {
    // sheet_index_ is advanced by each worksheet or chart sheet BOF, so this is the sheet of the
    // substream being read; dispatch skips sheet records when it is null.
    return workbook_.Worksheets().Item(sheet_index_);
}

int TXLSReader::text_code_page() const {
    // A code page of 0 or 1200 falls back to 1252; any other value is used as given.
    return code_page_ == 0 || code_page_ == 1200 ? 1252 : code_page_;
}

int TXLSReader::string_code_page() const {
    // From BIFF8 on, strings use 1252 whatever the CODEPAGE record says; earlier versions follow
    // text_code_page.
    return biff_version_ >= bof_version::kBiff8 ? 1252 : text_code_page();
}

int TXLSReader::handle_group(std::uint16_t id, TXLSBlobList& group) {
    const TXLSBlob* first = group.chunk(0);
    // The body is only the first chunk; a handler that needs continuation data reads it from the
    // group.
    const Record record{id, first ? first->bytes() : std::span<const std::uint8_t>{}, group};
    // EOF is handled in every substream, before the state switch.
    if (id == rec::kEof) {
        on_eof();
        return biff_codes::kOk;
    }
    switch (substream_) {
        case Substream::None:
            // Between substreams only a BOF matters; everything else is passed over.
            return id == rec::kBof ? on_bof(record.body) : biff_codes::kOk;
        case Substream::Globals:
            // A BOF while still in globals means the globals had no EOF, so they are ended first,
            // as their EOF would do.
            if (id == rec::kBof) {
                end_globals();
                substream_ = Substream::None;
                return on_bof(record.body);
            }
            // Records with empty bodies are skipped without dispatch.
            return record.body.empty() ? biff_codes::kOk : dispatch(globals_table(), record);
        case Substream::Worksheet:
            return record.body.empty() ? biff_codes::kOk : dispatch(worksheet_table(), record);
        case Substream::ChartSheet:
        case Substream::Chart:
            // Charts are not kept: their records pass by.
            return biff_codes::kOk;
    }
    return biff_codes::kOk;
}

int TXLSReader::dispatch(const HandlerTable& table, const Record& record) {
    const HandlerEntry* entry = nullptr;
    // Small ids use the direct array, where 0 means not listed; larger ids use a binary search of
    // the sorted entries.
    if (record.id < kDirectIds) {
        if (const std::uint8_t at = table.direct[record.id]) entry = &table.entries[at - 1u];
    } else {
        auto it = std::ranges::lower_bound(table.entries, record.id, {}, &HandlerEntry::id);
        if (it != table.entries.end() && it->id == record.id) entry = &*it;
    }
    // An unlisted id, a listed id with no handler, or a body shorter than the entry's minimum
    // returns OK, so the record is skipped without failing the read.
    if (!entry || !entry->handler || record.body.size() < entry->min_size) return biff_codes::kOk;
    if (!entry->of_sheet) return (this->*(entry->handler))(record);
    IXLSWorksheet* target = sheet();
    // A sheet record with no model sheet behind the current index is dropped.
    if (!target) return biff_codes::kOk;
    // The record is passed on again with the target sheet, so handlers need not look it up.
    return (this->*(entry->handler))(Record{record.id, record.body, record.group, target});
}

int TXLSReader::on_bof(std::span<const std::uint8_t> body) {
    // A short BOF returns OK even before any version is known, so it does not fail the read.
    if (body.size() < 5) return biff_codes::kOk;  // too short to say what follows
    const std::uint16_t version = le::get_u16(body, 0);
    const std::uint16_t type = le::get_u16(body, 2);
    // Extern sheet names are cleared at every BOF, so they hold only within the substream that
    // read them.
    biff5_extern_sheets_.clear();
    if (type == bof_type::kGlobals) {
        substream_ = Substream::Globals;
        // Only BIFF5 and BIFF8 versions are taken. Any other version leaves biff_version_ as it
        // was, and while that is still 0 the function returns failure, as it does for a worksheet
        // or chart BOF seen before any globals.
        if (version == bof_version::kBiff5 || version == bof_version::kBiff8)
            biff_version_ = version;
    } else if (biff_version_ != 0 && type == bof_type::kWorksheet) {
        substream_ = Substream::Worksheet;
        // Per-sheet view flags start over for each worksheet.
        frozen_panes_ = false;
        fit_to_page_ = false;
        ++sheet_index_;
        IXLSWorkSheets& sheets = workbook_.Worksheets();
        // A model sheet is added only while there are fewer sheets than the index and fewer than
        // kMaxSheets, so past that cap no sheet is added.
        if (sheets.Count() < sheet_index_ && sheets.Count() < kMaxSheets) sheets.Add();
    } else if (biff_version_ != 0 && type == bof_type::kChart) {
        substream_ = Substream::ChartSheet;
        // A chart sheet uses up an index, but no model sheet is added for it.
        ++sheet_index_;
    }
    // Any other substream (macro sheet, VB module, workspace) stays between substreams, so its
    // records are skipped.
    return biff_version_ != 0 ? biff_codes::kOk : biff_codes::kFail;
}

void TXLSReader::on_eof() {
    switch (substream_) {
        case Substream::Globals:
            end_globals();
            substream_ = Substream::None;
            break;
        case Substream::Chart:
            // An embedded chart's EOF returns to the worksheet holding it, so that sheet's later
            // records are dispatched again.
            substream_ = Substream::Worksheet;
            break;
        case Substream::Worksheet:
        case Substream::ChartSheet:
        case Substream::None:
            substream_ = Substream::None;
            break;
    }
}

// Runs once per globals substream, at its EOF or at a following BOF. With font_count_ 7 the fixed
// count becomes 6; at 5 or below it is left alone. Book values are flushed before defined names
// are decoded.
void TXLSReader::end_globals() {
    // BIFF has no font 4: the file's first four fonts are fixed, then come its own, and the
    // writer keeps as many fixed entries as the file had.
    if (font_count_ > 5) workbook_.Styles().Fonts().SetFixedCount(font_count_ - 1);
    flush_book();
    decode_names();
}

int TXLSReader::on_sheet_bof(const Record& r) {
    // Only a chart BOF changes state here; its records then pass by in handle_group until its EOF
    // returns to Worksheet.
    if (r.body.size() >= 5 && le::get_u16(r.body, 2) == bof_type::kChart)
        substream_ = Substream::Chart;
    return biff_codes::kOk;
}

void TXLSReader::finish() {
    IXLSWorkSheets& sheets = workbook_.Worksheets();
    // WINDOW1 counts tabs in the BOUNDSHEET list, which may hold sheets the model does not.
    auto model_sheet = [&](int tab) {
        // Tabs outside the BOUNDSHEET list map to 0.
        if (tab < 0 || tab >= static_cast<int>(bound_sheets_.size())) return 0;
        return bound_sheets_[static_cast<std::size_t>(tab)];
    };
    // The first tab's sheet is selected; the active tab's sheet is activated only when it maps to
    // an index from 1 up to the last sheet index read.
    if (IXLSWorksheet* first = sheets.Item(model_sheet(first_tab_))) first->Select();
    if (int active = model_sheet(active_tab_); active >= 1 && active <= sheet_index_)
        sheets.Activate(active);

    for (const SystemName& name : system_names_) {
        IXLSWorksheet* target = sheets.Item(name.sheet);
        if (!target) continue;
        SheetPageSetup& setup = target->PageSetup();
        // Kind 6 sets a print area. Other names set print title rows when first_row is 0 or more,
        // otherwise title columns when first_col is, and otherwise nothing.
        if (name.kind == 6) {
            setup.print_area =
                CellRect{name.first_row, name.first_col, name.last_row, name.last_col};
        } else if (name.first_row >= 0) {
            // Rows are stored from 0 but shown from 1: first_row 0 and last_row 1 give "$1:$2".
            setup.print_title_rows =
                absolute_span(CodePage::utf8_to_utf16(std::to_string(name.first_row + 1)),
                              CodePage::utf8_to_utf16(std::to_string(name.last_row + 1)));
        } else if (name.first_col >= 0) {
            setup.print_title_columns =
                absolute_span(column_letters(name.first_col), column_letters(name.last_col));
        }
    }
}

int TXLSBiffFileReader::ReadFile(TXLSWorkbook& workbook, const std::u16string& file_name,
                                 const std::u16string& password) {
    TXLSReader reader(workbook, password);
    // The UTF-16 name is converted to UTF-8 to build the path.
    int result = reader.ReadFile(std::filesystem::path(CodePage::utf16_to_utf8(file_name)));
    // Format and error text are copied from the reader whatever the result, before the reader goes
    // out of scope.
    format_ = reader.BiffFormat();
    error_text_ = reader.ErrorText();
    return result;
}

int TXLSBiffFileReader::ReadStream(TXLSWorkbook& workbook, std::istream& stream,
                                   const std::u16string& password) {
    TXLSReader reader(workbook, password);
    int result = reader.ReadStream(stream);
    format_ = reader.BiffFormat();
    error_text_ = reader.ErrorText();
    return result;
}
