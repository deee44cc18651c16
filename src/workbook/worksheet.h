// IXLSWorksheet, one sheet of the workbook model: its name and id, its cell store with the row
// and column bookkeeping, per-cell formats and formulas, the used range and the text export of
// it, and the page, view and protection values the readers hand over for the writer.
#pragma once

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "workbook/calculator.h"
#include "workbook/cell_heap.h"
#include "workbook/row_info.h"
#include "workbook/workbook_types.h"

class IXLSRange;
class IXLSWorkSheets;
class TXLSWorkbook;

// Page setup values kept between reading and writing.
struct SheetPageSetup {
    double left_margin = 0.75;  // inches
    double right_margin = 0.75;
    double top_margin = 1.0;
    double bottom_margin = 1.0;
    double header_margin = 0.5;
    double footer_margin = 0.5;
    std::u16string header_left, header_center, header_right;
    std::u16string footer_left, footer_center, footer_right;
    int paper_size = 1;
    int scale = 100;
    int fit_width = 1;
    int fit_height = 1;
    bool fit_to_page = false;
    bool landscape = false;
    bool across_then_down = false;  // page order
    bool black_and_white = false;
    bool draft = false;
    bool print_comments = false;
    bool print_headings = false;
    bool print_gridlines = false;
    bool center_horizontally = false;
    bool center_vertically = false;
    std::vector<int> row_breaks;     // 0-based rows that start a new page
    std::vector<int> column_breaks;  // 0-based columns that start a new page
    std::optional<CellRect> print_area;
    std::u16string print_title_rows;     // "$1:$2"
    std::u16string print_title_columns;  // "$A:$B"
};

// Window and pane values kept between reading and writing.
struct SheetView {
    bool show_gridlines = true;
    bool show_zeros = true;
    bool right_to_left = false;
    bool selected = false;
    bool page_break_preview = false;
    int top_row = 0;  // 0-based first row and column shown
    int left_col = 0;
    int zoom = 100;
    bool frozen_panes = false;
    bool split_panes = false;
    double pane_x = 0;  // frozen: columns and rows left of and above the split; split: position
    double pane_y = 0;
    int pane_top_row = 0;
    int pane_left_col = 0;
    bool summary_rows_below = true;
    bool summary_columns_right = true;
};

struct SheetProtection {
    bool is_protected = false;
    std::uint16_t password_hash = 0;
    std::uint16_t options = 0;
};

class IXLSWorksheet {
public:
    IXLSWorksheet(TXLSWorkbook& workbook, IXLSWorkSheets& sheets, int sheet_id);
    ~IXLSWorksheet();
    IXLSWorksheet(const IXLSWorksheet&) = delete;
    IXLSWorksheet& operator=(const IXLSWorksheet&) = delete;

    TXLSWorkbook& Workbook() const { return workbook_; }
    int SheetId() const { return sheet_id_; }
    // 1-based position in the sheet list.
    int Index() const { return index_; }
    const std::u16string& Name() const { return name_; }
    // Takes the name when the sheet list accepts it for this sheet (IsValidSheetName); otherwise
    // keeps the old name silently.
    void SetName(std::u16string_view name);
    // 0 visible, 1 hidden, 2 very hidden.
    int Visible() const { return visible_; }
    void SetVisible(int visible) { visible_ = visible; }

    // The whole sheet as a range (rows 1..1048576, columns 1..16384 through Item).
    std::shared_ptr<IXLSRange> Cells() const { return cells_range_; }
    // From the first used row and column to the last ones of the cell store (a cell counts when
    // it exists, whatever its value); A1 when the sheet has no cells.
    std::shared_ptr<IXLSRange> UsedRange();
    // The range between two 0-based corners in either order; nothing when a corner lies outside
    // the sheet.
    std::shared_ptr<IXLSRange> Range(int row1, int col1, int row2, int col2);
    // The range named like "B2", "$B$2" or "B2:D5"; nothing for any other text.
    std::shared_ptr<IXLSRange> Range(std::u16string_view reference);

    TXLSCellHeap& CellStore() { return cells_; }
    TXLSRowInfoList& RowInfo() { return row_info_; }
    const TXLSRowInfoList& RowInfo() const { return row_info_; }
    TXLSColumnInfoList& ColumnInfo() { return column_info_; }
    const TXLSColumnInfoList& ColumnInfo() const { return column_info_; }

    // Per-cell operations, 0-based. SetCellXF creates the cell when needed, moves one use from
    // its current XF (when positive) to `xf` and sets it; 1, or -1 outside the sheet.
    int SetCellXF(int row, int col, int xf);
    // The same on a cell of this sheet that the caller holds already.
    void SetCellXF(TXLSCellRef& cell, int xf);
    // The cell's own XF when the cell exists and its XF is positive (found := true); otherwise
    // the row's format when the row has its own, else the column's default (found := false).
    int GetCellXF(int row, int col, bool& found);
    int GetCellXF(int row, int col);
    // The format a cell created at the position starts with: the row's own format, else the
    // column's default.
    int DefaultCellXF(int row, int col) const;
    // The same with the row's entry already looked up (nothing when the row has none).
    int DefaultCellXF(const TXLSRowInfo* row_info, int col) const;
    // Creates the cell when needed and, when a formula is given, makes it a formula cell owning
    // it (an earlier string or formula is released). Positions are not limited to 16 bits: a
    // formula can sit in any row of the sheet. 1, or -1 outside the sheet.
    int SetCellFormula(int row, int col, std::unique_ptr<IXLSCompiledFormula> formula);
    // The same for a cell of this sheet's store that the caller has found.
    void SetCellFormula(TXLSCellRef& cell, std::unique_ptr<IXLSCompiledFormula> formula);
    // The formula of an existing formula cell, else nothing.
    IXLSCompiledFormula* CellFormula(int row, int col);

    // The used range as comma-separated ANSI text; -1 on any failure.
    int SaveAs(const std::u16string& file_name);
    // Formats 5 to 8 write the used range as that text format; every other format (HTML and RTF
    // exports are not built) gives -1.
    int SaveAs(const std::u16string& file_name, int format);
    int SaveAs(std::ostream& stream, int format);

    // Makes this sheet the workbook's first visible tab; returns 1.
    int Select();
    // Makes this sheet the active sheet of its list and marks it selected.
    void Activate();

    SheetPageSetup& PageSetup() { return page_setup_; }
    SheetView& View() { return view_; }
    SheetProtection& Protection() { return protection_; }
    // The selected cells, A1 at creation.
    CellRect& Selection() { return selection_; }
    std::u16string& CodeName() { return code_name_; }
    // Sheet-wide defaults in characters and points; nothing until a reader sets them.
    std::optional<double>& DefaultColumnWidth() { return default_column_width_; }
    std::optional<double>& DefaultRowHeight() { return default_row_height_; }

private:
    friend class IXLSWorkSheets;

    TXLSWorkbook& workbook_;
    IXLSWorkSheets& sheets_;
    int sheet_id_;
    int index_ = 0;
    std::u16string name_;
    int visible_ = 0;
    TXLSRowInfoList row_info_;
    TXLSColumnInfoList column_info_;
    TXLSCellHeap cells_;
    std::shared_ptr<IXLSRange> cells_range_;
    SheetPageSetup page_setup_;
    SheetView view_;
    SheetProtection protection_;
    CellRect selection_;
    std::u16string code_name_;
    std::optional<double> default_column_width_;
    std::optional<double> default_row_height_;
};
