// The workbook reader on packages built in the test: sheets, shared strings, cell types and
// values, formulas with their cached results, rows and columns, merged areas, prefixes,
// relationship targets and the failures of a package that cannot be read.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "package_builder.h"
#include "workbook/cell_formats.h"
#include "workbook/cell_value.h"
#include "workbook/range.h"
#include "workbook/sheet_list.h"
#include "workbook/string_table.h"
#include "workbook/workbook.h"
#include "workbook/workbook_formats.h"
#include "xlsx/result_codes.h"
#include "xlsx/xlsx_reader.h"
#include "xlsx/xml_scanner.h"
#include "xlsx/zip_archive.h"

namespace {

// Holds the code and message of one read, so a failed assertion can print the reader's own
// message.
struct ReadOutcome {
    int code = 0;
    std::string message;
};

// Read reports failure through its return code and ErrorMessage, so tests compare codes and do not
// catch exceptions.
ReadOutcome read_package(TXLSWorkbook& book, const std::vector<std::uint8_t>& package) {
    MemoryStream stream(package);
    TXLSXReader reader(&book, u"");
    const int code = reader.Read(stream);
    return {code, reader.ErrorMessage()};
}

// Sheets are counted from 1: the default index 1 is the first sheet, "First" in the two-sheet
// test. A missing sheet throws, so the test fails with a message instead of dereferencing null.
IXLSWorksheet& sheet_of(TXLSWorkbook& book, int index = 1) {
    IXLSWorksheet* sheet = book.Worksheets().Item(index);
    if (!sheet) throw std::runtime_error("no sheet " + std::to_string(index));
    return *sheet;
}

// The value a consumer reads at a cell name such as "B2".
Variant value_at(TXLSWorkbook& book, std::u16string_view name, int sheet = 1) {
    // parse_cell_name gives a zero-based (row, column) pair, so "B2" becomes (1, 1). The result is
    // used without a check, so only valid names may be passed.
    const auto position = parse_cell_name(name);
    return cell_value(sheet_of(book, sheet), position->first, position->second);
}

// Builds one cell element: c("A1", "<v>1</v>", " t=\"s\"") gives <c r="A1" t="s"><v>1</v></c>. Any
// attrs must begin with a space.
std::string c(const std::string& ref, const std::string& inner, const std::string& attrs = "") {
    return "<c r=\"" + ref + "\"" + attrs + ">" + inner + "</c>";
}

// A one-sheet package around the given rows.
std::vector<std::uint8_t> one_sheet(const std::string& rows,
                                    std::vector<ZipFixtureEntry> extra = {},
                                    const std::string& workbook_extra = "") {
    // The single sheet is named "Data"; extra entries go into the zip beside it, and
    // workbook_extra goes into the workbook part.
    return make_package({{"Data", worksheet(rows)}}, std::move(extra), workbook_extra);
}

// A date format at cell format 1 (s="1").
ZipFixtureEntry date_styles() {
    // Cell format 0 stays plain and cell format 1 takes the custom format 164, so s="1" marks a
    // cell as date-formatted.
    return {"xl/styles.xml",
            styles_part("<numFmts count=\"1\"><numFmt numFmtId=\"164\" formatCode=\"yyyy-mm-dd\"/>"
                        "</numFmts><cellStyleXfs count=\"1\"><xf/></cellStyleXfs>"
                        "<cellXfs count=\"2\"><xf/><xf numFmtId=\"164\" applyNumberFormat=\"1\"/>"
                        "</cellXfs>")};
}

}  // namespace

// The sheet state maps to Visible: hidden gives 1 and veryHidden gives 2. With no bookViews, the
// first sheet becomes the active one.
TEST(XLSXReader, TwoSheetsWithoutSharedStringsUseInlineAndFormulaStrings) {
    TXLSWorkbook book;
    const auto package = make_package(
        {{"First",
          worksheet("<row r=\"1\">" + c("A1", "<is><t>inline</t></is>", " t=\"inlineStr\"") +
                    c("B1", "<f>\"a\"&amp;\"b\"</f><v>ab</v>", " t=\"str\"") + "</row>")},
         {"Second", worksheet("<row r=\"2\">" + c("C2", "<v>2.5</v>") + "</row>"),
          "state=\"hidden\""},
         {"Third", worksheet(""), "state=\"veryHidden\""}});
    const ReadOutcome outcome = read_package(book, package);
    ASSERT_EQ(outcome.code, xlsx_codes::kOk) << outcome.message;
    ASSERT_EQ(book.Worksheets().Count(), 3);
    EXPECT_EQ(sheet_of(book, 1).Name(), u"First");
    EXPECT_EQ(sheet_of(book, 2).Visible(), 1);
    EXPECT_EQ(sheet_of(book, 3).Visible(), 2);
    EXPECT_EQ(value_at(book, u"A1"), Variant(u"inline"));
    // Without a formula engine a formula cell keeps its cached result as its value.
    EXPECT_EQ(value_at(book, u"B1"), Variant(u"ab"));
    EXPECT_EQ(value_at(book, u"C2", 2), Variant(2.5));
    EXPECT_EQ(book.ActiveSheet(), &sheet_of(book, 1));
}

// A t="s" value is an index into the shared strings. Rich runs are joined ("rich " + "text"), and
// the phonetic run is dropped.
TEST(XLSXReader, SharedStringsAreTakenVerbatim) {
    TXLSWorkbook book;
    const auto package = one_sheet(
        "<row r=\"1\">" + c("A1", "<v>0</v>", " t=\"s\"") + c("B1", "<v>1</v>", " t=\"s\"") +
            c("C1", "<v>2</v>", " t=\"s\"") + c("D1", "<v>7</v>", " t=\"s\"") + "</row>",
        {{"xl/sharedStrings.xml",
          shared_strings({"<t>=1+2</t>", "<r><rPr><b/></rPr><t>rich </t></r><r><t>text</t></r>",
                          "<t>漢字</t><rPh sb=\"0\" eb=\"2\"><t>かんじ</t></rPh>"})}});
    ASSERT_EQ(read_package(book, package).code, xlsx_codes::kOk);
    EXPECT_EQ(value_at(book, u"A1"),
              Variant(u"=1+2"));  // text, even though it looks like a formula
    EXPECT_EQ(value_at(book, u"B1"), Variant(u"rich text"));
    EXPECT_EQ(value_at(book, u"C1"), Variant(u"漢字"));  // the phonetic reading stays out
    // An index with no string gives an empty text (sst without uniqueCount: all items read).
    EXPECT_EQ(value_at(book, u"D1"), Variant(u""));
}

// Four cells hold the same text: index 0, index 2 (a repeat in the part), an inline UTF-8 text,
// and a str value written as a character reference. With "other" that makes 2 unique texts and 5
// uses, 4 of them on the shared one.
TEST(XLSXReader, EqualTextsShareOneStringTableEntry) {
    // Shared, inline and formula-result texts reach the table by one hash: equal ones meet.
    TXLSWorkbook book;
    const auto package = one_sheet(
        "<row r=\"1\">" + c("A1", "<v>0</v>", " t=\"s\"") + c("B1", "<v>2</v>", " t=\"s\"") +
            c("C1", "<is><t>s\xC3\xA4me</t></is>", " t=\"inlineStr\"") +
            c("D1", "<v>s&#xE4;me</v>", " t=\"str\"") + c("E1", "<v>1</v>", " t=\"s\"") + "</row>",
        {{"xl/sharedStrings.xml",
          shared_strings({"<t>s\xC3\xA4me</t>", "<t>other</t>", "<t>s\xC3\xA4me</t>"})}});
    ASSERT_EQ(read_package(book, package).code, xlsx_codes::kOk);
    const TXLSStringTable& strings = book.Strings();
    EXPECT_EQ(strings.UniqueCount(), 2);
    EXPECT_EQ(strings.TotalUses(), 5);
    const int same = sheet_of(book).CellStore().FindCell(0, 0)->StringIndex;
    EXPECT_EQ(strings.GetString(same), u"s\u00E4me");
    EXPECT_EQ(strings.UseCountOf(same), 4);
}

// Here the table numbers from 1 in part order: "b" is 1, "unused" is 2, "a" is 3, and the repeated
// "b" reuses 1. Entry 2 then loses its text because no cell refers to it, which leaves 3 unique
// texts and 4 uses.
TEST(XLSXReader, SharedStringsEnterTheTableInFileOrderAndUnusedOnesLeave) {
    // The part's texts go into the table in their order; texts no cell uses leave it again.
    TXLSWorkbook book;
    const auto package = one_sheet(
        "<row r=\"1\">" + c("A1", "<v>2</v>", " t=\"s\"") + c("B1", "<v>0</v>", " t=\"s\"") +
            c("C1", "<v>3</v>", " t=\"s\"") + c("D1", "<v>4</v>", " t=\"s\"") + "</row>",
        {{"xl/sharedStrings.xml",
          shared_strings({"<t>b</t>", "<t>unused</t>", "<t>a</t>", "<t>b</t>", "<t>x\ny</t>"})}});
    ASSERT_EQ(read_package(book, package).code, xlsx_codes::kOk);
    const TXLSStringTable& strings = book.Strings();
    TXLSCellHeap& store = sheet_of(book).CellStore();
    EXPECT_EQ(store.FindCell(0, 0)->StringIndex, 3);
    EXPECT_EQ(store.FindCell(0, 1)->StringIndex, 1);
    EXPECT_EQ(store.FindCell(0, 2)->StringIndex, 1);
    EXPECT_EQ(strings.UseCountOf(1), 2);
    EXPECT_EQ(strings.UseCountOf(2), 0);
    EXPECT_EQ(strings.GetString(2), u"");
    EXPECT_EQ(strings.UniqueCount(), 3);
    EXPECT_EQ(strings.TotalUses(), 4);
    // A text with a line feed wraps, as a typed one does.
    const TXLSCellRef& wrapped = *store.FindCell(0, 3);
    EXPECT_EQ(value_at(book, u"D1"), Variant(u"x\ny"));
    // The wrap comes through the cell's format, so the cell's XF must have a style key with
    // WrapText set.
    EXPECT_TRUE(book.Styles().KeyAt(wrapped.XF)->WrapText);
}

// Each case gives the number of unique texts expected after the read; because unused texts leave,
// all 30000 are read yet the first case ends at 0.
TEST(XLSXReader, ManySharedStringsAreReadWhateverTheCellsUse) {
    // The shared strings are read on a worker that stays a few thousand texts ahead of the
    // cells: a sheet that uses none of them, or only the last, still reads to the end.
    std::vector<std::string> items;
    for (int i = 0; i < 30000; ++i)
        items.push_back("<t>text " + std::to_string(i) + "</t>");
    const ZipFixtureEntry strings{"xl/sharedStrings.xml", shared_strings(items)};
    struct Case {
        std::string rows;
        int unique;
    };
    const Case cases[] = {
        {"<row r=\"1\">" + c("A1", "<v>5</v>") + "</row>", 0},
        {"<row r=\"1\">" + c("A1", "<v>29999</v>", " t=\"s\"") + c("B1", "<v>7</v>", " t=\"s\"") +
             "</row>",
         2},
    };
    for (const Case& k : cases) {
        TXLSWorkbook book;
        ASSERT_EQ(read_package(book, one_sheet(k.rows, {strings})).code, xlsx_codes::kOk);
        EXPECT_EQ(book.Strings().UniqueCount(), k.unique);
        if (k.unique) {
            EXPECT_EQ(value_at(book, u"A1"), Variant(u"text 29999"));
            EXPECT_EQ(value_at(book, u"B1"), Variant(u"text 7"));
        }
    }
}

// _x000D_ and _x0009_ decode to CR and tab. In A1, XML line-end handling first turns the literal
// CR LF into LF, and the escape then adds the CR back, giving "ABC\r\nDEF". xml:space="preserve"
// keeps the all-blank runs.
TEST(XLSXReader, EscapesAndBlanksOfTextSurvive) {
    TXLSWorkbook book;
    const auto package = one_sheet(
        "<row r=\"1\">" + c("A1", "<v>0</v>", " t=\"s\"") + c("B1", "<v>1</v>", " t=\"s\"") +
            c("C1", "<is><t>in_x000D_line</t></is>", " t=\"inlineStr\"") +
            c("D1", "<f>A1</f><v>cached_x0009_tab</v>", " t=\"str\"") +
            c("E1", "<is><r><t xml:space=\"preserve\">   </t></r><r><t>x</t></r></is>",
              " t=\"inlineStr\"") +
            "</row>",
        {{"xl/sharedStrings.xml",
          shared_strings({"<t>ABC_x000D_\r\nDEF</t>", "<t xml:space=\"preserve\">  </t>"},
                         " count=\"2\" uniqueCount=\"2\"")}});
    ASSERT_EQ(read_package(book, package).code, xlsx_codes::kOk);
    EXPECT_EQ(value_at(book, u"A1"), Variant(u"ABC\r\nDEF"));
    EXPECT_EQ(value_at(book, u"B1"), Variant(u"  "));
    EXPECT_EQ(value_at(book, u"C1"), Variant(u"in\rline"));
    EXPECT_EQ(value_at(book, u"D1"), Variant(u"cached\ttab"));
    EXPECT_EQ(value_at(book, u"E1"), Variant(u"   x"));
}

// The cells are on row 3, so the zero-based row is 2. Booleans accept "true" and "0", and a number
// may carry blanks and an exponent: " -1.5E2 " gives -150.
TEST(XLSXReader, CellTypesGiveTheirValues) {
    TXLSWorkbook book;
    const auto package = one_sheet(
        "<row r=\"3\">" + c("A3", "<v>true</v>", " t=\"b\"") + c("B3", "<v>0</v>", " t=\"b\"") +
            c("C3", "<v>#DIV/0!</v>", " t=\"e\" s=\"1\"") + c("D3", "<v> -1.5E2 </v>") +
            c("E3", "<v>2023-03-15T12:00:00</v>", " t=\"d\" s=\"1\"") + c("F3", "", " s=\"1\"") +
            c("G3", "<v>0</v>", " t=\"e\"") + "</row>",
        {date_styles()});
    ASSERT_EQ(read_package(book, package).code, xlsx_codes::kOk);
    EXPECT_EQ(value_at(book, u"A3"), Variant(true));
    EXPECT_EQ(value_at(book, u"B3"), Variant(false));
    EXPECT_EQ(value_at(book, u"D3"), Variant(-150.0));
    // A t="d" ISO date becomes a serial: noon adds the .5.
    EXPECT_EQ(value_at(book, u"E3"), Variant::date_time(45000.5));
    // An error value and an empty formatted cell are blank cells that keep their format.
    IXLSWorksheet& sheet = sheet_of(book);
    // Columns 2 and 5 are C3 (the formatted error) and F3 (the empty formatted cell); column 6
    // below is G3.
    for (int col : {2, 5}) {
        TXLSCellRef* cell = sheet.CellStore().FindCell(2, col);
        ASSERT_NE(cell, nullptr) << col;
        EXPECT_EQ(cell->Kind, ckBlank);
        EXPECT_EQ(cell->XF, 21);  // cell format 1 behind one style format
    }
    // An error without a format is nothing at all.
    EXPECT_EQ(sheet.CellStore().FindCell(2, 6), nullptr);
}

// Both "1" and "true" turn the flag on. Only cells with a date format are moved: unformatted B1
// keeps 0.
TEST(XLSXReader, Date1904MovesDateFormattedSerialsOnly) {
    for (const char* flag : {"1", "true"}) {
        SCOPED_TRACE(flag);
        TXLSWorkbook book;
        const auto package =
            one_sheet("<row r=\"1\">" + c("A1", "<v>0</v>", " s=\"1\"") + c("B1", "<v>0</v>") +
                          c("C1", "<f>A1</f><v>1</v>", " s=\"1\"") + "</row>",
                      {date_styles()}, std::string("<workbookPr date1904=\"") + flag + "\"/>");
        const ReadOutcome outcome = read_package(book, package);
        ASSERT_EQ(outcome.code, xlsx_codes::kOk) << outcome.message;
        EXPECT_TRUE(book.Date1904());
        EXPECT_EQ(value_at(book, u"A1"), Variant::date_time(1462));  // 1 January 1904
        EXPECT_EQ(value_at(book, u"B1"), Variant(0.0));
        EXPECT_EQ(value_at(book, u"C1"), Variant::date_time(1463));  // cached results too
    }
    // An explicit "false" leaves the flag off.
    TXLSWorkbook book;
    ASSERT_EQ(read_package(book, one_sheet("", {}, "<workbookPr date1904=\"false\"/>")).code,
              xlsx_codes::kOk);
    EXPECT_FALSE(book.Date1904());
}

// B2 is the master of shared formula 0 over B2:B4; B3 and B4 carry only the si reference and their
// own cached values.
TEST(XLSXReader, SharedFormulasKeepTheirCachedValuesWithoutAnEngine) {
    TXLSWorkbook book;
    const auto package =
        one_sheet("<row r=\"2\">" + c("A2", "<v>1</v>") +
                  c("B2", "<f t=\"shared\" ref=\"B2:B4\" si=\"0\">A2*2</f><v>2</v>") + "</row>" +
                  "<row r=\"3\">" + c("A3", "<v>2</v>") +
                  c("B3", "<f t=\"shared\" si=\"0\"/><v>4</v>") + "</row><row r=\"4\">" +
                  c("A4", "<v>3</v>") + c("B4", "<f t=\"shared\" si=\"0\"/><v>6</v>") +
                  "</row><row r=\"5\">" + c("B5", "<f>B4+1</f>") + "</row>");
    ASSERT_EQ(read_package(book, package).code, xlsx_codes::kOk);
    EXPECT_EQ(value_at(book, u"B2"), Variant(2.0));
    EXPECT_EQ(value_at(book, u"B3"), Variant(4.0));
    EXPECT_EQ(value_at(book, u"B4"), Variant(6.0));
    // A formula without a cached value has nothing to show: no cell.
    EXPECT_EQ(value_at(book, u"B5"), Variant::null());
}

namespace {

// A formula engine that keeps the text and moves the one cell reference it can hold.
struct TextFormula : IXLSCompiledFormula {
    // The formula text, which CopyFormula reads as a single cell name.
    std::u16string text;
    // Copies the whole object, text included, so a clone keeps the formula text.
    std::unique_ptr<IXLSCompiledFormula> Clone() const override {
        return std::make_unique<TextFormula>(*this);
    }
};

class TextCalculator : public IXLSCalculator {
public:
    // Empty text and "BAD" return null, which stands for a formula that does not compile.
    std::unique_ptr<IXLSCompiledFormula> Compile(std::u16string_view text, int) override {
        if (text.empty() || text == u"BAD") return nullptr;
        auto formula = std::make_unique<TextFormula>();
        formula->text = std::u16string(text);
        return formula;
    }
    // Sets "evaluated" and returns 1 for every formula, so a cell showing anything else was given
    // its kept result.
    int Evaluate(const IXLSCompiledFormula&, int, int, int, Variant& result) override {
        result = Variant(u"evaluated");
        return 1;
    }
    // Moves the referenced cell by the offsets: A2 copied one row down becomes A3. Text that is
    // not a cell name makes the copy fail with null.
    std::unique_ptr<IXLSCompiledFormula> CopyFormula(const IXLSCompiledFormula& formula,
                                                     int row_offset, int col_offset) override {
        auto copy = std::make_unique<TextFormula>(static_cast<const TextFormula&>(formula));
        const auto position = parse_cell_name(copy->text);
        if (!position) return nullptr;
        copy->text = cell_name(position->first + row_offset, position->second + col_offset);
        return copy;
    }
};

}  // namespace

// The scope supplies a factory that gives each workbook a TextCalculator.
TEST(XLSXReader, WithAnEngineFormulasCarryTheCachedResultForGenerationOne) {
    ScopedWorkbookFormats scope(WorkbookFormats{
        {}, {}, {}, [](TXLSWorkbook&) { return std::make_unique<TextCalculator>(); }});
    TXLSWorkbook book;
    const auto package = one_sheet(
        "<row r=\"2\">" + c("B2", "<f t=\"shared\" ref=\"B2:B4\" si=\"0\">A2</f><v>1</v>") +
        c("C2", "<f>BAD</f><v>5</v>") + c("D2", "<f>A1</f><v>#N/A</v>", " t=\"e\"") +
        c("E2", "<f t=\"array\" ref=\"E2\">A1</f><v>9</v>") + "</row><row r=\"3\">" +
        c("B3", "<f t=\"shared\" si=\"0\"/><v>2</v>") + "</row><row r=\"4\">" +
        c("B4", "<f t=\"shared\" si=\"0\"/><v>3</v>") + "</row>");
    ASSERT_EQ(read_package(book, package).code, xlsx_codes::kOk);
    IXLSWorksheet& sheet = sheet_of(book);
    // Rows 1 to 3 in column 1 are B2 to B4. The followers get the master's A2 moved by their row
    // offset, and each keeps its own cached value for generation 1.
    for (int row : {1, 2, 3}) {
        auto* formula = dynamic_cast<TextFormula*>(sheet.CellFormula(row, 1));
        ASSERT_NE(formula, nullptr) << row;
        EXPECT_EQ(formula->text, cell_name(row, 0));  // A2, A3, A4
        EXPECT_EQ(formula->KeptGeneration, 1);
        EXPECT_EQ(formula->KeptResult, Variant(static_cast<double>(row)));
    }
    // With the book at generation 1, B3 shows its kept result 2.0 and not the calculator's
    // "evaluated".
    book.SetRecalcGeneration(1);  // as a successful Open leaves it
    EXPECT_EQ(value_at(book, u"B3"), Variant(2.0));
    // A formula that does not compile leaves its cached value as a value; an array formula
    // keeps it as its result.
    EXPECT_EQ(value_at(book, u"C2"), Variant(5.0));
    EXPECT_EQ(value_at(book, u"E2"), Variant(9.0));
    // An error result is kept as such.
    ASSERT_NE(sheet.CellFormula(1, 3), nullptr);
    // D2 is t="e", so its cached #N/A is kept as an error value rather than as text.
    EXPECT_EQ(sheet.CellFormula(1, 3)->KeptResult, Variant::error(0x2A));
}

// Columns min 2 to max 4 are zero-based columns 1 to 3. The merge A1:B2 keeps only A1's value, and
// the unreadable merge reference does not fail the read.
TEST(XLSXReader, RowsColumnsAndMergedAreas) {
    TXLSWorkbook book;
    const std::string part =
        std::string("<worksheet xmlns=\"") + kMainNs +
        "\"><cols><col min=\"2\" max=\"4\" width=\"10\" "
        "hidden=\"true\"/><col min=\"6\" max=\"5\" width=\"3\"/></cols><sheetData>"
        "<row r=\"1\" ht=\"20.1\" customHeight=\"true\" hidden=\"1\" outlineLevel=\"2\">" +
        c("A1", "<v>1</v>") + c("B1", "<v>2</v>") + "</row><row r=\"2\">" + c("A2", "<v>3</v>") +
        c("B2", "<v>4</v>") +
        "</row></sheetData><mergeCells count=\"2\"><mergeCell ref=\"A1:B2\"/>"
        "<mergeCell ref=\"nonsense\"/></mergeCells></worksheet>";
    ASSERT_EQ(read_package(book, make_package({{"Data", part}})).code, xlsx_codes::kOk);
    IXLSWorksheet& sheet = sheet_of(book);
    const TXLSRowInfo* row = sheet.RowInfo().Find(0);
    ASSERT_NE(row, nullptr);
    // 20.1 rounds to 20 points, stored as 20 × 20 = 400, just as ht 30 gives 600 in the batch
    // test.
    EXPECT_EQ(row->Height, 400);  // 20 points after rounding to a quarter point
    EXPECT_TRUE(row->CustomHeight);
    EXPECT_TRUE(row->Hidden);
    // An outlineLevel of 2 is stored as 3.
    EXPECT_EQ(row->OutlineLevel, 3);
    for (int col = 1; col <= 3; ++col) {
        const TXLSColumnInfo* info = sheet.ColumnInfo().Find(col);
        ASSERT_NE(info, nullptr) << col;
        EXPECT_EQ(info->Width, 2560);  // 10 characters: 9 + 74/256 rounded, plus the padding
        EXPECT_TRUE(info->Hidden);
    }
    EXPECT_EQ(sheet.ColumnInfo().Find(0), nullptr);
    EXPECT_EQ(sheet.ColumnInfo().Find(4), nullptr);  // max below min sets nothing
    EXPECT_EQ(value_at(book, u"A1"), Variant(1.0));
    for (std::u16string_view name : {u"B1", u"A2", u"B2"})
        EXPECT_EQ(value_at(book, name), Variant::null());
}

// A row without r follows the previous row, so the empty <row/> is row 2 and the next row is row
// 3. A cell without r follows the previous cell: A1, B1, and D3 after C3.
TEST(XLSXReader, RowsAndCellsWithoutReferencesFollowThePreviousOne) {
    TXLSWorkbook book;
    const auto package = one_sheet(
        "<row><c><v>1</v></c><c><v>2</v></c></row><row/>"
        "<row><c r=\"C3\"><v>3</v></c><c><v>4</v></c></row>");
    ASSERT_EQ(read_package(book, package).code, xlsx_codes::kOk);
    EXPECT_EQ(value_at(book, u"A1"), Variant(1.0));
    EXPECT_EQ(value_at(book, u"B1"), Variant(2.0));
    EXPECT_EQ(value_at(book, u"C3"), Variant(3.0));
    EXPECT_EQ(value_at(book, u"D3"), Variant(4.0));
}

TEST(XLSXReader, ValuelessUnformattedCellsAndTheDimensionTakeNoRoom) {
    // Some writers list every cell of a whole-sheet dimension; none of it may become cells.
    std::string last_row = "<row r=\"1048576\">";
    // column_letters counts from 0, so the 300 cells run from A onward on the last row, each
    // holding only the default style s="0".
    for (int col = 0; col < 300; ++col) {
        const std::u16string letters = column_letters(col);
        last_row += "<c r=\"" + std::string(letters.begin(), letters.end()) + "1048576\" s=\"0\"/>";
    }
    last_row += "</row>";
    const std::string part = std::string("<worksheet xmlns=\"") + kMainNs +
                             "\"><dimension ref=\"A1:XFD1048576\"/><sheetData><row r=\"1\">" +
                             c("A1", "<v>1</v>") + "</row>" + last_row + "</sheetData></worksheet>";
    TXLSWorkbook book;
    ASSERT_EQ(read_package(book, make_package({{"Data", part}})).code, xlsx_codes::kOk);
    // Only A1 becomes a cell, and the used range shrinks to it instead of taking the declared
    // dimension.
    EXPECT_EQ(sheet_of(book).CellStore().CellCount(), 1u);
    EXPECT_EQ(sheet_of(book).UsedRange()->Address(), u"A1");
}

TEST(XLSXReader, PrefixedSpreadsheetElementsAreRead) {
    // x: bound to the spreadsheet namespace is as good as the default namespace; an element of
    // another namespace with the same local name is not a row.
    const std::string part =
        std::string("<x:worksheet xmlns:x=\"") + kMainNs +
        "\" xmlns:o=\"urn:other\"><x:sheetData><x:row r=\"1\"><x:c r=\"A1\" t=\"inlineStr\">"
        "<x:is><x:t>prefixed</x:t></x:is></x:c></x:row><o:row r=\"2\"><x:c r=\"A2\"><x:v>9</x:v>"
        "</x:c></o:row></x:sheetData></x:worksheet>";
    // The sheet's id attribute uses a prefix bound to the relationships namespace on the element
    // itself.
    const std::string workbook_part = std::string("<x:workbook xmlns:x=\"") + kMainNs +
                                      "\"><x:sheets><x:sheet name=\"P\" "
                                      "sheetId=\"1\" ns:id=\"rId1\" xmlns:ns=\"" +
                                      kRelNs + "\"/></x:sheets></x:workbook>";
    // Built by hand so the sheet part can take a name (s.xml) that only the relationship target
    // leads to.
    const auto package = build_zip(
        {{"xl/workbook.xml", workbook_part},
         {"xl/_rels/workbook.xml.rels",
          "<Relationships><Relationship Id=\"rId1\" Type=\"ws\" Target=\"worksheets/s.xml\"/>"
          "</Relationships>"},
         {"xl/worksheets/s.xml", part}});
    TXLSWorkbook book;
    const ReadOutcome outcome = read_package(book, package);
    ASSERT_EQ(outcome.code, xlsx_codes::kOk) << outcome.message;
    EXPECT_EQ(sheet_of(book).Name(), u"P");
    EXPECT_EQ(value_at(book, u"A1"), Variant(u"prefixed"));
    // The cell inside o:row is still a cell of the sheet data, placed by its reference.
    EXPECT_EQ(value_at(book, u"A2"), Variant::null());
}

TEST(XLSXReader, RelationshipTargetsResolveAgainstTheWorkbookPart) {
    // A relative target, an absolute target, and one that climbs out and back in all resolve to
    // /xl/worksheets/sheet1.xml.
    for (const char* target :
         {"worksheets/sheet1.xml", "/xl/worksheets/sheet1.xml", "../xl/worksheets/sheet1.xml"}) {
        SCOPED_TRACE(target);
        TXLSWorkbook book;
        const auto package = make_package(
            {{"S", worksheet("<row r=\"1\">" + c("A1", "<v>7</v>") + "</row>"), "", target}});
        const ReadOutcome outcome = read_package(book, package);
        ASSERT_EQ(outcome.code, xlsx_codes::kOk) << outcome.message;
        EXPECT_EQ(value_at(book, u"A1"), Variant(7.0));
    }
}

TEST(XLSXReader, MissingPartsFailOrAreLeftOut) {
    // A sheet without a relation stays empty; a package without styles keeps default formats.
    TXLSWorkbook book;
    // The first sheet is given no content, so it has no relationship; it stays empty while the
    // second sheet reads.
    const auto sheetless = make_package(
        {{"Empty", ""}, {"Full", worksheet("<row r=\"1\">" + c("A1", "<v>1</v>") + "</row>")}});
    ASSERT_EQ(read_package(book, sheetless).code, xlsx_codes::kOk);
    EXPECT_EQ(sheet_of(book, 1).CellStore().CellCount(), 0u);
    EXPECT_EQ(value_at(book, u"A1", 2), Variant(1.0));

    struct Case {
        const char* leave_out;
        const char* message;
    };
    // Leaving out the workbook, its relationships, or a sheet that the relationships name each
    // gives kMissingPart, with the part named by its package name and leading slash.
    for (const Case& k :
         {Case{"xl/workbook.xml", "Can't open /xl/workbook.xml"},
          Case{"xl/_rels/workbook.xml.rels", "Can't open /xl/_rels/workbook.xml.rels"},
          Case{"xl/worksheets/sheet1.xml", "Can't open /xl/worksheets/sheet1.xml"}}) {
        std::vector<ZipFixtureEntry> entries = {
            {"xl/workbook.xml",
             std::string("<workbook xmlns:r=\"") + kRelNs +
                 "\"><sheets><sheet name=\"A\" r:id=\"r1\"/></sheets></workbook>"},
            {"xl/_rels/workbook.xml.rels",
             "<Relationships><Relationship Id=\"r1\" Type=\"t\" Target=\"worksheets/sheet1.xml\"/>"
             "</Relationships>"},
            {"xl/worksheets/sheet1.xml", worksheet("")}};
        std::erase_if(entries, [&](const ZipFixtureEntry& e) { return e.name == k.leave_out; });
        TXLSWorkbook failed;
        const ReadOutcome outcome = read_package(failed, build_zip(entries));
        EXPECT_EQ(outcome.code, xlsx_codes::kMissingPart) << k.leave_out;
        EXPECT_EQ(outcome.message, k.message);
    }
}

// Each of the 3000 rows has a number in A and, in B, shared string r-1.
TEST(XLSXReader, DamagedPartsFailAfterTheCellsBeforeTheDamage) {
    // Big parts are inflated, and the shared strings read, on worker threads: a part whose
    // Deflate data ends early still fails with the inflation's code and message, and whatever
    // failed, the workers end with the read.
    std::string rows;
    std::vector<std::string> items;
    for (int r = 1; r <= 3000; ++r) {
        rows += "<row r=\"" + std::to_string(r) + "\">" + c("A" + std::to_string(r), "<v>1</v>") +
                c("B" + std::to_string(r), "<v>" + std::to_string(r - 1) + "</v>", " t=\"s\"") +
                "</row>";
        items.push_back("<t>text " + std::to_string(r) + "</t>");
    }
    const std::string sheet = worksheet(rows);
    const std::string strings = shared_strings(items);
    auto cut = [](const std::string& name, const std::string& data) {
        ZipFixtureEntry e{name, data};
        // The declared compressed size is half of the real Deflate stream, so the entry's data
        // stops in the middle of the stream.
        e.declared_compressed = static_cast<std::int64_t>(raw_deflate(data).size() / 2);
        return e;
    };
    const ZipFixtureEntry whole_strings{"xl/sharedStrings.xml", strings};
    struct Case {
        const char* what;
        std::vector<std::uint8_t> package;
        bool cells_read;
    };
    // In the last case the bad reference XFE1 comes first in the sheet; the sheet keeps no cells,
    // yet the shared strings' decompression error is the one reported.
    const Case cases[] = {
        {"sheet",
         make_package({{"S", sheet}}, {whole_strings, cut("xl/worksheets/sheet1.xml", sheet)}),
         true},
        {"second sheet",
         make_package({{"S", sheet}, {"T", sheet}},
                      {whole_strings, cut("xl/worksheets/sheet2.xml", sheet)}),
         true},
        // The cells before the first text the damage hides are read.
        {"shared strings", make_package({{"S", sheet}}, {cut("xl/sharedStrings.xml", strings)}),
         true},
        // The damaged shared strings are reported before a sheet's own failure.
        {"shared strings and a cell reference",
         make_package({{"S", worksheet("<row r=\"1\">" + c("XFE1", "<v>1</v>") + "</row>" + rows)}},
                      {cut("xl/sharedStrings.xml", strings)}),
         false},
    };
    for (const Case& k : cases) {
        TXLSWorkbook book;
        const ReadOutcome outcome = read_package(book, k.package);
        EXPECT_EQ(outcome.code, xlsx_codes::kDecompressionError) << k.what;
        EXPECT_EQ(outcome.message, "Decompression error: unexpected end of compressed data")
            << k.what;
        EXPECT_EQ(sheet_of(book).CellStore().CellCount() > 0, k.cells_read) << k.what;
    }
}

// A1, B1 and A2 are stored; XFE2 names a column past the last one and stops the read, so C2 never
// arrives. The row height of row 1 is kept too.
TEST(XLSXReader, CellsBeforeAFailureAreKept) {
    // Cells are stored into the sheet on a worker thread in batches: a failure in the middle of
    // one still leaves every cell before it in the sheet, and none after it.
    TXLSWorkbook book;
    const auto package =
        one_sheet("<row r=\"1\" ht=\"30\" customHeight=\"1\">" + c("A1", "<v>1</v>") +
                  c("B1", "<is><t>x</t></is>", " t=\"inlineStr\"") + "</row><row r=\"2\">" +
                  c("A2", "<v>2</v>") + c("XFE2", "<v>3</v>") + c("C2", "<v>4</v>") + "</row>");
    EXPECT_EQ(read_package(book, package).code, xlsx_codes::kBadCellReference);
    EXPECT_EQ(value_at(book, u"A1"), Variant(1.0));
    EXPECT_EQ(value_at(book, u"B1"), Variant(u"x"));
    EXPECT_EQ(value_at(book, u"A2"), Variant(2.0));
    EXPECT_EQ(sheet_of(book).CellStore().CellCount(), 3u);
    const TXLSRowInfo* row = sheet_of(book).RowInfo().Find(0);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->Height, 600);
}

TEST(XLSXReader, MalformedContentFailsWithItsCode) {
    struct Case {
        std::string rows;
        int code;
    };
    // In order: a column past the last, row 0, a row past the last, a row number that is not an
    // integer, a decimal comma, a shared string index that is not a number, a missing </c>, and an
    // unknown entity.
    const Case cases[] = {
        {"<row r=\"1\"><c r=\"XFE1\"><v>1</v></c></row>", xlsx_codes::kBadCellReference},
        {"<row r=\"1\"><c r=\"A0\"><v>1</v></c></row>", xlsx_codes::kBadCellReference},
        {"<row r=\"1048577\"/>", xlsx_codes::kBadCellReference},
        {"<row r=\"x\"/>", xlsx_codes::kNotAnInteger},
        {"<row r=\"1\"><c r=\"A1\"><v>1,5</v></c></row>", xlsx_codes::kNotAFloat},
        {"<row r=\"1\"><c r=\"A1\" t=\"s\"><v>first</v></c></row>", xlsx_codes::kNotAnInteger},
        // End tags are not matched against their start: one missing runs the part out early.
        {"<row r=\"1\"><c r=\"A1\"><v>1</v></row>", xlsx_codes::kUnexpectedEndOfFile},
        {"<row r=\"1\"><c r=\"A1\"><v>&bogus;</v></c></row>", xlsx_codes::kInvalidEntity},
    };
    for (const Case& k : cases) {
        TXLSWorkbook book;
        const std::string part = std::string("<worksheet><sheetData>") + k.rows;
        const ReadOutcome outcome =
            read_package(book, make_package({{"S", part + "</sheetData></worksheet>"}}));
        EXPECT_EQ(outcome.code, k.code) << k.rows << ": " << outcome.message;
    }
    TXLSWorkbook book;
    EXPECT_EQ(read_package(book, one_sheet("", {}, "<workbookPr date1904=\"yes\"/>")).code,
              xlsx_codes::kOk);
    // The test asserts that this odd flag text still gives a successful read.
    EXPECT_FALSE(book.Date1904());  // any other text is false, not a failure
}

// activeTab counts from 0, so 2 is the third sheet. The password hash is read as hex. localSheetId
// 1 puts the print area on the second sheet.
TEST(XLSXReader, WorkbookSettingsTabsAndPrintAreas) {
    TXLSWorkbook book;
    const auto package = make_package(
        {{"One", worksheet("")}, {"Two", worksheet("")}, {"Three", worksheet("")}}, {},
        "<workbookProtection workbookPassword=\"CC1A\" lockStructure=\"true\"/>"
        "<bookViews><workbookView activeTab=\"2\" firstSheet=\"1\"/></bookViews>",
        "<definedNames><definedName name=\"_xlnm.Print_Area\" localSheetId=\"1\">'Two'!$B$2:$D$5,"
        "'Two'!$F$1</definedName><definedName name=\"_xlnm.Print_Titles\" localSheetId=\"0\">"
        "One!$A:$B,One!$1:$2</definedName><definedName name=\"Other\">One!$A$1</definedName>"
        "</definedNames><calcPr refMode=\"R1C1\"/>");
    const ReadOutcome outcome = read_package(book, package);
    ASSERT_EQ(outcome.code, xlsx_codes::kOk) << outcome.message;
    EXPECT_EQ(book.ActiveSheet(), &sheet_of(book, 3));
    EXPECT_EQ(book.FirstVisibleTab(), 1);
    EXPECT_EQ(book.ReferenceStyle(), 0);
    EXPECT_TRUE(book.ProtectStructure());
    EXPECT_EQ(book.Protection().password_hash, 0xCC1A);
    // Of the two areas, $B$2:$D$5 is the one that becomes the print area: B2 is zero-based (1, 1)
    // and D5 is (4, 3).
    EXPECT_EQ(sheet_of(book, 2).PageSetup().print_area, (CellRect{1, 1, 4, 3}));
    // Print_Titles is split into its column part and its row part.
    EXPECT_EQ(sheet_of(book, 1).PageSetup().print_title_columns, u"$A:$B");
    EXPECT_EQ(sheet_of(book, 1).PageSetup().print_title_rows, u"$1:$2");
}

TEST(XLSXReader, EveryTruncationFailsCleanly) {
    const auto package =
        make_package({{"S", worksheet("<row r=\"1\">" + c("A1", "<v>0</v>", " t=\"s\"") +
                                          c("B1", "<v>1.5</v>", " s=\"1\"") + "</row>",
                                      "<mergeCells><mergeCell ref=\"C1:D1\"/></mergeCells>")}},
                     {date_styles(), {"xl/sharedStrings.xml", shared_strings({"<t>text</t>"})}});
    // The whole package must read first, so every failure below comes from the truncation itself.
    TXLSWorkbook complete;
    ASSERT_EQ(read_package(complete, package).code, xlsx_codes::kOk);
    // Every prefix, from empty up to one byte short, must give a failure code rather than crash or
    // succeed.
    for (std::size_t n = 0; n < package.size(); ++n) {
        TXLSWorkbook book;
        const std::vector<std::uint8_t> prefix(package.begin(),
                                               package.begin() + static_cast<std::ptrdiff_t>(n));
        EXPECT_NE(read_package(book, prefix).code, xlsx_codes::kOk) << n;
    }
}

TEST(XLSXReader, NoWorkbookGivenFails) {
    const auto package = one_sheet("");
    MemoryStream stream(package);
    // Without a workbook, Read returns kWorkbookNotAssigned rather than throwing.
    TXLSXReader reader(nullptr, u"");
    EXPECT_EQ(reader.Read(stream), xlsx_codes::kWorkbookNotAssigned);
    EXPECT_EQ(reader.ErrorMessage(), "Workbook is not asssigned");
}

TEST(XLSXReader, HostilePackagesStayBounded) {
    // Two sheets naming one part: the part is read once, the second sheet stays empty.
    const std::string shared_part = worksheet("<row r=\"1\">" + c("A1", "<v>1</v>") + "</row>");
    TXLSWorkbook twice;
    // Both sheets name sheet1.xml; the first takes the cells and the second stays empty.
    ASSERT_EQ(read_package(twice, make_package({{"A", shared_part, "", "worksheets/sheet1.xml"},
                                                {"B", shared_part, "", "worksheets/sheet1.xml"}}))
                  .code,
              xlsx_codes::kOk);
    EXPECT_EQ(value_at(twice, u"A1", 1), Variant(1.0));
    EXPECT_EQ(sheet_of(twice, 2).CellStore().CellCount(), 0u);

    // A sheet list without end is refused.
    std::vector<SheetFixture> sheets;
    // The loop runs up to and including kMaxSheets, so this list has one sheet over the limit;
    // after pop_back, exactly kMaxSheets sheets read.
    for (int i = 0; i <= TXLSXReader::kMaxSheets; ++i)
        sheets.emplace_back("S" + std::to_string(i), "");
    TXLSWorkbook many;
    EXPECT_EQ(read_package(many, make_package(sheets)).code, xlsx_codes::kTooManySheets);
    sheets.pop_back();
    TXLSWorkbook most;
    EXPECT_EQ(read_package(most, make_package(sheets)).code, xlsx_codes::kOk);
    EXPECT_EQ(most.Worksheets().Count(), TXLSXReader::kMaxSheets);
}

// A cell's longest text, even written as character references, reads; a longer token is refused
// with the part named, before it can take memory without bound.
TEST(XLSXReader, TokensAreBoundedByWhatACellHolds) {
    // 32767 CJK characters, each written as an 8-byte character reference, reach the cell as
    // exactly 32767 UTF-16 units.
    std::string longest;
    for (int i = 0; i < 32767; ++i)
        longest += "&#x4E2D;";
    const std::string sst = shared_strings({"<t>" + longest + "</t>"});
    TXLSWorkbook fits;
    const ReadOutcome read = read_package(
        fits, make_package(
                  {{"S", worksheet("<row r=\"1\">" + c("A1", "<v>0</v>", " t=\"s\"") + "</row>")}},
                  {{"xl/sharedStrings.xml", sst}}));
    ASSERT_EQ(read.code, xlsx_codes::kOk) << read.message;
    EXPECT_EQ(value_at(fits, u"A1"), Variant(std::u16string(32767, u'\u4E2D')));

    // The same oversized run of bytes is placed in inline text, an attribute, a comment, and a
    // shared string. Each must fail with kTokenTooLong, and the message names the part without a
    // leading slash.
    const std::string huge(2 * TXMLScaner::kMaxTokenBytes, 'x');
    struct Case {
        const char* what;
        std::string sheet_xml;
        std::vector<ZipFixtureEntry> extra;
        std::string part;
    };
    for (const Case& k : std::vector<Case>{
             {"inline text",
              worksheet("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>" + huge +
                        "</t></is></c></row>"),
              {},
              "xl/worksheets/sheet1.xml"},
             {"attribute value",
              worksheet("<row r=\"1\" spans=\"" + huge + "\"/>"),
              {},
              "xl/worksheets/sheet1.xml"},
             {"comment", worksheet("<!--" + huge + "-->"), {}, "xl/worksheets/sheet1.xml"},
             {"shared string",
              worksheet(""),
              {{"xl/sharedStrings.xml", shared_strings({"<t>" + huge + "</t>"})}},
              "xl/sharedStrings.xml"}}) {
        TXLSWorkbook book;
        const ReadOutcome outcome = read_package(book, make_package({{"S", k.sheet_xml}}, k.extra));
        EXPECT_EQ(outcome.code, xlsx_codes::kTokenTooLong) << k.what << ": " << outcome.message;
        EXPECT_NE(outcome.message.find("Part " + k.part), std::string::npos) << outcome.message;
    }
}

// The parts read from one package inflate together to at most the budget; the part that would
// pass it is named.
TEST(XLSXReader, PackageInflatesWithinTheBudget) {
    // The budget is restored before any expectation runs, so no check can leave a changed budget
    // for later tests.
    const std::uint64_t saved = inflate_budget();
    std::string rows;
    // Rows are added until the text passes 300000 bytes. Both sheets together then pass 400000, so
    // the second sheet is the one named, while 700000 holds the whole package.
    for (int r = 1; rows.size() < 300000; ++r)
        rows += "<row r=\"" + std::to_string(r) + "\">" + c("A" + std::to_string(r), "<v>1</v>") +
                "</row>";
    const auto package = make_package({{"A", worksheet(rows)}, {"B", worksheet(rows)}});
    inflate_budget() = 400000;
    TXLSWorkbook book;
    const ReadOutcome outcome = read_package(book, package);
    inflate_budget() = 700000;
    TXLSWorkbook within;
    const ReadOutcome fits = read_package(within, package);
    inflate_budget() = saved;
    EXPECT_EQ(outcome.code, xlsx_codes::kPackageTooLarge) << outcome.message;
    EXPECT_NE(outcome.message.find("Part xl/worksheets/sheet2.xml"), std::string::npos)
        << outcome.message;
    EXPECT_EQ(fits.code, xlsx_codes::kOk) << fits.message;
}
