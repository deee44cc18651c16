/*
 * Replaces the table's cursor moves while Ctrl is held, but only when the model is a
 * SheetTableModel showing a sheet and some cell is current; in every other case QTableView moves
 * as usual. Ctrl+End goes to the cell last_used_cell reports, Ctrl+arrows go to the cell data_edge
 * finds from the current one, and any other Ctrl action falls back to the table's own move.
 */
#include "converter/window/sheet_grid.h"

#include <algorithm>
#include <optional>

#include "converter/window/sheet_table_model.h"
#include "workbook/data_edges.h"

QModelIndex SheetGrid::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    const auto* cells = dynamic_cast<const SheetTableModel*>(model());
    const QModelIndex current = currentIndex();
    if (cells == nullptr || cells->sheet() == nullptr || !current.isValid() ||
        !(modifiers & Qt::ControlModifier))
        return QTableView::moveCursor(action, modifiers);
    IXLSWorksheet& sheet = *cells->sheet();
    const int rows = cells->rowCount();
    const int cols = cells->columnCount();
    std::optional<EdgeDirection> direction;
    switch (action) {
        case MoveEnd: {
            const GridCell last = last_used_cell(sheet);
            // The last used cell is clamped into the model's grid, so a cell past the grid still
            // gives an index inside it.
            return cells->index(std::min(last.row, rows - 1), std::min(last.col, cols - 1));
        }
        case MoveUp:
            direction = EdgeDirection::up;
            break;
        case MoveDown:
            direction = EdgeDirection::down;
            break;
        case MoveLeft:
            direction = EdgeDirection::left;
            break;
        case MoveRight:
            direction = EdgeDirection::right;
            break;
        default:
            return QTableView::moveCursor(action, modifiers);
    }
    // direction is always set here, because every other action already returned from the switch.
    const GridCell to = data_edge(sheet, {current.row(), current.column()}, *direction, rows, cols);
    return cells->index(to.row, to.col);
}
