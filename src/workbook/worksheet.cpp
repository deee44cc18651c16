/*
 * Sheet operations over the cell store, the row and column info lists and the workbook's style and
 * string tables. Ranges are built as TXLSRange objects over this sheet, and the text SaveAs
 * overloads export the used range through them. A cell's format is resolved from the cell, then
 * the row, then the column, and SetCellXF keeps the style table's use counts in step with the
 * cell's XF.
 */
#include "workbook/worksheet.h"

#include <exception>

#include "workbook/cell_formats.h"
#include "workbook/range.h"
#include "workbook/result_codes.h"
#include "workbook/sheet_list.h"
#include "workbook/string_table.h"
#include "workbook/workbook.h"

// Members initialise in declaration order, so cells_range_, spanning rows 0..MaxRow and columns
// 0..MaxCol, is built after cells_; index_ stays 0 here.
IXLSWorksheet::IXLSWorksheet(TXLSWorkbook& workbook, IXLSWorkSheets& sheets, int sheet_id)
    : workbook_(workbook),
      sheets_(sheets),
      sheet_id_(sheet_id),
      cells_(*this),
      cells_range_(std::make_shared<TXLSRange>(*this, 0, 0, MaxRow, MaxCol)) {}

IXLSWorksheet::~IXLSWorksheet() = default;

// A rejected name is dropped without any result to the caller.
void IXLSWorksheet::SetName(std::u16string_view name) {
    if (sheets_.IsValidSheetName(index_, name)) name_ = name;
}

std::shared_ptr<IXLSRange> IXLSWorksheet::UsedRange() {
    return std::make_shared<TXLSRange>(*this, cells_.FirstRow(), cells_.FirstCol(),
                                       cells_.LastRow(), cells_.LastCol());
}

std::shared_ptr<IXLSRange> IXLSWorksheet::Range(int row1, int col1, int row2, int col2) {
    if (!is_valid_cell_position(row1, col1) || !is_valid_cell_position(row2, col2)) return {};
    return std::make_shared<TXLSRange>(*this, row1, col1, row2, col2);
}

// Without a colon, substr(0, npos) is the whole text and last repeats first, so "B2" gives a
// one-cell range; "B2:" fails because the empty text after the colon does not parse.
std::shared_ptr<IXLSRange> IXLSWorksheet::Range(std::u16string_view reference) {
    const std::size_t colon = reference.find(u':');
    const auto first = parse_cell_name(reference.substr(0, colon));
    if (!first) return {};
    auto last = first;
    if (colon != std::u16string_view::npos) {
        last = parse_cell_name(reference.substr(colon + 1));
        if (!last) return {};
    }
    return Range(first->first, first->second, last->first, last->second);
}

int IXLSWorksheet::DefaultCellXF(int row, int col) const {
    return DefaultCellXF(row_info_.Find(row), col);
}

// A row entry overrides the column only when its HasFormat is set; otherwise the column's XF is
// used even if the row has an entry.
int IXLSWorksheet::DefaultCellXF(const TXLSRowInfo* row_info, int col) const {
    if (row_info && row_info->HasFormat) return row_info->XF;
    return column_info_.Get(col).XF;
}

// An existing cell with XF 0 counts as having no format of its own, so found is false and the row
// or column default is returned.
int IXLSWorksheet::GetCellXF(int row, int col, bool& found) {
    const TXLSCellRef* cell = cells_.FindCell(row, col);
    found = cell && cell->XF > 0;
    return found ? cell->XF : DefaultCellXF(row, col);
}

int IXLSWorksheet::GetCellXF(int row, int col) {
    bool found = false;
    return GetCellXF(row, col, found);
}

int IXLSWorksheet::SetCellXF(int row, int col, int xf) {
    TXLSCellRef* cell = cells_.GetOrCreateCell(row, col);
    if (!cell) return workbook_codes::kFailed;
    SetCellXF(*cell, xf);
    return workbook_codes::kOk;
}

// Old XF is read before overwriting; 0 to 7 calls AddUse(7), 7 to 9 calls MoveUse(7, 9).
void IXLSWorksheet::SetCellXF(TXLSCellRef& cell, int xf) {
    TXLSStyleXFs& styles = workbook_.Styles();
    if (cell.XF > 0) {
        styles.MoveUse(cell.XF, xf);
    } else if (xf > 0) {
        styles.AddUse(xf);
    }
    cell.XF = xf;
}

// A null formula still creates the cell and returns kOk, because only the inner overload checks
// for null.
int IXLSWorksheet::SetCellFormula(int row, int col, std::unique_ptr<IXLSCompiledFormula> formula) {
    TXLSCellRef* cell = cells_.GetOrCreateCell(row, col);
    if (!cell) return workbook_codes::kFailed;
    SetCellFormula(*cell, std::move(formula));
    return workbook_codes::kOk;
}

void IXLSWorksheet::SetCellFormula(TXLSCellRef& cell,
                                   std::unique_ptr<IXLSCompiledFormula> formula) {
    if (!formula) return;
    // The string's table entry is released and the index set to -1, so the cell no longer refers
    // to it.
    if (cell.Kind == ckString && cell.StringIndex > 0) {
        workbook_.Strings().ReleaseString(cell.StringIndex);
        cell.StringIndex = -1;
    }
    cells_.SetFormula(cell, std::move(formula));
}

IXLSCompiledFormula* IXLSWorksheet::CellFormula(int row, int col) {
    const TXLSCellRef* cell = cells_.FindCell(row, col);
    return cell ? cells_.Formula(*cell) : nullptr;
}

// Exceptions from building or writing the range become kFailed; the format is left to the range's
// own SaveAs.
int IXLSWorksheet::SaveAs(const std::u16string& file_name) {
    try {
        return UsedRange()->SaveAs(file_name);
    } catch (const std::exception&) {
        return workbook_codes::kFailed;
    }
}

int IXLSWorksheet::SaveAs(const std::u16string& file_name, int format) {
    // Relies on the four text format codes being contiguous.
    if (format < ffCSV || format > ffTabTextUnicode) return workbook_codes::kFailed;
    try {
        return UsedRange()->SaveAs(file_name, format);
    } catch (const std::exception&) {
        return workbook_codes::kFailed;
    }
}

int IXLSWorksheet::SaveAs(std::ostream& stream, int format) {
    if (format < ffCSV || format > ffTabTextUnicode) return workbook_codes::kFailed;
    try {
        return UsedRange()->SaveAs(stream, format);
    } catch (const std::exception&) {
        return workbook_codes::kFailed;
    }
}

int IXLSWorksheet::Select() {
    // index_ is 1-based and the tab 0-based, so sheet 3 becomes tab 2.
    workbook_.SetFirstVisibleTab(index_ - 1);
    return workbook_codes::kOk;
}

// Other sheets' selected flags are not cleared here.
void IXLSWorksheet::Activate() {
    sheets_.active_ = this;
    view_.selected = true;
}
