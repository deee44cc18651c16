// TsGrid: the grid control of the field mapping dialog. Columns are text, check-box or drop-down
// columns; cells hold their values themselves and each may be made read-only on its own; text
// columns may carry an input mask from the grid's mask list. Rows and columns are 1-based, the
// column before the row in every cell address, as the dialog's handlers count them.
#pragma once

#include <QString>
#include <QTableWidget>
#include <QVariant>
#include <functional>
#include <map>
#include <memory>
#include <vector>

enum class TsCellKind { text, check, combo };

// The drop-down list of a column: a small grid of its own whose column 1 holds the entries.
class TsGridCombo {
public:
    int Rows() const { return static_cast<int>(cells_.size()); }
    void SetRows(int rows) { cells_.resize(static_cast<std::size_t>(rows < 0 ? 0 : rows)); }
    // The entry in column 1 of the list at 1-based `row`; empty outside the list.
    QString Cell(int col, int row) const;
    void SetCell(int col, int row, const QString& value);

    int DataCols = 1;
    int ColWidth = 0;          // pixels of the list's column
    int RowHeight = 0;         // pixels of one list row
    int DropDownRows = 8;      // rows visible at once
    bool DropDownList = true;  // only entries of the list can be chosen
    bool AutoSearch = true;    // typing moves to the first entry that starts so
    bool StoreData = true;

private:
    std::vector<QString> cells_;
};

struct TsGridColumn {
    QString Heading;
    TsCellKind Kind = TsCellKind::text;
    int Width = 64;
    bool Visible = true;
    bool ReadOnly = false;
    Qt::Alignment Alignment = Qt::AlignLeft | Qt::AlignVCenter;
    QString MaskName;  // a name of the grid's mask list; empty for no mask
    QString CheckedValue = QStringLiteral("Y");
    QString UncheckedValue = QStringLiteral("N");
    bool UsesGridCombo = true;           // combo cells share the grid-wide list (none)
    std::unique_ptr<TsGridCombo> Combo;  // its own list, once it has one
};

class TsGrid : public QTableWidget {
    Q_OBJECT
public:
    explicit TsGrid(QWidget* parent = nullptr);
    ~TsGrid() override;

    // Adds a column at the right end and returns its number.
    int AddColumn(TsGridColumn column);
    int Cols() const { return static_cast<int>(columns_.size()); }
    TsGridColumn& Col(int col);
    const TsGridColumn& Col(int col) const;

    int Rows() const { return rowCount(); }
    // Appends an empty row (every cell editable) and returns its number.
    int AppendRow();

    // A cell's value: the text of a text or drop-down cell, CheckedValue or UncheckedValue of a
    // check-box cell.
    QVariant Cell(int col, int row) const;
    QString CellText(int col, int row) const { return Cell(col, row).toString(); }
    void SetCell(int col, int row, const QVariant& value);
    bool CellReadOnly(int col, int row) const;
    void SetCellReadOnly(int col, int row, bool read_only);

    // Moves the current cell.
    void SetCurrentCell(int col, int row);
    int CurrentDataCol() const { return currentColumn() + 1; }
    int CurrentDataRow() const { return currentRow() + 1; }

    // The mask list: a name and its picture. Pictures are "*n[#]" (at most n digits), "*n[?]" (at
    // most n letters) and "*n[&]" (at most n characters); std::invalid_argument for any other.
    void DefineMask(const QString& name, const QString& picture);
    // The regular expression a masked cell's text must match; empty for a column without mask.
    QString MaskExpression(int col) const;

    // What the drop-down of (col, row) does when the user picks entry `combo_row` of its list:
    // OnComboGetValue is told (and may change the value), then the value becomes the cell's.
    void PickComboValue(int col, int row, int combo_row);

    // Told when the user picks an entry of a column's drop-down list, before the value is stored.
    std::function<void(TsGridCombo& Combo, int DataCol, int DataRow, int ComboDataRow,
                       QVariant& Value)>
        OnComboGetValue;

private:
    QTableWidgetItem& item_at(int col, int row) const;
    void apply_flags(int col, int row);

    std::vector<TsGridColumn> columns_;
    std::map<QString, QString> masks_;          // name to regular expression
    std::vector<std::vector<bool>> read_only_;  // per row, per column
};
