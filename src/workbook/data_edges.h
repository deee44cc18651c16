// Where the keys that jump through a sheet land, as in spreadsheets: Ctrl+arrow keys to the
// edges of the data, Ctrl+End to the last cell of the used range. A cell holds data when it
// holds a value or a formula; a blank cell that only carries a format does not.
#pragma once

class IXLSWorksheet;

// A cell position, 0-based.
struct GridCell {
    int row = 0;
    int col = 0;
    friend bool operator==(const GridCell&, const GridCell&) = default;
};

enum class EdgeDirection { up, down, left, right };

// Where Ctrl+arrow moves from `from` in a grid of `rows` × `cols`: when the cell and its neighbour
// in that direction both hold data, to the last cell of that run; otherwise to the next cell
// holding data, or to the grid's edge when there is none. A cell at the edge stays.
GridCell data_edge(IXLSWorksheet& sheet, GridCell from, EdgeDirection direction, int rows,
                   int cols);

// The bottom-right cell of the used range (A1 on an empty sheet).
GridCell last_used_cell(IXLSWorksheet& sheet);
