// An interrupted conversion leaves nothing behind: SIGINT removes the temporary table beside OUT
// and the private working folder, and OUT keeps what it held. Working folders of runs that were
// killed outright are removed by the next run.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/test_support.h"
#include "xlsx/package_builder.h"

extern char** environ;

using test_support::names_in;
using test_support::TempDir;

namespace fs = std::filesystem;

namespace {

const std::string kOld = "the table OUT held before\n";

fs::path xls2dbf() {
    return test_support::binary_dir() / "src/cli/xls2dbf";
}

// A workbook of `rows` rows of four numbers: big enough that converting it takes a while.
void write_number_workbook(const fs::path& path, int rows) {
    std::string xml;
    xml.reserve(static_cast<std::size_t>(rows) * 120);
    for (int r = 1; r <= rows; ++r) {
        const std::string n = std::to_string(r);
        xml += "<row r=\"" + n + "\">";
        for (const char* col : {"A", "B", "C", "D"})
            xml += std::string("<c r=\"") + col + n + "\"><v>" + n + "." +
                   std::to_string(col[0] % 7) + "</v></c>";
        xml += "</row>";
    }
    test_support::write_file(path, make_package({SheetFixture("Sheet1", worksheet(xml))}));
}

// Starts xls2dbf with the arguments and TMPDIR set to `temporary`; its process id.
pid_t start(const std::vector<std::string>& args, const fs::path& temporary) {
    std::vector<std::string> env_text;
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind("TMPDIR=", 0) != 0) env_text.emplace_back(*e);
    env_text.push_back("TMPDIR=" + temporary.string());
    std::vector<char*> env;
    for (auto& e : env_text)
        env.push_back(e.data());
    env.push_back(nullptr);
    std::vector<std::string> argv_text{xls2dbf().string()};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argv_text)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), env.data()) != 0) return -1;
    return pid;
}

std::string text_of(const fs::path& path) {
    const auto bytes = test_support::read_file(path);
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace

TEST(CommandInterrupt, SigintRemovesTheTemporaryTableAndTheWorkingFolder) {
    TempDir dir;
    const fs::path temporary = dir / "tmp";
    const fs::path out = dir / "out";
    fs::create_directories(temporary);
    fs::create_directories(out);
    const fs::path book = dir / "big.xlsx";
    write_number_workbook(book, 300000);
    test_support::write_file(out / "t.dbf", kOld);

    const pid_t pid = start({"convert", book.string(), (out / "t.dbf").string()}, temporary);
    ASSERT_GT(pid, 0);
    // Interrupt once the working folder exists: the records are being written then.
    bool working = false;
    int status = 0;
    bool ended = false;
    for (int i = 0; i < 12000 && !working && !ended; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // OUT, its new table and the claim of its one writer.
        working = !fs::is_empty(temporary) && names_in(out).size() == 3;
        ended = waitpid(pid, &status, WNOHANG) == pid;
    }
    ASSERT_FALSE(ended) << "the conversion ended before it could be interrupted";
    ASSERT_TRUE(working) << "no working folder and temporary table appeared";
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(kill(pid, SIGINT), 0);
    ASSERT_EQ(waitpid(pid, &status, 0), pid);

    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << "status " << status;
    EXPECT_TRUE(fs::is_empty(temporary)) << names_in(temporary).front();
    EXPECT_EQ(names_in(out), std::vector<std::string>{"t.dbf"});
    EXPECT_EQ(text_of(out / "t.dbf"), kOld);
}

TEST(CommandInterrupt, NextRunRemovesWorkingFoldersOfDeadRunsOnly) {
    TempDir dir;
    const fs::path temporary = dir / "tmp";
    fs::create_directories(temporary);
    // A process id that no longer runs: a child that has ended and been waited for.
    const pid_t dead = fork();
    if (dead == 0) _exit(0);
    ASSERT_GT(dead, 0);
    waitpid(dead, nullptr, 0);
    const fs::path stale = temporary / ("xls2dbf-" + std::to_string(dead) + "-AbC123");
    const fs::path alive = temporary / ("xls2dbf-" + std::to_string(getpid()) + "-XyZ789");
    const fs::path other = temporary / ("other-" + std::to_string(dead) + "-AbC123");
    for (const fs::path& folder : {stale, alive, other}) {
        fs::create_directories(folder);
        test_support::write_file(folder / "~tmpxlsa1d5i9c1.dbf", kOld);
    }

    const fs::path book = dir / "small.xlsx";
    write_number_workbook(book, 3);
    const pid_t pid = start({"convert", book.string(), (dir / "t.dbf").string()}, temporary);
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;

    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(alive / "~tmpxlsa1d5i9c1.dbf"));
    EXPECT_TRUE(fs::exists(other / "~tmpxlsa1d5i9c1.dbf"));
    EXPECT_EQ(names_in(temporary).size(), 2u);
}

// A table going to a pipe whose reader stops early: SIGPIPE ends the run as it would, and the
// working folder the table was built in goes with it.
TEST(CommandInterrupt, ReaderThatStopsEarlyLeavesNoWorkingFolder) {
    TempDir dir;
    const fs::path temporary = dir / "tmp";
    fs::create_directories(temporary);
    const fs::path book = dir / "book.xlsx";
    // A table of several hundred kilobytes, more than a pipe holds.
    write_number_workbook(book, 5000);
    const std::string convert = "TMPDIR=" + test_support::shell_quote(temporary.string()) + " " +
                                test_support::shell_quote(xls2dbf().string()) + " convert " +
                                test_support::shell_quote(book.string()) + " -";
    // The outer subshell collects what the inner one prints on stderr.
    auto result = test_support::run_command("( ( " + convert +
                                            "; echo \"exit $?\" >&2 ) | head -c 10 > /dev/null )");
    EXPECT_NE(result.output.find("exit 141"), std::string::npos) << result.output;
    EXPECT_TRUE(fs::is_empty(temporary)) << names_in(temporary).front();
}
