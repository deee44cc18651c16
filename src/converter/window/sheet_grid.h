// SheetGrid: the sheet view's table, with the keys that jump as in spreadsheets: Ctrl+End to the
// last cell of the used range, Ctrl+arrow keys to the edges of the data. Other keys move as in
// any table.
#pragma once

#include <QTableView>

class SheetGrid : public QTableView {
public:
    using QTableView::QTableView;

protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
};
