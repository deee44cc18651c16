// One worksheet's substream (BuildSheet): the cell table first, then the settings before it,
// the BOF and INDEX at its head, and the page, view and protection records of its tail.
#include <algorithm>
#include <cmath>

#include "biff/biff_format.h"
#include "biff/result_codes.h"
#include "biff/writer_cells.h"
#include "biff/xls_writer.h"
#include "workbook/cell_formats.h"
#include "workbook/workbook.h"

namespace biff_writer {

namespace {

constexpr std::uint16_t kStandardWidth = 2340;    // 1/256 of a character
constexpr std::uint16_t kDefaultRowHeight = 255;  // twips
constexpr std::size_t kMaxPageBreaks = 1026;
constexpr std::size_t kMaxHeaderFooter = 255;

// Writes a record whose body is one 16-bit word; `u16` keeps only the low 16 bits of `value`.
void add_word(OutputList& list, std::uint16_t id, std::uint32_t value) {
    RecordBuilder r(id, 2);
    r.u16(value);
    list.add(r);
}

void add_double(OutputList& list, std::uint16_t id, double value) {
    RecordBuilder r(id, 8);
    r.f64(value);
    list.add(r);
}

// Bytes a record of `body` bytes takes once AddRecord has split it at the limit.
std::uint32_t record_length(std::size_t body, std::size_t limit) {
    // The number of pieces is the body length divided by the limit, rounded up, and at least 1, so
    // an empty body still counts one header. Each piece adds a 4-byte header. For example, with
    // body 9000 and limit 8224 there are 2 pieces, giving 9008 bytes.
    const std::size_t pieces = std::max<std::size_t>(1, (body + limit - 1) / limit);
    return static_cast<std::uint32_t>(body + kRecordHeaderSize * pieces);
}

// A column width in characters as 1/256 of a character, the inverse of the reader's conversion.
std::uint16_t width_units(double characters) {
    // The main formula maps 8.43 characters to round(2158.08 + 182) = 2340. Results under 438,
    // which is widths below one character, use characters × 460.8 instead: 0.5 gives 310, so the
    // second formula yields 230. Negative results clamp to 0.
    double units = std::round(characters * 256 + 182);
    if (units < 438) units = std::round(characters * 460.8);
    return static_cast<std::uint16_t>(std::clamp(units, 0.0, 65535.0));
}

// Walks every column from 0 to kLastColumn. Columns without info are skipped. Each run of adjacent
// columns whose info compares equal becomes one COLINFO. `max_level` is raised to the deepest
// outline level seen, for GUTS to use later.
void add_column_info(OutputList& settings, const WriterContext& context, const IXLSWorksheet& sheet,
                     int& max_level) {
    const TXLSColumnInfoList& columns = sheet.ColumnInfo();
    const TXLSStyleXFs& styles = context.workbook.Styles();
    int col = 0;
    while (col <= kLastColumn) {
        const TXLSColumnInfo* info = columns.Find(col);
        if (!info) {
            ++col;
            continue;
        }
        int last = col;
        while (last < kLastColumn) {
            const TXLSColumnInfo* next = columns.Find(last + 1);
            if (!next || !(*next == *info)) break;
            ++last;
        }
        // Only three bits of the outline level are kept, so the level is always 0–7.
        const int level = info->OutlineLevel & 0x07;
        max_level = std::max(max_level, level);
        RecordBuilder r(biff_record::kColInfo, 12);
        // A run that starts before kLastColumn and reaches it is written as ending at 256. A run
        // holding only the last column keeps kLastColumn. The options word holds hidden in bit 0,
        // bit 1 always set, and the level in bits 8–10.
        r.u16(static_cast<std::uint32_t>(col))
            .u16(static_cast<std::uint32_t>(last == kLastColumn && last > col ? 256 : last))
            .u16(info->Width)
            .u16(static_cast<std::uint32_t>(styles.XFOutputIndex(info->XF)))
            .u16((info->Hidden ? 0x0001U : 0U) | 0x0002U | static_cast<std::uint32_t>(level) << 8)
            .u16(2);
        settings.add(r);
        col = last + 1;
    }
}

void add_page_breaks(OutputList& settings, const WriterContext& context, std::uint16_t id,
                     const std::vector<int>& breaks, int last_position, int span_end) {
    // Breaks outside 0..last_position are dropped. The first kMaxPageBreaks valid ones are kept in
    // their given order, and duplicates are kept too. No record is written when none remain.
    std::vector<int> kept;
    for (int b : breaks) {
        if (b >= 0 && b <= last_position && kept.size() < kMaxPageBreaks) kept.push_back(b);
    }
    if (kept.empty()) return;
    RecordBuilder r(id, 2 + 6 * kept.size());
    r.u16(static_cast<std::uint32_t>(kept.size()));
    for (int b : kept) {
        r.u16(static_cast<std::uint32_t>(b));
        // BIFF8 entries add a span from 0 to `span_end`, making 6 bytes each. BIFF5 entries are
        // the break alone.
        if (context.biff8) r.u16(0).u16(static_cast<std::uint32_t>(span_end));
    }
    settings.add(r);
}

// Adds the settings records in a fixed order: calculation settings, column widths, default row
// height, the BIFF5 EXTERNSHEET records, print and outline options, page breaks, SETUP,
// protection, and DIMENSIONS last.
void build_settings(const WriterContext& context, IXLSWorksheet& sheet,
                    const CellTableWriter& cells, OutputList& settings) {
    add_word(settings, biff_record::kCalcMode, 1);
    add_word(settings, biff_record::kCalcCount, 100);
    add_word(settings, biff_record::kRefMode, 1);
    add_word(settings, biff_record::kIteration, 0);
    add_double(settings, biff_record::kDelta, 0.001);
    add_word(settings, biff_record::kSaveRecalc, 1);
    add_word(settings, biff_record::kDefColWidth, 8);
    // Filled by add_column_info before GUTS reads it below.
    int max_col_level = 0;
    add_column_info(settings, context, sheet, max_col_level);

    RecordBuilder row_height(biff_record::kDefaultRowHeight, 4);
    const std::optional<double>& height = sheet.DefaultRowHeight();
    // The height in points becomes twips (×20), clamped to 0–32767; 12.75 points gives 255.
    // Without a height, kDefaultRowHeight is used.
    row_height.u16(0).u16(
        height ? static_cast<std::uint32_t>(std::clamp(std::round(*height * 20), 0.0, 32767.0))
               : kDefaultRowHeight);
    settings.add(row_height);
    // Only BIFF5 writes its EXTERNSHEET records here, after DEFAULTROWHEIGHT.
    if (!context.biff8) add_biff5_extern_sheets(settings, context);

    const SheetPageSetup& page = sheet.PageSetup();
    const SheetView& view = sheet.View();
    add_word(settings, biff_record::kPrintHeaders, page.print_headings ? 1 : 0);
    add_word(settings, biff_record::kPrintGridlines, page.print_gridlines ? 1 : 0);
    add_word(settings, biff_record::kGridSet, 1);
    const auto row_level = static_cast<std::uint32_t>(cells.max_row_outline_level());
    const auto col_level = static_cast<std::uint32_t>(max_col_level);
    RecordBuilder guts(biff_record::kGuts, 8);
    // Gutter size is 29 per level, and the level count is one more than the deepest level. For
    // example, row level 2 gives 58 and 3, while no outline gives 0 and 0.
    guts.u16(row_level * 29)
        .u16(col_level * 29)
        .u16(row_level ? row_level + 1 : 0)
        .u16(col_level ? col_level + 1 : 0);
    settings.add(guts);
    add_word(settings, biff_record::kWsBool,
             0x0401U | (view.summary_rows_below ? 0x0040U : 0U) |
                 (view.summary_columns_right ? 0x0080U : 0U) | (page.fit_to_page ? 0x0100U : 0U));

    // Row breaks are limited to the last row and span all columns. Column breaks below are limited
    // to kLastColumn and span all rows.
    add_page_breaks(settings, context, biff_record::kHorizontalPageBreaks, page.row_breaks,
                    context.last_row(), kLastColumn);
    add_page_breaks(settings, context, biff_record::kVerticalPageBreaks, page.column_breaks,
                    kLastColumn, context.last_row());

    RecordBuilder setup(biff_record::kSetup, 34);
    const std::uint32_t options = (page.across_then_down ? 0x0001U : 0U) |
                                  (page.landscape ? 0U : 0x0002U) |  // bit 1: portrait
                                  (page.black_and_white ? 0x0008U : 0U) |
                                  (page.draft ? 0x0010U : 0U) |
                                  (page.print_comments ? 0x0020U : 0U);
    // Clamps to a word, so negative settings become 0.
    auto word = [](int v) { return static_cast<std::uint32_t>(std::clamp(v, 0, 0xFFFF)); };
    // After paper size and scale come start page 1, the fit width and height, the options, two
    // fixed 600 resolution words, the header and footer margins, and 1 copy.
    setup.u16(word(page.paper_size))
        .u16(word(page.scale))
        .u16(1)
        .u16(word(page.fit_width))
        .u16(word(page.fit_height))
        .u16(options)
        .u16(600)
        .u16(600)
        .f64(page.header_margin)
        .f64(page.footer_margin)
        .u16(1);
    settings.add(setup);

    const SheetProtection& protection = sheet.Protection();
    // Unprotected sheets write none of the four protection records. The password hash is written
    // as stored.
    if (protection.is_protected) {
        add_word(settings, biff_record::kProtect, 1);
        add_word(settings, biff_record::kScenProtect, 1);
        // Bit 0 of the protection options allows editing objects.
        add_word(settings, biff_record::kObjectProtect, (protection.options & 1) ? 0 : 1);
        add_word(settings, biff_record::kPassword, protection.password_hash);
    }

    const WrittenBounds& b = cells.bounds();
    RecordBuilder dimensions(biff_record::kDimensions, context.biff8 ? 14 : 10);
    // Rows and columns are written as first and one past last. For example, cells in rows 2–5 give
    // 2 and 6. An empty sheet writes rows 0,0 and columns 0,256.
    const std::uint32_t first_row = b.empty() ? 0 : static_cast<std::uint32_t>(b.first_row);
    const std::uint32_t end_row = b.empty() ? 0 : static_cast<std::uint32_t>(b.last_row) + 1;
    if (context.biff8)
        dimensions.u32(first_row).u32(end_row);
    else
        dimensions.u16(first_row).u16(end_row);
    dimensions.u16(b.empty() ? 0 : static_cast<std::uint32_t>(b.first_col))
        .u16(b.empty() ? 256 : static_cast<std::uint32_t>(b.last_col) + 1)
        .u16(0);
    settings.add(dimensions);
}

// Writes BOF, then INDEX only when the cell table has rows. This must run after build_settings,
// because the DBCELL positions include the settings' length.
void build_head(const WriterContext& context, const CellTableWriter& cells, SheetLists& lists) {
    add_bof(lists.head, context.biff8, bof_type::kWorksheet);
    const TXLSDBCellIndex& index = cells.index();
    if (index.first_row < 0) return;
    const std::size_t body = (context.biff8 ? 16 : 12) + 4 * index.positions.size();
    // The DBCELL positions count from the sheet's BOF: BOF, INDEX and the settings come first.
    const std::uint32_t cells_start = lists.position + lists.head.length() +
                                      record_length(body, context.limit) + lists.settings.length();
    RecordBuilder r(biff_record::kIndex, body);
    r.u32(0);
    if (context.biff8)
        r.u32(static_cast<std::uint32_t>(index.first_row))
            .u32(static_cast<std::uint32_t>(index.last_row) + 1);
    else
        r.u16(static_cast<std::uint32_t>(index.first_row))
            .u16(static_cast<std::uint32_t>(index.last_row) + 1);
    r.u32(0);
    for (std::uint32_t position : index.positions)
        r.u32(cells_start + position);
    lists.head.add(r);
}

// Only non-empty parts get their &L, &C or &R prefix; left "A" and right "B" give "&LA&RB". The
// joined text is cut to kMaxHeaderFooter code units. A record is written even when all parts are
// empty.
void add_header_footer(OutputList& tail, const WriterContext& context, std::uint16_t id,
                       const std::u16string& left, const std::u16string& center,
                       const std::u16string& right) {
    std::u16string text;
    if (!left.empty()) text += u"&L" + left;
    if (!center.empty()) text += u"&C" + center;
    if (!right.empty()) text += u"&R" + right;
    text.resize(std::min(text.size(), kMaxHeaderFooter));
    RecordBuilder r(id, 3 + 2 * text.size());
    if (context.biff8) {
        // BIFF8 writes a 16-bit length and flag 1, then UTF-16 text. BIFF5 writes an 8-bit byte
        // count and the text converted through the code page.
        r.u16(static_cast<std::uint32_t>(text.size())).u8(1).text16(text);
    } else {
        const std::string bytes = eight_bit_text(text, context.code_page, kMaxHeaderFooter);
        r.u8(static_cast<std::uint32_t>(bytes.size())).text8(bytes);
    }
    tail.add(r);
}

// The first row (column) that is not hidden. Only rows with information can be hidden, so the
// walk ends after at most as many steps as there are such rows.
int first_shown_row(const IXLSWorksheet& sheet) {
    // Advances while row info exists and is hidden, up to MaxRow. The first row with no info, or
    // not hidden, ends the walk; the loop body is empty because Find(++row) does the stepping.
    int row = 0;
    for (const TXLSRowInfo* info = sheet.RowInfo().Find(row); info && info->Hidden && row < MaxRow;
         info = sheet.RowInfo().Find(++row)) {
    }
    return row;
}

int first_shown_column(const IXLSWorksheet& sheet) {
    // Uses Get rather than Find, so every column has info to test. When all columns are hidden the
    // result is 0.
    int col = 0;
    while (col <= kLastColumn && sheet.ColumnInfo().Get(col).Hidden)
        ++col;
    return col > kLastColumn ? 0 : col;
}

// The pane the cursor is in: 0 bottom right, 1 top right, 2 bottom left, 3 top left.
std::uint32_t active_pane(const SheetView& view) {
    // For example, frozen panes with pane_x 0 and pane_y 3 lie only below, which gives pane 2.
    if (!view.frozen_panes && !view.split_panes) return 3;
    const bool right = view.pane_x > 0;
    const bool below = view.pane_y > 0;
    if (right && below) return 0;
    if (below) return 2;
    return right ? 1 : 3;
}

// Margins, centring, footer and header.
void add_page_setup(const WriterContext& context, const SheetPageSetup& page, OutputList& tail) {
    add_double(tail, biff_record::kBottomMargin, page.bottom_margin);
    add_double(tail, biff_record::kTopMargin, page.top_margin);
    add_double(tail, biff_record::kRightMargin, page.right_margin);
    add_double(tail, biff_record::kLeftMargin, page.left_margin);
    add_word(tail, biff_record::kVCenter, page.center_vertically ? 1 : 0);
    add_word(tail, biff_record::kHCenter, page.center_horizontally ? 1 : 0);
    add_header_footer(tail, context, biff_record::kFooter, page.footer_left, page.footer_center,
                      page.footer_right);
    add_header_footer(tail, context, biff_record::kHeader, page.header_left, page.header_center,
                      page.header_right);
}

// WINDOW2: the view options and the first row and column shown.
void add_window2(const WriterContext& context, IXLSWorksheet& sheet, OutputList& tail) {
    const SheetView& view = sheet.View();
    namespace bit = window2_option;
    // These three options are set for every sheet.
    std::uint32_t options = bit::kShowHeaders | bit::kDefaultGridColor | bit::kShowOutlineSymbols;
    if (view.show_gridlines) options |= bit::kShowGridlines;
    if (view.frozen_panes) options |= bit::kFrozenPanes;
    if (view.show_zeros) options |= bit::kShowZeros;
    if (view.right_to_left) options |= bit::kRightToLeft;
    if (view.selected) options |= bit::kSelected;
    // kDisplayed is set exactly when Visible() returns 0.
    if (sheet.Visible() == 0) options |= bit::kDisplayed;
    if (context.biff8 && view.page_break_preview) options |= bit::kPageBreakPreview;
    int top = view.top_row;
    // A nonzero top row or left column is moved to at least the first shown one; a zero stays 0.
    // For example, with rows 0–4 hidden, top 2 becomes 5. Both values are then clamped to the
    // sheet limits.
    if (top != 0) top = std::max(top, first_shown_row(sheet));
    int left = view.left_col;
    if (left != 0) left = std::max(left, first_shown_column(sheet));
    top = std::clamp(top, 0, context.last_row());
    left = std::clamp(left, 0, kLastColumn);
    RecordBuilder window2(biff_record::kWindow2, context.biff8 ? 18 : 10);
    window2.u16(options).u16(static_cast<std::uint32_t>(top)).u16(static_cast<std::uint32_t>(left));
    if (context.biff8)
        window2.u16(64).u16(0).u16(0).u16(0).u32(0);
    else
        window2.u32(0);
    tail.add(window2);
}

// SCL, PANE and SELECTION: the zoom, frozen or split panes and the selected block.
void add_view_records(const WriterContext& context, IXLSWorksheet& sheet, OutputList& tail) {
    const SheetView& view = sheet.View();
    // SCL stores zoom over 100, so 150 is written as 150/100. A zoom of 100, 0 or below writes no
    // record.
    if (view.zoom != 100 && view.zoom > 0) {
        RecordBuilder scl(biff_record::kScl, 4);
        scl.u16(static_cast<std::uint32_t>(std::min(view.zoom, 0xFFFF))).u16(100);
        tail.add(scl);
    }
    const std::uint32_t pane = active_pane(view);
    if (view.frozen_panes || view.split_panes) {
        double x = view.pane_x, y = view.pane_y;
        // For example, 10 characters gives 1528.79, which rounds to 1529, and 15 points gives 555.
        // Zero or negative sizes give 0. Frozen pane values are used as they are.
        if (!view.frozen_panes) {  // split positions in twips from sizes in characters and points
            x = x > 0 ? x * 113.879 + 390 : 0;
            y = y > 0 ? y * 20 + 255 : 0;
        }
        auto word = [](double v) {
            return static_cast<std::uint32_t>(std::clamp(std::round(v), 0.0, 65535.0));
        };
        RecordBuilder r(biff_record::kPane, 10);
        r.u16(word(x))
            .u16(word(y))
            .u16(static_cast<std::uint32_t>(std::clamp(view.pane_top_row, 0, context.last_row())))
            .u16(static_cast<std::uint32_t>(std::clamp(view.pane_left_col, 0, kLastColumn)))
            .u8(pane)
            .u8(0);
        tail.add(r);
    }
    const CellRect& s = sheet.Selection();
    // Written only when the selection's top-left lies within the sheet limits; its bottom-right is
    // then cut to them.
    if (s.first_row >= 0 && s.first_col >= 0 && s.first_row <= context.last_row() &&
        s.first_col <= kLastColumn) {
        RecordBuilder r(biff_record::kSelection, 15);
        // The active cell is the top-left cell, active reference 0 of a count of 1. That one
        // reference follows with 8-bit columns.
        r.u8(pane)
            .u16(static_cast<std::uint32_t>(s.first_row))
            .u16(static_cast<std::uint32_t>(s.first_col))
            .u16(0)
            .u16(1)
            .u16(static_cast<std::uint32_t>(s.first_row))
            .u16(static_cast<std::uint32_t>(std::min(s.last_row, context.last_row())))
            .u8(static_cast<std::uint32_t>(s.first_col))
            .u8(static_cast<std::uint32_t>(std::min(s.last_col, kLastColumn)));
        tail.add(r);
    }
}

// Merged areas follow the window records, where the format places them.
void add_merged_areas(const CellTableWriter& cells, OutputList& tail) {
    // Each merged area goes into its own record with a count of 1.
    for (const CellRect& area : cells.merged_areas()) {
        RecordBuilder r(biff_record::kMergedCells, 10);
        r.u16(1)
            .u16(static_cast<std::uint32_t>(area.first_row))
            .u16(static_cast<std::uint32_t>(area.last_row))
            .u16(static_cast<std::uint32_t>(area.first_col))
            .u16(static_cast<std::uint32_t>(area.last_col));
        tail.add(r);
    }
}

// STANDARDWIDTH, CODENAME and SHEETPROTECTION.
void add_sheet_extras(const WriterContext& context, IXLSWorksheet& sheet, OutputList& tail) {
    // STANDARDWIDTH is written only when a default width is set and it converts to something other
    // than kStandardWidth.
    if (const std::optional<double>& width = sheet.DefaultColumnWidth()) {
        const std::uint16_t units = width_units(*width);
        if (units != kStandardWidth) add_word(tail, biff_record::kStandardWidth, units);
    }
    // CODENAME is written only when the context asks for code names and the name is non-empty. It
    // uses 16-bit text in both formats.
    if (context.write_code_names && !sheet.CodeName().empty()) {
        const std::u16string& name = sheet.CodeName();
        RecordBuilder r(biff_record::kCodeName, 3 + 2 * name.size());
        r.u16(static_cast<std::uint32_t>(name.size())).u8(1).text16(name);
        tail.add(r);
    }
    if (context.biff8 && sheet.Protection().is_protected) {
        // Future record header (id, flags, 8 reserved bytes), feature type 2, the reserved byte
        // 1, header data size -1, the protection options, 0.
        RecordBuilder r(biff_record::kSheetProtection, 23);
        // The body repeats the record id at its start.
        r.u16(biff_record::kSheetProtection)
            .u16(0)
            .zeros(8)
            .u16(2)
            .u8(1)
            .u32(0xFFFFFFFF)
            .u16(sheet.Protection().options)
            .u16(0);
        tail.add(r);
    }
}

// The tail ends with EOF, which closes the sheet's substream.
void build_tail(const WriterContext& context, IXLSWorksheet& sheet, const CellTableWriter& cells,
                OutputList& tail) {
    add_page_setup(context, sheet.PageSetup(), tail);
    add_window2(context, sheet, tail);
    add_view_records(context, sheet, tail);
    add_merged_areas(cells, tail);
    add_sheet_extras(context, sheet, tail);
    tail.add_empty(biff_record::kEof);
}

}  // namespace

int BuildSheet(const WriterContext& context, IXLSWorksheet& sheet, SheetLists& lists) {
    // The cell table is built first, into `lists.cells`. Settings, head and tail all read its
    // bounds, index, outline levels and merged areas. The head must follow the settings, since it
    // uses their length. Every path returns kOk.
    CellTableWriter cells(context, sheet, lists.cells);
    cells.Build();
    build_settings(context, sheet, cells, lists.settings);
    build_head(context, cells, lists);
    build_tail(context, sheet, cells, lists.tail);
    return biff_codes::kOk;
}

}  // namespace biff_writer
