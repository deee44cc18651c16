// The automation stand-in and its wrapper on .xls files: sheets listed and activated, the kinds
// of cell values, the used range, independent instances, Quit, and the errors with the wrapper's
// prefixes.
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "batch/excel_application.h"
#include "batch/excel_lib.h"
#include "batch_fixture.h"
#include "platform/date_time.h"
#include "support/test_support.h"
#include "workbook/workbook_types.h"

using batch_test::error_message;
using test_support::TempDir;

namespace {

// Three sheets, the second active; the second has a used range over rows 3 to 12 and columns
// 2 to 4 holding each kind of value.
std::string three_sheets(const TempDir& dir) {
    batch_test::TestWorkbook book;
    book.add_sheet(u"First");
    // add_sheet returns the 1-based sheet number that put takes; this name is not ASCII.
    const int second = book.add_sheet(u"数据");
    book.add_sheet(u"Third");
    book.put(second, 3, 2, Variant(12.5));
    book.put(second, 4, 2, Variant::date_time(encode_date_time({2005, 3, 1})));
    book.put(second, 5, 2, Variant(true));
    book.put(second, 6, 2, Variant(u"O'Brien"));
    // With (3,2) as the top-left, this cell sets the used range to rows 3 to 12 and columns 2 to
    // 4. The cell on sheet 1 does not widen it.
    book.put(second, 12, 4, Variant(u"last"));
    book.put(1, 1, 1, Variant(u"first sheet"));
    // The active sheet is saved with the file, so opening it makes the second sheet active.
    book.activate(second);
    return book.save(dir / "three.xls");
}

}  // namespace

TEST(ExcelApplication, ListsSheetsInOrderWithTheActiveOne) {
    TempDir dir;
    const std::string file = three_sheets(dir);
    ExcelApplication app;
    // A new application starts hidden, with no workbooks.
    EXPECT_FALSE(app.Visible());
    EXPECT_EQ(app.WorkBooks().Count(), 0);
    ExcelWorkbook book = app.WorkBooks().Open(file);
    EXPECT_EQ(app.WorkBooks().Count(), 1);
    EXPECT_EQ(app.ActiveWorkBook().FullName(), file);
    ExcelWorksheets sheets = app.ActiveWorkBook().WorkSheets();
    ASSERT_EQ(sheets.Count(), 3);
    EXPECT_EQ(sheets(1).Name(), u"First");
    EXPECT_EQ(sheets(2).Name(), u"数据");
    EXPECT_EQ(sheets(3).Name(), u"Third");
    EXPECT_EQ(book.ActiveSheet().Index(), sheets(2).Index());
    EXPECT_NE(book.ActiveSheet().Index(), sheets(3).Index());

    // Activating through the sheet list changes what the earlier workbook object reports as
    // active.
    sheets(3).Activate();
    EXPECT_EQ(book.ActiveSheet().Name(), u"Third");
}

TEST(ExcelApplication, CellsGiveEachKindOfValueAndTheUsedRangeItsSize) {
    TempDir dir;
    ExcelApplication app;
    ExcelWorksheet sheet = app.WorkBooks().Open(three_sheets(dir)).ActiveSheet();
    EXPECT_EQ(sheet.Cells(3, 2), Variant(12.5));
    EXPECT_EQ(sheet.Cells(4, 2), Variant::date_time(encode_date_time({2005, 3, 1})));
    EXPECT_EQ(sheet.Cells(5, 2), Variant(true));
    EXPECT_EQ(sheet.Cells(6, 2), Variant(u"O'Brien"));
    EXPECT_TRUE(sheet.Cells(7, 2).is_empty());
    // The bound check uses 1048576 rows and 16384 columns even for this .xls, whose sheet reports
    // 65536 rows elsewhere; inside those bounds an unset cell is empty.
    EXPECT_TRUE(sheet.Cells(1048576, 16384).is_empty());
    // Zero, and one past the limit on each axis, raise an "outside the sheet" error.
    for (auto [row, col] : {std::pair{0, 1}, {1, 0}, {1048577, 1}, {1, 16385}})
        EXPECT_NE(error_message([&] { sheet.Cells(row, col); }).find("outside the sheet"),
                  std::string::npos);

    // Rows 3 to 12 and columns B to D: the counts, not the last row and column.
    const ExcelRange used = sheet.UsedRange();
    // 12 − 3 + 1 = 10 rows and 4 − 2 + 1 = 3 columns; Row and Column give the top-left corner.
    EXPECT_EQ(used.Rows().Count(), 10);
    EXPECT_EQ(used.Columns().Count(), 3);
    EXPECT_EQ(used.Row(), 3);
    EXPECT_EQ(used.Column(), 2);
}

TEST(ExcelApplication, InstancesAreIndependentAndEndWithQuit) {
    TempDir dir;
    const std::string file = three_sheets(dir);
    ExcelApplication one;
    ExcelApplication two;
    ExcelWorkbook first = one.WorkBooks().Open(file);
    ExcelWorkbook second = two.WorkBooks().Open(file);
    // Activating in one instance leaves the other's copy of the same file on its saved active
    // sheet.
    first.WorkSheets()(1).Activate();
    EXPECT_EQ(first.ActiveSheet().Name(), u"First");
    EXPECT_EQ(second.ActiveSheet().Name(), u"数据");

    one.Quit();
    // A second Quit is accepted without an error.
    one.Quit();
    // After Quit, its workbooks say they were closed and the application says it has quit, while
    // the other instance still reads its cells.
    EXPECT_NE(error_message([&] { first.ActiveSheet(); }).find("closed when Excel quit"),
              std::string::npos);
    EXPECT_NE(error_message([&] { one.ActiveWorkBook(); }).find("has quit"), std::string::npos);
    EXPECT_EQ(second.ActiveSheet().Cells(3, 2), Variant(12.5));
}

TEST(ExcelApplication, FailuresSayWhatAndWhere) {
    TempDir dir;
    test_support::write_file(dir / "note.xls", std::string("just some text\n"));
    ExcelApplication app;
    EXPECT_EQ(error_message([&] { app.ActiveWorkBook(); }), "no workbook is open");
    const std::string missing = (dir / "missing.xls").string();
    EXPECT_EQ(error_message([&] { app.WorkBooks().Open(missing); }),
              "cannot open workbook " + missing + ": no such file");
    // A text file named .xls fails with the reader's result code after the file name in the
    // message.
    EXPECT_NE(error_message([&] {
                  app.WorkBooks().Open((dir / "note.xls").string());
              }).find("note.xls: result -3000"),
              std::string::npos);
    ExcelWorkbook book = app.WorkBooks().Open(three_sheets(dir));
    // The workbook has three sheets, so number 4 is refused with the file named.
    EXPECT_NE(error_message([&] { book.WorkSheets()(4); }).find("has no sheet number 4"),
              std::string::npos);
}

// The guarded operations raise the prefix, CR LF and the server's message.
TEST(ExcelLib, WrapsOpenAndActivateErrorsWithTheirPrefixes) {
    TempDir dir;
    TExcelLib excel;
    // The wrapper keeps the application hidden and its alerts off.
    EXPECT_FALSE(excel.ExcelApp().Visible());
    EXPECT_FALSE(excel.ExcelApp().DisplayAlerts());
    const std::string missing = (dir / "missing.xls").string();
    // The wrapper's prefix, CR LF, then the application's message unchanged.
    EXPECT_EQ(error_message([&] { excel.OpenFile(missing); }),
              "打开Excel文件时发生异常.\r\ncannot open workbook " + missing + ": no such file");

    excel.OpenFile(three_sheets(dir));
    EXPECT_EQ(excel.WorkSheet().Name(), u"数据");
    EXPECT_EQ(excel.CellValue(3, 2), Variant(12.5));
    excel.ActivateSheet(3);
    EXPECT_EQ(excel.WorkSheet().Name(), u"Third");
    EXPECT_EQ(excel.WorkBook().ActiveSheet().Name(), u"Third");
    EXPECT_EQ(error_message([&] { excel.ActivateSheet(9); }),
              "激活WorkSheet时发生异常.\r\nthe workbook " + (dir / "three.xls").string() +
                  " has no sheet number 9");
    // A failed activation leaves the previous sheet active.
    EXPECT_EQ(excel.WorkSheet().Name(), u"Third");
}

// A protected workbook opens with its password only; the refusal says whether one was given, and
// the wrapper lets it through unwrapped so that a window can ask again.
TEST(ExcelApplication, ProtectedWorkbookNeedsItsPassword) {
    // Constructing a TestWorkbook runs the one-time format registration that opening the corpus
    // file needs.
    batch_test::TestWorkbook registers_the_formats;
    const std::string file = (test_support::corpus_dir() / "xls" / "poi_password.xls").string();
    ExcelApplication app;
    // The result is the error's refused() flag, or nullopt when the workbook opens.
    const auto refusal = [&](const std::u16string& password) -> std::optional<bool> {
        try {
            app.WorkBooks().Open(file, password);
        } catch (const ExcelPasswordError& e) {
            return e.refused();
        }
        return std::nullopt;
    };
    // No password gives refused() false, a wrong one true, and the right one opens the workbook.
    EXPECT_EQ(refusal(u""), std::optional<bool>(false));
    EXPECT_EQ(refusal(u"wrong"), std::optional<bool>(true));
    EXPECT_EQ(refusal(u"password"), std::nullopt);
    EXPECT_GT(app.ActiveWorkBook().WorkSheets().Count(), 0);

    TExcelLib excel;
    // The wrapper lets the password error through as its own type, not wrapped.
    EXPECT_THROW(excel.OpenFile(file, u"wrong"), ExcelPasswordError);
    excel.OpenFile(file, u"password");
    EXPECT_GT(excel.WorkBook().WorkSheets().Count(), 0);
}

// A workbook that does not open says why in a way a window can put in the user's words, also
// through the wrapper; an encryption form no reader opens is told apart from a wrong password.
TEST(ExcelApplication, OpenFailuresSayWhy) {
    TempDir dir;
    batch_test::TestWorkbook registers_the_formats;
    test_support::write_file(dir / "note.xls", std::string("just some text\n"));
    // The first half of a valid .xls must be reported as damaged rather than as not a workbook.
    std::vector<std::uint8_t> half = test_support::read_file(three_sheets(dir));
    half.resize(half.size() / 2);
    test_support::write_file(dir / "half.xls", half);
    std::filesystem::create_directory(dir / "folder.xls");
    struct FailureCase {
        std::string file;
        ExcelOpenFailure failure;
    };
    const std::vector<FailureCase> cases = {
        {(dir / "missing.xls").string(), ExcelOpenFailure::no_such_file},
        {(dir / "folder.xls").string(), ExcelOpenFailure::not_a_file},
        {(dir / "note.xls").string(), ExcelOpenFailure::not_a_workbook},
        {(dir / "half.xls").string(), ExcelOpenFailure::damaged},
        {(test_support::corpus_dir() / "xlsx/edr_standard_AES128_SHA1_ECB_pwd_password.xlsx")
             .string(),
         ExcelOpenFailure::unsupported_encryption},
    };
    // Each case uses a fresh application and a password, so the encrypted package is told apart as
    // unsupported encryption. A password error here, or no error at all, fails the test.
    for (const FailureCase& c : cases) {
        ExcelApplication app;
        try {
            app.WorkBooks().Open(c.file, u"password");
            ADD_FAILURE() << c.file << " opened";
        } catch (const ExcelPasswordError&) {
            ADD_FAILURE() << c.file << " asks for a password";
        } catch (const ExcelError& e) {
            EXPECT_EQ(e.open_failure(), c.failure) << c.file;
        }
        // Through the wrapper, without a password, the same failure kind comes back and the
        // message starts with the prefix; rfind at position 0 tests only the start.
        TExcelLib excel;
        try {
            excel.OpenFile(c.file);
        } catch (const ExcelError& e) {
            EXPECT_EQ(e.open_failure(), c.failure) << c.file;
            EXPECT_EQ(std::string(e.what()).rfind("打开Excel文件时发生异常.\r\n", 0), 0u);
        }
        // The reason puts the file name in Chinese quotation marks for every failure kind, and it
        // is empty for none.
        const std::u16string reason = excel_open_reason(c.failure, u"名单.xls");
        EXPECT_NE(reason.find(u"“名单.xls”"), std::u16string::npos) << c.file;
    }
    EXPECT_TRUE(excel_open_reason(ExcelOpenFailure::none, u"x").empty());
}

TEST(ExcelApplication, FormatAndSheetSizeTellXlsFromXlsx) {
    TempDir dir;
    ExcelApplication app;
    const ExcelWorkbook xls = app.WorkBooks().Open(three_sheets(dir));
    // A .xls opens as BIFF8 with 65536 × 256 sheets, and a .xlsx with 1048576 × 16384.
    EXPECT_EQ(xls.FileFormat(), ffBIFF8);
    EXPECT_EQ(xls.ActiveSheet().Rows().Count(), 65536);
    EXPECT_EQ(xls.ActiveSheet().Columns().Count(), 256);
    const auto xlsx = test_support::source_dir() / "samples/sample.xlsx";
    const ExcelWorkbook book = app.WorkBooks().Open(xlsx.string());
    EXPECT_EQ(book.FileFormat(), ffXLSX);
    EXPECT_EQ(book.ActiveSheet().Rows().Count(), 1048576);
    EXPECT_EQ(book.ActiveSheet().Columns().Count(), 16384);
}
