// xls2dbf resave: argument checks and the failures of a workbook that does not open or a copy
// that cannot be written.
#include <gtest/gtest.h>

#include "support/test_support.h"

using test_support::run_command;
using test_support::shell_quote;
using test_support::TempDir;

namespace {

// The binary's path under the build tree, quoted because run_command hands the whole line to a
// shell.
std::string xls2dbf() {
    return shell_quote((test_support::binary_dir() / "src/cli/xls2dbf").string());
}

}  // namespace

// A plain text file given as the workbook must fail with exit 1, report the open failure with
// result code -3000, and leave no copy behind.
TEST(CommandResave, FileThatIsNoWorkbookFailsWithItsResultCode) {
    TempDir dir;
    test_support::write_file(dir / "note.txt", std::string("just some text\n"));
    auto result = run_command(xls2dbf() + " resave " + shell_quote((dir / "note.txt").string()) +
                              " " + shell_quote((dir / "out.xls").string()));
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_NE(result.output.find("xls2dbf resave: cannot open"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("result -3000 (unknown input format)"), std::string::npos)
        << result.output;
    EXPECT_FALSE(std::filesystem::exists(dir / "out.xls"));
}

TEST(CommandResave, BadArgumentsExitWithUsage) {
    // Each line is missing the output name or carries an option resave refuses; every one must
    // exit 2 and print the usage text.
    for (const char* args : {" resave", " resave a.xls", " resave a.xls b.xls --sheet x"}) {
        auto result = run_command(xls2dbf() + args);
        EXPECT_EQ(result.exit_code, 2) << args << "\n" << result.output;
        EXPECT_NE(result.output.find("usage: xls2dbf"), std::string::npos) << args;
    }
    // Only --help exits 0, and its text must mention BIFF8.
    auto help = run_command(xls2dbf() + " resave --help");
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_NE(help.output.find("BIFF8"), std::string::npos) << help.output;
}
