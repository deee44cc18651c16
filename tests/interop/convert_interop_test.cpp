// xls2dbf convert end to end: workbooks written by python3-openpyxl and python3-xlwt (the demo
// samples), the tables read by python3-dbfread; the .xls and the .xlsx of the same sheet give the
// same records; damaged input and unwritable output fail with a message and leave no OUT; runs
// in parallel share nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "interop_support.h"
#include "support/test_support.h"

using interop::dbfread;
using interop::xls2dbf;
using test_support::read_file;
using test_support::run_command;
using test_support::shell_quote;
using test_support::TempDir;

namespace fs = std::filesystem;

namespace {

// The demo samples, made once for all tests by the project's script.
const fs::path& samples() {
    return interop::folder_made_by(test_support::source_dir() / "scripts" / "make_samples.py");
}

// Runs xls2dbf convert with the arguments; the temporary folder is `tmp`.
test_support::CommandResult convert(const std::string& args, const fs::path& tmp) {
    // The TMPDIR prefix applies only to this command, so the converter's temporary files land in a
    // folder the test can inspect afterwards.
    return run_command("TMPDIR=" + shell_quote(tmp.string()) + " " + xls2dbf() + " convert " +
                       args);
}

// The record area of a table: header length and record length from the header.
std::vector<std::uint8_t> record_area(const fs::path& table) {
    // Reads the dBase header fields in little-endian order: the record count at bytes 4 to 7, the
    // header length at 8 and 9, and the record length at 10 and 11. It returns only the record
    // bytes, so the header is left out of comparisons. The result is empty if the file is shorter
    // than 12 bytes or the records would run past its end. Byte 7 is widened before the 24-bit
    // shift so that values of 0x80 and up do not overflow int.
    auto b = read_file(table);
    if (b.size() < 12) return {};
    const std::size_t count =
        b[4] | (b[5] << 8) | (b[6] << 16) | (static_cast<std::size_t>(b[7]) << 24);
    const std::size_t header = b[8] | (b[9] << 8);
    const std::size_t record = b[10] | (b[11] << 8);
    if (header + count * record > b.size()) return {};
    return {b.begin() + static_cast<std::ptrdiff_t>(header),
            b.begin() + static_cast<std::ptrdiff_t>(header + count * record)};
}

// Entries come back in directory order. Callers either expect at most one name or sort the list
// first.
std::vector<std::string> folder_entries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    return names;
}

// This is the expected dbfread text for the sample sheet with --header. Each field line gives
// name, type, length and decimals, and each row lists values with C fields quoted. The empty bonus
// cell of the fourth row comes out as ''.
const char* kSampleTable =
    "records 5 end 0x1A\n"
    "field 姓名 C 20 0\n"
    "field 部门 C 20 0\n"
    "field 工号 N 30 2\n"
    "field 月薪 N 30 2\n"
    "field 入职日期 C 20 0\n"
    "field 在职 C 20 0\n"
    "field 奖金 C 20 0\n"
    "field 联系电话号 N 30 2\n"
    "'张三'|'财务部'|1001|8500.5|'2019/3/1'|'True'|'1200'|13800138000\n"
    "'李四'|'技术部'|1002|12000|'2020/7/15'|'True'|'800.25'|13900139000\n"
    "'王五'|'销售部'|1003|9800.75|'2018/11/30'|'False'|'1500'|13700137000\n"
    "'赵六'|'技术部'|1004|15000|'2021/1/4'|'True'|''|13600136000\n"
    "'Smith'|'市场部'|1005|7600|'2022/9/9'|'True'|'300'|13500135000\n";

// The parameter is a file name inside the samples folder.
class ConvertSample : public ::testing::TestWithParam<const char*> {};

}  // namespace

// Both formats must produce the same table. An empty output shows that a successful convert prints
// nothing.
TEST_P(ConvertSample, DbfreadReadsTheFieldsTextsAndRecords) {
    const std::string name = GetParam();
    TempDir dir;
    const fs::path out = dir / "out.dbf";
    auto r = convert(
        shell_quote((samples() / name).string()) + " " + shell_quote(out.string()) + " --header",
        dir.path());
    ASSERT_EQ(r.exit_code, 0) << r.output;
    EXPECT_EQ(r.output, "");
    EXPECT_EQ(dbfread(out), kSampleTable);
    // Nothing is left behind: no working files, no temporary names.
    EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{"out.dbf"});
}

// One expected table serves both parameters, which checks that the .xlsx and the .xls give the
// same fields and records.
INSTANTIATE_TEST_SUITE_P(Samples, ConvertSample, ::testing::Values("sample.xlsx", "sample.xls"));

TEST(ConvertInterop, XlsAndXlsxOfTheSameSheetGiveTheSameRecords) {
    TempDir dir;
    // A block inside the sheet, without the header: the dates and the empty cell included.
    for (const char* name : {"sample.xlsx", "sample.xls"}) {
        auto r = convert(shell_quote((samples() / name).string()) + " " +
                             shell_quote((dir / (std::string(name) + ".dbf")).string()) +
                             " --rows 2:6 --cols C:G",
                         dir.path());
        ASSERT_EQ(r.exit_code, 0) << name << "\n" << r.output;
    }
    const auto from_xlsx = record_area(dir / "sample.xlsx.dbf");
    // Rows 2:6 give 5 records, and columns C:G give the fields N30, N30, C20, C20 and C20. With
    // the one-byte deletion flag of each dBase record, that is 5 × 121 = 605 bytes.
    EXPECT_EQ(from_xlsx.size(), 5u * (1 + 30 + 30 + 20 + 20 + 20));
    EXPECT_TRUE(test_support::bytes_equal(from_xlsx, record_area(dir / "sample.xls.dbf")));
}

TEST(ConvertInterop, BlockSheetAndCsvOptions) {
    TempDir dir;
    const std::string book = shell_quote((samples() / "sample.xlsx").string());
    // Letters and numbers name the same columns.
    for (const char* cols : {"B:C", "2:3"}) {
        auto r = convert(
            book + " " +
                shell_quote((dir / (std::string(cols[0] == 'B' ? "letters" : "numbers") + ".dbf"))
                                .string()) +
                " --rows 1:3 --cols " + cols,
            dir.path());
        ASSERT_EQ(r.exit_code, 0) << r.output;
    }
    EXPECT_EQ(read_file(dir / "letters.dbf").size(), read_file(dir / "numbers.dbf").size());
    EXPECT_TRUE(test_support::bytes_equal(record_area(dir / "letters.dbf"),
                                          record_area(dir / "numbers.dbf")));
    // Without --header, the fields are named after the column numbers (B becomes F2), and row 1 is
    // read as data. Because the header text shares each column, 工号 comes out as C with '1001'.
    EXPECT_EQ(
        dbfread(dir / "letters.dbf"),
        "records 3 end 0x1A\nfield F2 C 20 0\nfield F3 C 20 0\n'部门'|'工号'\n'财务部'|'1001'\n"
        "'技术部'|'1002'\n");

    // Another sheet by name, and the CSV working file where --csv asks for it.
    auto r = convert(book + " " + shell_quote((dir / "notes.dbf").string()) +
                         " --sheet 说明 --csv " + shell_quote((dir / "notes.csv").string()),
                     dir.path());
    ASSERT_EQ(r.exit_code, 0) << r.output;
    EXPECT_EQ(dbfread(dir / "notes.dbf"),
              "records 1 end 0x1A\nfield F1 C 20 0\n'样例数据,仅供演示'\n");
    // These are the raw bytes expected in the CSV working file: one field in double quotes
    // followed by CRLF. The field contains a comma, which is why it is quoted.
    const std::string csv_bytes =
        "\"" + std::string("\xD1\xF9\xC0\xFD\xCA\xFD\xBE\xDD,\xBD\xF6\xB9\xA9\xD1\xDD\xCA\xBE") +
        "\"\r\n";
    auto csv = read_file(dir / "notes.csv");
    EXPECT_EQ(std::string(csv.begin(), csv.end()), csv_bytes);
}

TEST(ConvertInterop, FailuresExitOneWithAMessageAndLeaveOutAlone) {
    TempDir dir;
    const fs::path tmp = dir / "tmp";
    fs::create_directories(tmp);
    auto xlsx = read_file(samples() / "sample.xlsx");
    // The first half of a valid .xlsx makes a file that has a real beginning but cannot be opened.
    test_support::write_file(dir / "truncated.xlsx",
                             std::span<const std::uint8_t>(xlsx).first(xlsx.size() / 2));
    std::vector<std::uint8_t> noise(4096);
    // A fixed seed makes the noise identical on every run. Each byte is the top eight bits of the
    // running value.
    std::uint32_t x = 12345;
    for (auto& b : noise) {
        x = x * 1103515245u + 12345u;
        b = static_cast<std::uint8_t>(x >> 24);
    }
    test_support::write_file(dir / "noise.xls", noise);

    struct Case {
        std::string what, args, message;
    };
    const std::string out = shell_quote((dir / "out.dbf").string());
    std::vector<Case> cases = {
        {"truncated .xlsx", shell_quote((dir / "truncated.xlsx").string()) + " " + out,
         "cannot open"},
        {"random bytes", shell_quote((dir / "noise.xls").string()) + " " + out, "cannot open"},
        {"missing file", shell_quote((dir / "absent.xlsx").string()) + " " + out, "cannot open"},
        {"no such sheet",
         shell_quote((samples() / "sample.xlsx").string()) + " " + out + " --sheet Nope",
         "no sheet named 'Nope'"},
        {"no output folder",
         shell_quote((samples() / "sample.xlsx").string()) + " " +
             shell_quote((dir / "absent" / "out.dbf").string()),
         "cannot create"},
        {"no columns",
         shell_quote((samples() / "sample.xlsx").string()) + " " + out + " --cols 3:2",
         "dbf文件导入数据失败..."},
    };
    // The encrypted case is added only when the corpus provides that file.
    const fs::path encrypted = test_support::corpus_dir() / "xls" / "poi_password.xls";
    if (fs::exists(encrypted))
        cases.push_back({"encrypted .xls without its password",
                         shell_quote(encrypted.string()) + " " + out, "cannot open"});
    const std::string good = "a good table from before\n";
    for (const Case& c : cases) {
        // OUT is rewritten before each case, so every case on its own shows that a failing run
        // leaves an existing table untouched.
        test_support::write_file(dir / "out.dbf", good);
        auto r = convert(c.args, tmp);
        EXPECT_EQ(r.exit_code, 1) << c.what << "\n" << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << c.what << "\n" << r.output;
        auto kept = read_file(dir / "out.dbf");
        EXPECT_EQ(std::string(kept.begin(), kept.end()), good) << c.what;
        // A separate TMPDIR lets the test see that no temporary files remain after a failure.
        EXPECT_TRUE(folder_entries(tmp).empty()) << c.what;
    }
    // Besides the inputs and the good table, nothing was written.
    auto entries = folder_entries(dir.path());
    std::sort(entries.begin(), entries.end());
    // tmp appears in the list because the test created it. Any other name would be a file left
    // behind by a failing run.
    EXPECT_EQ(entries, (std::vector<std::string>{"noise.xls", "out.dbf", "tmp", "truncated.xlsx"}));
}

TEST(ConvertInterop, ParallelRunsShareNothing) {
    TempDir dir;
    const fs::path tmp = dir / "tmp";
    fs::create_directories(tmp);
    // Six converts run in the background in one folder and share one TMPDIR, and wait joins them
    // all. A failed run echoes a line, which makes the output non-empty.
    std::string line = "cd " + shell_quote(dir.path().string()) + " || exit 1; ";
    for (int i = 0; i < 6; ++i) {
        line += "(TMPDIR=" + shell_quote(tmp.string()) + " " + xls2dbf() + " convert " +
                shell_quote((samples() / "sample.xlsx").string()) + " out" + std::to_string(i) +
                ".dbf --header || echo failed " + std::to_string(i) + ") & ";
    }
    auto r = run_command(line + "wait");
    EXPECT_EQ(r.output, "");
    // record_area is empty when a table is missing or cut short, so a non-empty first table
    // followed by equal areas shows that all six runs completed.
    const auto first = record_area(dir / "out0.dbf");
    EXPECT_FALSE(first.empty());
    for (int i = 1; i < 6; ++i)
        EXPECT_TRUE(test_support::bytes_equal(
            first, record_area(dir / ("out" + std::to_string(i) + ".dbf"))));
    EXPECT_TRUE(folder_entries(tmp).empty());
    EXPECT_FALSE(fs::exists(dir / "~tmpxlsa1d5i9c1.csv"));
}

// dBase field names hold at most 10 bytes, and each of these characters takes 2 GBK bytes. The
// first header keeps five characters, 应收账款期 (10 bytes). The second becomes four characters plus
// "_2" (8 + 2 = 10 bytes). The long cell is 32767 characters × 2 = 65,534 bytes.
TEST(ConvertInterop, LimitsOfATableFieldAsEveryReaderSeesThem) {
    // Headers alike in their first ten GBK bytes, and a cell of 65,534 GBK bytes, written by
    // openpyxl.
    TempDir dir;
    const auto script = dir / "make.py";
    test_support::write_file(
        script,
        std::string("import sys\nfrom openpyxl import Workbook\n"
                    "b = Workbook(); s = b.active; s.title = 'Data'\n"
                    "s.append(['应收账款期初', '应收账款期末', 'Amount'])\n"
                    "s.append([1.5, 2, 'x'])\ns.append([3, 4.25, 'y'])\n"
                    "b.save(sys.argv[1] + '/headers.xlsx')\n"
                    "s.append([5, 6, '说' * 32767])\nb.save(sys.argv[1] + '/long.xlsx')\n"));
    auto made = run_command("/usr/bin/python3 " + shell_quote(script.string()) + " " +
                            shell_quote(dir.path().string()));
    ASSERT_EQ(made.exit_code, 0) << made.output;

    const auto out = dir / "headers.dbf";
    auto r = convert(shell_quote((dir / "headers.xlsx").string()) + " " +
                         shell_quote(out.string()) + " --header",
                     dir.path());
    ASSERT_EQ(r.exit_code, 0) << r.output;
    EXPECT_EQ(dbfread(out),
              "records 2 end 0x1A\n"
              "field 应收账款期 N 30 2\n"
              "field 应收账款_2 N 30 2\n"
              "field AMOUNT C 20 0\n"
              "1.5|2|'x'\n"
              "3|4.25|'y'\n");

    const auto refused = dir / "long.dbf";
    r = convert(shell_quote((dir / "long.xlsx").string()) + " " + shell_quote(refused.string()) +
                    " --header",
                dir.path());
    // The over-long cell fails the whole convert, and no table is created.
    EXPECT_EQ(r.exit_code, 1) << r.output;
    EXPECT_NE(r.output.find("列 C（第 3 列）中的文字长达 65534 字节"), std::string::npos)
        << r.output;
    EXPECT_FALSE(fs::exists(refused));
}
