// xls2dbf task run end to end on workbooks written by python3-openpyxl and python3-xlwt, the
// tables read by python3-dbfread and shapelib's dbfdump: fields in statement order with the types
// C, N and D, the values of every kind, a sheet taller than 65536 rows, and Ctrl-C stopping a run.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "interop_support.h"
#include "platform/code_page.h"
#include "support/test_support.h"

using interop::dbfread;
using interop::xls2dbf;
using test_support::run_command;
using test_support::shell_quote;
using test_support::TempDir;

namespace fs = std::filesystem;

namespace {

// The workbooks, made once for all tests.
const fs::path& workbooks() {
    return interop::folder_made_by(interop::script("make_task_workbooks.py"));
}

// A data folder holding the tasks of these tests, saved as taskwell saves them (GBK, CR LF).
class TaskFolder {
public:
    TaskFolder() {
        fs::create_directories(dir_ / "Task");
        save("people.tsk",
             u"NAME|Y|NAME|字符型|10||1|\r\nPRICE|Y|PRICE|数值型|10|2|2|\r\n"
             u"BORN|Y|BORN|日期型|8||3|\r\nNOTE|N|NOTE|字符型|20||4|\r\n");
        save("tall.tsk", u"N|Y|N|数值型|10|0|1|\r\n");
        save("big.tsk", u"NAME|Y|NAME|字符型|12||1|\r\nN|Y|N|数值型|10|0|2|\r\n");
    }
    void save(const std::string& name, std::u16string_view lines) {
        test_support::write_file(dir_ / "Task" / name, CodePage::from_utf16(lines, 936));
    }
    // A shell command line running xls2dbf with this data folder.
    std::string command(const std::string& args) const {
        return "SHEETWELL_DATA_DIR=" + shell_quote(dir_.path().string()) + " " + xls2dbf() + " " +
               args;
    }
    fs::path operator/(const std::string& name) const { return dir_ / name; }

private:
    TempDir dir_;
};

std::string summary_line(long long count) {
    return "本次共导入 " + std::to_string(count) + " 条记录, 耗时：";
}

class TaskPeople : public ::testing::TestWithParam<const char*> {};

}  // namespace

TEST_P(TaskPeople, DbfreadReadsTheFieldsInStatementOrderAndTheValues) {
    TaskFolder tasks;
    const fs::path out = tasks / "people.dbf";
    auto r = run_command(tasks.command("task run people " +
                                       shell_quote((workbooks() / GetParam()).string()) + " " +
                                       shell_quote(out.string()) + " --sheet 人员"));
    ASSERT_EQ(r.exit_code, 0) << r.output;
    EXPECT_EQ(r.output.substr(0, summary_line(5).size()), summary_line(5)) << r.output;
    EXPECT_EQ(dbfread(out),
              "records 5 end 0x1A\n"
              "field NAME C 10 0\n"
              "field PRICE N 10 2\n"
              "field BORN D 8 0\n"
              "\"O'Brien\"|12.5|datetime.date(2005, 3, 1)\n"
              "'张三'|8500.5|datetime.date(1945, 12, 31)\n"
              "'Smith'|None|datetime.date(2022, 9, 9)\n"
              "'李四'|7.0|None\n"
              "'Last'|-3.25|datetime.date(2029, 1, 1)\n");

    auto dump = run_command("dbfdump -r -m " + shell_quote(out.string()) + " 2>&1");
    ASSERT_EQ(dump.exit_code, 0) << dump.output;
    for (const char* value : {"NAME: O'Brien", "PRICE: 12.50", "BORN: 20050301", "BORN: 19451231",
                              "PRICE: -3.25", "BORN: 20290101"})
        EXPECT_NE(dump.output.find(value), std::string::npos) << value << "\n" << dump.output;
}

INSTANTIATE_TEST_SUITE_P(Writers, TaskPeople, ::testing::Values("people.xlsx", "people.xls"));

// End row 0 runs to the sheet's last row, beyond 65536, and to no row past it.
TEST(TaskInterop, RunsToTheLastRowOfATallSheet) {
    TaskFolder tasks;
    const fs::path out = tasks / "tall.dbf";
    auto r = run_command(tasks.command("task run tall.tsk " +
                                       shell_quote((workbooks() / "tall.xlsx").string()) + " " +
                                       shell_quote(out.string())));
    ASSERT_EQ(r.exit_code, 0) << r.output;
    EXPECT_EQ(r.output.substr(0, summary_line(70000).size()), summary_line(70000));
    auto check = run_command("/usr/bin/python3 -c " +
                             shell_quote("import sys; from dbfread import DBF; "
                                         "v = [r['N'] for r in DBF(sys.argv[1])]; "
                                         "print(len(v), v[0], v[-1], v == list(range(1, 70001)))") +
                             " " + shell_quote(out.string()));
    EXPECT_EQ(check.output, "70000 1 70000 True\n");
}

// Ctrl-C while the run goes on: the summary says the run stopped and how many rows the table
// holds, which replaces the old one whole. The 60,000 rows go by in a few hundredths of a second,
// so the interrupt comes a little later on each try until it falls among the rows.
TEST(TaskInterop, InterruptStopsTheRunWithItsSummary) {
    TaskFolder tasks;
    const fs::path out = tasks / "big.dbf";
    const std::string run =
        tasks.command("task run big " + shell_quote((workbooks() / "big.xls").string()) + " " +
                      shell_quote(out.string()));
    // The new table beside OUT holds its header once the run has created it. With job control
    // on, the run is not started with SIGINT ignored, as a script's background jobs are.
    const std::string filling = shell_quote((tasks / "").string()) + ".big.dbf.??????.tmp";
    const std::string lead = "导入已停止，表中有 ";
    for (const char* delay : {"0", "0.002", "0.005", "0.01", "0.015", "0.02", "0.03", "0.05"}) {
        SCOPED_TRACE(delay);
        std::error_code ec;
        fs::remove(out, ec);
        auto r = run_command("bash -c " +
                             shell_quote("set -m; shopt -s nullglob; " + run +
                                         " & pid=$!; until t=(" + filling +
                                         "); [ -s \"${t[0]}\" ] || ! kill -0 $pid 2>/dev/null; "
                                         "do :; done; sleep " +
                                         delay + "; kill -INT $pid; wait $pid; echo \"exit $?\"") +
                             " 2>&1");
        const std::size_t at = r.output.find(lead);
        if (at == std::string::npos) continue;  // stopped before its first row, or done before
        ASSERT_NE(r.output.find("exit 3"), std::string::npos) << r.output;
        const long long count = std::stoll(r.output.substr(at + lead.size()));
        EXPECT_LT(count, 60000);
        auto check = run_command(
            "/usr/bin/python3 -c " +
            shell_quote("import sys; from dbfread import DBF; "
                        "r = list(DBF(sys.argv[1])); "
                        "print(len(r), all(x['N'] == i + 1 for i, x in enumerate(r)))") +
            " " + shell_quote(out.string()));
        EXPECT_EQ(check.output, std::to_string(count) + " True\n");
        return;
    }
    ADD_FAILURE() << "no interrupt fell among the rows";
}
