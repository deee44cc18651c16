// The .xlsx reader against workbooks other programs wrote: every corpus workbook that has an
// oracle opens through the workbook's Open with the oracle's sheets and cached values, and
// workbooks written here by openpyxl read as openpyxl reads them back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "converter/format_registration.h"
#include "platform/code_page.h"
#include "support/test_support.h"
#include "workbook/cell_value.h"
#include "workbook/result_codes.h"
#include "workbook/sheet_list.h"
#include "workbook/workbook.h"
#include "xlsx/result_codes.h"

namespace {

namespace fs = std::filesystem;
using test_support::run_command;
using test_support::shell_quote;

const char* const kPython = "/usr/bin/python3";

// Decodes pairs of hex digits into bytes, so "e4b8" becomes the two bytes 0xE4 0xB8; a trailing
// odd digit is dropped, and a non-hex pair makes std::stoi throw.
std::string from_hex(const std::string& hex) {
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

// One expected cell: kind n (number), d (date serial of the 1900 system), s (text, hex of its
// UTF-8), b (Boolean), e (error value) or f (formula without a cached value).
struct ExpectedCell {
    // Row and column are 1-based as the oracle prints them; expect_book subtracts one from each
    // before asking the sheet.
    int row = 0;
    int col = 0;
    // Any kind other than n, d, s or b, including a missing one, falls to the default branch of
    // expect_book and is expected to read as null.
    char kind = 'n';
    // Empty for e and f lines, whose value field is not printed.
    std::string value;
};

// One oracle sheet in workbook order; visibility is one of the strings visibility_of returns.
struct ExpectedSheet {
    std::u16string name;
    std::string visibility;
    std::vector<ExpectedCell> cells;
};

// Lines of "S<TAB>name-hex<TAB>visibility" and "C<TAB>row<TAB>col<TAB>kind<TAB>value" per book,
// books introduced by "B<TAB>path".
std::map<std::string, std::vector<ExpectedSheet>> parse_expectations(const std::string& output) {
    // Keyed by the path printed on the B line, so a repeated B line appends to the same book
    // rather than starting a new one.
    std::map<std::string, std::vector<ExpectedSheet>> books;
    // A pointer into the map stays valid while later books are inserted, because std::map does not
    // move its nodes; S lines before any B line are ignored while it is null.
    std::vector<ExpectedSheet>* book = nullptr;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> fields;
        std::stringstream split(line);
        // getline drops an empty field after a final tab, so "C\t1\t2\te\t" splits into four
        // fields; the C branch therefore accepts four fields and uses an empty value.
        for (std::string field; std::getline(split, field, '\t');)
            fields.push_back(field);
        if (fields.size() == 2 && fields[0] == "B") {
            book = &books[fields[1]];
        } else if (fields.size() == 3 && fields[0] == "S" && book) {
            book->push_back({CodePage::utf8_to_utf16(from_hex(fields[1])), fields[2], {}});
        } else if (fields.size() >= 4 && fields[0] == "C" && book && !book->empty()) {
            book->back().cells.push_back({std::stoi(fields[1]), std::stoi(fields[2]), fields[3][0],
                                          fields.size() > 4 ? fields[4] : ""});
        }
    }
    return books;
}

// Maps the model's visibility number to the oracle's word: 1 is hidden, 2 veryHidden, and any
// other number visible.
const char* visibility_of(int visible) {
    return visible == 1 ? "hidden" : visible == 2 ? "veryHidden" : "visible";
}

// Compares the model's sheets and the values of the expected cells; `line_ends` turns the
// expected CR LF into LF (an XML parser normalises line ends in text).
void expect_book(TXLSWorkbook& book, const std::vector<ExpectedSheet>& sheets, bool line_ends) {
    IXLSWorkSheets& list = book.Worksheets();
    // Sheet counts must match before indexing; the ASSERT returns from this function, leaving the
    // other sheets unchecked.
    ASSERT_EQ(list.Count(), static_cast<int>(sheets.size()));
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        // The sheet list is 1-based, so oracle sheet 0 is Item(1).
        IXLSWorksheet& sheet = *list.Item(static_cast<int>(i) + 1);
        const ExpectedSheet& expected = sheets[i];
        EXPECT_EQ(sheet.Name(), expected.name);
        EXPECT_EQ(visibility_of(sheet.Visible()), expected.visibility)
            << CodePage::utf16_to_utf8(expected.name);
        // Counts every mismatch of this sheet, but only the first three are reported, which keeps
        // a badly read sheet from flooding the log.
        int mismatches = 0;
        for (const ExpectedCell& cell : expected.cells) {
            const Variant got = cell_value(sheet, cell.row - 1, cell.col - 1);
            bool ok = false;
            switch (cell.kind) {
                case 'n': {
                    const double want = std::stod(cell.value);
                    // Relative tolerance of 1e-13, but never less than 1e-13 absolute: for
                    // 123456789012345.0 the allowed gap is about 12.3, for 0 or -2.5 it is 1e-13
                    // and 2.5e-13.
                    ok = got.is_number() &&
                         std::abs(got.to_double() - want) <= 1e-13 * std::max(1.0, std::abs(want));
                    break;
                }
                case 'd': {
                    double want = std::stod(cell.value);
                    // Oracle serials from 0 up to but not including 60 are raised by one before
                    // comparing, so 45.5 must read as 46.5, while 60 and above compare unchanged.
                    if (want >= 0 && want < 60) want += 1;  // the model's 1900 shift
                    ok = got.kind() == Variant::Kind::DateTime &&
                         std::abs(got.to_double() - want) < 1e-9;
                    break;
                }
                case 's': {
                    std::string want = from_hex(cell.value);
                    if (line_ends) {
                        // Each erase removes only the CR of a CR LF pair, so "a\r\nb" is compared
                        // as "a\nb"; a lone CR stays.
                        for (std::size_t at; (at = want.find("\r\n")) != std::string::npos;)
                            want.erase(at, 1);
                    }
                    // Compared in UTF-8, so both the kind and the exact text must match.
                    ok = got.is_string() && CodePage::utf16_to_utf8(got.string()) == want;
                    break;
                }
                case 'b':
                    ok = got.kind() == Variant::Kind::Boolean &&
                         got.boolean() == (cell.value == "1");
                    break;
                default:  // error values and formulas without a cached value read as nothing
                    ok = got.is_null();
                    break;
            }
            if (!ok && ++mismatches <= 3)
                ADD_FAILURE() << CodePage::utf16_to_utf8(expected.name) << " R" << cell.row << "C"
                              << cell.col << ": want " << cell.kind << " " << cell.value;
        }
    }
}

// Runs a Python script (written to the folder) with one argument and reads the expectations it
// prints.
std::map<std::string, std::vector<ExpectedSheet>> expectations_of(const fs::path& dir,
                                                                  const std::string& script,
                                                                  const fs::path& argument) {
    // The same file name is used on every call, so each script overwrites the previous one in the
    // folder.
    const fs::path file = dir / "expectations.py";
    test_support::write_file(file, script);
    // Both the script path and the argument are shell-quoted, so folders with spaces work.
    const auto result = run_command(std::string(kPython) + " " + shell_quote(file.string()) + " " +
                                    shell_quote(argument.string()));
    // A failed script only records a failure here; the expectations it did print are still parsed,
    // and the callers' size checks then catch a short result.
    EXPECT_EQ(result.exit_code, 0) << result.output;
    return parse_expectations(result.output);
}

// Formats are registered before every Open, and the UTF-8 path is converted to the UTF-16 string
// Open takes.
int open_book(TXLSWorkbook& book, const fs::path& path) {
    register_workbook_formats();
    return book.Open(CodePage::utf8_to_utf16(path.string()));
}

}  // namespace

TEST(XlsxReaderCorpus, EveryWorkbookWithAnOracleReadsItsSheetsAndValues) {
    const fs::path root = test_support::corpus_dir();
    // Without a corpus folder the test is skipped rather than failed.
    if (root.empty()) GTEST_SKIP() << "no corpus (set SHEETWELL_CORPUS)";
    test_support::TempDir dir;
    // The script prints only XLSX workbooks that have an oracle and are not encrypted; dates of
    // 1904-system books are moved by 1462 days onto the 1900 system, and any kind other than
    // number, date, text or bool is printed as e.
    const auto books = expectations_of(dir.path(), R"(import csv, json, os, sys
root = sys.argv[1]
for row in csv.DictReader(open(os.path.join(root, 'MANIFEST.tsv')), delimiter='\t'):
    if row['format'] != 'XLSX' or row['oracle'] != 'yes' or row['encrypted'] != 'none':
        continue
    oracle = json.load(open(os.path.join(root, 'oracle', row['file'] + '.json')))
    print('B', row['file'], sep='\t')
    for sheet in oracle['sheets']:
        print('S', sheet['name'].encode('utf-8').hex(), sheet['visible'], sep='\t')
        for cell in sheet['cells'] + sheet.get('tail_cells', []):
            r, c, kind, value = cell[:4]
            if kind == 'number': out = ('n', repr(float(value)))
            elif kind == 'date': out = ('d', repr(float(value) + (1462 if oracle.get('date1904') else 0)))
            elif kind == 'text': out = ('s', value.encode('utf-8').hex())
            elif kind == 'bool': out = ('b', '1' if value else '0')
            else: out = ('e', '')
            print('C', r, c, *out, sep='\t')
)",
                                       root);
    // A lower bound on how many workbooks have an oracle, so a manifest that is not read, or a
    // script that fails, cannot pass with nothing checked.
    ASSERT_GE(books.size(), 29u);
    for (const auto& [name, sheets] : books) {
        SCOPED_TRACE(name);
        TXLSWorkbook book;
        // Book names are paths relative to the corpus root, such as "xlsx/php_utf16be.xlsx".
        const int code = open_book(book, root / name);
        if (name == "xlsx/php_utf16be.xlsx") {
            // Its parts are UTF-16, which the XML reader refuses with its own code.
            EXPECT_EQ(code, xlsx_codes::kUtf16NotSupported);
            // The description of the code must name UTF-16, not just return a number.
            EXPECT_NE(workbook_codes::describe(code).find("UTF-16"), std::string::npos);
            continue;
        }
        ASSERT_EQ(code, workbook_codes::kOk) << workbook_codes::describe(code);
        // That oracle's reader keeps the CR LF stored in the XML text; XML reads it as LF.
        expect_book(book, sheets, name == "xlsx/php_Zip-Windows-Directory-Separator.xlsx");
    }
}

TEST(XlsxReaderOpenpyxl, WorkbooksReadAsOpenpyxlReadsThemBack) {
    test_support::TempDir dir;
    // Three workbooks, plain, mac (1904 epoch) and iso (ISO dates), share one content; formulas
    // are printed as f because openpyxl saves no cached value for them, serials count from
    // 1899-12-30, and bool is tested before int because Python's bool is an int.
    const auto books = expectations_of(dir.path(), R"(import datetime, sys
import openpyxl
from openpyxl.utils.datetime import CALENDAR_MAC_1904
def fill(wb):
    ws = wb.active
    ws.title = '数据 1'
    rows = [
        ['text', '中文字符', '😜 emoji', '<&>"\'', '  spaced  ', 'a\nb', '=not a formula'],
        [1, -2.5, 1e-300, 123456789012345.0, 0, True, False],
        [datetime.date(2020, 1, 2), datetime.datetime(1950, 6, 15, 6, 0),
         datetime.datetime(2031, 12, 31, 23, 59, 59), datetime.date(1910, 1, 1)],
        ['=A2+B2', '=SUM(A2:B2)'],
    ]
    for r, values in enumerate(rows, start=1):
        for c, v in enumerate(values, start=1):
            cell = ws.cell(row=r, column=c, value=v)
            if c == 7 and r == 1:
                cell.data_type = 's'
    hidden = wb.create_sheet('Hidden')
    hidden.sheet_state = 'hidden'
    hidden['C3'] = 'hidden text'
    wb.create_sheet('Very').sheet_state = 'veryHidden'
for name, epoch, iso in (('plain', None, False), ('mac', CALENDAR_MAC_1904, False), ('iso', None, True)):
    wb = openpyxl.Workbook()
    if epoch: wb.epoch = epoch
    wb.iso_dates = iso
    fill(wb)
    path = sys.argv[1] + '/' + name + '.xlsx'
    wb.save(path)
    back = openpyxl.load_workbook(path)
    print('B', path, sep='\t')
    base = datetime.datetime(1899, 12, 30)
    for ws in back.worksheets:
        print('S', ws.title.encode('utf-8').hex(), ws.sheet_state, sep='\t')
        for row in ws.iter_rows():
            for cell in row:
                v = cell.value
                if v is None: continue
                if isinstance(v, bool): out = ('b', '1' if v else '0')
                elif isinstance(v, (int, float)): out = ('n', repr(float(v)))
                elif isinstance(v, datetime.datetime): out = ('d', repr((v - base) / datetime.timedelta(days=1)))
                elif isinstance(v, datetime.date): out = ('d', repr(float((v - base.date()).days)))
                elif isinstance(v, str) and cell.data_type == 'f': out = ('f', '')
                else: out = ('s', str(v).encode('utf-8').hex())
                print('C', cell.row, cell.column, *out, sep='\t')
)",
                                       dir.path());
    // One B line per workbook the script saved.
    ASSERT_EQ(books.size(), 3u);
    for (const auto& [path, sheets] : books) {
        SCOPED_TRACE(path);
        TXLSWorkbook book;
        ASSERT_EQ(open_book(book, path), workbook_codes::kOk);
        // Only the workbook saved with the 1904 epoch may report Date1904.
        EXPECT_EQ(book.Date1904(), path.ends_with("mac.xlsx"));
        std::size_t cells = 0;
        for (const ExpectedSheet& sheet : sheets)
            cells += sheet.cells.size();
        // Per workbook: 7 + 7 + 4 + 2 cells on the first sheet and C3 on Hidden make 21; Very is
        // empty.
        EXPECT_EQ(cells, 21u);
        expect_book(book, sheets, false);
    }
}

TEST(XlsxCommands, SheetsAndCsvReadAnOpenpyxlWorkbook) {
    test_support::TempDir dir;
    const fs::path script = dir / "book.py";
    // The workbook has a visible active sheet Data with a header, a row with non-ASCII text and a
    // date, and a row with a comma and an empty cell, plus a hidden sheet Other with one cell.
    test_support::write_file(script, std::string(R"(import datetime, sys
import openpyxl
wb = openpyxl.Workbook()
ws = wb.active
ws.title = 'Data'
ws.append(['name', 'qty', 'when'])
ws.append(['中文', 3, datetime.date(2024, 2, 29)])
ws.append(['a,b', 2.5, None])
other = wb.create_sheet('Other')
other['B2'] = 'x'
other.sheet_state = 'hidden'
wb.active = 0
wb.save(sys.argv[1])
)"));
    const fs::path book = dir / "book.xlsx";
    ASSERT_EQ(run_command(std::string(kPython) + " " + shell_quote(script.string()) + " " +
                          shell_quote(book.string()))
                  .exit_code,
              0);
    const std::string xls2dbf =
        shell_quote((test_support::binary_dir() / "src/cli/xls2dbf").string());
    const auto sheets = run_command(xls2dbf + " sheets " + shell_quote(book.string()));
    EXPECT_EQ(sheets.exit_code, 0) << sheets.output;
    // One line per sheet: index, name, visibility, used range and whether it is the active sheet.
    EXPECT_EQ(sheets.output, "1\tData\tvisible\tA1:C3\tactive\n2\tOther\thidden\tB2:B2\t-\n");

    const fs::path out = dir / "data.csv";
    // Code page 65001 writes the CSV as UTF-8.
    const auto csv = run_command(xls2dbf + " csv " + shell_quote(book.string()) + " " +
                                 shell_quote(out.string()) + " --codepage 65001");
    EXPECT_EQ(csv.exit_code, 0) << csv.output;
    const std::vector<std::uint8_t> bytes = test_support::read_file(out);
    // Only Data's rows appear; lines end in CR LF, the text with a comma is quoted, the date is
    // written year/month/day, and the empty cell leaves nothing after the last comma.
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()),
              "name,qty,when\r\n中文,3,2024/2/29\r\n\"a,b\",2.5,\r\n");
}

TEST(XlsxCommands, AUtf16PackageFailsWithAClearMessage) {
    const fs::path root = test_support::corpus_dir();
    if (root.empty()) GTEST_SKIP() << "no corpus (set SHEETWELL_CORPUS)";
    const std::string xls2dbf =
        shell_quote((test_support::binary_dir() / "src/cli/xls2dbf").string());
    const auto result =
        run_command(xls2dbf + " sheets " + shell_quote((root / "xlsx/php_utf16be.xlsx").string()));
    // The command must fail with exit code 1 and print the result code with its description.
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_NE(result.output.find("result " + std::to_string(xlsx_codes::kUtf16NotSupported) +
                                 " (an XML part is encoded in UTF-16"),
              std::string::npos)
        << result.output;
}
