/*
 * Finds grid columns by their exact heading text and turns a found column into a drop-down column
 * with a list of its own. MakeComboCol goes through ColByHeading and returns nullptr when that
 * answers 0.
 */
#include "batch/window/ts_grid_lib.h"

#include <QHeaderView>
#include <memory>

#include "batch/window/ts_grid.h"

int TTsGridLib::ColByHeading(const TsGrid& Grid, const QString& Heading) {
    for (int col = 1; col <= Grid.Cols(); ++col)
        if (Grid.Col(col).Heading == Heading) return col;
    return 0;
}

TsGridCombo* TTsGridLib::MakeComboCol(TsGrid& Grid, const QString& Heading) {
    const int col = ColByHeading(Grid, Heading);
    if (col == 0) return nullptr;
    TsGridColumn& column = Grid.Col(col);
    column.Kind = TsCellKind::combo;
    column.UsesGridCombo = false;
    // An existing list is kept, but SetRows(0) below empties it, so a second call leaves an empty
    // list with fresh settings.
    if (!column.Combo) column.Combo = std::make_unique<TsGridCombo>();
    TsGridCombo& combo = *column.Combo;
    combo.StoreData = true;
    combo.DataCols = 1;
    combo.SetRows(0);
    combo.ColWidth = Grid.columnWidth(col - 1);
    combo.RowHeight = Grid.verticalHeader()->defaultSectionSize();
    combo.DropDownList = true;
    combo.AutoSearch = true;
    combo.DropDownRows = 8;
    return &combo;
}
