#include "workbook/worksheet.h"

#include <gtest/gtest.h>

#include "model_fakes.h"
#include "workbook/cell_formats.h"
#include "workbook/string_table.h"

namespace {

struct WorksheetFixture : ::testing::Test {
    TXLSWorkbook book;
    IXLSWorksheet& sheet = *book.Worksheets().Add();
    TXLSStyleXFs& styles = book.Styles();
};

using Worksheet = WorksheetFixture;

}  // namespace

TEST_F(Worksheet, CellFormatsMoveTheirUsesAndFallBackToRowAndColumn) {
    const int date = styles.SetNumFormat(15, 14);  // a counted format with one use
    ASSERT_EQ(date, 21);
    const int percent = styles.SetNumFormat(15, 9);
    ASSERT_EQ(percent, 22);
    EXPECT_EQ(sheet.SetCellXF(2, 3, date), 1);
    EXPECT_EQ(styles.UseCount(date), 2);
    EXPECT_EQ(sheet.SetCellXF(2, 3, percent), 1);
    EXPECT_EQ(styles.UseCount(date), 1);
    EXPECT_EQ(styles.UseCount(percent), 2);
    EXPECT_EQ(sheet.SetCellXF(MaxRow + 1, 0, date), -1);

    bool found = false;
    EXPECT_EQ(sheet.GetCellXF(2, 3, found), percent);
    EXPECT_TRUE(found);
    // Without a cell (or with XF 0) the row's own format, else the column's default.
    TXLSColumnInfo column;
    column.XF = 16;
    sheet.ColumnInfo().Set(0, 5, column);
    EXPECT_EQ(sheet.GetCellXF(9, 3, found), 16);
    EXPECT_FALSE(found);
    TXLSRowInfo& row = sheet.RowInfo().GetOrCreate(9);
    row.XF = 17;
    EXPECT_EQ(sheet.GetCellXF(9, 3), 16);  // the row has no format of its own yet
    row.HasFormat = true;
    EXPECT_EQ(sheet.GetCellXF(9, 3), 17);
    sheet.SetCellXF(9, 3, 0);
    EXPECT_EQ(sheet.GetCellXF(9, 3, found), 17);
    EXPECT_FALSE(found);
    EXPECT_EQ(sheet.GetCellXF(8, 6), 15);  // a column without information of its own
}

TEST_F(Worksheet, FormulasSitOnAnyRowAndReplaceEarlierValues) {
    model_fakes::WithFakeCalculator calculator;
    sheet.Range(u"A100000")->SetValue(Variant(u"text"));
    auto formula = book.EnsureCalculator()->Compile(u"3", sheet.SheetId());
    IXLSCompiledFormula* placed = formula.get();
    ASSERT_EQ(sheet.SetCellFormula(99999, 0, std::move(formula)), 1);
    EXPECT_EQ(sheet.CellFormula(99999, 0), placed);
    EXPECT_EQ(book.Strings().UniqueCount(), 0);  // the text was released
    EXPECT_EQ(sheet.Cells()->Item(100000, 1)->Value(), Variant(3.0));

    // Without a formula the call only makes the cell.
    EXPECT_EQ(sheet.SetCellFormula(5, 5, nullptr), 1);
    EXPECT_NE(sheet.CellStore().FindCell(5, 5), nullptr);
    EXPECT_EQ(sheet.CellFormula(5, 5), nullptr);
    EXPECT_EQ(sheet.CellFormula(6, 6), nullptr);
    EXPECT_EQ(sheet.SetCellFormula(0, MaxCol + 1, nullptr), -1);

    // A value written over a formula frees it.
    sheet.Range(u"A100000")->SetValue(Variant(1.0));
    EXPECT_EQ(sheet.CellFormula(99999, 0), nullptr);
}
