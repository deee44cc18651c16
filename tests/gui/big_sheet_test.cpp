// A sheet past BIFF8's limits in the window, as users found it failing (big.xlsx of
// user_workbooks.py: 100,001 rows, and a cell in column 300): the view shows every row and
// column, Ctrl+End and Ctrl+arrow keys jump to the data's edges, the conversion takes every row,
// and the grid scrolls to the last record with the record count in the status bar.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QScrollBar>

#include "dbf/quarry_dataset.h"
#include "window_fixture.h"

using gui_test::Window;

namespace {

QString shown(SheetViewWidget& view, int row, int col) {
    const QAbstractItemModel* cells = view.grid()->model();
    return cells->data(cells->index(row, col)).toString();
}

// Presses a key in the sheet view's grid, as the user does.
void press(Window& window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::ControlModifier) {
    QTest::keyClick(window.form().dev_book->grid(), key, modifiers);
}

QString end_cell(Window& window) {
    return window.form().txt_end_row->text() + QLatin1Char(',') + window.form().txt_end_col->text();
}

}  // namespace

TEST(BigSheet, EveryRowAndColumnIsShownAndConverted) {
    Window window;
    Tfrm_main& form = window.form();
    window.open(gui_test::user_workbook("big.xlsx"));
    ASSERT_TRUE(window.prompts.messages.empty());
    SheetViewWidget& view = *form.dev_book;
    EXPECT_EQ(view.ActiveSheetCaption(), QStringLiteral("大表"));
    // An .xlsx sheet has the grid of its format.
    EXPECT_EQ(view.grid()->model()->rowCount(), 1048576);
    EXPECT_EQ(view.grid()->model()->columnCount(), 16384);
    EXPECT_EQ(shown(view, 100000, 0), QStringLiteral("100000"));
    EXPECT_EQ(shown(view, 100000, 1), QStringLiteral("名称100000"));
    EXPECT_EQ(shown(view, 4, 299), QStringLiteral("远列"));

    // The last row, reached as the user does: a click, then Ctrl+End to the used range's end.
    window.click_cell(0, 0);
    press(window, Qt::Key_End);
    EXPECT_EQ(end_cell(window), QStringLiteral("100001,300"));
    press(window, Qt::Key_Home, Qt::NoModifier);  // back to column A of the last row
    EXPECT_EQ(end_cell(window), QStringLiteral("100001,1"));
    QCoreApplication::processEvents();
    QTableView* cells = view.grid();
    EXPECT_TRUE(cells->viewport()->rect().contains(cells->visualRect(cells->currentIndex())));
    gui_test::save_screenshot(form, "sheetwell_100001_rows_end.png");

    form.txt_end_col->setText(QStringLiteral("3"));
    form.chk_title->setChecked(true);
    window.convert();
    EXPECT_TRUE(window.prompts.messages.empty());
    DataSetTableModel& grid = window.grid();
    EXPECT_EQ(form.converter().dbf_app.RecordCount(), 100000);
    ASSERT_EQ(grid.rowCount(), 100000);
    EXPECT_EQ(form.lbl_records->text(), QStringLiteral("记录数：100000"));

    // The grid at its last record.
    form.DBGrid1->setFocus();
    form.DBGrid1->setCurrentIndex(grid.index(0, 0));
    QTest::keyClick(form.DBGrid1, Qt::Key_End, Qt::ControlModifier);
    QCoreApplication::processEvents();
    const QModelIndex last = form.DBGrid1->currentIndex();
    EXPECT_EQ(last.row(), 99999);
    EXPECT_EQ(form.DBGrid1->verticalScrollBar()->value(),
              form.DBGrid1->verticalScrollBar()->maximum());
    EXPECT_EQ(grid.data(grid.index(99999, 0)).toString(), QStringLiteral("100000"));
    EXPECT_EQ(grid.data(grid.index(99999, 1)).toString(), QStringLiteral("名称100000"));
    EXPECT_EQ(grid.data(grid.index(99999, 2)).toString(), QStringLiteral("150000"));
    gui_test::save_screenshot(form, "sheetwell_grid_last_record.png");

    // Columns past 256 convert too: column 300 has no header, so its field is F300.
    window.set_block("1", "5", "299", "300");
    window.convert();
    DataSetTableModel& far = window.grid();
    ASSERT_EQ(far.columnCount(), 2);
    EXPECT_EQ(far.headerData(1, Qt::Horizontal).toString(), QStringLiteral("F300"));
    EXPECT_EQ(far.data(far.index(3, 1)).toString(), QStringLiteral("远列"));
    EXPECT_EQ(form.lbl_records->text(), QStringLiteral("记录数：4"));
}

TEST(BigSheet, CtrlArrowKeysJumpToTheEdgesOfTheData) {
    Window window;
    window.open(gui_test::user_workbook("big.xlsx"));
    window.click_cell(0, 0);
    struct Step {
        Qt::Key key;
        const char* end;  // the end boxes after the key: row,column
    };
    for (const Step& step :
         {Step{Qt::Key_Down, "100001,1"}, Step{Qt::Key_Down, "1048576,1"},
          Step{Qt::Key_Up, "100001,1"}, Step{Qt::Key_Up, "1,1"}, Step{Qt::Key_Right, "1,3"},
          Step{Qt::Key_Right, "1,16384"}, Step{Qt::Key_Left, "1,3"}}) {
        press(window, step.key);
        EXPECT_EQ(end_cell(window), QString::fromLatin1(step.end)) << step.end;
    }
    // Row 5 runs on to its cell in column 300; Ctrl+Home goes back to A1.
    window.click_cell(4, 2);
    press(window, Qt::Key_Right);
    EXPECT_EQ(end_cell(window), QStringLiteral("5,300"));
    press(window, Qt::Key_Home);
    EXPECT_EQ(end_cell(window), QStringLiteral("1,1"));
}
