// xls2dbf sheets and csv: argument checks and the failures of a workbook that does not open.
#include <gtest/gtest.h>

#include "support/test_support.h"

using test_support::run_command;
using test_support::shell_quote;
using test_support::TempDir;

namespace {

std::string xls2dbf() {
    return shell_quote((test_support::binary_dir() / "src/cli/xls2dbf").string());
}

}  // namespace

TEST(CommandWorkbook, FileThatIsNoWorkbookFailsWithItsResultCode) {
    TempDir dir;
    test_support::write_file(dir / "note.txt", std::string("just some text\n"));
    for (const char* command : {" sheets ", " csv "}) {
        std::string line = xls2dbf() + command + shell_quote((dir / "note.txt").string());
        if (std::string(command) == " csv ") line += " " + shell_quote((dir / "out.csv").string());
        auto result = run_command(line);
        EXPECT_EQ(result.exit_code, 1) << command;
        EXPECT_NE(result.output.find("result -3000 (unknown input format)"), std::string::npos)
            << result.output;
    }
}

TEST(CommandWorkbook, BadArgumentsExitWithUsage) {
    for (const char* args :
         {" sheets", " csv a.xls", " csv a.xls b.csv --tab=1", " sheets a --bogus",
          " convert a.xls", " convert a.xls o.dbf --rows 1", " convert a.xls o.dbf --rows 2:x",
          " convert a.xls o.dbf --rows 1:1048577", " convert a.xls o.dbf --cols 0:2",
          " convert a.xls o.dbf --cols A:XFE", " convert a.xls o.dbf --cols A1:B"}) {
        auto result = run_command(xls2dbf() + args);
        EXPECT_EQ(result.exit_code, 2) << args << "\n" << result.output;
        EXPECT_NE(result.output.find("usage: xls2dbf"), std::string::npos) << args;
    }
}
