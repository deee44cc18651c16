// The import run on a workbook file: the statements it sends, the records they leave, progress,
// stopping, the end conditions, the old table kept until the run ends, one run per table and the
// failures in the user's words.
#include "batch/import_run.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "batch/mapping_check.h"
#include "batch_fixture.h"
#include "platform/code_page.h"
#include "platform/date_time.h"
#include "platform/regional_settings.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
using batch_test::entry;
using batch_test::read_table;
using batch_test::TableField;
using test_support::names_in;
using test_support::TempDir;
using Records = std::vector<std::vector<std::string>>;

namespace {

class RecordingEvents : public ImportEvents {
public:
    ImportRun* run = nullptr;
    int stop_in_row = 0;  // the row in whose turn the stop button is pressed
    int row = 0;
    std::vector<std::string> statements;
    std::map<int, int> progress_after_row;      // row -> percent told after it
    std::function<void(int next_row)> between;  // what else happens between rows

    void between_rows() override {
        if (row + 1 == stop_in_row || (row == 0 && stop_in_row == -1)) run->stop();
        if (between) between(row == 0 ? 0 : row + 1);
    }
    void row_started(int r) override { row = r; }
    void progress(int percent) override { progress_after_row[row] = percent; }
    void statement(std::string_view sql) override { statements.emplace_back(sql); }
};

double date(int y, int m, int d) {
    return encode_date_time({y, m, d});
}

std::string utf8(const std::u16string& text) {
    return CodePage::utf16_to_utf8(text);
}

// The table path a statement names.
std::string statement_table(const std::string& statement) {
    const std::size_t open = statement.find('"');
    return statement.substr(open + 1, statement.find('"', open + 1) - open - 1);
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
        book.put_text(data, 3, 5, u"1,2");  // a number with a comma, in a column of its own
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
    // An old table at the output, made by an earlier run of rows 10 and 11.
    std::vector<std::uint8_t> make_old_table() {
        RecordingEvents events;
        EXPECT_EQ(run(10, 11, events).outcome, ImportOutcome::completed);
        return test_support::read_file(table());
    }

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
    return utf8(import_summary_text(count, u""));
}

}  // namespace

// The statements name the new table beside the old one, which takes the table's name at the end.
TEST_F(ImportRunTest, SendsTheStatementsOfTheMappingInItsOrder) {
    RecordingEvents events;
    const ImportResult result = run(3, 3, events);
    ASSERT_EQ(result.outcome, ImportOutcome::completed) << utf8(result.message);
    ASSERT_EQ(events.statements.size(), 2u);
    const std::string path = statement_table(events.statements[0]);
    EXPECT_EQ(fs::path(path).parent_path(), dir_.path());
    EXPECT_EQ(fs::path(path).filename().string().rfind(".out.dbf.", 0), 0u) << path;
    EXPECT_EQ(events.statements,
              (std::vector<std::string>{
                  "create table \"" + path + "\" (NAME char(10),PRICE numeric(10, 2),BORN date)",
                  "INSERT INTO \"" + path + "\" VALUES ('O''Brien',12.5,'03/01/2005')"}));
    EXPECT_TRUE(result.table_replaced);
    EXPECT_EQ(read_table(table()).fields,
              (std::vector<TableField>{
                  {"NAME", 'C', 10, 0}, {"PRICE", 'N', 10, 2}, {"BORN", 'D', 8, 0}}));
    EXPECT_EQ(names_in(dir_.path()), (std::vector<std::string>{"book.xls", "out.dbf"}));
}

// The end conditions, the progress and the summary count, case by case; a finished run's bar
// ends at 100.
TEST_F(ImportRunTest, RunsFromTheStartRowToTheEndRowOrTheLastUsedRow) {
    struct Case {
        int start_row;
        int end_row;
        long long count;
        std::map<int, int> progress;
    };
    const Case cases[] = {
        {2, 2, 1, {{2, 100}}},
        {2, 11, 10, {{2, 10}, {3, 20}, {6, 50}, {10, 90}, {11, 100}}},  // after row 6: 50
        {2, 0, 10, {{6, 50}, {11, 100}}},  // to the used range's last row
        {9, 0, 3, {{9, 33}, {10, 66}, {11, 100}}},
        {11, 0, 1, {{11, 100}}},
        {12, 0, 0, {}},                      // nothing below the data: an empty table
        {10, 13, 4, {{12, 75}, {13, 100}}},  // past the data when asked
    };
    for (const Case& c : cases) {
        RecordingEvents events;
        const ImportResult result = run(c.start_row, c.end_row, events);
        SCOPED_TRACE(std::to_string(c.start_row) + " to " + std::to_string(c.end_row));
        EXPECT_EQ(result.outcome, ImportOutcome::completed);
        EXPECT_EQ(result.count, c.count);
        EXPECT_EQ(utf8(result.message).substr(0, summary(c.count).size()), summary(c.count));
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

TEST_F(ImportRunTest, EmptyCellsGiveEmptyTextOrNullAndEmptyDecimalsMeanNone) {
    RecordingEvents events;
    std::vector<RecTaskwell> map = map_;
    map[2].Decimals = "";
    ASSERT_EQ(run(6, 8, events, map).outcome, ImportOutcome::completed);
    const std::string path = statement_table(events.statements[0]);
    EXPECT_EQ(events.statements[0],
              "create table \"" + path + "\" (NAME char(10),PRICE numeric(10, 0),BORN date)");
    const std::string insert = "INSERT INTO \"" + path + "\" VALUES (";
    EXPECT_EQ(events.statements[1], insert + "'',9,'01/06/2006')");
    EXPECT_EQ(events.statements[2], insert + "'R7',null,'01/07/2007')");
    EXPECT_EQ(events.statements[3], insert + "'R8',12,null)");
    EXPECT_EQ(read_table(table()).records,
              (Records{{"", "9", "20060106"}, {"R7", "", "20070107"}, {"R8", "12", ""}}));
}

// Date cells go by their value; date texts by the regional short date format; numbers by the
// regional decimal separator, written back with ".".
TEST_F(ImportRunTest, DatesCarryFourDigitYearsAndNumbersAPoint) {
    RegionalSettings regional;
    regional.short_date_format = "yy-M-d";  // a date cell's text would not tell 1945 from 2045
    regional.decimal_separator = ',';
    ScopedRegionalSettings with_dashes(regional);
    RecordingEvents events;
    ASSERT_EQ(run(4, 5, events).outcome, ImportOutcome::completed);
    const std::string insert =
        "INSERT INTO \"" + statement_table(events.statements[0]) + "\" VALUES (";
    EXPECT_EQ(events.statements[1], insert + "'R4',6,'12/31/1945')");
    EXPECT_EQ(events.statements[2], insert + "'R5',7.5,'03/01/2005')");
    EXPECT_EQ(read_table(table()).records, rows(4, 2));
}

// A stop takes effect after the row under way; the summary says it was stopped and what the
// table holds, which replaces the old one. Stopped before the first row, nothing changes.
TEST_F(ImportRunTest, AStoppedRunSaysSoAndKeepsItsRows) {
    const auto old_table = make_old_table();
    RecordingEvents events;
    events.stop_in_row = 4;  // pressed while row 4 starts: rows 2, 3 and 4 are inserted
    const ImportResult result = run(2, 11, events);
    EXPECT_EQ(result.outcome, ImportOutcome::stopped);
    EXPECT_EQ(result.count, 3);
    EXPECT_TRUE(result.table_replaced);
    const std::string stopped = "导入已停止，表中有 3 条记录, 耗时：";
    EXPECT_EQ(utf8(result.message).substr(0, stopped.size()), stopped) << utf8(result.message);
    EXPECT_EQ(read_table(table()).records, rows(2, 3));

    RecordingEvents before_any;
    before_any.stop_in_row = -1;  // stopped as the first row starts: that row still goes in
    EXPECT_EQ(run(2, 11, before_any).count, 1);

    // Asked to stop before it started (the dialog's stop before its first tick).
    test_support::write_file(table(), old_table);
    ImportRun import({workbook_, table(), u"Data", 2, 11}, map_);
    import.stop();
    RecordingEvents never;
    const ImportResult nothing = import.run(never);
    EXPECT_EQ(nothing.outcome, ImportOutcome::stopped);
    EXPECT_EQ(nothing.count, 0);
    EXPECT_FALSE(nothing.table_replaced);
    EXPECT_EQ(utf8(nothing.message), "导入已停止，没有导入任何记录，表文件没有改动");
    EXPECT_TRUE(never.statements.empty());
    EXPECT_TRUE(test_support::bytes_equal(old_table, test_support::read_file(table())));
    EXPECT_EQ(names_in(dir_.path()), (std::vector<std::string>{"book.xls", "out.dbf"}));
}

// The time spent between rows (the stop question) is not the run's.
TEST_F(ImportRunTest, TheTimeBetweenRowsIsNotCounted) {
    RecordingEvents events;
    events.between = [](int next_row) {
        if (next_row == 3) std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    };
    const ImportResult result = run(2, 4, events);
    ASSERT_EQ(result.outcome, ImportOutcome::completed);
    const std::string message = utf8(result.message);
    const std::string lead = summary(3);
    ASSERT_EQ(message.rfind(lead, 0), 0u) << message;
    // Under a minute the time is the seconds alone.
    EXPECT_LT(std::stod(message.substr(lead.size())), 2.5) << message;
}

// While a run goes on the old table is there, readable, and held: a second run on the same table,
// by its name or another link to it, is refused at once and changes nothing.
TEST_F(ImportRunTest, OneRunHoldsItsTableAndTheOldOneStaysUntilItEnds) {
    const auto old_table = make_old_table();
    fs::create_hard_link(table(), dir_ / "alias.dbf");
    RecordingEvents events;
    std::vector<ImportResult> second;
    events.between = [&](int next_row) {
        if (next_row != 4) return;
        EXPECT_TRUE(test_support::bytes_equal(old_table, test_support::read_file(table())));
        EXPECT_EQ(read_table(table()).records, rows(10, 2));
        for (const fs::path& name : {fs::path(table()), dir_ / "alias.dbf"}) {
            RecordingEvents other;
            ImportRun import({workbook_, name.string(), u"Data", 2, 3}, map_);
            second.push_back(import.run(other));
            EXPECT_TRUE(other.statements.empty());
        }
    };
    const ImportResult result = run(2, 6, events);
    EXPECT_EQ(result.outcome, ImportOutcome::completed);
    EXPECT_EQ(read_table(table()).records, rows(2, 5));
    ASSERT_EQ(second.size(), 2u);
    for (const ImportResult& refused : second) {
        EXPECT_EQ(refused.outcome, ImportOutcome::failed);
        EXPECT_NE(utf8(refused.message).find("正在被另一个导入或其他程序使用，本次导入没有执行"),
                  std::string::npos)
            << utf8(refused.message);
    }
    // The link still names the old table; nothing else is left.
    EXPECT_TRUE(test_support::bytes_equal(old_table, test_support::read_file(dir_ / "alias.dbf")));
    EXPECT_EQ(names_in(dir_.path()),
              (std::vector<std::string>{"alias.dbf", "book.xls", "out.dbf"}));
}

// A failure before the first row leaves the old table byte for byte and nothing beside it; the
// message says what is wrong, where, and what to do, in Chinese.
TEST_F(ImportRunTest, FailuresBeforeTheFirstRowLeaveTheOldTable) {
    std::vector<RecTaskwell> numeric_names = map_;
    numeric_names[0] = entry(1, "NAME", FieldKind::numeric, "10", "0");
    std::vector<RecTaskwell> bad_name = map_;
    bad_name[0].FieldName = "Unit Price";
    std::vector<RecTaskwell> bad_type = map_;
    bad_type[2].FieldType = "money";
    std::vector<RecTaskwell> bad_column = map_;
    bad_column[0].ColNo = 0;
    std::vector<RecTaskwell> none_imported = {
        entry(1, "NAME", FieldKind::character, "10", "", false)};
    std::vector<RecTaskwell> names_as_dates = {entry(1, "NAME", FieldKind::date, "8")};
    struct Case {
        std::string name;
        std::vector<RecTaskwell> map;
        ImportSettings settings;
        std::string message;
    };
    const std::string missing = (dir_ / "missing.xls").string();
    const std::string not_a_workbook = (dir_ / "notes.xls").string();
    test_support::write_file(not_a_workbook, std::string("plain text, no workbook"));
    const std::string password_book =
        (test_support::corpus_dir() / "xls" / "poi_password.xls").string();
    fs::create_directory(dir_ / "folder.dbf");
    const Case cases[] = {
        {"a text in a numeric field",
         numeric_names,
         {workbook_, table(), u"Data", 2, 5},
         "第 2 行第 1 列（字段 NAME）的值 'R2' 不是数字，请改正这个单元格，或把字段类型改为字符型"},
        {"a text that is no date",
         names_as_dates,
         {workbook_, table(), u"Data", 1, 5},
         "第 1 行第 1 列（字段 NAME）的值 'NAME' 不是日期"},
        {"a bad field name",
         bad_name,
         {workbook_, table(), u"Data", 2, 5},
         "任务中 Excel 第 1 列的设置有误：字段名 Unit Price 不可用"},
        {"an unknown type",
         bad_type,
         {workbook_, table(), u"Data", 2, 5},
         "任务中 Excel 第 2 列的设置有误：字段类型 money 无效"},
        {"a column outside the sheet",
         bad_column,
         {workbook_, table(), u"Data", 2, 5},
         "任务中字段 NAME 的 Excel 列号 0 无效"},
        {"no column imported",
         none_imported,
         {workbook_, table(), u"Data", 2, 5},
         "任务中没有要导入的列"},
        {"no such workbook",
         map_,
         {missing, table(), u"Data", 2, 5},
         "找不到工作簿 " + missing + "，请检查文件名"},
        {"no workbook at all",
         map_,
         {not_a_workbook, table(), u"Data", 2, 5},
         "无法打开工作簿 " + not_a_workbook + "：它不是能读取的 Excel 工作簿"},
        {"no password given",
         map_,
         {password_book, table(), u"", 2, 5},
         "工作簿 " + password_book + " 有密码保护，请给出它的密码"},
        {"a wrong password",
         map_,
         {password_book, table(), u"", 2, 5, u"wrong"},
         "工作簿 " + password_book + " 的密码不正确"},
        {"no such sheet",
         map_,
         {workbook_, table(), u"Daten", 2, 5},
         "工作簿 " + workbook_ + " 中没有名为 Daten 的工作表"},
        {"an end row above the start row",
         map_,
         {workbook_, table(), u"Data", 5, 4},
         "结束行 4 不能小于起始行 5"},
        {"a table path with a double quote",
         map_,
         {workbook_, table() + "\"x", u"Data", 2, 5},
         "表的路径 " + table() + "\"x 含有双引号"},
        {"the table is the workbook",
         map_,
         {workbook_, workbook_, u"Data", 2, 5},
         workbook_ + " 就是要读取的工作簿，请给表另取一个文件名"},
        {"a table in a folder that is not there",
         map_,
         {workbook_, (dir_ / "none" / "out.dbf").string(), u"Data", 2, 5},
         "无法在文件夹 " + (dir_ / "none").string() + " 中写入表：文件夹不存在"},
        {"a table without a file name",
         map_,
         {workbook_, dir_.path().string() + "/", u"Data", 2, 5},
         dir_.path().string() + "/ 没有文件名，请指定一个表文件"},
        {"the table is a folder",
         map_,
         {workbook_, (dir_ / "folder.dbf").string(), u"Data", 2, 5},
         (dir_ / "folder.dbf").string() + " 是一个文件夹，请指定一个表文件"},
    };
    const auto old_table = make_old_table();
    const auto workbook = test_support::read_file(workbook_);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImportRun import(c.settings, c.map);
        RecordingEvents events;
        const ImportResult result = import.run(events);
        EXPECT_EQ(result.outcome, ImportOutcome::failed);
        EXPECT_EQ(result.count, 0);
        EXPECT_FALSE(result.table_replaced);
        const std::string message = utf8(result.message);
        EXPECT_EQ(message.substr(0, c.message.size()), c.message) << message;
        EXPECT_NE(message.find("\r\n表文件没有改动。"), std::string::npos) << message;
        // No statement carries a value or a name that was refused.
        for (const std::string& statement : events.statements)
            EXPECT_EQ(statement.rfind("create table", 0), 0u) << statement;
        EXPECT_TRUE(test_support::bytes_equal(old_table, test_support::read_file(table())));
        EXPECT_TRUE(test_support::bytes_equal(workbook, test_support::read_file(workbook_)));
        EXPECT_EQ(names_in(dir_.path()),
                  (std::vector<std::string>{"book.xls", "folder.dbf", "notes.xls", "out.dbf"}));
    }
}

// A failure after some rows: the table with those rows replaces the old one, and the message
// says which cell could not go in and that the rows before it are kept.
TEST_F(ImportRunTest, FailuresAfterRowsKeepThoseRows) {
    std::vector<RecTaskwell> narrow_name = {entry(1, "NAME", FieldKind::character, "2")};
    std::vector<RecTaskwell> narrow_price = {entry(2, "PRICE", FieldKind::numeric, "4", "2")};
    std::vector<RecTaskwell> comma = {entry(1, "NAME", FieldKind::character, "10"),
                                      entry(5, "E", FieldKind::numeric, "10", "1")};
    struct Case {
        std::string name;
        std::vector<RecTaskwell> map;
        std::string message;
        Records kept;
    };
    const Case cases[] = {
        {"a text longer than its field",  // O'Brien in row 3
         narrow_name,
         "第 3 行第 1 列（字段 NAME）的文字有 7 字节，字段宽度只有 2 字节，请加大字段宽度",
         {{"R2"}}},
        {"a number wider than its field",  // 12.5 in row 3 is 12.50
         narrow_price,
         "第 3 行第 2 列（字段 PRICE）的数值 12.5 放不进宽度 4、小数 2 位的字段",
         {{"3.00"}}},
        // 1,2 in row 3 is refused whole, never split into two values.
        {"a number with a comma",
         comma,
         "第 3 行第 5 列（字段 E）的值 '1,2' 不是数字",
         {{"R2", ""}}},
    };
    make_old_table();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingEvents events;
        ImportRun import({workbook_, table(), u"Data", 2, 11}, c.map);
        const ImportResult result = import.run(events);
        EXPECT_EQ(result.outcome, ImportOutcome::failed);
        EXPECT_EQ(result.count, 1);
        EXPECT_TRUE(result.table_replaced);
        const std::string message = utf8(result.message);
        EXPECT_EQ(message.substr(0, c.message.size()), c.message) << message;
        EXPECT_NE(message.find("\r\n出错之前导入的 1 条记录已保存在表中。"), std::string::npos)
            << message;
        for (const std::string& statement : events.statements)
            EXPECT_EQ(statement.find("1,2"), std::string::npos) << statement;
        EXPECT_EQ(read_table(table()).records, c.kept);
        EXPECT_EQ(names_in(dir_.path()), (std::vector<std::string>{"book.xls", "out.dbf"}));
    }
}

// A field name that is no name never reaches a statement: "ID char(10), X" would make two fields.
TEST_F(ImportRunTest, AFieldNameThatIsNoNameIsRefusedBeforeAnyStatement) {
    std::vector<RecTaskwell> map = {entry(1, "ID char(10), X", FieldKind::character, "10")};
    RecordingEvents events;
    const ImportResult result = run(2, 3, events, map);
    EXPECT_EQ(result.outcome, ImportOutcome::failed);
    EXPECT_TRUE(events.statements.empty());
    EXPECT_EQ(utf8(result.message)
                  .rfind("任务中 Excel 第 1 列的设置有误：字段名 ID char(10), X 不可用", 0),
              0u)
        << utf8(result.message);
    EXPECT_FALSE(fs::exists(table()));
}
