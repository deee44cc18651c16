// The proposed mapping: types, widths and decimals from the cells of a column, names each table
// takes from the headings, and a proposal for a workbook that the import run carries out as it
// stands.
#include "batch/mapping_proposal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "batch/config_lib.h"
#include "batch/excel_application.h"
#include "batch/import_run.h"
#include "batch/mapping_check.h"
#include "batch_fixture.h"
#include "platform/code_page.h"
#include "platform/date_time.h"
#include "platform/regional_settings.h"
#include "support/test_support.h"

using batch_test::read_table;
using batch_test::TableField;

namespace {

// Exercises proposing a mapping from a workbook. ColumnSurvey takes a column's cells one at a time
// and fills an entry's type, width and decimals. ProposedNames turns headings into field names
// that stay unique across the table, and propose_mapping joins the two over a range of a sheet.
// Each proposal is also passed to mapping_problem, and the last test imports an unchanged proposal
// with ImportRun and reads the table back. Regional settings are pinned, so number text does not
// depend on the machine.
constexpr int kGbk = 936;

std::string gbk(std::u16string_view text) {
    return CodePage::from_utf16(text, kGbk);
}

// An all-ASCII text, so its length in characters is also its length in code-page bytes.
Variant text_of(std::size_t bytes) {
    return Variant(std::u16string(bytes, u'x'));
}

// width and decimals are the exact strings expected in the filled entry. longest is the byte
// length of the longest text the survey saw after blanks are trimmed.
struct ColumnCase {
    const char* what;
    std::vector<Variant> cells;
    FieldKind kind;
    const char* width;
    const char* decimals;
    std::size_t longest = 0;  // checked when not 0
};

class ColumnSurveyCases : public ::testing::TestWithParam<ColumnCase> {};

TEST_P(ColumnSurveyCases, ProposesTypeWidthAndDecimals) {
    const ColumnCase& c = GetParam();
    // Pins the default regional settings before any number is read, so the widths below do not
    // depend on the machine's separator.
    ScopedRegionalSettings regional{RegionalSettings{}};
    ColumnSurvey survey(kGbk);
    for (const Variant& cell : c.cells)
        survey.add(cell);
    RecTaskwell entry;
    survey.fill(entry);
    EXPECT_EQ(entry.FieldType, field_type_name(c.kind)) << c.what;
    EXPECT_EQ(entry.Width, c.width) << c.what;
    EXPECT_EQ(entry.Decimals, c.decimals) << c.what;
    if (c.longest != 0) {
        EXPECT_EQ(survey.longest_text(), c.longest) << c.what;
    }
    // Whatever is proposed is a field the table takes.
    entry.Import = true;
    entry.FieldName = "A";
    EXPECT_FALSE(mapping_problem({entry}, kGbk)) << c.what;
}

using K = FieldKind;
const double kDate = 43525.0;  // 2019-03-01

// The expected widths follow one pattern. A number's shown text plus 2 gives the numeric width, at
// least 10 and at most 20: -12345678.5 is 11 characters, giving 13. A text's bytes plus 2 give the
// character width, at least 20 and at most 254: 15 Chinese characters make 30 bytes, giving 32. A
// column needing more than 20 numeric places, such as -1.5e19 at 21 characters, falls back to
// character.
INSTANTIATE_TEST_SUITE_P(
    Cells, ColumnSurveyCases,
    ::testing::Values(
        ColumnCase{"no cells", {}, K::character, "20", ""},
        ColumnCase{
            "blanks only", {Variant(), Variant(u"   "), Variant::null()}, K::character, "20", ""},
        ColumnCase{
            "whole numbers get room", {Variant(1001.0), Variant(1002)}, K::numeric, "10", "0"},
        ColumnCase{"the most decimals any number shows",
                   {Variant(8500.5), Variant(12000.0), Variant(9800.75)},
                   K::numeric,
                   "10",
                   "2"},
        ColumnCase{"blank cells do not decide",
                   {Variant(1200.0), Variant(800.25), Variant(), Variant(u" "), Variant(300.0)},
                   K::numeric,
                   "10",
                   "2"},
        ColumnCase{"sign and integer digits", {Variant(-12345678.5)}, K::numeric, "13", "1"},
        ColumnCase{
            "a small number written with an exponent", {Variant(0.00001)}, K::numeric, "10", "5"},
        ColumnCase{
            "a large number written with an exponent", {Variant(1e15)}, K::numeric, "18", "0"},
        ColumnCase{"the widest number a field holds", {Variant(1.5e19)}, K::numeric, "20", "0"},
        ColumnCase{"one digit too wide", {Variant(-1.5e19)}, K::character, "20", ""},
        ColumnCase{"decimals beyond what a field holds", {Variant(1e-19)}, K::character, "20", ""},
        ColumnCase{"integers and decimals together reach 20",
                   {Variant(123456789.5), Variant(0.00000001)},
                   K::numeric,
                   "20",
                   "8"},
        ColumnCase{"currency", {Variant::currency_scaled(123456)}, K::numeric, "10", "4"},
        ColumnCase{"dates",
                   {Variant::date_time(kDate), Variant(), Variant::date_time(kDate + 1)},
                   K::date,
                   "8",
                   ""},
        ColumnCase{
            "dates and numbers", {Variant::date_time(kDate), Variant(5.0)}, K::character, "20", ""},
        ColumnCase{"a number among texts", {Variant(5.0), Variant(u"abc")}, K::character, "20", ""},
        ColumnCase{
            "digits held as text stay text", {Variant(u"13800138000")}, K::character, "20", ""},
        ColumnCase{"Booleans", {Variant(true), Variant(false)}, K::character, "20", ""},
        ColumnCase{"the running width: 5, 25, 26 and 28 bytes give 30",
                   {text_of(5), text_of(25), text_of(26), text_of(28)},
                   K::character,
                   "30",
                   "",
                   28},
        ColumnCase{"Chinese characters count two bytes",
                   {Variant(u"一二三四五六七八九十一二三四五")},
                   K::character,
                   "32",
                   "",
                   30},
        ColumnCase{"blanks around a text do not count",
                   {Variant(u"  " + std::u16string(21, u'y'))},
                   K::character,
                   "23",
                   "",
                   21},
        ColumnCase{"at most 254", {text_of(253)}, K::character, "254", "", 253},
        ColumnCase{"texts longer than a field holds",
                   {text_of(300), Variant(1.0)},
                   K::character,
                   "254",
                   "",
                   300},
        ColumnCase{"long numbers widen a character column",
                   {Variant(u"a"), Variant(-1.23456789012345e-100)},
                   K::character,
                   "24",
                   ""}));

// With a comma as the decimal separator, 8500.25 still yields 2 decimals and width 10. The
// survey's decimals do not come from the regional number text.
TEST(ColumnSurvey, ReadsDecimalsWhateverTheRegionalSeparator) {
    RegionalSettings comma;
    comma.decimal_separator = ',';
    ScopedRegionalSettings regional{comma};
    ColumnSurvey survey(kGbk);
    survey.add(Variant(8500.25));
    survey.add(Variant(-3.5));
    RecTaskwell entry;
    survey.fill(entry);
    EXPECT_EQ(entry.FieldType, field_type_name(K::numeric));
    EXPECT_EQ(entry.Width, "10");
    EXPECT_EQ(entry.Decimals, "2");
}

TEST(ProposedNames, MakesEveryHeadingANameTheTableTakes) {
    // position is the entry's place in the mapping; a heading that leaves nothing usable becomes C
    // followed by it.
    struct NameCase {
        std::u16string heading;
        int position;  // in the mapping
        std::u16string name;
    };
    // The cases show the rules. Names are cut to 10 bytes at a whole character, and blanks around
    // a heading are dropped. Other bytes a name cannot hold become underscores, and a name
    // starting with a digit or underscore gets a leading C. A clash in any letter case gets _2,
    // with the base shortened to keep 10 bytes: Amount_of_ is taken, so the next becomes
    // Amount_o_2.
    const std::vector<NameCase> cases = {
        {u"姓名", 1, u"姓名"},
        {u"联系电话号码", 2, u"联系电话号"},  // cut to 10 bytes at a whole character
        {u"", 3, u"C3"},
        {u"  NAME \t", 4, u"NAME"},
        {u"Amount of sale", 5, u"Amount_of_"},
        {u"Amount of salary", 6, u"Amount_o_2"},
        {u"2023年", 7, u"C2023年"},
        {u"_id", 8, u"C_id"},
        {u"- - -", 9, u"C9"},  // nothing but bytes a name cannot hold
        {u"单价(元)", 10, u"单价_元_"},
        {u"code", 11, u"code"},
        {u"CODE", 12, u"CODE_2"},  // unique in any letter case
        {u"C14", 13, u"C14"},
        {u"", 14, u"C14_2"},  // the name of an empty heading taken already
        {u"a-b.c", 15, u"a_b_c"},
    };
    // One ProposedNames remembers every name handed out, so the order of add calls matters: C14_2
    // exists only because C14 came first.
    ProposedNames names(kGbk);
    for (const NameCase& c : cases) {
        const std::string name = names.add(gbk(c.heading), c.position);
        EXPECT_EQ(name, gbk(c.name)) << CodePage::utf16_to_utf8(c.heading);
        // Besides the exact name, each must pass is_field_name, the same test the mapping check
        // applies.
        EXPECT_TRUE(is_field_name(name, kGbk)) << CodePage::utf16_to_utf8(c.heading);
    }
}

// A workbook of every kind of column, headings in row 1.
class ProposalTest : public ::testing::Test {
protected:
    // The columns are: names growing by one 甲 per row; amounts with row 4 left blank; dates in
    // March 2019; numbers under an empty heading; digits stored as text; and a heading with no
    // data.
    ProposalTest() {
        batch_test::TestWorkbook book;
        const int sheet = book.add_sheet(u"Data");
        const std::vector<std::u16string> headings = {u"姓名", u"金额 (元)",    u"入职日期",
                                                      u"",     u"联系电话号码", u"联系电话号码2"};
        for (std::size_t c = 0; c < headings.size(); ++c)
            if (!headings[c].empty())
                book.put(sheet, 1, static_cast<int>(c) + 1, Variant(headings[c]));
        for (int r = 2; r <= 6; ++r) {
            book.put(sheet, r, 1,
                     Variant(u"人员" + std::u16string(static_cast<std::size_t>(r), u'甲')));
            // Row 2 gives 2 × 1000.25 − 3000 = −999.5, the value the import test reads back as
            // -999.50.
            if (r != 4) book.put(sheet, r, 2, Variant(r * 1000.25 - 3000));
            book.put(sheet, r, 3, Variant::date_time(encode_date_time({2019, 3, r})));
            book.put(sheet, r, 4, Variant(static_cast<double>(r)));
            book.put_text(sheet, r, 5, u"1380013800" + std::u16string(1, char16_t(u'0' + r)));
        }
        // A long text below the rows a proposal may stop at.
        book.put(sheet, 7, 1, Variant(std::u16string(40, u'长')));
        book.activate(sheet);
        workbook_ = book.save(dir_ / "book.xls");
    }

    // Each call opens the saved workbook afresh and proposes from its active sheet, which the
    // constructor set to Data.
    std::vector<ProposedField> propose(const ProposalRange& range) {
        ExcelApplication app;
        const ExcelWorkbook book = app.WorkBooks().Open(workbook_);
        return propose_mapping(book.ActiveSheet(), range, kGbk);
    }

    test_support::TempDir dir_;
    ScopedRegionalSettings settings_{RegionalSettings{}};
    std::string workbook_;
};

TEST_F(ProposalTest, ProposesEachColumnFromItsHeadingAndItsDataRows) {
    // The range reads as heading row, first data row, last data row, first column and last column.
    // Ending at row 6 keeps row 7's long text out, and column 7 lies beyond the used range.
    const std::vector<ProposedField> fields = propose({1, 2, 6, 1, 7});
    const std::string C = field_type_name(K::character), N = field_type_name(K::numeric),
                      D = field_type_name(K::date);
    // Column 5's heading is cut to 联系电话号. Column 6's heading cuts to the same name, so it becomes
    // 联系电话_2. The amount heading's space and parentheses become underscores.
    const std::vector<RecTaskwell> expected = {
        {"", true, gbk(u"姓名"), C, "20", "", 1},  // 人员 and six 甲: 16 bytes
        {"", true, gbk(u"金额__元_"), N, "10", "2", 2},
        {"", true, gbk(u"入职日期"), D, "8", "", 3},
        {"", true, "C4", N, "10", "0", 4},
        {"", true, gbk(u"联系电话号"), C, "20", "", 5},
        {"", true, gbk(u"联系电话_2"), C, "20", "", 6},  // a column of no data
        {"", true, "C7", C, "20", "", 7},                // beyond the used range
    };
    ASSERT_EQ(fields.size(), expected.size());
    for (std::size_t i = 0; i < fields.size(); ++i) {
        EXPECT_EQ(fields[i].entry, expected[i]) << i;
        // too_long stays false because no text here exceeds the width proposed for its column.
        EXPECT_FALSE(fields[i].too_long()) << i;
    }
    EXPECT_EQ(fields[0].heading, u"姓名");
    EXPECT_EQ(fields[3].heading, u"");
    EXPECT_EQ(fields[0].longest_text, 16u);

    // End row 0 reads to the end of the used range, which holds the 80-byte text of row 7.
    EXPECT_EQ(propose({1, 2, 0, 1, 1})[0].entry.Width, "82");
    // The columns from the start column on, headings from the row given; none when the end
    // column lies before the start column.
    const std::vector<ProposedField> some = propose({2, 3, 4, 3, 4});
    // Headings come from row 2, so column 3's heading is the date of row 2.
    ASSERT_EQ(some.size(), 2u);
    EXPECT_EQ(some[0].entry.ColNo, 3);
    EXPECT_EQ(some[0].entry.FieldType, D);
    EXPECT_EQ(some[0].heading, u"2019/3/2");  // a date as its text
    // Column 4's row-2 cell is the number 2, whose text begins with a digit and so takes a leading
    // C.
    EXPECT_EQ(some[1].entry.FieldName, "C2");
    EXPECT_TRUE(propose({1, 2, 6, 3, 2}).empty());
}

TEST_F(ProposalTest, TheRunCarriesOutTheProposalAsItStands) {
    std::vector<RecTaskwell> map;
    // End row 0 reads through row 7, so the first column is widened for the 40-character text and
    // the import keeps it whole.
    for (const ProposedField& f : propose({1, 2, 0, 1, 6}))
        map.push_back(f.entry);
    // The proposal must pass the check unchanged before it is run.
    ASSERT_FALSE(mapping_problem(map, kGbk));
    const std::string table = (dir_ / "out.dbf").string();
    ImportRun run(ImportSettings{workbook_, table, u"Data", 2, 0}, map);
    ImportEvents events;
    const ImportResult result = run.run(events);
    EXPECT_EQ(result.outcome, ImportOutcome::completed) << CodePage::utf16_to_utf8(result.message);
    // Six records are rows 2 through 7, the long text of row 7 included.
    EXPECT_EQ(result.count, 6);
    const auto contents = read_table(table);
    EXPECT_EQ(contents.fields[1], (TableField{gbk(u"金额__元_"), 'N', 10, 2}));
    EXPECT_EQ(contents.records[0][1], "-999.50");
    // records[5] is row 7: all 80 bytes arrive because the proposed width is 82.
    EXPECT_EQ(contents.records[5][0], gbk(std::u16string(40, u'长')));
}

}  // namespace
