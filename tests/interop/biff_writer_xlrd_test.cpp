// Workbooks saved by our BIFF writer, read by python3-xlrd: sheet names and visibility, the date
// system, and every cell's kind and value (numbers, texts, Booleans, dates, formatted blanks),
// merged areas, and the row limit.
#include <gtest/gtest.h>

#include <cmath>

#include "biff/biff_file_writer.h"
#include "platform/code_page.h"
#include "workbook/cell_formats.h"
#include "workbook/range.h"
#include "workbook/sheet_list.h"
#include "workbook/workbook.h"
#include "workbook/workbook_formats.h"
#include "xlrd_expectation.h"

using oracles::Expectation;
using test_support::TempDir;

namespace {

// The sheet API counts rows and columns from 1, while the tests and the expectations count from 0.
void put(IXLSWorksheet& sheet, int row, int col, const Variant& value) {
    sheet.Cells()->Item(row + 1, col + 1)->SetValue(value);
}

// Saves the workbook in the format and lets xlrd compare it with the expectation.
void check_with_xlrd(TXLSWorkbook& book, int format, const Expectation& expected) {
    // For this scope, registers a format set whose only filled slot makes a BiffFileWriter, so
    // SaveAs writes through it whatever formats are registered elsewhere.
    ScopedWorkbookFormats formats(
        WorkbookFormats{{}, {}, [] { return std::make_unique<BiffFileWriter>(); }, {}});
    TempDir dir;
    ASSERT_EQ(book.SaveAs(CodePage::utf8_to_utf16((dir / "book.xls").string()), format), 1);
    const auto run = oracles::xlrd_compare(dir / "book.xls", expected);
    EXPECT_EQ(run.exit_code, 0) << run.output;
}

// Each row gets a distinct text, so each one adds its own entry to the string table.
std::u16string digits_text(int i) {
    return CodePage::utf8_to_utf16("Zeile " + std::to_string(i));
}

}  // namespace

TEST(BiffWriterXlrd, ValuesNamesAndMergedAreasOfABiff8Workbook) {
    TXLSWorkbook book;
    IXLSWorkSheets& sheets = book.Worksheets();
    IXLSWorksheet& numbers = *sheets.Add();
    numbers.SetName(u"Zahlen");
    IXLSWorksheet& texts = *sheets.Add();
    texts.SetName(u"数据表");
    texts.SetVisible(1);
    IXLSWorksheet& empty = *sheets.Add();
    empty.SetName(u"Leer");
    // BIFF version 80 and the 1900 date system. The three sheets are expected in the order they
    // were added.
    Expectation expected(80, false);

    expected.sheet(u"Zahlen");
    // Integers, fractions, values outside the 32-bit integer range and values near the limits of a
    // double. Each must come back exactly as written.
    const double values[] = {0,         1,           -1,         1.5,   0.1,        1.0 / 3,
                             536870912, -2147483648, 2147483648, 1e300, -1.25e-300, 123456789.12,
                             0.015,     3.0e12,      -0.00125,   42};
    int col = 0;
    for (double v : values) {
        put(numbers, 0, col, v);
        expected.number(0, col++, v);
    }
    // SetNumFormat returns the XF index that the date cells below use, built on the built-in
    // number format 14.
    const int date_xf = book.Styles().SetNumFormat(15, 14);
    const int time_xf =
        book.Styles().SetNumFormat(15, book.Styles().NumFormats().FindOrAddFormat(u"hh:mm:ss"));
    put(numbers, 1, 0, Variant::date_time(45000));
    numbers.SetCellXF(1, 0, date_xf);
    expected.date(1, 0, 45000);
    put(numbers, 1, 1, 45000.75);  // a number shown as a date
    numbers.SetCellXF(1, 1, date_xf);
    expected.date(1, 1, 45000.75);
    put(numbers, 1, 2, 0.5);
    numbers.SetCellXF(1, 2, time_xf);
    expected.date(1, 2, 0.5);
    put(numbers, 2, 0, true);
    expected.boolean(2, 0, true);
    put(numbers, 2, 1, false);
    expected.boolean(2, 1, false);
    // The cell gets only an XF and no value, so xlrd must read it as a blank cell, not as an empty
    // one.
    numbers.SetCellXF(2, 3, date_xf);  // a formatted blank
    expected.blank(2, 3);
    put(numbers, 4, 1, u"zusammen");
    // After the merge only the top-left cell keeps a value. The other eight cells of rows 4–6 and
    // columns 1–3 are expected as blanks.
    numbers.Range(4, 1, 6, 3)->Merge();
    expected.text(4, 1, u"zusammen");
    for (int r = 4; r <= 6; ++r)
        for (int c = 1; c <= 3; ++c)
            if (r != 4 || c != 1) expected.blank(r, c);
    expected.merged(4, 6, 1, 3);
    put(numbers, 40, 2, 7.0);  // a later block
    expected.number(40, 2, 7.0);

    expected.sheet(u"数据表", 1);
    const std::u16string specials[] = {u"ASCII",        u"数据",         u"😀 emoji",
                                       u"zwei\nZeilen", u"=kein Formel", u"'quote"};
    for (int i = 0; i < 6; ++i) {
        // The leading apostrophe is not part of the stored text. So "=kein Formel" stays text, and
        // "''quote" keeps one apostrophe.
        put(texts, 0, i, u"'" + specials[i]);
        expected.text(0, i, specials[i]);
    }
    std::u16string long_text;
    for (int i = 0; i < 9000; ++i)
        long_text += static_cast<char16_t>(i % 3 ? u'a' + i % 26 : 0x4E00 + i % 500);
    put(texts, 1, 0, long_text);
    expected.text(1, 0, long_text);
    for (int i = 0; i < 3000; ++i) {  // many strings: the SST goes on in CONTINUE records
        put(texts, 2 + i, 1, digits_text(i));
        expected.text(2 + i, 1, digits_text(i));
    }

    // Visible with no rows: the sheet is written even though it holds no cells.
    expected.sheet(u"Leer", 0, 0);
    check_with_xlrd(book, ffBIFF8, expected);
}

// The model keeps 1900-based serials. A date-formatted cell is written as serial − 1462, so 45000
// is expected as 43538, while the plain number beside it keeps 45000.
TEST(BiffWriterXlrd, DatesOfA1904WorkbookKeepTheirFileSerials) {
    TXLSWorkbook book;
    book.SetDate1904(true);
    IXLSWorksheet& sheet = *book.Worksheets().Add();
    const int date_xf = book.Styles().SetNumFormat(15, 15);
    Expectation expected(80, true);
    expected.sheet(u"Sheet1");
    const double serials[] = {1462, 1462 + 1.5, 45000, 50000.25};  // 1900-based in the model
    for (int i = 0; i < 4; ++i) {
        put(sheet, i, 0, Variant::date_time(serials[i]));
        sheet.SetCellXF(i, 0, date_xf);
        expected.date(i, 0, serials[i] - 1462);
        put(sheet, i, 1, serials[i]);  // a plain number keeps its value
        expected.number(i, 1, serials[i]);
    }
    check_with_xlrd(book, ffBIFF8, expected);
}

// Only rows 0–65535 fit in BIFF8, so the last 4464 rows are not expected and xlrd must report
// 65536 rows.
TEST(BiffWriterXlrd, SeventyThousandRowsAreReadAs65536) {
    TXLSWorkbook book;
    IXLSWorksheet& sheet = *book.Worksheets().Add();
    Expectation expected(80, false);
    expected.sheet(u"Sheet1", 0, 65536);
    for (int row = 0; row < 70000; ++row) {
        put(sheet, row, 0, row * 0.5);
        if (row < 65536) expected.number(row, 0, row * 0.5);
    }
    check_with_xlrd(book, ffBIFF8, expected);
}

// BIFF version 50 stores texts as 8-bit characters. Each CR LF pair and each lone LF comes back as
// one CR, so "a\r\nb\nc" is expected as "a\rb\rc".
TEST(BiffWriterXlrd, Biff5WorkbookWithEightBitTexts) {
    TXLSWorkbook book;
    IXLSWorksheet& sheet = *book.Worksheets().Add();
    sheet.SetName(u"Café");
    book.Worksheets().Add()->SetName(u"Zwei");
    Expectation expected(50, false);
    expected.sheet(u"Café");
    put(sheet, 0, 0, u"Müller");
    expected.text(0, 0, u"Müller");
    put(sheet, 0, 1, u"a\r\nb\nc");
    expected.text(0, 1, u"a\rb\rc");
    put(sheet, 1, 0, 2.5);
    expected.number(1, 0, 2.5);
    put(sheet, 1, 1, 1.0 / 7);
    expected.number(1, 1, 1.0 / 7);
    put(sheet, 2, 0, true);
    expected.boolean(2, 0, true);
    put(sheet, 3, 0, Variant::date_time(40000));
    sheet.SetCellXF(3, 0, book.Styles().SetNumFormat(15, 14));
    expected.date(3, 0, 40000);
    expected.sheet(u"Zwei", 0, 0);
    check_with_xlrd(book, ffBIFF5, expected);
}

// The empty first sheet makes the names belong to sheet index 1. xlrd reports half-open areas, so
// the print area {1, 0, 20, 5} comes back as rows 1–21 and columns 0–6.
TEST(BiffWriterXlrd, PrintAreasAndTitlesAreNamesXlrdResolves) {
    for (int format : {ffBIFF8, ffBIFF5}) {
        TXLSWorkbook book;
        book.Worksheets().Add();
        IXLSWorksheet& sheet = *book.Worksheets().Add();
        put(sheet, 0, 0, 1.0);
        sheet.PageSetup().print_area = CellRect{1, 0, 20, 5};
        sheet.PageSetup().print_title_rows = u"$1:$2";
        sheet.PageSetup().print_title_columns = u"$B:$C";
        ScopedWorkbookFormats formats(
            WorkbookFormats{{}, {}, [] { return std::make_unique<BiffFileWriter>(); }, {}});
        TempDir dir;
        ASSERT_EQ(book.SaveAs(CodePage::utf8_to_utf16((dir / "names.xls").string()), format), 1);
        const char* program = R"(
import sys, xlrd
book = xlrd.open_workbook(sys.argv[1])
for n in book.name_obj_list:
    areas = [(r.shtxlo, r.rowxlo, r.rowxhi, r.colxlo, r.colxhi) for r in n.result.value]
    print(n.name, n.scope, areas)
)";
        test_support::write_file(dir / "names.py", std::string(program));
        const auto run = test_support::run_command(
            "/usr/bin/python3 " + test_support::shell_quote((dir / "names.py").string()) + " " +
            test_support::shell_quote((dir / "names.xls").string()));
        ASSERT_EQ(run.exit_code, 0) << run.output;
        // The title columns span every row, which is 65536 rows in BIFF8 and 16384 in BIFF5. The
        // title rows $1:$2 span all 256 columns.
        const int last_row = format == ffBIFF8 ? 65536 : 16384;
        EXPECT_NE(run.output.find("Print_Area 1 [(1, 1, 21, 0, 6)]"), std::string::npos)
            << format << "\n"
            << run.output;
        EXPECT_NE(run.output.find("Print_Titles 1 [(1, 0, 2, 0, 256), (1, 0, " +
                                  std::to_string(last_row) + ", 1, 3)]"),
                  std::string::npos)
            << format << "\n"
            << run.output;
    }
}
