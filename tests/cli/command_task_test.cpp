// xls2dbf task list, show and run: the tasks of the data folder, the names with or without
// ".tsk", argument checks and the failures of a run (exit codes 0, 1, 2 and 3); real processes
// on one table: a second run refused, a killed run leaving the old table, a stopped run keeping
// its rows.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/test_support.h"
#include "xlsx/package_builder.h"

extern char** environ;

using test_support::names_in;
using test_support::run_command;
using test_support::shell_quote;
using test_support::TempDir;

namespace fs = std::filesystem;

namespace {

// The rows of the big workbook: enough that a run is still under way when a test acts on it.
constexpr int kBigRows = 600000;

// A data folder with tasks saved as taskwell saves them (GBK, CR LF).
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
        // A|Y|A|数值型|10||1|  and  B|Y|B|字符型|10||2|: the columns of the big workbook; the
        // empty decimals mean none.
        test_support::write_file(dir_ / "Task" / "num.tsk",
                                 std::string("A|Y|A|\xCA\xFD\xD6\xB5\xD0\xCD|10||1|\r\n"
                                             "B|Y|B|\xD7\xD6\xB7\xFB\xD0\xCD|10||2|\r\n"));
    }
    test_support::CommandResult xls2dbf(const std::string& args) const {
        return run_command("SHEETWELL_DATA_DIR=" + shell_quote(dir_.path().string()) + " " +
                           test_support::xls2dbf() + " " + args + " 2>&1");
    }
    // Starts xls2dbf with the arguments, its output going to `log`; its process id.
    pid_t start(const std::vector<std::string>& args, const fs::path& log) const {
        std::vector<std::string> env_text;
        for (char** e = environ; *e; ++e)
            if (std::string(*e).rfind("SHEETWELL_DATA_DIR=", 0) != 0) env_text.emplace_back(*e);
        env_text.push_back("SHEETWELL_DATA_DIR=" + dir_.path().string());
        std::vector<char*> env;
        for (auto& e : env_text)
            env.push_back(e.data());
        env.push_back(nullptr);
        std::vector<std::string> argv_text{
            (test_support::binary_dir() / "src/cli/xls2dbf").string()};
        argv_text.insert(argv_text.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : argv_text)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_adddup2(&files, 1, 2);
        pid_t pid = -1;
        const int failed = posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), env.data());
        posix_spawn_file_actions_destroy(&files);
        return failed == 0 ? pid : -1;
    }
    fs::path operator/(const std::string& name) const { return dir_ / name; }

private:
    TempDir dir_;
};

// Numbers in column A and texts x1, x2, ... in column B, one row each.
const fs::path& big_workbook() {
    static const TempDir folder;
    static const fs::path path = [] {
        std::string xml;
        xml.reserve(static_cast<std::size_t>(kBigRows) * 90);
        for (int r = 1; r <= kBigRows; ++r) {
            const std::string n = std::to_string(r);
            xml += "<row r=\"" + n + "\"><c r=\"A" + n + "\"><v>" + n + "</v></c><c r=\"B" + n +
                   "\" t=\"inlineStr\"><is><t>x" + n + "</t></is></c></row>";
        }
        const fs::path file = folder / "big.xlsx";
        test_support::write_file(file, make_package({SheetFixture("Data", worksheet(xml))}));
        return file;
    }();
    return path;
}

std::string text_of(const fs::path& path) {
    const auto bytes = test_support::read_file(path);
    return std::string(bytes.begin(), bytes.end());
}

// The records a table holds, as xls2dbf dump counts them.
long long record_count(const fs::path& table) {
    const auto dump = run_command(test_support::xls2dbf() + " dump " + shell_quote(table.string()) +
                                  " --limit 0");
    const std::size_t at = dump.output.find("records: ");
    if (dump.exit_code != 0 || at == std::string::npos) return -1;
    return std::stoll(dump.output.substr(at + 9));
}

// The new table a run is filling beside `table`, once it holds the table's header (the workbook is
// open and rows are going in then).
std::optional<fs::path> table_being_filled(const fs::path& table) {
    const std::string lead = "." + table.filename().string() + ".";
    for (const std::string& name : names_in(table.parent_path())) {
        const fs::path path = table.parent_path() / name;
        if (name.rfind(lead, 0) == 0 && name.ends_with(".tmp") && fs::file_size(path) > 0)
            return path;
    }
    return std::nullopt;
}

// Waits until `ready` holds or the process ends; false when it ended first.
template <typename Ready>
bool wait_while_running(pid_t pid, Ready&& ready) {
    for (int i = 0; i < 12000; ++i) {
        if (ready()) return true;
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// Starts a run of the big workbook into `out` and waits until it fills the new table; its process
// id, or -1 when it never got there.
pid_t start_filling(const TaskFolder& tasks, const fs::path& out) {
    const pid_t run = tasks.start(
        {"task", "run", "num", big_workbook().string(), out.string(), "--start-row", "1"},
        tasks / "run.log");
    if (run > 0 && wait_while_running(run, [&] { return table_being_filled(out).has_value(); }))
        return run;
    ADD_FAILURE() << "the run did not get to its rows: " << text_of(tasks / "run.log");
    return -1;
}

int exit_code_of(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

}  // namespace

TEST(CommandTask, ListsAndShowsTheTasksOfTheDataFolder) {
    TaskFolder tasks;
    auto list = tasks.xls2dbf("task list");
    EXPECT_EQ(list.exit_code, 0);
    EXPECT_EQ(list.output, "abc.tsk\nbad.tsk\nnum.tsk\n");
    for (const char* name : {"abc", "abc.tsk"}) {
        auto show = tasks.xls2dbf(std::string("task show ") + name);
        EXPECT_EQ(show.exit_code, 0) << name;
        EXPECT_EQ(show.output, "1\tY\tNAME\t字符型\t10\t\tNAME\n2\tN\tN\t数值型\t10\t2\tN\n")
            << name;
    }
}

// Failures exit 1 with the reason in Chinese; none of them touches OUT, the workbook or a folder
// named as OUT.
TEST(CommandTask, FailuresExitOneWithTheReason) {
    TaskFolder tasks;
    fs::create_directories(tasks / "out");
    const fs::path out = tasks / "out" / "out.dbf";
    test_support::write_file(out, std::string("the old table"));
    const fs::path book = tasks / "book.xlsx";
    test_support::write_file(
        book, make_package({SheetFixture(
                  "Data", worksheet("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>"))}));
    const auto book_bytes = test_support::read_file(book);
    fs::create_symlink(book, tasks / "link.dbf");
    fs::create_directory(tasks / "x.dbf");
    const std::string password_book =
        (test_support::corpus_dir() / "xls" / "poi_password.xls").string();
    struct Case {
        std::string args;
        std::string message;
    };
    const std::string q_out = shell_quote(out.string());
    const std::string q_book = shell_quote(book.string());
    const Case cases[] = {
        {"task show nothing", "xls2dbf task show: cannot open " +
                                  (tasks / "Task" / "nothing.tsk").string() + ": No such file"},
        {"task show bad", "xls2dbf task show: task file bad.tsk, line 1: 3 pieces"},
        {"task run nothing a.xls " + q_out,
         "xls2dbf task run: cannot open " + (tasks / "Task" / "nothing.tsk").string()},
        {"task run abc " + shell_quote((tasks / "missing.xls").string()) + " " + q_out,
         "xls2dbf task run: 找不到工作簿 " + (tasks / "missing.xls").string() + "，请检查文件名\n" +
             "表文件没有改动。"},
        {"task run abc " + q_book + " " + q_book,
         "xls2dbf task run: " + book.string() + " 就是要读取的工作簿，请给表另取一个文件名"},
        {"task run abc " + q_book + " " + shell_quote((tasks / "link.dbf").string()),
         "xls2dbf task run: " + (tasks / "link.dbf").string() + " 就是要读取的工作簿"},
        {"task run abc " + q_book + " " + shell_quote((tasks / "x.dbf").string()),
         "xls2dbf task run: " + (tasks / "x.dbf").string() + " 是一个文件夹，请指定一个表文件"},
        {"task run abc " + shell_quote(password_book) + " " + q_out,
         "xls2dbf task run: 工作簿 " + password_book + " 有密码保护，请给出它的密码"},
        {"task run abc " + shell_quote(password_book) + " " + q_out + " --password nope",
         "xls2dbf task run: 工作簿 " + password_book + " 的密码不正确"},
    };
    for (const Case& c : cases) {
        auto r = tasks.xls2dbf(c.args);
        EXPECT_EQ(r.exit_code, 1) << c.args << "\n" << r.output;
        EXPECT_EQ(r.output.substr(0, c.message.size()), c.message) << r.output;
    }
    EXPECT_EQ(text_of(out), "the old table");
    EXPECT_EQ(names_in(tasks / "out"), std::vector<std::string>{"out.dbf"});
    EXPECT_TRUE(test_support::bytes_equal(book_bytes, test_support::read_file(book)));
    EXPECT_TRUE(fs::is_symlink(tasks / "link.dbf"));
    EXPECT_TRUE(fs::is_directory(tasks / "x.dbf"));

    // With its password the protected workbook runs.
    auto r = tasks.xls2dbf("task run abc " + shell_quote(password_book) + " " + q_out +
                           " --password password --start-row 1 --end-row 2");
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_EQ(r.output.rfind("本次共导入 2 条记录, 耗时：", 0), 0u) << r.output;
    EXPECT_EQ(record_count(out), 2);
}

TEST(CommandTask, BadArgumentsExitWithUsage) {
    TaskFolder tasks;
    for (const char* args :
         {"task", "task bogus", "task show", "task list extra", "task run abc a.xls",
          "task run abc a.xls o.dbf --start-row 0", "task run abc a.xls o.dbf --start-row x",
          "task run abc a.xls o.dbf --end-row 1048577",
          "task run abc a.xls o.dbf --start-row 5 --end-row 4",
          "task run abc a.xls o.dbf --rows 1:2", "task run abc a.xls o.dbf --password"}) {
        auto r = tasks.xls2dbf(args);
        EXPECT_EQ(r.exit_code, 2) << args << "\n" << r.output;
        EXPECT_NE(r.output.find("usage: xls2dbf task"), std::string::npos) << args << r.output;
    }
    auto help = tasks.xls2dbf("task run --help");
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_NE(help.output.find("usage: xls2dbf task run NAME WORKBOOK OUT.dbf"), std::string::npos);
}

// Two runs on one table: the second, started while the first fills the table, is refused at once
// and says why; the table holds exactly the first run's records.
TEST(CommandTask, ASecondRunOnATableIsRefusedWhileTheFirstGoesOn) {
    TaskFolder tasks;
    const fs::path out = tasks / "same.dbf";
    const pid_t first = tasks.start(
        {"task", "run", "num", big_workbook().string(), out.string(), "--start-row", "1"},
        tasks / "first.log");
    ASSERT_GT(first, 0);
    // The first run holds the table from its start, before it opens the workbook.
    ASSERT_TRUE(wait_while_running(first, [&] { return fs::exists(tasks / ".same.dbf.lock"); }))
        << text_of(tasks / "first.log");
    const auto second = tasks.xls2dbf("task run num " + shell_quote(big_workbook().string()) + " " +
                                      shell_quote(out.string()) + " --start-row 1 --end-row 10");
    EXPECT_EQ(waitpid(first, nullptr, WNOHANG), 0) << "the first run ended before the second";
    EXPECT_EQ(second.exit_code, 1) << second.output;
    EXPECT_EQ(second.output, "xls2dbf task run: 表 " + out.string() +
                                 " 正在被另一个导入或其他程序使用，本次导入没有执行；请等它结束后再"
                                 "试\n表文件没有改动。\n");

    EXPECT_EQ(exit_code_of(first), 0) << text_of(tasks / "first.log");
    EXPECT_EQ(text_of(tasks / "first.log").rfind("本次共导入 600000 条记录", 0), 0u);
    EXPECT_EQ(record_count(out), kBigRows);
    const auto last = run_command(test_support::xls2dbf() + " dump " + shell_quote(out.string()));
    EXPECT_NE(last.output.find("x600000"), std::string::npos);
}

// SIGKILL in the middle of a run: the old table is there byte for byte; the next run removes what
// the killed one left.
TEST(CommandTask, AKilledRunLeavesTheOldTableAndTheNextRunNoLeftovers) {
    TaskFolder tasks;
    fs::create_directories(tasks / "out");
    const fs::path out = tasks / "out" / "t.dbf";
    const std::string q_book = shell_quote(big_workbook().string());
    ASSERT_EQ(tasks
                  .xls2dbf("task run num " + q_book + " " + shell_quote(out.string()) +
                           " --start-row 1 --end-row 5")
                  .exit_code,
              0);
    const auto old_table = test_support::read_file(out);

    const pid_t run = start_filling(tasks, out);
    ASSERT_GT(run, 0);
    ASSERT_EQ(kill(run, SIGKILL), 0);
    waitpid(run, nullptr, 0);
    EXPECT_TRUE(test_support::bytes_equal(old_table, test_support::read_file(out)));
    EXPECT_GT(names_in(tasks / "out").size(), 1u);  // what the killed run left

    const auto next = tasks.xls2dbf("task run num " + q_book + " " + shell_quote(out.string()) +
                                    " --start-row 1 --end-row 3");
    EXPECT_EQ(next.exit_code, 0) << next.output;
    EXPECT_EQ(names_in(tasks / "out"), std::vector<std::string>{"t.dbf"});
    EXPECT_EQ(record_count(out), 3);
}

// Ctrl-C and SIGTERM stop after the current row: the table with the rows so far replaces the old
// one, and the summary and the exit code say the run was stopped.
TEST(CommandTask, SignalsStopTheRunAndKeepTheRowsSoFar) {
    for (const int signal_number : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal_number);
        TaskFolder tasks;
        const fs::path out = tasks / "t.dbf";
        test_support::write_file(out, std::string("the old table"));
        const pid_t run = start_filling(tasks, out);
        ASSERT_GT(run, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ASSERT_EQ(kill(run, signal_number), 0);
        EXPECT_EQ(exit_code_of(run), 3) << text_of(tasks / "run.log");

        const std::string log = text_of(tasks / "run.log");
        const std::string lead = "导入已停止，表中有 ";
        ASSERT_EQ(log.rfind(lead, 0), 0u) << log;
        const long long count = std::stoll(log.substr(lead.size()));
        EXPECT_GT(count, 0);
        EXPECT_LT(count, kBigRows);
        EXPECT_NE(log.find(" 条记录, 耗时："), std::string::npos) << log;
        EXPECT_EQ(record_count(out), count);
        EXPECT_EQ(names_in(tasks / ""), (std::vector<std::string>{"Task", "run.log", "t.dbf"}));
    }
}
