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
    EXPECT_EQ(model->rowCount(), SheetViewWidget::kMinRows);
    EXPECT_EQ(model->columnCount(), SheetViewWidget::kMinColumns);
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
    EXPECT_EQ(grid->model()->rowCount(), 65536);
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
