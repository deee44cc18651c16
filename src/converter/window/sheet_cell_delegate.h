// SheetCellDelegate: paints the sheet view's cells as spreadsheets do. A text wider than its
// cell runs on over the empty cells to its right (each of them paints the part that falls into
// it, so the text shows even when its own cell is scrolled out of sight), and the grid line
// between cells that one text runs across is left out; a number too wide for its cell shows as
// "####". The view draws no grid of its own.
#pragma once

#include <QStyledItemDelegate>

class SheetCellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};
