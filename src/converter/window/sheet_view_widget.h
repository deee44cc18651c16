// SheetViewWidget: the spreadsheet view of the converter window. It shows a workbook model — the
// one read from the user's file, with every row and column it holds: one tab per visible sheet,
// row numbers and column letters, the cells' display texts (running on over empty neighbours)
// and the column widths of the file. Cells are read only when they come into sight, so a sheet
// of a million rows opens at once. Ctrl+End and Ctrl+arrow keys jump as in spreadsheets; widths
// the user drags stay with their sheet. It tells the caption of the sheet on display and,
// through OnActiveCellChanging, the cell the user moves to.
//
// (The name keeps clear of the workbook model's SheetView, the window settings of a sheet.)
#pragma once

#include <QPoint>
#include <QString>
#include <QWidget>
#include <map>
#include <memory>
#include <vector>

class IXLSWorksheet;
class QTabBar;
class QTableView;
class SheetTableModel;
class TXLSWorkbook;

class SheetViewWidget : public QWidget {
    Q_OBJECT
public:
    // The grid shown: a BIFF8 sheet's rows and columns for a workbook read from an .xls file,
    // the model's (those of an .xlsx sheet) for any other; a sheet holding more grows it to its
    // last cell.
    static constexpr int kBiffRows = 65536;
    static constexpr int kBiffColumns = 256;
    static constexpr int kModelRows = 1048576;
    static constexpr int kModelColumns = 16384;

    explicit SheetViewWidget(QWidget* parent = nullptr);
    ~SheetViewWidget() override;

    // Reads the workbook file into a workbook of the view's own and shows it. Throws
    // std::runtime_error, naming the file and the reader's failure, when it cannot be read; the
    // workbook shown before stays then.
    void LoadFromFile(const QString& path);
    // Shows a workbook in memory (nothing for nullptr), sharing it with the caller; the sheets
    // it shows must stay in it until another workbook is shown.
    void show_workbook(std::shared_ptr<TXLSWorkbook> workbook);

    // The caption of the sheet on display (its name); empty when no sheet is shown.
    QString ActiveSheetCaption() const;
    int sheet_count() const { return static_cast<int>(sheets_.size()); }
    // Shows the sheet of the tab (0-based); false when there is no such tab.
    bool set_active_sheet(int tab);
    int active_sheet() const;

    QTableView* grid() const { return grid_; }
    QTabBar* tabs() const { return tabs_; }
    // Cells whose text the view has asked for since the sheet on display was shown (what
    // on-demand reading saves).
    long long cells_read() const;

signals:
    // The user moves to the cell at the 0-based column active_cell.x() and row active_cell.y();
    // a receiver may refuse the move by clearing can_select. `sheet` is this view.
    void OnActiveCellChanging(QObject* sheet, const QPoint& active_cell, bool& can_select);

private:
    void show_sheet(int tab);
    void apply_column_widths(IXLSWorksheet* sheet);
    // Puts the cursor on a cell without telling anyone.
    void place_cursor(int row, int col);
    void on_current_changed(const QModelIndex& current, const QModelIndex& previous);

    std::shared_ptr<TXLSWorkbook> workbook_;
    std::vector<IXLSWorksheet*> sheets_;  // the visible sheets in tab order, owned by workbook_
    QTableView* grid_ = nullptr;
    QTabBar* tabs_ = nullptr;
    SheetTableModel* model_ = nullptr;
    int grid_rows_ = kModelRows;
    int grid_columns_ = kModelColumns;
    std::vector<int> sized_columns_;  // columns given a width or hidden for the sheet on display
    // The widths the user dragged, by sheet and column, for as long as the workbook is shown.
    std::map<const IXLSWorksheet*, std::map<int, int>> dragged_widths_;
    bool quiet_ = false;  // moves and resizes made by the view itself are not the user's
};
