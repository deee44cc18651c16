/*
 * Presents one worksheet as a Qt table whose size is fixed when the sheet is set and whose cells
 * are fetched through cell_display each time a view asks for display text or alignment. set_sheet
 * wraps the change in a model reset, so views drop what they held. empty_at looks straight into
 * the sheet's cell store; the cell delegate uses it to decide where text may run on.
 */
#include "converter/window/sheet_table_model.h"

#include <algorithm>

#include "workbook/cell_heap.h"
#include "workbook/range.h"
#include "workbook/sheet_cell_text.h"
#include "workbook/worksheet.h"

void SheetTableModel::set_sheet(IXLSWorksheet* sheet, int rows, int columns) {
    beginResetModel();
    sheet_ = sheet;
    rows_ = rows;
    columns_ = columns;
    if (sheet_ != nullptr) {
        const TXLSCellHeap& store = sheet_->CellStore();
        // The +1 turns the last row and column into counts. For example, a last row of 70000
        // against 65536 requested rows gives 70001 rows.
        rows_ = std::max(rows_, store.LastRow() + 1);
        columns_ = std::max(columns_, store.LastCol() + 1);
    }
    // Reset with the sheet, so the count covers only the sheet now shown.
    cells_read_ = 0;
    endResetModel();
}

bool SheetTableModel::empty_at(int row, int col) const {
    if (sheet_ == nullptr) return true;
    const TXLSCellRef* cell = sheet_->CellStore().FindCell(row, col);
    return cell == nullptr || cell->Kind == ckBlank;
}

int SheetTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() || sheet_ == nullptr ? 0 : rows_;
}

int SheetTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() || sheet_ == nullptr ? 0 : columns_;
}

QVariant SheetTableModel::data(const QModelIndex& index, int role) const {
    if (sheet_ == nullptr || !index.isValid()) return {};
    if (role != Qt::DisplayRole && role != Qt::TextAlignmentRole) return {};
    // Counted once per call that passes the role filter, so a cell asked for both text and
    // alignment counts twice.
    ++cells_read_;
    const CellDisplay cell = cell_display(*sheet_, index.row(), index.column());
    if (role == Qt::DisplayRole) return QString::fromStdU16String(cell.text);
    Qt::Alignment align = Qt::AlignLeft;
    if (cell.align == CellAlign::right) align = Qt::AlignRight;
    if (cell.align == CellAlign::center) align = Qt::AlignHCenter;
    return QVariant::fromValue(align | Qt::AlignVCenter);
}

QVariant SheetTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::AlignCenter);
    if (role != Qt::DisplayRole || section < 0) return {};
    // Sections are 0-based; rows are headed 1-based, so section 0 shows as row 1.
    if (orientation == Qt::Horizontal) return QString::fromStdU16String(column_letters(section));
    return section + 1;
}
