// What xls2dbf reads: a workbook named - comes from standard input; anything else that is not a
// regular file (a pipe, a device) is refused at once instead of waited on or read for ever; and
// damage the reader reads past (a part whose CRC-32 is wrong) is warned about, or with --strict
// fails the command.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "xlsx/package_builder.h"

using test_support::run_command;
using test_support::shell_quote;
using test_support::TempDir;
using test_support::xls2dbf;

namespace fs = std::filesystem;

namespace {

std::string q(const fs::path& p) {
    return shell_quote(p.string());
}

fs::path sample(const char* name) {
    return test_support::source_dir() / "samples" / name;
}

}  // namespace

// Standard input gives what the file gives, whether it is a pipe or a file; a stream that holds
// no workbook (/dev/zero has no end) is refused after its first bytes.
TEST(CommandInput, StandardInputIsReadAsAWorkbook) {
    TempDir dir;
    for (const char* name : {"sample.xlsx", "sample.xls"}) {
        SCOPED_TRACE(name);
        const fs::path book = sample(name);
        auto from_file = run_command(xls2dbf() + " sheets " + q(book));
        ASSERT_EQ(from_file.exit_code, 0) << from_file.output;
        auto piped = run_command("cat " + q(book) + " | " + xls2dbf() + " sheets -");
        EXPECT_EQ(piped.exit_code, 0) << piped.output;
        EXPECT_EQ(piped.output, from_file.output);
        auto redirected = run_command(xls2dbf() + " sheets - < " + q(book));
        EXPECT_EQ(redirected.output, from_file.output);

        auto table = run_command(xls2dbf() + " convert " + q(book) + " " + q(dir / "file.dbf"));
        ASSERT_EQ(table.exit_code, 0) << table.output;
        auto table_in =
            run_command("cat " + q(book) + " | " + xls2dbf() + " convert - " + q(dir / "in.dbf") +
                        " && " + xls2dbf() + " dump " + q(dir / "in.dbf"));
        EXPECT_EQ(table_in.exit_code, 0) << table_in.output;
        EXPECT_EQ(table_in.output, run_command(xls2dbf() + " dump " + q(dir / "file.dbf")).output);
    }
    auto zeros = run_command("timeout 20 " + xls2dbf() + " sheets - < /dev/zero");
    EXPECT_EQ(zeros.exit_code, 1) << zeros.output;
    EXPECT_NE(zeros.output.find("cannot open standard input: result -3000"), std::string::npos)
        << zeros.output;
}

// A pipe without a writer, a device and standard input by its path are no workbook files: each
// is refused at once (a timeout would show a wait), named for what it is.
TEST(CommandInput, WhatIsNoRegularFileIsRefusedAtOnce) {
    TempDir dir;
    const fs::path fifo = dir / "fifo";
    ASSERT_EQ(run_command("mkfifo " + q(fifo) + " " + q(dir / "fifo.dbf")).exit_code, 0);
    struct Case {
        std::string args;
        std::string says;
    };
    const std::string hint = ", not a regular file; give - to read a workbook from standard input";
    for (const Case& c : std::vector<Case>{
             {" sheets " + q(fifo), "cannot open " + fifo.string() + ": a pipe" + hint},
             {" csv " + q(fifo) + " " + q(dir / "o.csv"), "a pipe" + hint},
             {" convert " + q(fifo) + " " + q(dir / "o.dbf"), "a pipe" + hint},
             {" eval " + q(fifo) + " 1+2", "a pipe" + hint},
             {" sheets /dev/zero", "cannot open /dev/zero: a character device" + hint},
             {" sheets /dev/stdin", "cannot open /dev/stdin: a pipe" + hint},
             {" dump " + q(dir / "fifo.dbf"),
              (dir / "fifo.dbf").string() + " is a pipe, not a table"},
         }) {
        // Standard input is a pipe whose writer writes nothing.
        auto result = run_command("true | timeout 20 " + xls2dbf() + c.args);
        EXPECT_EQ(result.exit_code, 1) << c.args << "\n" << result.output;
        EXPECT_NE(result.output.find(c.says), std::string::npos) << c.args << "\n" << result.output;
    }
    EXPECT_FALSE(fs::exists(dir / "o.csv"));
    EXPECT_FALSE(fs::exists(dir / "o.dbf"));
}

// A package whose sheet part does not match its CRC-32 is read with a warning that names the
// part; --strict makes the same damage a failure that writes nothing.
TEST(CommandInput, PartsWithAWrongChecksumAreWarnedAboutOrWithStrictRefused) {
    TempDir dir;
    std::vector<std::uint8_t> package = make_package({SheetFixture(
        "Sheet1", worksheet("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>x</t></is></c>"
                            "</row>"))});
    ASSERT_TRUE(set_central_crc(package, "xl/worksheets/sheet1.xml", 0x0BADC0DE));
    const fs::path book = dir / "damaged.xlsx";
    test_support::write_file(book, package);
    const std::string warning =
        "damaged.xlsx: Part xl/worksheets/sheet1.xml is damaged: its bytes have the CRC-32 ";
    const std::string archive_says = ", the archive gives 0x0BADC0DE";

    auto warned = run_command(xls2dbf() + " csv " + q(book) + " " + q(dir / "t.csv"));
    EXPECT_EQ(warned.exit_code, 0) << warned.output;
    EXPECT_NE(warned.output.find("xls2dbf csv: warning: " + (dir / warning).string()),
              std::string::npos)
        << warned.output;
    EXPECT_NE(warned.output.find(archive_says), std::string::npos) << warned.output;
    const auto text = test_support::read_file(dir / "t.csv");
    EXPECT_EQ(std::string(text.begin(), text.end()), "x\r\n");

    for (const std::string& args :
         {" sheets " + q(book), " csv " + q(book) + " " + q(dir / "s.csv"),
          " convert " + q(book) + " " + q(dir / "s.dbf"),
          " resave " + q(book) + " " + q(dir / "s.xls"), " eval " + q(book) + " 1+1"}) {
        auto strict = run_command(xls2dbf() + args + " --strict");
        EXPECT_EQ(strict.exit_code, 1) << args << "\n" << strict.output;
        EXPECT_NE(strict.output.find(warning), std::string::npos) << strict.output;
        EXPECT_NE(strict.output.find("stopped: --strict makes damage a failure"), std::string::npos)
            << strict.output;
    }
    EXPECT_EQ(test_support::names_in(dir.path()),
              (std::vector<std::string>{"damaged.xlsx", "t.csv"}));
}
