// xls2dbf sheets, csv and resave: argument checks and the failures of a workbook that does not
// open.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/test_support.h"

using test_support::run_command;
using test_support::shell_quote;
using test_support::TempDir;
using test_support::xls2dbf;

// The same plain text file must fail in each of the three commands with exit 1 and result code
// -3000.
TEST(CommandWorkbook, FileThatIsNoWorkbookFailsWithItsResultCode) {
    TempDir dir;
    test_support::write_file(dir / "note.txt", std::string("just some text\n"));
    for (const char* command : {" sheets ", " csv ", " resave "}) {
        std::string line = xls2dbf() + command + shell_quote((dir / "note.txt").string());
        // sheets takes only the workbook, so only csv and resave get an output name; the check
        // after the loop shows neither left that output behind.
        if (std::string(command) != " sheets ") line += " " + shell_quote((dir / "out").string());
        auto result = run_command(line);
        EXPECT_EQ(result.exit_code, 1) << command;
        EXPECT_NE(result.output.find("result -3000 (unknown input format)"), std::string::npos)
            << result.output;
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "out"));
}

TEST(CommandWorkbook, BadArgumentsExitWithUsage) {
    // Each line is missing a needed name or has a malformed option: an unknown flag, a row range
    // without an end or with a letter, row 1048577 or column XFE just past a sheet's last row and
    // column, a column number 0, or a cell reference in --cols. All must exit 2 with usage.
    for (const char* args :
         {" sheets", " csv a.xls", " csv a.xls b.csv --tab=1", " sheets a --bogus", " resave a.xls",
          " resave a.xls b.xls --sheet x", " convert a.xls", " convert a.xls o.dbf --rows 1",
          " convert a.xls o.dbf --rows 2:x", " convert a.xls o.dbf --rows 1:1048577",
          " convert a.xls o.dbf --cols 0:2", " convert a.xls o.dbf --cols A:XFE",
          " convert a.xls o.dbf --cols A1:B"}) {
        auto result = run_command(xls2dbf() + args);
        EXPECT_EQ(result.exit_code, 2) << args << "\n" << result.output;
        EXPECT_NE(result.output.find("usage: xls2dbf"), std::string::npos) << args;
    }
}

// After -- every argument is positional, for every command: a formula or a file name that begins
// with dashes, even --help.
TEST(CommandWorkbook, DoubleDashEndsTheOptions) {
    TempDir dir;
    // A second copy of the sample is named like an option, so only the -- separator can make it
    // read as a file.
    for (const char* name : {"book.xlsx", "--odd.xlsx"})
        std::filesystem::copy_file(test_support::source_dir() / "samples" / "sample.xlsx",
                                   dir / name);
    struct Case {
        std::string args;
        int exit_code;
        std::string prints;
    };
    // Without --, "--1" is rejected as an unknown option (exit 2); after --, "--1" and "-1+2" are
    // formulas that print 1, and "--help" becomes a formula that fails to compile (exit 1) instead
    // of printing help.
    for (const Case& c : std::vector<Case>{
             {" eval book.xlsx -- --1", 0, "1\n"},
             {" eval book.xlsx -- -1+2", 0, "1\n"},
             {" sheets -- --odd.xlsx", 0,
              "1\t名单\tvisible\tA1:H6\tactive\n2\t说明\tvisible\tA1:A1\t-\n"},
             {" csv --tab -- --odd.xlsx --out.txt", 0, ""},
             {" convert --header -- --odd.xlsx --out.dbf", 0, ""},
             {" eval book.xlsx -- --help", 1, "the formula does not compile"},
             {" eval book.xlsx --1", 2, "unknown option --1"},
         }) {
        // Each case runs from inside the folder so the bare file names resolve there.
        auto result =
            run_command("cd " + shell_quote(dir.path().string()) + " && " + xls2dbf() + c.args);
        EXPECT_EQ(result.exit_code, c.exit_code) << c.args << "\n" << result.output;
        // Successful cases must print exactly the expected text; failing cases need only contain
        // it.
        if (c.exit_code == 0)
            EXPECT_EQ(result.output, c.prints) << c.args;
        else
            EXPECT_NE(result.output.find(c.prints), std::string::npos) << result.output;
    }
    // These files exist only if the dash-led output names were taken as names, not options.
    EXPECT_TRUE(std::filesystem::exists(dir / "--out.txt"));
    EXPECT_TRUE(std::filesystem::exists(dir / "--out.dbf"));
}

TEST(CommandWorkbook, ResaveWritesACompoundFileOrSaysWhyNot) {
    const std::filesystem::path input =
        test_support::corpus_dir() / "xls" / "edr_Test_MergedCell.xls";
    if (!std::filesystem::exists(input)) GTEST_SKIP() << "no corpus at " << input;
    TempDir dir;
    auto saved = run_command(xls2dbf() + " resave " + shell_quote(input.string()) + " " +
                             shell_quote((dir / "copy.xls").string()));
    // The copy must start with the four bytes given in hex, so it needs at least four bytes.
    ASSERT_EQ(saved.exit_code, 0) << saved.output;
    const auto bytes = test_support::read_file(dir / "copy.xls");
    ASSERT_GE(bytes.size(), 4u);
    EXPECT_TRUE(test_support::bytes_equal(test_support::hex_bytes("D0 CF 11 E0"),
                                          std::span(bytes).first(4)));

    // A copy into a folder that does not exist must fail with exit 1, naming the failed create and
    // the system's reason.
    auto failed = run_command(xls2dbf() + " resave " + shell_quote(input.string()) + " " +
                              shell_quote((dir / "missing" / "copy.xls").string()));
    EXPECT_EQ(failed.exit_code, 1);
    EXPECT_NE(failed.output.find("xls2dbf resave: cannot create"), std::string::npos)
        << failed.output;
    EXPECT_NE(failed.output.find("No such file or directory"), std::string::npos) << failed.output;
}

// Started without GLIBC_TUNABLES the program starts itself again on a huge-page heap; the second
// start must see the very arguments of the first, however they are spelt.
TEST(CommandWorkbook, RestartOnAHugePageHeapKeepsTheArguments) {
    const std::filesystem::path input =
        test_support::corpus_dir() / "xls" / "edr_Test_MergedCell.xls";
    if (!std::filesystem::exists(input)) GTEST_SKIP() << "no corpus at " << input;
    TempDir dir;
    // The name has doubled spaces, non-ASCII bytes and single quotes, so any re-quoting during the
    // restart would change it.
    const std::filesystem::path odd_name = dir / "a  b \xe8\xa1\xa8 'c'.xls";
    std::filesystem::copy_file(input, odd_name);
    const std::string args = " sheets " + shell_quote(odd_name.string());
    // Unsetting GLIBC_TUNABLES takes the restart path; setting it empty runs as first started, and
    // both must print the same single line.
    auto restarted = run_command("env -u GLIBC_TUNABLES " + xls2dbf() + args);
    auto as_started = run_command("env GLIBC_TUNABLES= " + xls2dbf() + args);
    EXPECT_EQ(restarted.exit_code, 0) << restarted.output;
    EXPECT_EQ(restarted.output, "1\tSheet1\tvisible\tA1:C7\tactive\n");
    EXPECT_EQ(restarted.output, as_started.output);
}
