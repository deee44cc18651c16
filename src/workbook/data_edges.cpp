/*
 * Finds where Ctrl+arrow and Ctrl+End land by probing the sheet's cell store one cell at a time
 * along a row or column. A cell counts as data only when the store has it and it is not blank, and
 * no probing happens past the store's first or last row or column.
 */
#include "workbook/data_edges.h"

#include <algorithm>

#include "workbook/cell_heap.h"
#include "workbook/worksheet.h"

namespace {

bool holds_data(TXLSCellHeap& store, int row, int col) {
    const TXLSCellRef* cell = store.FindCell(row, col);
    return cell != nullptr && cell->Kind != ckBlank;
}

}  // namespace

GridCell data_edge(IXLSWorksheet& sheet, GridCell from, EdgeDirection direction, int rows,
                   int cols) {
    TXLSCellHeap& store = sheet.CellStore();
    const bool vertical = direction == EdgeDirection::up || direction == EdgeDirection::down;
    const int step = direction == EdgeDirection::up || direction == EdgeDirection::left ? -1 : 1;
    // end is the last index in the walking direction: 0 going up or left, rows - 1 or cols - 1
    // going down or right.
    const int end = step < 0 ? 0 : (vertical ? rows : cols) - 1;
    // No cell lies outside the store's bounds: a walk there goes straight on.
    const int first_data = vertical ? store.FirstRow() : store.FirstCol();
    const int last_data = vertical ? store.LastRow() : store.LastCol();
    int at = vertical ? from.row : from.col;
    const auto data_at = [&](int position) {
        return vertical ? holds_data(store, position, from.col)
                        : holds_data(store, from.row, position);
    };
    const auto place = [&](int position) {
        return vertical ? GridCell{position, from.col} : GridCell{from.row, position};
    };
    if (at == end || (step > 0 && at >= end)) return place(std::min(at, end));

    // Inside a run, move to its last cell before a gap or the edge; e.g. data in rows 3 to 7 and a
    // start at 4 going down end at 7.
    if (data_at(at) && data_at(at + step)) {
        at += step;
        while (at != end && data_at(at + step))
            at += step;
        return place(at);
    }
    // Going up or left from far beyond the data, jump to just past it so the first probe is the
    // last data row; e.g. last data row 20 and a start at 1000 jump to 21.
    if (step < 0 && at > last_data + 1) at = last_data + 1;
    for (at += step; at != end; at += step) {
        // Beyond the store's bounds no cell can hold data, so the walk ends at the grid's edge.
        if (step > 0 ? at > last_data : at < first_data) break;
        if (data_at(at)) return place(at);
    }
    return place(end);
}

GridCell last_used_cell(IXLSWorksheet& sheet) {
    TXLSCellHeap& store = sheet.CellStore();
    // A store without cells gives A1, the default GridCell.
    if (store.CellCount() == 0) return {};
    return {store.LastRow(), store.LastCol()};
}
