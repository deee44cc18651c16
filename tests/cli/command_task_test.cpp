// xls2dbf task list, show and run: the tasks of the data folder, the names with or without
// ".tsk", argument checks and the failures of a run (exit codes 0, 1 and 2).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/test_support.h"

using test_support::run_command;
using test_support::shell_quote;
using test_support::TempDir;

namespace fs = std::filesystem;

namespace {

// A data folder with two tasks saved as taskwell saves them (GBK, CR LF).
class TaskFolder {
public:
    TaskFolder() {
        fs::create_directories(dir_ / "Task");
        // NAME|Y|NAME|字符型|10||1|  and  N|N|N|数值型|10|2|2|  in GBK
        test_support::write_file(dir_ / "Task" / "abc.tsk",
                                 std::string("NAME|Y|NAME|\xD7\xD6\xB7\xFB\xD0\xCD|10||1|\r\n"
                                             "N|N|N|\xCA\xFD\xD6\xB5\xD0\xCD|10|2|2|\r\n"));
        test_support::write_file(dir_ / "Task" / "bad.tsk", std::string("A|Y|A\r\n"));
        test_support::write_file(dir_ / "Task" / ".hidden.tsk", std::string());
    }
    test_support::CommandResult xls2dbf(const std::string& args) const {
        return run_command("SHEETWELL_DATA_DIR=" + shell_quote(dir_.path().string()) + " " +
                           shell_quote((test_support::binary_dir() / "src/cli/xls2dbf").string()) +
                           " " + args + " 2>&1");
    }
    fs::path operator/(const std::string& name) const { return dir_ / name; }

private:
    TempDir dir_;
};

}  // namespace

TEST(CommandTask, ListsAndShowsTheTasksOfTheDataFolder) {
    TaskFolder tasks;
    auto list = tasks.xls2dbf("task list");
    EXPECT_EQ(list.exit_code, 0);
    EXPECT_EQ(list.output, "abc.tsk\nbad.tsk\n");
    for (const char* name : {"abc", "abc.tsk"}) {
        auto show = tasks.xls2dbf(std::string("task show ") + name);
        EXPECT_EQ(show.exit_code, 0) << name;
        EXPECT_EQ(show.output, "1\tY\tNAME\t字符型\t10\t\tNAME\n2\tN\tN\t数值型\t10\t2\tN\n")
            << name;
    }
}

TEST(CommandTask, FailuresExitOneWithTheReason) {
    TaskFolder tasks;
    struct Case {
        std::string args;
        std::string message;
    };
    const std::string out = shell_quote((tasks / "out.dbf").string());
    const Case cases[] = {
        {"task show nothing", "xls2dbf task show: cannot open " +
                                  (tasks / "Task" / "nothing.tsk").string() + ": No such file"},
        {"task show bad", "xls2dbf task show: task file bad.tsk, line 1: 3 pieces"},
        {"task run nothing a.xls " + out,
         "xls2dbf task run: cannot open " + (tasks / "Task" / "nothing.tsk").string()},
        {"task run abc " + shell_quote((tasks / "missing.xls").string()) + " " + out,
         "xls2dbf task run: 打开Excel文件时发生异常.\ncannot open workbook"},
    };
    for (const Case& c : cases) {
        auto r = tasks.xls2dbf(c.args);
        EXPECT_EQ(r.exit_code, 1) << c.args << "\n" << r.output;
        EXPECT_EQ(r.output.substr(0, c.message.size()), c.message) << r.output;
    }
    // The run created the table before the workbook failed to open; it stays, empty.
    EXPECT_TRUE(fs::exists(tasks / "out.dbf"));
}

TEST(CommandTask, BadArgumentsExitWithUsage) {
    TaskFolder tasks;
    for (const char* args :
         {"task", "task bogus", "task show", "task list extra", "task run abc a.xls",
          "task run abc a.xls o.dbf --start-row 0", "task run abc a.xls o.dbf --start-row x",
          "task run abc a.xls o.dbf --end-row 1048577",
          "task run abc a.xls o.dbf --start-row 5 --end-row 4",
          "task run abc a.xls o.dbf --rows 1:2"}) {
        auto r = tasks.xls2dbf(args);
        EXPECT_EQ(r.exit_code, 2) << args << "\n" << r.output;
        EXPECT_NE(r.output.find("usage: xls2dbf task"), std::string::npos) << args << r.output;
    }
    auto help = tasks.xls2dbf("task run --help");
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_NE(help.output.find("usage: xls2dbf task run NAME WORKBOOK OUT.dbf"), std::string::npos);
}
