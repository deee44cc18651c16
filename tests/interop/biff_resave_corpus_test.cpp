// The corpus round trip of the BIFF writer: every corpus workbook our readers open is saved as
// BIFF8 and must come back the same — through our own reader (sheet names, date system, every
// cell value) and through python3-xlrd (the same against the model the copy was made from) —
// and the corpus oracles are compared with xlrd's reading of `xls2dbf resave` copies. Formula
// cells whose tokens cannot be written come back as their values. The tests wait (skip)
// while no reader for the corpus format is registered.
#include <gtest/gtest.h>

#include <fstream>

#include "converter/format_registration.h"
#include "platform/code_page.h"
#include "workbook/cell_formats.h"
#include "workbook/cell_value.h"
#include "workbook/sheet_list.h"
#include "workbook/string_table.h"
#include "workbook/workbook.h"
#include "workbook/workbook_formats.h"
#include "xlrd_expectation.h"

using oracles::corpus_dir;
using oracles::Expectation;
using test_support::TempDir;

namespace {

constexpr int kLastRow = 65535;
constexpr int kLastColumn = 255;

struct CorpusWorkbook {
    std::string file;
    std::string password;
};

// The corpus workbooks of a kind ("xls" or "xlsx") that are not encrypted in a scheme the
// readers reject by design (an encrypted package).
std::vector<CorpusWorkbook> corpus_workbooks(const std::string& kind) {
    std::vector<CorpusWorkbook> out;
    std::ifstream manifest(corpus_dir() / "MANIFEST.tsv");
    std::string line;
    std::getline(manifest, line);
    while (std::getline(manifest, line)) {
        const std::vector<std::string> f = oracles::split(line, '\t');
        if (f.size() < 9 || f[0].rfind(kind + "/", 0) != 0) continue;
        if (f[5] == "other") continue;
        out.push_back({f[0], f[6]});
    }
    return out;
}

bool reader_registered(const std::string& kind) {
    register_workbook_formats();
    return kind == "xls" ? static_cast<bool>(workbook_formats().biff_reader)
                         : static_cast<bool>(workbook_formats().xlsx_reader);
}

// Calls `each` for every cell of the sheet within the BIFF8 limits.
template <class F>
void for_each_cell(IXLSWorksheet& sheet, F&& each) {
    TXLSCellHeap& heap = sheet.CellStore();
    const TXLSRowInfoList& rows = sheet.RowInfo();
    for (int row = rows.NextRow(0); row >= 0 && row <= kLastRow; row = rows.NextRow(row + 1)) {
        for (TXLSCellRef* cell = heap.FirstCellInRow(row); cell && cell->Col <= kLastColumn;
             cell = heap.NextCellInRow(*cell))
            each(*cell);
    }
}

// A cell the writer writes with a value: not blank, not a cell of a merged area other than its
// top-left one.
bool has_written_value(TXLSCellHeap& heap, const TXLSCellRef& cell) {
    if (cell.Kind == ckBlank) return false;
    return !cell.Merged || heap.IsMergeMaster(cell);
}

// A formula's text result as the writer writes it: unchanged in a STRING record; each line break
// as one CR, cut to 255 characters, when the formula could not be written and became a LABEL.
std::u16string written_text(std::u16string_view text, bool as_formula) {
    if (as_formula) return std::u16string(text);
    std::u16string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') continue;
        out += text[i] == u'\n' ? u'\r' : text[i];
    }
    out.resize(std::min<std::size_t>(out.size(), 255));
    return out;
}

// What xlrd should read for a formula cell, written as a formula (`as_formula`) or as its value.
void expect_formula_value(Expectation& expected, IXLSWorksheet& sheet, TXLSCellRef& cell,
                          bool as_formula) {
    TXLSWorkbook& book = sheet.Workbook();
    const int row = static_cast<int>(cell.Row);
    Variant value;
    const int code =
        evaluate_formula(sheet, *sheet.CellStore().Formula(cell), row, cell.Col, value);
    if (code != 1) {
        if (code >= 0 && code <= 0x2A) expected.error(row, cell.Col, code);
        return;
    }
    if (value.kind() == Variant::Kind::Boolean) {
        expected.boolean(row, cell.Col, value.boolean());
    } else if (value.is_string()) {
        // A formula keeps an empty text result; a value cell of an empty text is not written.
        if (as_formula || !value.string().empty())
            expected.text(row, cell.Col, written_text(value.string(), as_formula));
    } else {
        double v = value.to_double();
        const bool date = value.kind() == Variant::Kind::DateTime ||
                          book.Styles().IsDateFormat(sheet.GetCellXF(row, cell.Col));
        if (book.Date1904() && date) v = v < 1462 ? 0 : v - 1462;
        expected.numeric(row, cell.Col, v);
    }
}

// What xlrd should read in the BIFF8 copy of the workbook, which our reader read as `copy`.
Expectation expectation_of(TXLSWorkbook& book, TXLSWorkbook& copy) {
    Expectation expected(80, book.Date1904());
    for (int i = 1; i <= book.Worksheets().Count(); ++i) {
        IXLSWorksheet& sheet = *book.Worksheets().Item(i);
        expected.sheet(sheet.Name(), sheet.Visible());
        TXLSCellHeap& heap = sheet.CellStore();
        for_each_cell(sheet, [&](TXLSCellRef& cell) {
            const int row = static_cast<int>(cell.Row);
            if (heap.IsMergeMaster(cell) && (heap.MergeRows(cell) > 1 || heap.MergeCols(cell) > 1))
                expected.merged(row, std::min(row + heap.MergeRows(cell) - 1, kLastRow), cell.Col,
                                std::min(cell.Col + heap.MergeCols(cell) - 1, kLastColumn));
            if (!has_written_value(heap, cell)) return;
            switch (cell.Kind) {
                case ckFormula: {
                    IXLSWorksheet* copied = copy.Worksheets().Item(i);
                    expect_formula_value(expected, sheet, cell,
                                         copied && copied->CellFormula(row, cell.Col));
                    break;
                }
                case ckString:
                    expected.text(row, cell.Col, book.Strings().GetString(cell.StringIndex));
                    break;
                case ckBoolean:
                    expected.boolean(row, cell.Col, cell.Number > 0);
                    break;
                default: {
                    double v = cell.Number;
                    const bool date = cell.Kind == ckDate ||
                                      book.Styles().IsDateFormat(sheet.GetCellXF(row, cell.Col));
                    if (book.Date1904() && date) v = v < 1462 ? 0 : v - 1462;
                    expected.numeric(row, cell.Col, v);
                }
            }
        });
    }
    return expected;
}

std::string text_of(const Variant& v) {
    if (v.is_string()) return "'" + CodePage::utf16_to_utf8(v.string()) + "'";
    if (v.is_null() || v.is_empty()) return "null";
    return std::to_string(static_cast<int>(v.kind())) + ":" + std::to_string(v.to_double());
}

// Compares the copy read back with the workbook it was made from; one line per difference.
std::vector<std::string> differences(TXLSWorkbook& original, TXLSWorkbook& copy) {
    std::vector<std::string> out;
    if (original.Date1904() != copy.Date1904()) out.push_back("date system");
    if (original.Worksheets().Count() != copy.Worksheets().Count()) {
        out.push_back("sheet count");
        return out;
    }
    for (int i = 1; i <= original.Worksheets().Count(); ++i) {
        IXLSWorksheet& a = *original.Worksheets().Item(i);
        IXLSWorksheet& b = *copy.Worksheets().Item(i);
        const std::string name = CodePage::utf16_to_utf8(a.Name());
        if (a.Name() != b.Name()) out.push_back("sheet " + std::to_string(i) + " name " + name);
        if (a.Visible() != b.Visible()) out.push_back(name + ": visibility");
        for_each_cell(a, [&](const TXLSCellRef& cell) {
            if (!has_written_value(a.CellStore(), cell)) return;
            const int row = static_cast<int>(cell.Row);
            Variant want = cell_value(a, row, cell.Col);
            const Variant got = cell_value(b, row, cell.Col);
            if (cell.Kind == ckFormula && want.is_string())
                want = Variant(written_text(want.string(), b.CellFormula(row, cell.Col)));
            if (!(want == got))
                out.push_back(name + " R" + std::to_string(row + 1) + "C" +
                              std::to_string(cell.Col + 1) + ": " + text_of(got) + ", expected " +
                              text_of(want));
        });
    }
    return out;
}

void round_trip_corpus(const std::string& kind) {
    if (!reader_registered(kind)) GTEST_SKIP() << "no reader for ." << kind << " is registered yet";
    TempDir dir;
    int opened = 0, exact = 0;
    std::vector<std::string> not_opened;
    for (const CorpusWorkbook& w : corpus_workbooks(kind)) {
        SCOPED_TRACE(w.file);
        TXLSWorkbook book;
        const std::u16string password = CodePage::utf8_to_utf16(w.password);
        if (book.Open(CodePage::utf8_to_utf16((corpus_dir() / w.file).string()), password) != 1) {
            not_opened.push_back(w.file);
            continue;
        }
        ++opened;
        const std::filesystem::path copy_path = dir / "copy.xls";
        ASSERT_EQ(book.SaveAs(CodePage::utf8_to_utf16(copy_path.string()), ffBIFF8), 1);

        TXLSWorkbook copy;
        ASSERT_EQ(copy.Open(CodePage::utf8_to_utf16(copy_path.string())), 1);
        const std::vector<std::string> ours = differences(book, copy);
        for (std::size_t i = 0; i < ours.size() && i < 5; ++i)
            ADD_FAILURE() << ours[i];
        EXPECT_TRUE(ours.empty()) << ours.size() << " differences in our reading of the copy";

        const auto xlrd = oracles::xlrd_compare(copy_path, expectation_of(book, copy));
        EXPECT_EQ(xlrd.exit_code, 0) << xlrd.output;
        if (ours.empty() && xlrd.exit_code == 0) ++exact;
    }
    std::cout << kind << " corpus round trip: " << opened << " workbooks opened and saved, "
              << exact << " read back exactly by our reader and by xlrd; not opened:";
    for (const std::string& f : not_opened)
        std::cout << ' ' << f;
    std::cout << '\n';
    EXPECT_GT(opened, 0);
}

}  // namespace

TEST(BiffResaveCorpus, XlsWorkbooksComeBackTheSame) {
    round_trip_corpus("xls");
}

TEST(BiffResaveCorpus, XlsxWorkbooksComeBackTheSame) {
    round_trip_corpus("xlsx");
}

// The corpus oracles against xlrd's reading of `xls2dbf resave` copies (compare_cli.py). Formula
// cells are missing from the copies until the formula engine writes them, so the figure is
// printed, and the test requires that every workbook that opens is resaved into a file xlrd reads.
TEST(BiffResaveCorpus, ResaveCopiesAgainstTheOracles) {
    if (!reader_registered("xls")) GTEST_SKIP() << "no BIFF reader is registered yet";
    const auto run = test_support::run_command(
        "/usr/bin/python3 " +
        test_support::shell_quote((corpus_dir() / "tools/compare_cli.py").string()) + " " +
        test_support::shell_quote((test_support::binary_dir() / "src/cli/xls2dbf").string()) + " " +
        test_support::shell_quote(corpus_dir().string()) + " xls --resave --min 0");
    std::cout << run.output;
    EXPECT_EQ(run.exit_code, 0) << run.output;
    EXPECT_EQ(run.output.find("resave failed or unreadable"), std::string::npos) << run.output;
}
