// Running out of memory while reading a workbook is said as such, never as a damaged file, and
// leaves no output and no working files behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "biff/workbook_fixtures.h"
#include "platform/compound_file.h"
#include "support/test_support.h"
#include "xlsx/package_builder.h"

using test_support::names_in;
using test_support::run_command;
using test_support::shell_quote;
using test_support::TempDir;
using test_support::xls2dbf;

namespace fs = std::filesystem;

namespace {

// The sanitizer build reserves terabytes of address space up front: a limit on it means nothing.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

// Enough address space for the program to start and read a small workbook, far too little for
// the full sheet below.
constexpr int kAddressSpaceKb = 160 * 1024;

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// A BIFF8 workbook whose one sheet is full: 65,536 rows of 256 formatted blank cells, one
// MULBLANK record a row. 34 MB on disk, several hundred MB of cells once read.
void write_full_sheet(const fs::path& path) {
    fixtures::StreamBuilder book;
    book.bof(0x0005).bound_sheet("S").eof().bof(0x0010);
    for (int row = 0; row < 65536; ++row) {
        fixtures::Body mulblank;
        mulblank.u16(static_cast<std::uint16_t>(row)).u16(0);
        for (int col = 0; col < 256; ++col)
            mulblank.u16(15);
        book.add(0x00BE, mulblank.u16(255));
    }
    book.eof();
    const std::vector<std::uint8_t>& stream = book.bytes();
    std::unique_ptr<CompoundStorage> root;
    std::unique_ptr<CompoundStream> workbook;
    ASSERT_EQ(CompoundFile::create_file(path, root), CompoundFile::kOk);
    ASSERT_EQ(root->create_stream(u"Workbook", workbook), CompoundFile::kOk);
    std::size_t written = 0;
    ASSERT_EQ(workbook->write(stream, written), CompoundFile::kOk);
    workbook.reset();
    ASSERT_EQ(root->commit(), CompoundFile::kOk);
}

}  // namespace

TEST(CommandMemory, OutOfMemoryIsSaidAsSuchAndLeavesNoOutput) {
    if (kAddressSanitizer) GTEST_SKIP() << "the sanitizer build cannot run under a memory limit";
    TempDir dir;
    fs::create_directory(dir / "tmp");
    fs::create_directory(dir / "out");
    write_full_sheet(dir / "big.xls");
    const std::string limited = "ulimit -v " + std::to_string(kAddressSpaceKb) +
                                "; TMPDIR=" + shell_quote((dir / "tmp").string()) + " " + xls2dbf();
    const std::string book = " " + shell_quote((dir / "big.xls").string()) + " ";
    const std::string out = shell_quote((dir / "out").string());

    // The limit leaves room for the program itself: a small workbook converts under it.
    test_support::write_file(
        dir / "small.xlsx",
        make_package({SheetFixture("Sheet1", worksheet("<row r=\"1\"><c r=\"A1\"><v>1</v></c>"
                                                       "</row>"))}));
    const auto small =
        run_command(limited + " convert " + shell_quote((dir / "small.xlsx").string()) + " " + out +
                    "/small.dbf");
    ASSERT_EQ(small.exit_code, 0) << small.output;
    fs::remove(dir / "out" / "small.dbf");

    for (const std::string& command :
         {"convert" + book + out + "/t.dbf", "csv" + book + out + "/t.csv",
          "resave" + book + out + "/t.xls", "sheets" + book}) {
        SCOPED_TRACE(command);
        const auto result = run_command(limited + " " + command);
        EXPECT_EQ(result.exit_code, 1) << result.output;
        const std::string said = lower(result.output);
        EXPECT_NE(said.find("out of memory"), std::string::npos) << result.output;
        EXPECT_EQ(said.find("damaged"), std::string::npos) << result.output;
        EXPECT_TRUE(fs::is_empty(dir / "out")) << names_in(dir / "out").front();
        EXPECT_TRUE(fs::is_empty(dir / "tmp")) << names_in(dir / "tmp").front();
    }
}
