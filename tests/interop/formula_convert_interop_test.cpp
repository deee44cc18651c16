// xls2dbf convert of an .xlsx whose formulas carry no values (as python3-openpyxl writes them):
// the table holds the values the formula engine computes, read back by python3-dbfread; and
// xls2dbf eval prints a formula's value or why it has none.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/test_support.h"

using test_support::run_command;
using test_support::shell_quote;
using test_support::TempDir;
using test_support::xls2dbf;

namespace fs = std::filesystem;

namespace {

// Quantities, prices and texts, with a column of products, totals and a text formula; a
// failing formula in the last row.
fs::path make_book(const TempDir& dir) {
    // The script writes formulas through openpyxl, which stores them without cached values. The
    // values below must therefore come from the converter's own evaluation: for example D2 = 3 *
    // 2.5 = 7.5, and C5 = AVERAGE(2.5, 1.25, 0.3) = 1.35.
    const fs::path script = dir / "book.py";
    const fs::path book = dir / "formulas.xlsx";
    test_support::write_file(script, std::string(R"(import sys
import openpyxl
wb = openpyxl.Workbook()
ws = wb.active
ws.title = '订单'
ws.append(['NAME', 'QTY', 'PRICE', 'AMOUNT', 'LABEL'])
rows = [('苹果', 3, 2.5), ('banana', 4, 1.25), ('cherry', 10, 0.3)]
for i, (name, qty, price) in enumerate(rows, start=2):
    ws.append([name, qty, price, '=B%d*C%d' % (i, i), '=UPPER(LEFT(A%d,3))&"-"&B%d' % (i, i)])
ws.append(['total', '=SUM(B2:B4)', '=AVERAGE(C2:C4)', '=SUMPRODUCT(B2:B4,C2:C4)',
           '=IF(D5>20,"big","small")'])
ws.append(['broken', '=1/0', '=VLOOKUP("kiwi",A2:C4,3,FALSE)', '=ROUND(D5/3,2)', '=EDATE(B2,1)'])
wb.save(sys.argv[1])
)"));
    const auto made = run_command("/usr/bin/python3 " + shell_quote(script.string()) + " " +
                                  shell_quote(book.string()));
    // EXPECT rather than ASSERT, so the path is still returned; without a workbook, the callers'
    // later checks fail.
    EXPECT_EQ(made.exit_code, 0) << made.output;
    return book;
}

}  // namespace

TEST(FormulaConvert, FormulasWithoutValuesConvertToWhatTheyCompute) {
    TempDir dir;
    const fs::path book = make_book(dir);
    const fs::path table = dir / "out.dbf";
    // TMPDIR points into the test's folder, so temporary files made through it go away with that
    // folder. `--header` makes the first row the field names.
    const auto converted =
        run_command("TMPDIR=" + shell_quote(dir.path().string()) + " " + xls2dbf() + " convert " +
                    shell_quote(book.string()) + " " + shell_quote(table.string()) + " --header");
    ASSERT_EQ(converted.exit_code, 0) << converted.output;
    const auto read = run_command(
        "/usr/bin/python3 " +
        shell_quote((test_support::source_dir() / "tests/interop/convert_dbfread.py").string()) +
        " " + shell_quote(table.string()));
    ASSERT_EQ(read.exit_code, 0) << read.output;
    // A failing formula reads as empty, which makes its columns character fields.
    EXPECT_EQ(read.output,
              "records 5 end 0x1A\n"
              "field NAME C 20 0\n"
              "field QTY C 20 0\n"
              "field PRICE C 20 0\n"
              "field AMOUNT N 30 2\n"
              "field LABEL C 20 0\n"
              "'苹果'|'3'|'2.5'|7.5|'苹果-3'\n"
              "'banana'|'4'|'1.25'|5|'BAN-4'\n"
              "'cherry'|'10'|'0.3'|3|'CHE-10'\n"
              "'total'|'17'|'1.35'|15.5|'small'\n"
              "'broken'|''|''|5.17|''\n")
        << read.output;
}

TEST(FormulaConvert, EvalPrintsAValueOrWhyThereIsNone) {
    TempDir dir;
    const std::string book = shell_quote(make_book(dir).string());
    struct Case {
        std::string args;
        int exit_code;
        std::string output;
    };
    // Each `args` is already shell-quoted. The second case shows a formula without a leading "="
    // and with ";" between arguments: 17 + 2.5 = 19.5. Evaluation errors and compile errors exit
    // with 1, and a compile error reports the character where it was found.
    const Case cases[] = {
        {"'=SUM(B2:B4)*2'", 0, "34\n"},
        {"'SUM(B2:B4;C2)'", 0, "19.5\n"},
        {"'=D5'", 0, "15.5\n"},
        {"'=A2&\"!\"'", 0, "苹果!\n"},
        {"'=1/0'", 1, "xls2dbf eval: result 7 (division by zero (#DIV/0!))\n"},
        {"'=EDATE(B2,1)'", 1,
         "xls2dbf eval: result -100 (the formula or function cannot be evaluated)\n"},
        {"'=FOO(1)'", 1,
         "xls2dbf eval: the formula does not compile: result -203 (an unknown function) at "
         "character 2\n"},
        {"'=SUM(1' --sheet 订单", 1,
         "xls2dbf eval: the formula does not compile: result -205 (a missing closing "
         "parenthesis) at its end\n"},
        {"'=1' --sheet Nope", 1, "xls2dbf eval: the workbook has no sheet named 'Nope'\n"},
    };
    for (const Case& c : cases) {
        const auto r = run_command(xls2dbf() + " eval " + book + " " + c.args);
        EXPECT_EQ(r.exit_code, c.exit_code) << c.args << "\n" << r.output;
        EXPECT_EQ(r.output, c.output) << c.args;
    }
    // With no formula argument, the exit code is 2, apart from the 1 of a formula that fails.
    EXPECT_EQ(run_command(xls2dbf() + " eval " + book).exit_code, 2);
}
