// xls2dbf for the tools around DBF tables: every --dialect table read by python3-dbfread and by
// GDAL's ogrinfo, the .cpg file that lets ogrinfo decode Chinese texts, and the script outputs
// `sheets --json` and `dump --csv` read by Python's own json and csv modules. The ogrinfo checks
// are skipped where gdal-bin is not installed.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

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

const fs::path& samples() {
    return interop::folder_made_by(test_support::source_dir() / "scripts" / "make_samples.py");
}

std::string quoted(const fs::path& p) {
    return shell_quote(p.string());
}

std::string text_of(const fs::path& p) {
    auto b = read_file(p);
    return {b.begin(), b.end()};
}

bool have_ogrinfo() {
    return run_command("command -v ogrinfo >/dev/null").exit_code == 0;
}

// The features of a table as ogrinfo lists them, without the layer's name and date.
std::string ogrinfo(const fs::path& table) {
    auto r = run_command("ogrinfo -q -al " + quoted(table) +
                         " | grep -a -v -e '^Layer name' -e DBF_DATE");
    EXPECT_EQ(r.exit_code, 0) << r.output;
    return r.output;
}

// A workbook made by openpyxl in `dir`: sheet `Long` with a 300-character text in column B,
// and an empty sheet whose name holds quotes and Chinese characters.
fs::path odd_workbook(const TempDir& dir) {
    const auto script = dir / "make.py";
    test_support::write_file(script, std::string("import sys\nfrom openpyxl import Workbook\n"
                                                 "b = Workbook(); s = b.active; s.title = 'Long'\n"
                                                 "s.append(['Id', 'Note'])\n"
                                                 "s.append([1, 'x' * 300])\n"
                                                 "b.create_sheet('say \"hi\" 工作表')\n"
                                                 "b.save(sys.argv[1])\n"));
    const auto book = dir / "odd.xlsx";
    auto made = run_command("/usr/bin/python3 " + quoted(script) + " " + quoted(book));
    EXPECT_EQ(made.exit_code, 0) << made.output;
    return book;
}

}  // namespace

TEST(CliTableOptions, EveryDialectReadsTheSameInDbfreadAndOgrinfo) {
    TempDir dir;
    const std::string book = quoted(samples() / "sample.xlsx");
    // The default table is the FoxPro one.
    fs::create_directories(dir / "default");
    auto r = run_command(xls2dbf() + " convert " + book + " " + quoted(dir / "default/out.dbf") +
                         " --header --cpg");
    ASSERT_EQ(r.exit_code, 0) << r.output;
    const std::string expected_dbfread = dbfread(dir / "default/out.dbf");
    ASSERT_NE(expected_dbfread.find("'张三'|'财务部'|1001|8500.5"), std::string::npos)
        << expected_dbfread;
    const bool ogr = have_ogrinfo();
    const std::string expected_ogr = ogr ? ogrinfo(dir / "default/out.dbf") : "";

    for (const char* dialect : {"foxpro", "dbase3", "dbase4", "clipper"}) {
        const fs::path out = dir / dialect / "out.dbf";
        fs::create_directories(out.parent_path());
        r = run_command(xls2dbf() + " convert " + book + " " + quoted(out) +
                        " --header --cpg --dialect " + dialect);
        ASSERT_EQ(r.exit_code, 0) << dialect << "\n" << r.output;
        EXPECT_EQ(read_file(out).at(0), 0x03) << dialect;  // no memo field in any dialect
        EXPECT_EQ(dbfread(out), expected_dbfread) << dialect;
        if (ogr) {
            EXPECT_EQ(ogrinfo(out), expected_ogr) << dialect;
        }
    }
    if (!ogr) GTEST_SKIP() << "ogrinfo (gdal-bin) is not installed";
    EXPECT_NE(expected_ogr.find("姓名 (String) = 张三"), std::string::npos) << expected_ogr;
    EXPECT_NE(expected_ogr.find("月薪 (Real) = 8500.50"), std::string::npos) << expected_ogr;
}

TEST(CliTableOptions, CpgNamesTheCodePageBesideTheTable) {
    TempDir dir;
    const std::string book = quoted(samples() / "sample.xlsx");
    struct Case {
        std::string out, extra, table, cpg, text;
    };
    const std::vector<Case> cases = {
        {"gbk.dbf", "", "gbk.dbf", "gbk.cpg", "936"},
        {"no_extension", "", "no_extension.DBF", "no_extension.cpg", "936"},
        {"utf8.dbf", " --codepage 65001", "utf8.dbf", "utf8.cpg", "UTF-8"},
        {"big5.dbf", " --codepage 950", "big5.dbf", "big5.cpg", "950"},
    };
    for (const Case& c : cases) {
        auto r = run_command(xls2dbf() + " convert " + book + " " + quoted(dir / c.out) +
                             " --header --cpg" + c.extra);
        ASSERT_EQ(r.exit_code, 0) << c.out << "\n" << r.output;
        EXPECT_TRUE(fs::exists(dir / c.table)) << c.out;
        EXPECT_EQ(text_of(dir / c.cpg), c.text) << c.out;
    }
    // Without --cpg no .cpg appears.
    auto r =
        run_command(xls2dbf() + " convert " + book + " " + quoted(dir / "plain.dbf") + " --header");
    ASSERT_EQ(r.exit_code, 0) << r.output;
    EXPECT_FALSE(fs::exists(dir / "plain.cpg"));

    if (!have_ogrinfo()) GTEST_SKIP() << "ogrinfo (gdal-bin) is not installed";
    // The code page file is what lets ogrinfo decode the texts: the same table without it
    // shows the GBK bytes undecoded.
    for (const char* name : {"gbk.dbf", "utf8.dbf"})
        EXPECT_NE(ogrinfo(dir / name).find("部门 (String) = 财务部"), std::string::npos) << name;
    const std::string plain = ogrinfo(dir / "plain.dbf");
    EXPECT_EQ(plain.find("财务部"), std::string::npos) << plain;
    EXPECT_NE(plain.find("(Real) = 8500.50"), std::string::npos) << plain;
}

TEST(CliTableOptions, DbaseDialectsRefuseCharacterFieldsWiderThanAByte) {
    TempDir dir;
    const fs::path book = odd_workbook(dir);
    for (const char* dialect : {"dbase3", "dbase4"}) {
        const fs::path out = dir / (std::string(dialect) + ".dbf");
        test_support::write_file(out, std::string("kept"));
        auto r = run_command(xls2dbf() + " convert " + quoted(book) + " " + quoted(out) +
                             " --header --cpg --dialect " + dialect);
        EXPECT_EQ(r.exit_code, 1) << dialect << "\n" << r.output;
        EXPECT_NE(r.output.find("column 2 needs a character field of"), std::string::npos)
            << r.output;
        EXPECT_EQ(text_of(out), "kept") << dialect;
        EXPECT_FALSE(fs::exists(dir / (std::string(dialect) + ".cpg"))) << dialect;
    }
    // The dialects with two-byte character widths take the column, and dbfread reads all of it.
    for (const char* dialect : {"foxpro", "clipper"}) {
        const fs::path out = dir / (std::string(dialect) + ".dbf");
        auto r = run_command(xls2dbf() + " convert " + quoted(book) + " " + quoted(out) +
                             " --header --dialect " + dialect);
        ASSERT_EQ(r.exit_code, 0) << dialect << "\n" << r.output;
        EXPECT_NE(dbfread(out).find("1|'" + std::string(300, 'x') + "'"), std::string::npos)
            << dialect;
    }
}

TEST(CliTableOptions, UnknownDialectIsABadArgument) {
    TempDir dir;
    auto r = run_command(xls2dbf() + " convert " + quoted(samples() / "sample.xlsx") + " " +
                         quoted(dir / "out.dbf") + " --dialect foxpro2");
    EXPECT_EQ(r.exit_code, 2) << r.output;
    EXPECT_NE(r.output.find("--dialect needs foxpro, dbase3, dbase4 or clipper"), std::string::npos)
        << r.output;
    EXPECT_FALSE(fs::exists(dir / "out.dbf"));
}

TEST(CliTableOptions, SheetsJsonReadsInPython) {
    TempDir dir;
    const fs::path book = odd_workbook(dir);
    const std::string reader =
        " | /usr/bin/python3 -c 'import json, sys\n"
        "for s in json.load(sys.stdin): print(s[\"index\"], repr(s[\"name\"]), s[\"visibility\"], "
        "s[\"used_range\"], s[\"active\"])'";
    auto r = run_command(xls2dbf() + " sheets " + quoted(book) + " --json" + reader);
    ASSERT_EQ(r.exit_code, 0) << r.output;
    EXPECT_EQ(r.output,
              "1 'Long' visible A1:B2 True\n"
              "2 'say \"hi\" 工作表' visible A1:A1 False\n");
    r = run_command(xls2dbf() + " sheets " + quoted(samples() / "sample.xls") + " --json" + reader);
    ASSERT_EQ(r.exit_code, 0) << r.output;
    EXPECT_EQ(r.output, "1 '名单' visible A1:H6 True\n2 '说明' visible A1:A1 False\n");
}

TEST(CliTableOptions, DumpCsvReadsInPythonAsDbfreadReadsTheTable) {
    TempDir dir;
    const fs::path out = dir / "notes.dbf";
    auto r = run_command(xls2dbf() + " convert " + quoted(samples() / "sample.xlsx") + " " +
                         quoted(out) + " --sheet 说明");
    ASSERT_EQ(r.exit_code, 0) << r.output;
    // The one text holds a comma, so it is quoted.
    r = run_command(xls2dbf() + " dump " + quoted(out) +
                    " --csv | /usr/bin/python3 -c 'import csv, sys\n"
                    "for row in csv.reader(sys.stdin): print(row)'");
    ASSERT_EQ(r.exit_code, 0) << r.output;
    EXPECT_EQ(r.output, "['F1']\n['样例数据,仅供演示']\n");
}
