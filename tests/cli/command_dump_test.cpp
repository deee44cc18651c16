// xls2dbf dump: header, field list and records of a table as UTF-8 text; failures on stderr.
#include <gtest/gtest.h>

#include "dbf/dbf_builder.h"
#include "dbf/dbf_table_handler.h"
#include "platform/code_page.h"
#include "support/test_support.h"

using test_support::run_command;
using test_support::shell_quote;
using test_support::TempDir;
using test_support::xls2dbf;

namespace {

// Builds a FoxPro table with a memo: a character field named in the given code page, a numeric
// with 2 decimals, a date and a memo, then three records. The second has a blank date and note and
// is deleted after it is appended, so it stays in the file marked deleted.
std::string make_people(const TempDir& dir, int code_page) {
    std::string path = (dir / "people.dbf").string();
    {
        DbfBuilderFox b(path);
        b.AddField(CodePage::from_utf8("姓名", code_page), 'C', 10, 0);
        b.AddField("AMOUNT", 'N', 8, 2);
        b.AddField("DAY", 'D', 8, 0);
        b.AddField("NOTE", 'M', 10, 0);
        b.WriteTable();
    }
    DbfTableHandler t(path, "", true, true);
    const char* names[] = {"张三", "李四", "王五"};
    for (int i = 0; i < 3; ++i) {
        t.blank_record();
        t.put_raw(1, CodePage::from_utf8(names[i], code_page));
        // Amounts 0.5, 1.5 and 2.5 are printed to the field's two decimals: 0.50, 1.50, 2.50.
        t.put_typed(2, std::to_string(i) + ".5");
        t.put_typed(3, i == 1 ? "" : "20240507");
        t.put_typed(4, i == 0 ? "line one\n\tline two" : "");
        t.append_record();
        if (i == 1) t.delete_record();
    }
    return path;
}

}  // namespace

TEST(CommandDump, PrintsFieldsAndRecordsInUtf8) {
    TempDir dir;
    // Code page 936 encodes both the names and the first field's name, and the dump must print
    // them as UTF-8.
    std::string path = make_people(dir, 936);
    auto result = run_command(xls2dbf() + " dump " + shell_quote(path));
    EXPECT_EQ(result.exit_code, 0);
    // A deleted record is printed with a leading *, a tab or line break inside a value is shown as
    // \t or \n so each record stays on one line, and 20240507 prints as 2024/5/7.
    EXPECT_EQ(result.output,
              "version: 0xF5 (FoxPro 2 with .fpt memo file)\n"
              "records: 3\n"
              "fields: 4\n"
              "  姓名 C 10 0\n"
              "  AMOUNT N 8 2\n"
              "  DAY D 8 0\n"
              "  NOTE M 10 0\n"
              "\n"
              "张三\t0.50\t2024/5/7\tline one\\n\\tline two\n"
              "*李四\t1.50\t\t\n"
              "王五\t2.50\t2024/5/7\t\n");

    result = run_command(xls2dbf() + " dump " + shell_quote(path) + " --limit 1");
    EXPECT_EQ(result.exit_code, 0);
    // Only the text after the header's blank line is compared: with --limit 1, just the first
    // record.
    EXPECT_EQ(result.output.substr(result.output.find("\n\n") + 2),
              "张三\t0.50\t2024/5/7\tline one\\n\\tline two\n");
}

TEST(CommandDump, CsvQuotesWhatNeedsItAndLeavesDeletedRecordsOut) {
    TempDir dir;
    std::string path = make_people(dir, 936);
    auto result = run_command(xls2dbf() + " dump " + shell_quote(path) + " --csv");
    EXPECT_EQ(result.exit_code, 0);
    // CSV begins with a header of field names, ends each line with CR LF, keeps the memo's real
    // line break and tab inside quotes and leaves the deleted record out.
    EXPECT_EQ(result.output,
              "姓名,AMOUNT,DAY,NOTE\r\n"
              "张三,0.50,2024/5/7,\"line one\n\tline two\"\r\n"
              "王五,2.50,2024/5/7,\r\n");
    // The limit counts the records printed, so a deleted one does not use it up.
    result = run_command(xls2dbf() + " dump " + shell_quote(path) + " --csv --limit 2");
    EXPECT_EQ(result.exit_code, 0);
    // rfind from size - 3 skips the final CR LF, so the substring is only the last line.
    EXPECT_EQ(result.output.substr(result.output.rfind("\r\n", result.output.size() - 3) + 2),
              "王五,2.50,2024/5/7,\r\n");

    // Quotes, commas and blanks at an end are quoted; a quote inside is doubled.
    std::string odd = (dir / "odd.dbf").string();
    {
        // A plain DbfBuilder table with one 12-character field holds four texts, one per quoting
        // case.
        DbfBuilder b(odd);
        b.AddField("TEXT", 'C', 12, 0);
        b.WriteTable();
    }
    {
        DbfTableHandler t(odd, "", true, true);
        for (const char* text : {"a,b", "say \"hi\"", " lead", "plain"}) {
            t.blank_record();
            t.put_raw(1, text);
            t.append_record();
        }
    }
    result = run_command(xls2dbf() + " dump " + shell_quote(odd) + " --csv");
    EXPECT_EQ(result.output, "TEXT\r\n\"a,b\"\r\n\"say \"\"hi\"\"\"\r\n\" lead\"\r\nplain\r\n");
}

TEST(CommandDump, ConvertsFromTheCodePageGiven) {
    TempDir dir;
    std::string path = (dir / "latin.dbf").string();
    {
        DbfBuilder b(path);
        b.AddField("CITY", 'C', 8, 0);
        b.WriteTable();
    }
    {
        DbfTableHandler t(path, "", true, true);
        t.blank_record();
        // The name is stored one byte per character; with --codepage 1252 the dump must turn it
        // into the UTF-8 Köln.
        t.put_raw(1, "K\xF6ln");
        t.append_record();
    }
    auto result = run_command(xls2dbf() + " dump " + shell_quote(path) + " --codepage 1252");
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_NE(result.output.find("\nKöln\n"), std::string::npos) << result.output;
}

TEST(CommandDump, NonTablesAndBadArgumentsFail) {
    TempDir dir;
    std::string text = (dir / "notes.txt").string();
    test_support::write_file(
        text, std::string("hello, this is no table at all, only a few words of text"));
    // run_command collects stdout and stderr together; a subshell keeps one of them out.
    auto result = run_command("(" + xls2dbf() + " dump " + shell_quote(text) + " 2>/dev/null)");
    // A text file fails with exit code 1 and prints nothing on stdout.
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.output, "");
    result = run_command("(" + xls2dbf() + " dump " + shell_quote(text) + " >/dev/null)");
    // The error goes to stderr, naming the command and the file.
    EXPECT_EQ(result.output, "xls2dbf dump: Table Header for " + text + " is invalid\n");

    std::string missing = (dir / "missing.dbf").string();
    result = run_command(xls2dbf() + " dump " + shell_quote(missing));
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.output, "xls2dbf dump: File " + missing + " could not be found\n");

    // Usage errors, no file given or a --limit that is no number, exit with 2 rather than 1.
    EXPECT_EQ(run_command(xls2dbf() + " dump").exit_code, 2);
    EXPECT_EQ(run_command(xls2dbf() + " dump " + shell_quote(text) + " --limit x").exit_code, 2);
}
