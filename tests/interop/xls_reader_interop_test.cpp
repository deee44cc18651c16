// The workbook reader against workbooks written by other programs: every corpus .xls with an
// oracle opens through the workbook model with the oracle's sheet names and cell values, and so
// do workbooks python3-xlwt writes here, compared with what python3-xlrd reads from them. The
// differences the model itself prescribes are checked as such, file by file.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "biff/result_codes.h"
#include "compound_oracles.h"
#include "converter/format_registration.h"
#include "platform/regional_settings.h"
#include "workbook/cell_formats.h"
#include "workbook/cell_value.h"
#include "workbook/sheet_list.h"
#include "workbook/workbook.h"

using namespace oracles;

namespace {

struct OracleCell {
    int row = 0;  // 0-based
    int col = 0;
    std::string kind;
    double number = 0;
    std::u16string text;
};

struct OracleSheet {
    std::u16string name;
    int visible = 0;
    bool truncated = false;
    std::vector<OracleCell> cells;
};

struct OracleBook {
    bool date1904 = false;
    std::vector<OracleSheet> sheets;
};

std::u16string unhex(const std::string& hex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return CodePage::utf8_to_utf16(bytes);
}

OracleBook parse_oracle(const std::string& lines_text) {
    OracleBook book;
    std::istringstream lines(lines_text);
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> f = split(line, '\t');
        if (f[0] == "date1904" && f.size() == 2) book.date1904 = f[1] == "1";
        if (f[0] == "sheet" && f.size() == 4) {
            int visible = f[2] == "hidden" ? 1 : f[2] == "veryHidden" ? 2 : 0;
            book.sheets.push_back({unhex(f[1]), visible, f[3] == "1", {}});
        }
        if (f[0] == "cell" && f.size() == 5 && !book.sheets.empty()) {
            OracleCell cell{std::stoi(f[1]) - 1, std::stoi(f[2]) - 1, f[3], 0, {}};
            if (cell.kind == "number" || cell.kind == "date" || cell.kind == "bool")
                cell.number = std::strtod(f[4].c_str(), nullptr);
            else
                cell.text = unhex(f[4]);
            book.sheets.back().cells.push_back(cell);
        }
    }
    return book;
}

OracleBook run_oracle(const std::string& command) {
    auto run = test_support::run_command(command);
    EXPECT_EQ(run.exit_code, 0) << command << "\n" << run.output;
    return parse_oracle(run.output);
}

std::string shell_quote_path(const std::filesystem::path& path) {
    return test_support::shell_quote(path.string());
}

bool same_number(double a, double b) {
    return a == b || std::fabs(a - b) <= 1e-13 * std::max(std::fabs(a), std::fabs(b));
}

// What differs between the model and the oracle, one line per difference.
class Comparison {
public:
    // Texts the oracle read in another code page than the model's default are mapped first.
    std::function<std::u16string(const std::u16string&)> expected_text =
        [](const std::u16string& t) { return t; };

    std::vector<std::string> differences;

    void compare(TXLSWorkbook& book, const OracleBook& oracle, const std::string& file) {
        file_ = file;
        if (book.Date1904() != oracle.date1904) note("date system differs");
        IXLSWorkSheets& sheets = book.Worksheets();
        for (const OracleSheet& o : oracle.sheets) {
            // A name of 32 characters or more is refused: the sheet keeps its default name.
            int index = sheets.IndexOfName(o.name);
            if (o.name.size() >= 32) {
                index = sheets.IndexOfName(u"Sheet1");
                if (index < 0) note("a long-named sheet has no default name");
            }
            if (index < 1) {
                note("no sheet " + CodePage::utf16_to_utf8(o.name));
                continue;
            }
            compare_sheet(*sheets.Item(index), o);
        }
    }

private:
    void note(const std::string& what) { differences.push_back(file_ + ": " + what); }

    void compare_sheet(IXLSWorksheet& sheet, const OracleSheet& o) {
        const std::string where = CodePage::utf16_to_utf8(o.name);
        if (sheet.Visible() != o.visible) note(where + ": visibility differs");
        std::size_t expected_values = 0;
        for (const OracleCell& c : o.cells) {
            TXLSCellRef* cell = sheet.CellStore().FindCell(c.row, c.col);
            // A cell covered by a merged area reads as nothing, whatever the file holds there.
            const bool covered = cell && cell->Merged && !sheet.CellStore().IsMergeMaster(*cell);
            const Variant got = cell_value(sheet, c.row, c.col);
            bool same = false;
            if (covered || c.kind == "error") {
                same = got.is_null();
            } else if (c.kind == "number" || c.kind == "date") {
                double want =
                    c.number + (c.kind == "date" && sheet.Workbook().Date1904() ? 1462 : 0);
                // Date-times put serials below 60 on their calendar days (the 1900 leap day).
                if (got.kind() == Variant::Kind::DateTime && want >= 0 && want < 60) want += 1;
                const Variant::Kind kind = c.kind == "date" && shows_dates(sheet, c)
                                               ? Variant::Kind::DateTime
                                               : Variant::Kind::Double;
                same = got.kind() == kind && same_number(got.to_double(), want);
            } else if (c.kind == "bool") {
                same = got.kind() == Variant::Kind::Boolean && got.boolean() == (c.number != 0);
            } else if (c.text.empty()) {
                // An empty text result (of a formula) leaves a cell without a value.
                same = got.is_null() || (got.is_string() && got.string().empty());
            } else {
                same = got.is_string() && got.string() == expected_text(c.text);
            }
            if (!covered && c.kind != "error" && !(c.kind == "text" && c.text.empty()))
                ++expected_values;
            if (!same && mismatches_++ < 20)
                note(where + " R" + std::to_string(c.row + 1) + "C" + std::to_string(c.col + 1) +
                     ": want " + c.kind + " " +
                     (c.kind == "text" ? CodePage::utf16_to_utf8(c.text)
                                       : std::to_string(c.number)));
        }
        // No values where the oracle has none (a truncated oracle leaves rows out).
        if (!o.truncated && values_in(sheet) != expected_values)
            note(where + ": " + std::to_string(values_in(sheet)) + " values, the oracle has " +
                 std::to_string(expected_values));
    }

    // Whether the model takes the cell's format for a date format. It looks for day, month,
    // year, hour or second codes in pairs ("dd", "mm", ...), so a format of a lone "m" or of
    // era codes shows numbers; a format lost on reading would show "General".
    static bool shows_dates(IXLSWorksheet& sheet, const OracleCell& c) {
        const TXLSStyleXFs& styles = sheet.Workbook().Styles();
        const int xf = sheet.GetCellXF(c.row, c.col);
        if (styles.IsDateFormat(xf)) return true;
        const std::u16string format = styles.NumFormats().FormatText(styles.NumFormatOf(xf));
        return format.empty() || format == u"General";
    }

    static std::size_t values_in(IXLSWorksheet& sheet) {
        TXLSCellHeap& store = sheet.CellStore();
        std::size_t n = 0;
        if (store.CellCount() == 0) return 0;
        for (int row = store.FirstRow(); row <= store.LastRow(); ++row) {
            for (TXLSCellRef* c = store.FirstCellInRow(row); c; c = store.NextCellInRow(*c)) {
                Variant v = ReadCellValue(*c, sheet);
                if (!v.is_null() && !(v.is_string() && v.string().empty())) ++n;
            }
        }
        return n;
    }

    std::string file_;
    int mismatches_ = 0;
};

// Every sheet name is a valid name of the test's ANSI code page, so that the names show what the
// reader decoded rather than the model's rule for names the system code page cannot write.
RegionalSettings utf8_names() {
    RegionalSettings settings;
    settings.ansi_code_page = 65001;
    return settings;
}

}  // namespace

TEST(XlsReaderCorpus, WorkbooksReadWithTheOracleValues) {
    auto files = corpus_xls();
    if (files.empty()) GTEST_SKIP() << "no corpus at " << corpus_dir();
    register_workbook_formats();
    ScopedRegionalSettings names(utf8_names());
    int compared = 0;
    for (const CorpusFile& c : files) {
        if (!c.oracle) continue;
        TXLSWorkbook book;
        const int result = book.Open(CodePage::utf8_to_utf16((corpus_dir() / c.file).string()),
                                     CodePage::utf8_to_utf16(c.password));
        // Streams the reader refuses by design: a BIFF4 file, and a bare worksheet substream
        // without workbook globals.
        if (c.file == "xls/edr_as3xls_BIFF4.xls") {
            EXPECT_EQ(result, -3000) << c.file;
            continue;
        }
        if (c.file == "xls/edr_Test_git_issue_368_header.xls") {
            EXPECT_EQ(result, biff_codes::kFail) << c.file;
            continue;
        }
        ASSERT_EQ(result, 1) << c.file;
        OracleBook oracle =
            run_oracle("/usr/bin/python3 " + shell_quote_path(script("oracle_cells.py")) + " " +
                       shell_quote_path(corpus_dir() / "oracle" / (c.file + ".json")));
        Comparison comparison;
        // A BIFF5 file without CODEPAGE is read in code page 1252; its oracle was made in 1251.
        if (c.file == "xls/edr_Test_git_issue_411.xls")
            comparison.expected_text = [](const std::u16string& t) {
                return CodePage::to_utf16(CodePage::from_utf16(t, 1251), 1252);
            };
        comparison.compare(book, oracle, c.file);
        for (const std::string& d : comparison.differences)
            ADD_FAILURE() << d;
        ++compared;
    }
    EXPECT_GE(compared, 40);
}

TEST(XlsReaderCorpus, WorkbooksWrittenByXlwtReadAsXlrdReadsThem) {
    register_workbook_formats();
    ScopedRegionalSettings names(utf8_names());
    for (bool dates_1904 : {false, true}) {
        test_support::TempDir dir;
        const auto path = dir / "xlwt.xls";
        OracleBook oracle =
            run_oracle("/usr/bin/python3 " + shell_quote_path(script("xlwt_book.py")) + " " +
                       shell_quote_path(path) + (dates_1904 ? " --1904" : ""));
        ASSERT_EQ(oracle.sheets.size(), 4U);
        TXLSWorkbook book;
        ASSERT_EQ(book.Open(CodePage::utf8_to_utf16(path.string())), 1);
        EXPECT_EQ(book.FileFormat(), ffBIFF8);
        Comparison comparison;
        comparison.compare(book, oracle, "xlwt");
        for (const std::string& d : comparison.differences)
            ADD_FAILURE() << d;
        EXPECT_EQ(book.Worksheets().ActiveSheet(), book.Worksheets().Item(2));
        // The merged area keeps its value in its top-left cell only.
        IXLSWorksheet& texts = *book.Worksheets().Item(2);
        EXPECT_EQ(cell_value(texts, 70, 0).string(), u"merged area");
        EXPECT_TRUE(cell_value(texts, 72, 3).is_null());
        EXPECT_NE(texts.CellStore().FindCell(72, 3), nullptr);
    }
}

TEST(XlsReaderCorpus, CommandLineListsSheetsAndWritesTheUsedRange) {
    const std::filesystem::path file = corpus_dir() / "xls/php_visibility.xls";
    if (!std::filesystem::exists(file)) GTEST_SKIP() << "no corpus at " << corpus_dir();
    const std::string xls2dbf =
        test_support::shell_quote((test_support::binary_dir() / "src/cli/xls2dbf").string());
    auto sheets = test_support::run_command(xls2dbf + " sheets " + shell_quote_path(file));
    ASSERT_EQ(sheets.exit_code, 0) << sheets.output;
    EXPECT_EQ(sheets.output,
              "1\tSheet1\tvisible\tA1:A1\t-\n"
              "2\tSheet2\thidden\tA1:A1\t-\n"
              "3\tSheet3\tvisible\tA1:A1\tactive\n"
              "4\tSheet4\tveryhidden\tA1:A2\t-\n");

    test_support::TempDir dir;
    auto csv = test_support::run_command(xls2dbf + " csv " + shell_quote_path(file) + " " +
                                         shell_quote_path(dir / "out.csv") + " --sheet Sheet4");
    ASSERT_EQ(csv.exit_code, 0) << csv.output;
    EXPECT_EQ(test_support::read_file(dir / "out.csv"),
              (Bytes{'v', 'e', 'r', 'y', '\r', '\n', 'h', 'i', 'd', 'd', 'e', 'n', '\r', '\n'}));

    // A BOF too long for a bare stream's first record.
    Bytes long_bof{0x09, 0x08, 0x1F, 0x00};
    long_bof.resize(4 + 31);
    test_support::write_file(dir / "bad.xls", long_bof);
    auto bad = test_support::run_command(xls2dbf + " sheets " + shell_quote_path(dir / "bad.xls"));
    EXPECT_EQ(bad.exit_code, 1);
    EXPECT_NE(bad.output.find("result -3 (no BIFF workbook"), std::string::npos) << bad.output;
}
