// SheetTableModel: the cells of one sheet of the workbook model as a Qt table, read only when
// the view asks for them, so that a sheet of a million rows shows at once. Headings are the
// column letters and row numbers; texts and alignment follow the cells' formats.
#pragma once

#include <QAbstractTableModel>

class IXLSWorksheet;

class SheetTableModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    // Shows the sheet (nothing for nullptr) in a grid of at least rows × columns, grown to hold
    // its used range. The sheet must outlive its showing here.
    void set_sheet(IXLSWorksheet* sheet, int rows, int columns);
    IXLSWorksheet* sheet() const { return sheet_; }
    // Cells whose text was asked for since the sheet was set.
    long long cells_read() const { return cells_read_; }
    // True when nothing stands in the cell at 0-based (row, col): no cell, or a blank one.
    bool empty_at(int row, int col) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    IXLSWorksheet* sheet_ = nullptr;
    int rows_ = 0;
    int columns_ = 0;
    mutable long long cells_read_ = 0;
};
