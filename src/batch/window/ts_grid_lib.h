// TTsGridLib (unit UTsGridLib): the mapping dialog's helpers for its grid, which reach columns by
// their heading text only.
#pragma once

#include <QString>

class TsGrid;
class TsGridCombo;

class TTsGridLib {
public:
    // The number (1-based) of the first column whose heading equals Heading exactly; 0 for none.
    static int ColByHeading(const TsGrid& Grid, const QString& Heading);
    // Turns the column of that heading into a drop-down list column with a list of its own (one
    // column, no rows yet, as wide as the grid column, the grid's row height, eight rows shown,
    // only list values accepted, completion while typing) and returns the list; nothing when no
    // column has the heading.
    static TsGridCombo* MakeComboCol(TsGrid& Grid, const QString& Heading);
};
