// The sheet view: tabs, headers, display texts, column widths, the cell the user clicks, on-demand
// reading of a full BIFF8-sized sheet, and files it cannot show.
#include "converter/window/sheet_view_widget.h"

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QSignalSpy>
#include <QTabBar>
#include <QTableView>
#include <QTest>
#include <memory>

#include "support/test_support.h"
#include "workbook/cell_formats.h"
#include "workbook/number_formats.h"
#include "workbook/range.h"
#include "workbook/row_info.h"
#include "workbook/workbook.h"
#include "workbook/worksheet.h"

namespace {

void put(IXLSWorksheet& sheet, int row, int col, const Variant& value) {
    sheet.Cells()->Item(row, col)->SetValue(value);
}

// Gives the 1-based cell a number format of the text.
void format(IXLSWorksheet& sheet, int row, int col, std::u16string_view text) {
    TXLSStyleXFs& styles = sheet.Workbook().Styles();
    const int id = styles.NumFormats().FindOrAddFormat(text);
    sheet.SetCellXF(row - 1, col - 1, styles.SetNumFormat(15, id));
}

QString shown(const SheetViewWidget& view, int row, int col) {
    const QAbstractItemModel* model = view.grid()->model();
    return model->data(model->index(row, col)).toString();
}

// Three sheets, the second hidden, the third active.
std::unique_ptr<TXLSWorkbook> sample_book() {
    auto book = std::make_unique<TXLSWorkbook>();
    IXLSWorksheet& first = *book->Worksheets().Add();
    first.SetName(u"R&D");
    IXLSWorksheet& hidden = *book->Worksheets().Add();
    hidden.SetName(u"hidden");
    hidden.SetVisible(1);
    IXLSWorksheet& sheet = *book->Worksheets().Add();
    sheet.SetName(u"销售");
    put(sheet, 1, 1, Variant(u"姓名"));
    put(sheet, 2, 1, Variant(3.5));
    put(sheet, 3, 1, Variant(0.00001));
    put(sheet, 4, 1, Variant(true));
    put(sheet, 5, 1, Variant(45296.0));  // 2024-01-05
    format(sheet, 5, 1, u"yyyy\"年\"m\"月\"d\"日\"");
    put(sheet, 6, 1, Variant(0.75));
    format(sheet, 6, 1, u"h:mm AM/PM");
    TXLSColumnInfo wide;
    wide.Width = 256 * 30;
    wide.WidthSet = true;
    sheet.ColumnInfo().Set(1, 1, wide);
    TXLSColumnInfo hidden_column;
    hidden_column.Hidden = true;
    sheet.ColumnInfo().Set(4, 4, hidden_column);
    sheet.Activate();
    return book;
}

}  // namespace

TEST(SheetView, ShowsVisibleSheetsHeadersAndDisplayTexts) {
    SheetViewWidget view;
    view.show_workbook(sample_book());

    ASSERT_EQ(view.sheet_count(), 2);
    EXPECT_EQ(view.tabs()->tabText(0), QStringLiteral("R&&D"));  // "&" is no mnemonic
    EXPECT_EQ(view.tabs()->tabText(1), QStringLiteral("销售"));
    EXPECT_EQ(view.active_sheet(), 1);
    EXPECT_EQ(view.ActiveSheetCaption(), QStringLiteral("销售"));

    const QAbstractItemModel* model = view.grid()->model();
    // A workbook made in memory has the model's grid.
    EXPECT_EQ(model->rowCount(), SheetViewWidget::kModelRows);
    EXPECT_EQ(model->columnCount(), SheetViewWidget::kModelColumns);
    EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("A"));
    EXPECT_EQ(model->headerData(27, Qt::Horizontal).toString(), QStringLiteral("AB"));
    EXPECT_EQ(model->headerData(0, Qt::Vertical).toString(), QStringLiteral("1"));
    EXPECT_EQ(model->headerData(65535, Qt::Vertical).toString(), QStringLiteral("65536"));

    EXPECT_EQ(shown(view, 0, 0), QStringLiteral("姓名"));
    EXPECT_EQ(shown(view, 1, 0), QStringLiteral("3.5"));
    EXPECT_EQ(shown(view, 2, 0), QStringLiteral("1E-5"));
    EXPECT_EQ(shown(view, 3, 0), QStringLiteral("TRUE"));
    EXPECT_EQ(shown(view, 4, 0), QStringLiteral("2024年1月5日"));
    EXPECT_EQ(shown(view, 5, 0), QStringLiteral("6:00 PM"));
    EXPECT_EQ(shown(view, 6, 0), QString());
    EXPECT_EQ(model->data(model->index(1, 0), Qt::TextAlignmentRole).value<Qt::Alignment>() &
                  Qt::AlignRight,
              Qt::AlignRight);

    const QHeaderView* columns = view.grid()->horizontalHeader();
    EXPECT_GT(columns->sectionSize(1), 3 * columns->sectionSize(0));
    EXPECT_TRUE(view.grid()->isColumnHidden(4));

    // The other sheet has default widths again.
    ASSERT_TRUE(view.set_active_sheet(0));
    EXPECT_EQ(view.ActiveSheetCaption(), QStringLiteral("R&D"));
    EXPECT_EQ(columns->sectionSize(1), columns->sectionSize(0));
    EXPECT_FALSE(view.grid()->isColumnHidden(4));
    EXPECT_EQ(shown(view, 0, 0), QString());
}

TEST(SheetView, ClickingACellReportsItsColumnAndRow) {
    SheetViewWidget view;
    view.resize(800, 500);
    view.show_workbook(sample_book());
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));

    std::vector<QPoint> cells;
    bool refuse = false;
    QObject::connect(&view, &SheetViewWidget::OnActiveCellChanging,
                     [&](QObject* sheet, const QPoint& cell, bool& can_select) {
                         EXPECT_EQ(sheet, &view);
                         cells.push_back(cell);
                         if (refuse) can_select = false;
                     });
    QTableView* grid = view.grid();
    const QRect c7 = grid->visualRect(grid->model()->index(6, 2));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, c7.center());
    ASSERT_EQ(cells.size(), 1u);
    EXPECT_EQ(cells[0], QPoint(2, 6));
    EXPECT_EQ(grid->currentIndex().row(), 6);

    // A refused move leaves the cursor where it was.
    refuse = true;
    const QRect b2 = grid->visualRect(grid->model()->index(1, 1));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, b2.center());
    ASSERT_EQ(cells.size(), 2u);
    EXPECT_EQ(cells[1], QPoint(1, 1));
    EXPECT_EQ(grid->currentIndex().row(), 6);
    EXPECT_EQ(grid->currentIndex().column(), 2);

    // Loading and switching sheets move the cursor without reporting it.
    view.set_active_sheet(0);
    view.show_workbook(sample_book());
    EXPECT_EQ(cells.size(), 2u);
}

TEST(SheetView, FullSheetIsReadOnlyWhereItIsSeen) {
    auto book = std::make_unique<TXLSWorkbook>();
    IXLSWorksheet& sheet = *book->Worksheets().Add();
    for (int row = 1; row <= 65536; ++row)
        put(sheet, row, 1, Variant(static_cast<double>(row)));
    put(sheet, 65536, 3, Variant(u"end"));

    SheetViewWidget view;
    view.resize(900, 600);
    view.show_workbook(std::move(book));
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QTableView* grid = view.grid();
    grid->scrollToBottom();
    QImage image = view.grab().toImage();
    EXPECT_FALSE(image.isNull());
    EXPECT_EQ(grid->model()->rowCount(), SheetViewWidget::kModelRows);
    EXPECT_EQ(shown(view, 65535, 0), QStringLiteral("65536"));
    EXPECT_EQ(shown(view, 65535, 2), QStringLiteral("end"));
    // A screenful of cells, not the sheet's 65,536 rows.
    EXPECT_LT(view.cells_read(), 20000);
    EXPECT_GT(view.cells_read(), 0);
}

TEST(SheetView, FileItCannotReadKeepsTheWorkbookShown) {
    test_support::TempDir dir;
    const auto path = dir / "not a workbook.xls";
    test_support::write_file(path, std::string("plain text, no workbook"));
    SheetViewWidget view;
    view.show_workbook(sample_book());
    EXPECT_THROW(view.LoadFromFile(QString::fromStdString(path.string())), std::runtime_error);
    EXPECT_THROW(view.LoadFromFile(QString::fromStdString((dir / "missing.xls").string())),
                 std::runtime_error);
    EXPECT_EQ(view.ActiveSheetCaption(), QStringLiteral("销售"));
    EXPECT_EQ(shown(view, 0, 0), QStringLiteral("姓名"));
}

namespace {

// Pixels of the view's grid clearly darker than its background, in the cell's rectangle (less
// a margin, so that grid lines do not count).
int ink_in(const QImage& image, const QTableView& grid, int row, int col) {
    const QRect cell = grid.visualRect(grid.model()->index(row, col))
                           .translated(grid.viewport()->mapTo(grid.window(), QPoint(0, 0)))
                           .adjusted(3, 3, -3, -3);
    int ink = 0;
    for (int y = cell.top(); y <= cell.bottom(); ++y)
        for (int x = cell.left(); x <= cell.right(); ++x)
            if (qGray(image.pixel(x, y)) < 128) ++ink;
    return ink;
}

}  // namespace

TEST(SheetView, LongTextsRunOnOverEmptyNeighboursOnly) {
    auto book = std::make_unique<TXLSWorkbook>();
    IXLSWorksheet& sheet = *book->Worksheets().Add();
    const std::u16string long_text = u"这是一段很长很长的说明文字会越过旁边的空格子";
    put(sheet, 1, 1, Variant(long_text));  // B1 and C1 empty: the text runs on over them
    put(sheet, 3, 1, Variant(long_text));  // B3 holds a number: the text stops at A3
    put(sheet, 3, 2, Variant(5.0));

    SheetViewWidget view;
    view.resize(900, 400);
    view.show_workbook(std::move(book));
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QCoreApplication::processEvents();
    const QImage image = view.grab().toImage();
    QTableView& grid = *view.grid();
    EXPECT_GT(ink_in(image, grid, 0, 1), 20);  // B1 shows the text of A1
    EXPECT_GT(ink_in(image, grid, 0, 2), 20);  // and C1
    // B3 shows its own number only, at its right edge: nothing in its left half.
    const QRect b3 = grid.visualRect(grid.model()->index(2, 1));
    QImage left_half = image.copy(b3.translated(grid.viewport()->mapTo(&view, QPoint(0, 0)))
                                      .adjusted(3, 3, -b3.width() / 2, -3));
    int ink = 0;
    for (int y = 0; y < left_half.height(); ++y)
        for (int x = 0; x < left_half.width(); ++x)
            if (qGray(left_half.pixel(x, y)) < 128) ++ink;
    EXPECT_EQ(ink, 0);
    EXPECT_EQ(shown(view, 0, 1), QString());  // the neighbour itself stays empty
}

TEST(SheetView, DraggedWidthsStayWithTheirSheet) {
    SheetViewWidget view;
    view.show_workbook(sample_book());
    QHeaderView& header = *view.grid()->horizontalHeader();
    const int standard = header.sectionSize(2);
    header.resizeSection(2, standard + 111);  // what dragging the border does
    ASSERT_TRUE(view.set_active_sheet(0));
    EXPECT_EQ(header.sectionSize(2), standard);
    ASSERT_TRUE(view.set_active_sheet(1));
    EXPECT_EQ(header.sectionSize(2), standard + 111);
    EXPECT_GT(header.sectionSize(1), 3 * header.sectionSize(0));  // the file's width stays too
    // Another workbook starts from its own widths.
    view.show_workbook(sample_book());
    EXPECT_EQ(header.sectionSize(2), standard);
}
