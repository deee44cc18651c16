// Where xls2dbf writes: outputs that are the input or have no file name are refused before any
// work, and every output is put in place only when it is whole, so that a failed write leaves
// what OUT held before and nothing beside it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "xlsx/package_builder.h"

using test_support::names_in;
using test_support::run_command;
using test_support::shell_quote;
using test_support::TempDir;
using test_support::xls2dbf;

namespace fs = std::filesystem;

namespace {

// A workbook of `rows` rows of three text cells, written to `path`.
void write_text_workbook(const fs::path& path, int rows) {
    std::string xml;
    for (int r = 1; r <= rows; ++r) {
        const std::string n = std::to_string(r);
        xml += "<row r=\"" + n + "\">";
        for (const char* col : {"A", "B", "C"})
            xml += std::string("<c r=\"") + col + n + "\" t=\"inlineStr\"><is><t>text " + col + n +
                   " of the row</t></is></c>";
        xml += "</row>";
    }
    test_support::write_file(path, make_package({SheetFixture("Sheet1", worksheet(xml))}));
}

std::string q(const fs::path& p) {
    return shell_quote(p.string());
}

}  // namespace

TEST(CommandOutput, OutputThatIsTheWorkbookIsRefused) {
    TempDir dir;
    const fs::path book = dir / "a.xlsx";
    write_text_workbook(book, 5);
    fs::create_symlink(book, dir / "link.xlsx");
    const auto before = test_support::read_file(book);
    for (const std::string& args :
         {" convert " + q(book) + " " + q(book), " csv " + q(book) + " " + q(book),
          " resave " + q(book) + " " + q(book), " resave " + q(book) + " " + q(dir / "link.xlsx"),
          " convert " + q(book) + " " + q(dir / "t.dbf") + " --csv " + q(dir / "link.xlsx")}) {
        auto result = run_command(xls2dbf() + args);
        EXPECT_EQ(result.exit_code, 2) << args << "\n" << result.output;
        EXPECT_NE(result.output.find("is the workbook being read"), std::string::npos)
            << result.output;
    }
    EXPECT_TRUE(test_support::bytes_equal(before, test_support::read_file(book)));
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"a.xlsx", "link.xlsx"}));
}

TEST(CommandOutput, OutputWithoutAFileNameIsRefused) {
    TempDir dir;
    const fs::path book = dir / "a.xlsx";
    write_text_workbook(book, 2);
    fs::create_directory(dir / "sub");
    const std::string sub = (dir / "sub").string();
    struct Case {
        std::string command;
        std::string out;
        std::string says;
    };
    for (const Case& c : std::vector<Case>{{"convert", "", "has no file name"},
                                           {"convert", sub + "/", "has no file name"},
                                           {"convert", sub + "/.", "has no file name"},
                                           {"convert", sub + "/..", "has no file name"},
                                           {"convert", "/dev/null", "is not a regular file"},
                                           {"csv", sub + "/", "has no file name"},
                                           {"csv", sub, "is a folder"},
                                           {"resave", sub + "/.", "has no file name"}}) {
        auto result = run_command(xls2dbf() + " " + c.command + " " + q(book) + " " + q(c.out));
        EXPECT_EQ(result.exit_code, 2) << c.command << " '" << c.out << "'\n" << result.output;
        EXPECT_NE(result.output.find(c.says), std::string::npos) << result.output;
    }
    EXPECT_TRUE(fs::is_empty(dir / "sub"));
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"a.xlsx", "sub"}));
    EXPECT_FALSE(fs::exists("/dev/null.DBF"));
}

// A file size limit makes every write past 8 KiB fail (the shell ignores SIGXFSZ, so the write
// itself reports the failure, as on a full disk).
TEST(CommandOutput, FailedWriteLeavesTheOldOutputAndNoFragment) {
    TempDir dir;
    const fs::path book = dir / "big.xlsx";
    write_text_workbook(book, 400);
    const std::string old = "what OUT held before\n";
    const fs::path out = dir / "out";
    fs::create_directory(out);
    for (const std::string& args :
         {" csv " + q(book) + " " + q(out / "t.csv"), " resave " + q(book) + " " + q(out / "t.xls"),
          " convert " + q(book) + " " + q(out / "t.dbf"),
          " convert " + q(book) + " " + q(out / "t.dbf") + " --csv " + q(out / "t.csv")}) {
        for (const char* name : {"t.csv", "t.xls", "t.dbf"})
            test_support::write_file(out / name, old);
        auto result = run_command("trap '' XFSZ; ulimit -f 16; " + xls2dbf() + args);
        EXPECT_EQ(result.exit_code, 1) << args << "\n" << result.output;
        for (const char* name : {"t.csv", "t.xls", "t.dbf"}) {
            const auto bytes = test_support::read_file(out / name);
            EXPECT_EQ(std::string(bytes.begin(), bytes.end()), old) << args << " " << name;
        }
        EXPECT_EQ(names_in(out), (std::vector<std::string>{"t.csv", "t.dbf", "t.xls"})) << args;
    }
    // Without the limit the same commands replace OUT.
    auto done = run_command(xls2dbf() + " convert " + q(book) + " " + q(out / "t.dbf") + " --csv " +
                            q(out / "t.csv"));
    EXPECT_EQ(done.exit_code, 0) << done.output;
    EXPECT_GT(fs::file_size(out / "t.dbf"), 400u * 60);
    EXPECT_GT(fs::file_size(out / "t.csv"), 400u * 40);
    EXPECT_EQ(names_in(out), (std::vector<std::string>{"t.csv", "t.dbf", "t.xls"}));
}
