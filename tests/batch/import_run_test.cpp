// The import run on a workbook file: the statements it sends, the records they leave, progress,
// stopping, the end conditions and the error path.
#include "batch/import_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "batch_fixture.h"
#include "platform/code_page.h"
#include "platform/date_time.h"
#include "platform/regional_settings.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
using batch_test::entry;
using batch_test::read_table;
using batch_test::TableField;
using test_support::TempDir;
using Records = std::vector<std::vector<std::string>>;

namespace {

class RecordingEvents : public ImportEvents {
public:
    ImportRun* run = nullptr;
    int stop_in_row = 0;  // the row in whose turn the stop button is pressed
    int row = 0;
    std::vector<std::string> statements;
    std::map<int, int> progress_after_row;  // row -> percent told after it

    void between_rows() override {
        if (row + 1 == stop_in_row || (row == 0 && stop_in_row == -1)) run->stop();
    }
    void row_started(int r) override { row = r; }
    void progress(int percent) override { progress_after_row[row] = percent; }
    void statement(std::string_view sql) override { statements.emplace_back(sql); }
};

double date(int y, int m, int d) {
    return encode_date_time({y, m, d});
}

class ImportRunTest : public ::testing::Test {
protected:
    ImportRunTest() {
        // Sheet "Other" is active; "Data" holds headings in row 1 and ten rows of data, 2 to 11.
        batch_test::TestWorkbook book;
        const int other = book.add_sheet(u"Other");
        const int data = book.add_sheet(u"Data");
        book.put(other, 2, 1, Variant(u"not this sheet"));
        const char16_t* headings[] = {u"NAME", u"PRICE", u"BORN", u"NOTE"};
        for (int c = 1; c <= 4; ++c)
            book.put(data, 1, c, Variant(headings[c - 1]));
        for (int r = 2; r <= 11; ++r) {
            book.put(data, r, 1,
                     Variant(u"R" + std::u16string(1, static_cast<char16_t>(u'0' + r % 10))));
            book.put(data, r, 2, Variant(r * 1.5));
            book.put(data, r, 3, Variant::date_time(date(2000 + r, 1, r)));
            book.put(data, r, 4, Variant(u"note"));
        }
        book.put(data, 3, 1, Variant(u"O'Brien"));
        book.put(data, 3, 2, Variant(12.5));
        book.put(data, 3, 3, Variant::date_time(date(2005, 3, 1)));
        book.put(data, 4, 3, Variant::date_time(date(1945, 12, 31)));  // a birth date, not 2045
        book.put_text(data, 5, 3, u"2005-3-1");                        // a date as text
        book.put(data, 6, 1, Variant());                               // empty cells, one per type
        book.put(data, 7, 2, Variant());
        book.put(data, 8, 3, Variant());
        book.activate(other);
        workbook_ = book.save(dir_ / "book.xls");

        map_ = {entry(1, "NAME", FieldKind::character, "10"),
                entry(4, "NOTE", FieldKind::character, "20", "", false),
                entry(2, "PRICE", FieldKind::numeric, "10", "2"),
                entry(3, "BORN", FieldKind::date, "8")};
    }

    ImportResult run(int start_row, int end_row, RecordingEvents& events,
                     std::vector<RecTaskwell> map = {}) {
        ImportSettings settings{workbook_, table(), u"Data", start_row, end_row};
        ImportRun import(settings, map.empty() ? map_ : map);
        events.run = &import;
        return import.run(events);
    }
    std::string table() const { return (dir_ / "out.dbf").string(); }

    TempDir dir_;
    ScopedRegionalSettings settings_{RegionalSettings{}};
    std::string workbook_;
    std::vector<RecTaskwell> map_;
};

// The rows of the fixture as the table holds them (dates yyyymmdd, empty cells blank).
const Records kRows = {
    {"R2", "3.00", "20020102"},  {"O'Brien", "12.50", "20050301"}, {"R4", "6.00", "19451231"},
    {"R5", "7.50", "20050301"},  {"", "9.00", "20060106"},         {"R7", "", "20070107"},
    {"R8", "12.00", ""},         {"R9", "13.50", "20090109"},      {"R0", "15.00", "20100110"},
    {"R1", "16.50", "20110111"},
};

Records rows(std::size_t first, std::size_t count) {
    return Records(kRows.begin() + static_cast<std::ptrdiff_t>(first - 2),
                   kRows.begin() + static_cast<std::ptrdiff_t>(first - 2 + count));
}

std::string summary(long long count) {
    return CodePage::utf16_to_utf8(import_summary_text(count, u""));
}

}  // namespace

TEST_F(ImportRunTest, SendsTheStatementsOfTheMappingInItsOrder) {
    RecordingEvents events;
    const ImportResult result = run(3, 3, events);
    ASSERT_EQ(result.outcome, ImportOutcome::completed) << CodePage::utf16_to_utf8(result.message);
    const std::string path = table();
    EXPECT_EQ(events.statements,
              (std::vector<std::string>{
                  "create table \"" + path + "\" (NAME char(10),PRICE numeric(10, 2),BORN date)",
                  "INSERT INTO \"" + path + "\" VALUES ('O''Brien',12.5,'03/01/2005')"}));
    EXPECT_EQ(read_table(path).fields,
              (std::vector<TableField>{
                  {"NAME", 'C', 10, 0}, {"PRICE", 'N', 10, 2}, {"BORN", 'D', 8, 0}}));
}

// The end conditions, the progress and the summary count, case by case.
TEST_F(ImportRunTest, RunsFromTheStartRowToTheEndRowOrTheLastUsedRow) {
    struct Case {
        int start_row;
        int end_row;
        long long count;
        std::map<int, int> progress;
    };
    const Case cases[] = {
        {2, 2, 1, {}},                                       // the summary comes before the bar
        {2, 11, 10, {{2, 10}, {3, 20}, {6, 50}, {10, 90}}},  // after row 6 the bar shows 50
        {2, 0, 10, {{6, 50}}},                               // to the used range's last row
        {9, 0, 3, {{9, 33}, {10, 66}}},
        {11, 0, 1, {}},
        {12, 0, 0, {}},           // nothing below the data
        {10, 13, 4, {{12, 75}}},  // past the data when asked
    };
    for (const Case& c : cases) {
        RecordingEvents events;
        const ImportResult result = run(c.start_row, c.end_row, events);
        SCOPED_TRACE(std::to_string(c.start_row) + " to " + std::to_string(c.end_row));
        EXPECT_EQ(result.outcome, ImportOutcome::completed);
        EXPECT_EQ(result.count, c.count);
        EXPECT_EQ(CodePage::utf16_to_utf8(result.message).substr(0, summary(c.count).size()),
                  summary(c.count));
        for (auto [row, percent] : c.progress)
            EXPECT_EQ(events.progress_after_row[row], percent) << "after row " << row;
        if (c.progress.empty()) {
            EXPECT_TRUE(events.progress_after_row.empty());
        }
        EXPECT_EQ(events.statements.size(), static_cast<std::size_t>(c.count + 1));
        Records expected;
        for (int r = c.start_row; r < c.start_row + c.count; ++r)
            expected.push_back(r <= 11 ? kRows[static_cast<std::size_t>(r - 2)]
                                       : std::vector<std::string>{"", "", ""});
        EXPECT_EQ(read_table(table()).records, expected);
    }
}

// Without a date field, end row 0 ends at the used range's last row all the same.
TEST_F(ImportRunTest, EndRowZeroWithoutADateFieldStopsAtTheData) {
    RecordingEvents events;
    const ImportResult result = run(2, 0, events, {map_[0], map_[2]});
    EXPECT_EQ(result.outcome, ImportOutcome::completed);
    EXPECT_EQ(result.count, 10);
    Records expected;
    for (const auto& row : kRows)
        expected.push_back({row[0], row[1]});
    EXPECT_EQ(read_table(table()).records, expected);
}

TEST_F(ImportRunTest, EmptyCellsGiveEmptyTextOrNull) {
    RecordingEvents events;
    ASSERT_EQ(run(6, 8, events).outcome, ImportOutcome::completed);
    const std::string insert = "INSERT INTO \"" + table() + "\" VALUES (";
    EXPECT_EQ(events.statements[1], insert + "'',9,'01/06/2006')");
    EXPECT_EQ(events.statements[2], insert + "'R7',null,'01/07/2007')");
    EXPECT_EQ(events.statements[3], insert + "'R8',12,null)");
    EXPECT_EQ(read_table(table()).records, rows(6, 3));
}

// Date cells go by their value; date texts by the regional short date format.
TEST_F(ImportRunTest, DatesCarryFourDigitYears) {
    RegionalSettings dashes;
    dashes.short_date_format = "yy-M-d";  // a date cell's text would not tell 1945 from 2045
    ScopedRegionalSettings with_dashes(dashes);
    RecordingEvents events;
    ASSERT_EQ(run(4, 5, events).outcome, ImportOutcome::completed);
    const std::string insert = "INSERT INTO \"" + table() + "\" VALUES (";
    EXPECT_EQ(events.statements[1], insert + "'R4',6,'12/31/1945')");
    EXPECT_EQ(events.statements[2], insert + "'R5',7.5,'03/01/2005')");
}

TEST_F(ImportRunTest, StopsAfterTheRowInWhoseTurnTheStopCame) {
    RecordingEvents events;
    events.stop_in_row = 4;  // pressed while row 4 starts: rows 2, 3 and 4 are inserted
    const ImportResult result = run(2, 11, events);
    EXPECT_EQ(result.outcome, ImportOutcome::stopped);
    EXPECT_EQ(result.count, 3);
    EXPECT_EQ(CodePage::utf16_to_utf8(result.message).substr(0, summary(3).size()), summary(3));
    EXPECT_EQ(read_table(table()).records, rows(2, 3));

    RecordingEvents before_any;
    before_any.stop_in_row = -1;  // stopped as the first row starts: that row still goes in
    EXPECT_EQ(run(2, 11, before_any).count, 1);
}

TEST_F(ImportRunTest, DeletesAnOldTableFirst) {
    test_support::write_file(table(), std::string("an old table"));
    RecordingEvents events;
    ASSERT_EQ(run(2, 3, events).outcome, ImportOutcome::completed);
    EXPECT_EQ(read_table(table()).records, rows(2, 2));
}

// Every failure ends the run with its message; the records inserted before it stay.
TEST_F(ImportRunTest, FailuresEndTheRunWithTheirMessage) {
    std::vector<RecTaskwell> numeric_names = map_;
    numeric_names[0] = entry(1, "NAME", FieldKind::numeric, "10", "0");
    std::vector<RecTaskwell> bad_name = map_;
    bad_name[0].FieldName = "Unit Price";
    std::vector<RecTaskwell> bad_type = map_;
    bad_type[2].FieldType = "money";
    std::vector<RecTaskwell> none_imported = {
        entry(1, "NAME", FieldKind::character, "10", "", false)};
    std::vector<RecTaskwell> names_as_dates = {entry(1, "NAME", FieldKind::date, "8")};
    struct Case {
        std::string name;
        std::vector<RecTaskwell> map;
        ImportSettings settings;
        std::string message;
        long long count;
        bool table_made;
    };
    const std::string missing = (dir_ / "missing.xls").string();
    const Case cases[] = {
        {"a text in a numeric field",
         numeric_names,
         {workbook_, table(), u"Data", 2, 5},
         "INSERT INTO \"" + table() + "\": field NAME numeric(10, 0) cannot take R2: not a number",
         0,
         true},
        {"a text that is no date",
         names_as_dates,
         {workbook_, table(), u"Data", 1, 5},
         "'NAME' is not a valid date and time",
         0,
         true},
        {"a bad field name",
         bad_name,
         {workbook_, table(), u"Data", 2, 5},
         "create table: 'Unit Price' cannot be a field name",
         0,
         false},
        {"no column imported",
         none_imported,
         {workbook_, table(), u"Data", 2, 5},
         "create table: the field list in parentheses must follow",
         0,
         false},
        {"no such workbook",
         map_,
         {missing, table(), u"Data", 2, 5},
         "打开Excel文件时发生异常.\r\ncannot open workbook " + missing + ": no such file",
         0,
         true},
        {"no such sheet",
         map_,
         {workbook_, table(), u"Daten", 2, 5},
         "the workbook " + workbook_ + " has no sheet named Daten",
         0,
         true},
        {"an unknown type",
         bad_type,
         {workbook_, table(), u"Data", 2, 5},
         "field PRICE has the type 'money', which is none of 字符型, 数值型 and 日期型",
         0,
         false},
        {"an end row above the start row",
         map_,
         {workbook_, table(), u"Data", 5, 4},
         "the end row 4 lies outside the start row 5 to row 1048576",
         0,
         false},
        {"a table path with a double quote",
         map_,
         {workbook_, table() + "\"x", u"Data", 2, 5},
         "the table path " + table() + "\"x holds a double quote",
         0,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(table());
        ImportRun import(c.settings, c.map);
        RecordingEvents events;
        const ImportResult result = import.run(events);
        EXPECT_EQ(result.outcome, ImportOutcome::failed);
        EXPECT_EQ(CodePage::utf16_to_utf8(result.message).substr(0, c.message.size()), c.message)
            << CodePage::utf16_to_utf8(result.message);
        EXPECT_EQ(result.count, c.count);
        EXPECT_EQ(fs::exists(table()), c.table_made);
    }

    // A failure after some rows: those rows stay in the table.
    RecordingEvents events;
    ImportRun import({workbook_, table(), u"Data", 2, 5},
                     {entry(1, "NAME", FieldKind::character, "2")});  // O'Brien in row 3 is longer
    const ImportResult result = import.run(events);
    EXPECT_EQ(result.outcome, ImportOutcome::failed);
    EXPECT_EQ(result.count, 1);
    EXPECT_EQ(read_table(table()).records, (Records{{"R2"}}));
}
