// What xls2dbf says when it cannot do its work: the real cause, not a guess. A missing file, a
// folder, a damaged compound file, a hostile package, a block too wide for any table, a failed
// write and an unknown code page each name what happened.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/byte_reader.h"
#include "platform/byte_writer.h"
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

// The sample workbook with the FAT entry of its first directory sector pointing back at that
// sector: the directory chain loops.
std::vector<std::uint8_t> with_directory_loop(std::vector<std::uint8_t> bytes) {
    std::span<std::uint8_t> b(bytes);
    const unsigned shift = le::get_u16(b, 0x1E);
    const std::size_t sector = std::size_t{1} << shift;
    const std::uint32_t directory = le::get_u32(b, 0x30);
    const std::size_t per_fat = sector / 4;
    const std::uint32_t fat_sector = le::get_u32(b, 0x4C + 4 * (directory / per_fat));
    const std::size_t at = (fat_sector + 1) * sector + 4 * (directory % per_fat);
    le::put_u32(b, at, directory);
    return bytes;
}

}  // namespace

TEST(CommandMessages, EachFailureNamesItsCause) {
    TempDir dir;
    const fs::path sample = test_support::source_dir() / "samples" / "sample.xls";
    test_support::write_file(dir / "loop.xls",
                             with_directory_loop(test_support::read_file(sample)));
    // One text of 4 MB in a package of a few kilobytes.
    test_support::write_file(
        dir / "long_text.xlsx",
        make_package({SheetFixture(
            "Sheet1", worksheet("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>" +
                                std::string(std::size_t{4} << 20, 'a') + "</t></is></c></row>"))}));
    // Values in the first and the last cell of a sheet: a block of 16,384 columns.
    test_support::write_file(
        dir / "corner_cells.xlsx",
        make_package({SheetFixture("Sheet1", worksheet("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>"
                                                       "<row r=\"1048576\"><c r=\"XFD1048576\">"
                                                       "<v>2</v></c></row>"))}));
    fs::create_directory(dir / "folder");

    struct Case {
        std::string args;
        int exit_code;
        std::string says;
    };
    for (const Case& c : std::vector<Case>{
             {" sheets " + q(dir / "missing.xls"), 1, "No such file or directory"},
             {" sheets " + q(dir / "folder"), 1, "Is a directory"},
             {" csv " + q(dir / "folder") + " " + q(dir / "o.csv"), 1, "Is a directory"},
             {" sheets " + q(dir / "loop.xls"), 1, "compound file is damaged"},
             {" sheets " + q(dir / "long_text.xlsx"), 1,
              "Part xl/worksheets/sheet1.xml holds a text or tag longer than"},
             {" sheets " + q(dir / "long_text.xlsx") + " --unpacked-limit 1", 1,
              "Part xl/worksheets/sheet1.xml (4 MB) would make the package inflate to more than 1 "
              "MB; --unpacked-limit raises the limit"},
             {" convert " + q(dir / "corner_cells.xlsx") + " " + q(dir / "t.dbf"), 1,
              "the block has 16384 columns; a table holds at most"},
             {" dump " + q(dir / "folder"), 1, "is a folder, not a table"},
             {" sheets " + q(sample) + " --codepage 12345", 2, "code page 12345 is not known"},
         }) {
        auto result = run_command(xls2dbf() + c.args);
        EXPECT_EQ(result.exit_code, c.exit_code) << c.args << "\n" << result.output;
        EXPECT_NE(result.output.find(c.says), std::string::npos) << c.args << "\n" << result.output;
    }
    EXPECT_FALSE(fs::exists(dir / "t.dbf"));
    EXPECT_FALSE(fs::exists(dir / "o.csv"));
}

// A write that fails for want of room names the system's reason beside the converter's own
// message.
TEST(CommandMessages, FailedTableWriteSaysWhy) {
    TempDir dir;
    std::string rows;
    for (int r = 1; r <= 400; ++r)
        rows += "<row r=\"" + std::to_string(r) + "\"><c r=\"A" + std::to_string(r) + "\"><v>" +
                std::to_string(r) + "</v></c></row>";
    test_support::write_file(dir / "a.xlsx", make_package({SheetFixture("S", worksheet(rows))}));
    auto result = run_command("trap '' XFSZ; ulimit -f 16; " + xls2dbf() + " convert " +
                              q(dir / "a.xlsx") + " " + q(dir / "t.dbf"));
    EXPECT_EQ(result.exit_code, 1) << result.output;
    EXPECT_NE(result.output.find("File too large"), std::string::npos) << result.output;
}
