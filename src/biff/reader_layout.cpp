// The layout records of a worksheet (rows, columns, merged areas, default sizes, the selection)
// and the protection, view and page setup values the sheet keeps for the writer.
#include <algorithm>
#include <cmath>

#include "biff/biff_format.h"
#include "biff/biff_string.h"
#include "biff/result_codes.h"
#include "biff/xls_reader.h"
#include "platform/byte_reader.h"
#include "workbook/cell_formats.h"
#include "workbook/header_sections.h"
#include "workbook/range.h"
#include "workbook/workbook.h"
#include "workbook/worksheet.h"

namespace rec = biff_record;

namespace {

// The last column a BIFF8 sheet has; COLINFO spans reach one past it ("to the end").
constexpr int kLastBiffColumn = 0xFF;
// Cells that MERGEDCELLS records may merge in one read. Merging creates every cell of an area, so
// a few records could otherwise make millions of cells; real workbooks merge far fewer. An area
// past the budget stays unmerged, which keeps every value the file holds.
constexpr long long kMergedCellBudget = 1LL << 18;

// A width in 1/256 of a character as the characters the model keeps, to two decimals.
double column_width(int w) {
    // Examples: 2560 gives (2560 - 182) / 256 = 9.289, which rounds to 9.29; 300 gives 300 / 460.8
    // = 0.651, which rounds to 0.65.
    const double characters = w < 438 ? w / 460.8 : (w - 182) / 256.0;
    return std::round(characters * 100) / 100;
}

}  // namespace

int TXLSReader::on_row(const Record& r) {
    IXLSWorksheet* target = r.sheet;
    // The row number is the first word. GetOrCreate is used, so a second ROW record for the same
    // row overwrites its fields.
    TXLSRowInfo& info = target->RowInfo().GetOrCreate(le::get_u16(r.body, 0));
    const std::uint16_t height = le::get_u16(r.body, 6);
    // The height is the low 15 bits. HeightSet is true only when bit 15 is clear, so 0x8000 | 255
    // gives height 255 with HeightSet false.
    info.Height = height & 0x7FFF;
    info.HeightSet = (height & 0x8000) == 0;
    const std::uint32_t options = le::get_u32(r.body, 12);
    info.OutlineLevel = options & 0x07;
    info.Hidden = (options & 0x20) != 0;
    info.CustomHeight = (options & 0x40) != 0;
    // The row XF sits in bits 16–27. It is used only when bit 0x80 is set and the value is not
    // 0xFFF, and AddUse marks it as used.
    const int xf = (options >> 16) & 0x0FFF;
    if ((options & 0x80) && xf != 0x0FFF) {
        info.HasFormat = true;
        info.XF = xf;
        workbook_.Styles().AddUse(xf);
    }
    return biff_codes::kOk;
}

int TXLSReader::on_col_info(const Record& r) {
    IXLSWorksheet* target = r.sheet;
    const int first = le::get_u16(r.body, 0);
    // A span reaching 256 is cut to 255. A span that still ends before its start, such as one
    // starting at 300, is dropped.
    const int last = std::min<int>(le::get_u16(r.body, 2), kLastBiffColumn);
    if (last < first) return biff_codes::kOk;
    TXLSColumnInfo info;
    // The width is stored in its raw record units, not passed through column_width.
    info.Width = le::get_u16(r.body, 4);
    info.WidthSet = true;
    info.XF = le::get_u16(r.body, 6);
    const std::uint16_t options = le::get_u16(r.body, 8);
    info.Hidden = (options & 0x01) != 0;
    info.OutlineLevel = (options >> 8) & 0x07;
    target->ColumnInfo().Set(first, last, info);
    return biff_codes::kOk;
}

int TXLSReader::on_merged_cells(const Record& r) {
    IXLSWorksheet* target = r.sheet;
    // The declared count is capped by how many 8-byte entries the body holds.
    const std::size_t count =
        std::min<std::size_t>(le::get_u16(r.body, 0), (r.body.size() - 2) / 8);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = 2 + 8 * i;
        const int first_row = le::get_u16(r.body, at), last_row = le::get_u16(r.body, at + 2);
        const int first_col = le::get_u16(r.body, at + 4), last_col = le::get_u16(r.body, at + 6);
        // abs makes reversed corners cost the same as ordered ones. Rows 0–9 with columns 0–3 cost
        // 10 * 4 = 40 cells.
        const long long cells =
            (std::abs(last_row - first_row) + 1LL) * (std::abs(last_col - first_col) + 1LL);
        // merged_cells_ lives on the reader, so every MERGEDCELLS record of the read shares the
        // budget. An area that would cross the budget is skipped, while smaller later areas can
        // still fit.
        if (merged_cells_ + cells > kMergedCellBudget) continue;
        // Cells are charged to the budget only when Range returns an area to merge.
        if (auto area = target->Range(first_row, first_col, last_row, last_col)) {
            merged_cells_ += cells;
            area->Merge();
        }
    }
    return biff_codes::kOk;
}

int TXLSReader::on_def_col_width(const Record& r) {
    // Multiplying by 296 gives the 1/256 units column_width expects. For example, 8 becomes 2368,
    // which gives (2368 - 182) / 256 = 8.54 characters.
    r.sheet->DefaultColumnWidth() = column_width(le::get_u16(r.body, 0) * 296);
    return biff_codes::kOk;
}

int TXLSReader::on_standard_width(const Record& r) {
    r.sheet->DefaultColumnWidth() = column_width(le::get_u16(r.body, 0));
    return biff_codes::kOk;
}

int TXLSReader::on_default_row_height(const Record& r) {
    IXLSWorksheet* target = r.sheet;
    const int twips = le::get_u16(r.body, 2);
    // The twips at offset 2 become points rounded to quarter points: 255 gives 51, then 12.75. A
    // zero value keeps the earlier default.
    if (twips != 0) target->DefaultRowHeight() = std::round(twips / 5.0) / 4;
    return biff_codes::kOk;
}

int TXLSReader::on_selection(const Record& r) {
    IXLSWorksheet* target = r.sheet;
    // The word at offset 5 picks one of the 6-byte references that start at offset 9, so index 1
    // reads offsets 15–20. The record is ignored when that reference runs past the end of the
    // body.
    const std::size_t at = 9 + 6 * std::size_t{le::get_u16(r.body, 5)};
    if (r.body.size() < at + 6) return biff_codes::kOk;
    const int first_row = le::get_u16(r.body, at);
    int last_row = le::get_u16(r.body, at + 2);
    // BIFF5 writers mark whole columns with the BIFF5 row limit.
    if (first_row == 0 && last_row == 0x3FFF) last_row = 65535;
    // The columns are single bytes at offsets 4 and 5 of the reference.
    target->Selection() = CellRect{first_row, r.body[at + 4], last_row, r.body[at + 5]};
    return biff_codes::kOk;
}

int TXLSReader::on_sheet_protect(const Record& r) {
    r.sheet->Protection().is_protected = le::get_u16(r.body, 0) == 1;
    return biff_codes::kOk;
}

int TXLSReader::on_sheet_password(const Record& r) {
    r.sheet->Protection().password_hash = le::get_u16(r.body, 0);
    return biff_codes::kOk;
}

int TXLSReader::on_sheet_protection(const Record& r) {
    // Only the 16-bit option word at offset 19 is taken from this record.
    r.sheet->Protection().options = le::get_u16(r.body, 19);
    return biff_codes::kOk;
}

int TXLSReader::on_sheet_code_name(const Record& r) {
    std::size_t at = 0;
    r.sheet->CodeName() = ReadBiffString(r.body, at, false, true);
    return biff_codes::kOk;
}

int TXLSReader::on_window2(const Record& r) {
    IXLSWorksheet* target = r.sheet;
    const std::uint16_t options = le::get_u16(r.body, 0);
    SheetView& view = target->View();
    namespace bit = window2_option;
    view.show_gridlines = (options & bit::kShowGridlines) != 0;
    // frozen_panes_ is kept on the reader for on_pane, so WINDOW2 must be read before the PANE
    // record of the same sheet.
    frozen_panes_ = (options & bit::kFrozenPanes) != 0;
    view.show_zeros = (options & bit::kShowZeros) != 0;
    view.right_to_left = (options & bit::kRightToLeft) != 0;
    view.selected = (options & bit::kSelected) != 0;
    view.page_break_preview = (options & bit::kPageBreakPreview) != 0;
    view.top_row = le::get_u16(r.body, 2);
    view.left_col = le::get_u16(r.body, 4);
    return biff_codes::kOk;
}

int TXLSReader::on_pane(const Record& r) {
    IXLSWorksheet* target = r.sheet;
    SheetView& view = target->View();
    const int x = le::get_u16(r.body, 0), y = le::get_u16(r.body, 2);
    view.pane_top_row = le::get_u16(r.body, 4);
    view.pane_left_col = le::get_u16(r.body, 6);
    // Frozen panes store the x and y counts as they are; split panes convert them below.
    if (frozen_panes_) {
        view.frozen_panes = true;
        view.pane_x = x;  // columns left of the split
        view.pane_y = y;  // rows above it
    } else {
        // Split positions in twips, as column widths and points; 0 means no split that way.
        view.split_panes = true;
        // Examples: x = 1529 gives (1529 - 390) / 113.879 ≈ 10.0, and y = 555 gives (555 - 255) /
        // 20 = 15.
        view.pane_x = x > 0 ? (x - 390) / 113.879 : 0;
        view.pane_y = y > 0 ? (y - 255) / 20.0 : 0;
    }
    return biff_codes::kOk;
}

int TXLSReader::on_scl(const Record& r) {
    IXLSWorksheet* target = r.sheet;
    const int numerator = le::get_u16(r.body, 0), denominator = le::get_u16(r.body, 2);
    // For example, 3 / 4 gives a zoom of 75. A zero denominator leaves the zoom unchanged.
    if (denominator != 0)
        target->View().zoom = static_cast<int>(std::lround(100.0 * numerator / denominator));
    return biff_codes::kOk;
}

int TXLSReader::on_wsbool(const Record& r) {
    IXLSWorksheet* target = r.sheet;
    const std::uint16_t options = le::get_u16(r.body, 0);
    // on_setup reads fit_to_page_, so the flag reaches a sheet's page setup only when WSBOOL comes
    // before SETUP. Otherwise SETUP copies the last value set, which may come from an earlier
    // sheet.
    fit_to_page_ = (options & 0x0100) != 0;
    target->View().summary_columns_right = (options & 0x0080) != 0;
    target->View().summary_rows_below = (options & 0x0040) != 0;
    return biff_codes::kOk;
}

int TXLSReader::on_header_footer(const Record& r) {
    IXLSWorksheet* target = r.sheet;
    const bool biff8 = biff_version_ >= bof_version::kBiff8;
    std::size_t at = 0;
    const std::u16string text = ReadBiffString(r.body, at, !biff8, biff8, string_code_page());
    SheetPageSetup& setup = target->PageSetup();
    // Any record id other than kHeader is treated as a footer.
    if (r.id == rec::kHeader)
        split_header_sections(text, setup.header_left, setup.header_center, setup.header_right);
    else
        split_header_sections(text, setup.footer_left, setup.footer_center, setup.footer_right);
    return biff_codes::kOk;
}

int TXLSReader::on_margin(const Record& r) {
    IXLSWorksheet* target = r.sheet;
    SheetPageSetup& setup = target->PageSetup();
    const double margin = le::get_f64(r.body, 0);
    // Any id not matched above sets the bottom margin.
    switch (r.id) {
        case rec::kLeftMargin:
            setup.left_margin = margin;
            break;
        case rec::kRightMargin:
            setup.right_margin = margin;
            break;
        case rec::kTopMargin:
            setup.top_margin = margin;
            break;
        default:
            setup.bottom_margin = margin;
            break;
    }
    return biff_codes::kOk;
}

int TXLSReader::on_print_flag(const Record& r) {
    IXLSWorksheet* target = r.sheet;
    SheetPageSetup& setup = target->PageSetup();
    const bool on = le::get_u16(r.body, 0) == 1;
    // Any id not matched above sets center_vertically.
    switch (r.id) {
        case rec::kPrintHeaders:
            setup.print_headings = on;
            break;
        case rec::kPrintGridlines:
            setup.print_gridlines = on;
            break;
        case rec::kHCenter:
            setup.center_horizontally = on;
            break;
        default:
            setup.center_vertically = on;
            break;
    }
    return biff_codes::kOk;
}

int TXLSReader::on_setup(const Record& r) {
    IXLSWorksheet* target = r.sheet;
    SheetPageSetup& setup = target->PageSetup();
    setup.paper_size = le::get_u16(r.body, 0);
    setup.scale = le::get_u16(r.body, 2);
    setup.fit_width = le::get_u16(r.body, 6);
    setup.fit_height = le::get_u16(r.body, 8);
    const std::uint16_t options = le::get_u16(r.body, 10);
    setup.across_then_down = (options & 0x01) != 0;
    // Bit 0x02 set means portrait, so landscape is true when the bit is clear.
    setup.landscape = (options & 0x02) == 0;
    setup.black_and_white = (options & 0x08) != 0;
    setup.draft = (options & 0x10) != 0;
    setup.print_comments = (options & 0x20) != 0;
    // Header and footer margins are read only from bodies of at least 32 bytes. Shorter records
    // keep the earlier values.
    if (r.body.size() >= 32) {
        setup.header_margin = le::get_f64(r.body, 16);
        setup.footer_margin = le::get_f64(r.body, 24);
    }
    setup.fit_to_page = fit_to_page_;
    return biff_codes::kOk;
}

int TXLSReader::on_page_breaks(const Record& r) {
    IXLSWorksheet* target = r.sheet;
    // BIFF8 break entries take 6 bytes and earlier ones take 2. Only the first word of each entry
    // is kept.
    const std::size_t entry = biff_version_ >= bof_version::kBiff8 ? 6 : 2;
    const std::size_t count =
        std::min<std::size_t>(le::get_u16(r.body, 0), (r.body.size() - 2) / entry);
    std::vector<int>& breaks = r.id == rec::kHorizontalPageBreaks
                                   ? target->PageSetup().row_breaks
                                   : target->PageSetup().column_breaks;
    for (std::size_t i = 0; i < count; ++i)
        breaks.push_back(le::get_u16(r.body, 2 + entry * i));
    return biff_codes::kOk;
}
