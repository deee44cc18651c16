// Tables written by the DBF engine, read by independent readers (python3-dbfread and shapelib's
// dbfdump), and a table written by an independent writer, read through the engine's handler.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "dbf/dbf_builder.h"
#include "dbf/dbf_table_handler.h"
#include "platform/code_page.h"
#include "support/test_support.h"

using test_support::run_command;
using test_support::shell_quote;
using test_support::TempDir;

namespace {

// Every text the readers see goes through code page 936 here, because both readers and the handler
// treat the table's bytes as GBK.
std::string gbk(const std::string& utf8) {
    return CodePage::from_utf8(utf8, 936);
}

// One record's values as UTF-8 text, with `deleted` marking a record to delete right after it is
// appended.
struct Row {
    std::string name, qty, rate, born, ok, note, wide;
    bool deleted = false;
};

// The dbfread script prints the memo's length, so an expected 2000 shows that the whole note came
// back.
const std::string kLongNote(2000, 'x');

std::vector<Row> rows() {
    std::string wide_gbk;
    // 150 copies of a character that takes two bytes in GBK make 300 bytes, exactly filling WIDE.
    // The first row's 299 'W' plus 'E' fills it too, so dbfread's last character shows nothing was
    // cut.
    for (int i = 0; i < 150; ++i)
        wide_gbk += "中";
    return {
        {"张三", "1234.5", "3.14159", "20240507", "T", "第一条备注", std::string(299, 'W') + "E"},
        {"Li", "-7", "0", "", "F", "", ""},
        {"王五", "0", "-2.5", "19991231", "y", kLongNote, wide_gbk},
        {"删除", "1", "1", "20000101", "T", "gone", "gone", true}};
}

// A table with C (GBK text, and a 300-wide field placed last), N, F, D, L and M fields.
std::string write_table(const TempDir& dir, TDBFTypes dialect, const std::string& name) {
    // The builder lives only inside the braces, so it is gone before the handler opens the same
    // file for the records.
    std::string path = (dir / name).string();
    {
        auto b = make_dbf_builder(dialect, path);
        // WIDE, at 300, is wider than one byte can hold, and it comes last so a reader that gets
        // its width wrong misreads no other field.
        b->AddField("NAME", 'C', 20, 0);
        b->AddField("QTY", 'N', 10, 2);
        b->AddField("RATE", 'F', 12, 4);
        b->AddField("BORN", 'D', 8, 0);
        b->AddField("OK", 'L', 1, 0);
        b->AddField("NOTE", 'M', 10, 0);
        b->AddField("WIDE", 'C', 300, 0);
        b->WriteTable();
    }
    DbfTableHandler t(path, "", true, true);
    for (const Row& r : rows()) {
        // Each record starts blank, gets its fields and is appended. It is deleted only after
        // appending, so the delete marks the record just added.
        t.blank_record();
        t.put_typed("NAME", gbk(r.name));
        t.put_typed("QTY", r.qty);
        t.put_typed("RATE", r.rate);
        t.put_typed("BORN", r.born);
        t.put_typed("OK", r.ok);
        t.put_typed("NOTE", gbk(r.note));
        t.put_raw("WIDE", gbk(r.wide));
        t.append_record();
        if (r.deleted) t.delete_record();
    }
    return path;
}

// With strict decoding, any byte sequence that is not valid GBK raises an exception and fails the
// exit-code check. For each live record the script prints the first five memo characters and the
// memo length, plus WIDE's first two characters, its last character and its length. The deleted
// records' names come last.
const char* kDbfreadScript = R"(
import sys
from dbfread import DBF
table = DBF(sys.argv[1], encoding='gbk', char_decode_errors='strict')
for r in table:
    note = r['NOTE']
    print('|'.join([r['NAME'], repr(r['QTY']), repr(r['RATE']),
                    r['BORN'].isoformat() if r['BORN'] else 'None', repr(r['OK']),
                    repr(note[:5]) if note else repr(note), str(len(note or '')),
                    r['WIDE'][:2], r['WIDE'][-1:], str(len(r['WIDE']))]))
print('deleted:', ','.join(r['NAME'] for r in table.deleted))
)";

// `name` is both the table's file name and the parameter's printed name.
struct DialectCase {
    TDBFTypes dialect;
    const char* name;
};

// Lets gtest name each parameter by its file name rather than dumping its bytes.
void PrintTo(const DialectCase& c, std::ostream* out) {
    *out << c.name;
}

class DbfInterop : public ::testing::TestWithParam<DialectCase> {};

}  // namespace

// RATE is stored with 4 decimals, so 3.14159 reads back as 3.1416. QTY has decimals, so -7 reads
// as the float -7.0. The second row's empty date and memo read as None, and the third row's "y"
// reads as True.
TEST_P(DbfInterop, DbfreadReadsEveryFieldAndTheMemos) {
    TempDir dir;
    std::string path = write_table(dir, GetParam().dialect, GetParam().name);
    test_support::write_file(dir / "read.py", std::string(kDbfreadScript));
    auto result = run_command("/usr/bin/python3 " + shell_quote((dir / "read.py").string()) + " " +
                              shell_quote(path) + " 2>&1");
    ASSERT_EQ(result.exit_code, 0) << result.output;
    EXPECT_EQ(result.output,
              "张三|1234.5|3.1416|2024-05-07|True|'第一条备注'|5|WW|E|300\n"
              "Li|-7.0|0.0|None|False|None|0|||0\n"
              "王五|0.0|-2.5|1999-12-31|True|'xxxxx'|2000|中中|中|150\n"
              "deleted: 删除\n");
}

TEST_P(DbfInterop, DbfdumpReadsTheFieldsItKnows) {
    TempDir dir;
    std::string path = write_table(dir, GetParam().dialect, GetParam().name);
    auto result = run_command("dbfdump -r -m " + shell_quote(path) + " 2>&1");
    ASSERT_EQ(result.exit_code, 0) << result.output;
    // One map of trimmed values per record.
    std::vector<std::map<std::string, std::string>> records;
    std::istringstream in(result.output);
    for (std::string line; std::getline(in, line);) {
        // A starts-with test: each "Record:" line opens a new map.
        if (line.rfind("Record:", 0) == 0) {
            records.emplace_back();
        } else if (auto colon = line.find(": "); colon != std::string::npos && !records.empty()) {
            std::string value = line.substr(colon + 2);
            // For an all-space value, find_last_not_of gives npos and npos + 1 wraps to 0, erasing
            // everything. The next line then finds npos on the empty string, and the min with size
            // 0 makes that erase a no-op.
            value.erase(value.find_last_not_of(' ') + 1);
            value.erase(0, std::min(value.find_first_not_of(' '), value.size()));
            records.back()[line.substr(0, colon)] = value;
        }
    }
    // This reader lists the deleted record too, so four records are expected.
    ASSERT_EQ(records.size(), 4u) << result.output;
    const auto expected = rows();
    // This reader shows the stored digits, padded to the field's decimals: "1234.5" was stored as
    // "1234.50" and "1" as "1.00". The "y" written to OK was stored as "T".
    const char* qty[] = {"1234.50", "-7.00", "0.00", "1.00"};
    const char* rate[] = {"3.1416", "0.0000", "-2.5000", "1.0000"};
    const char* ok[] = {"T", "F", "T", "T"};
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(records[i]["NAME"], gbk(expected[i].name));
        EXPECT_EQ(records[i]["QTY"], qty[i]);
        EXPECT_EQ(records[i]["RATE"], rate[i]);
        EXPECT_EQ(records[i]["BORN"], expected[i].born);
        EXPECT_EQ(records[i]["OK"], ok[i]);
        // This reader ignores the high width byte of C fields, so it sees the first 44 bytes.
        EXPECT_EQ(records[i]["WIDE"], gbk(expected[i].wide).substr(0, 44));
    }
}

// Each test runs once per dialect, and each dialect writes its own file.
INSTANTIATE_TEST_SUITE_P(Dialects, DbfInterop,
                         ::testing::Values(DialectCase{TDBFTypes::Clipper, "clipper.dbf"},
                                           DialectCase{TDBFTypes::DBaseIII, "dbase3.dbf"},
                                           DialectCase{TDBFTypes::DBaseIV, "dbase4.dbf"},
                                           DialectCase{TDBFTypes::FoxPro2, "foxpro.dbf"}));

namespace {

// Writes a dBASE III table from scratch with struct: NAME C 12, AMOUNT N 8.2, DAY D, FLAG L and
// a C field 300 wide, three records (the second deleted), and the header count it claims.
const char* kWriterScript = R"(
import struct, sys
fields = [(b'NAME', b'C', 12, 0), (b'AMOUNT', b'N', 8, 2), (b'DAY', b'D', 8, 0),
          (b'FLAG', b'L', 1, 0), (b'LONGTEXT', b'C', 300 % 256, 300 // 256)]
rows = [(' ', '张三丰', '   12.50', '20240229', 'T', '长' * 150),
        ('*', 'gone', '    1.00', '19800101', 'F', 'x'),
        (' ', 'Smith', '  -0.25', '        ', '?', 'tail')]
widths = [12, 8, 8, 1, 300]
right = [False, True, False, False, False]
record_length = 1 + sum(widths)
header_length = 32 * (len(fields) + 1) + 1
out = bytearray(struct.pack('<BBBBIHH20x', 0x03, 124, 2, 29, len(rows), header_length, record_length))
for name, kind, width, dec in fields:
    out += struct.pack('<11sc4xBB14x', name, kind, width, dec)
out += b'\r'
for flag, *values in rows:
    out += flag.encode('ascii')
    for value, width, rj in zip(values, widths, right):
        raw = value.encode('gbk')
        out += raw.rjust(width) if rj else raw.ljust(width)
out += b'\x1a'
open(sys.argv[1], 'wb').write(out)
)";

}  // namespace

TEST(DbfInteropWriter, TableFromAnIndependentWriterReadsRight) {
    TempDir dir;
    test_support::write_file(dir / "write.py", std::string(kWriterScript));
    std::string path = (dir / "outside.dbf").string();
    auto result = run_command("/usr/bin/python3 " + shell_quote((dir / "write.py").string()) + " " +
                              shell_quote(path) + " 2>&1");
    ASSERT_EQ(result.exit_code, 0) << result.output;

    DbfTableHandler t(path, "", true, false);
    // The count comes from the header, so the deleted record is included.
    ASSERT_EQ(t.record_count(), 3);
    ASSERT_EQ(t.field_count(), 5);
    // Field numbers start at 1, so field 5 is LONGTEXT. Its width comes from the low byte 44 and
    // the decimals byte 1: 1 * 256 + 44 = 300.
    EXPECT_EQ(t.field_width(5), 300);
    t.go_to_record(kDbfFirst);
    EXPECT_EQ(t.display_text("NAME"), gbk("张三丰"));
    EXPECT_EQ(t.read_number("AMOUNT"), 12.5);
    // The date 20240229 displays without leading zeros.
    EXPECT_EQ(t.display_text("DAY"), "2024/2/29");
    EXPECT_TRUE(t.read_logical("FLAG"));
    std::string long_text;
    for (int i = 0; i < 150; ++i)
        long_text += "长";
    EXPECT_EQ(t.display_text("LONGTEXT"), gbk(long_text));
    // Record 2 carries the '*' flag, so stepping from record 1 lands on record 3.
    t.go_to_record(kDbfNext);  // the deleted record is skipped
    EXPECT_EQ(t.display_text("NAME"), "Smith");
    EXPECT_EQ(t.read_number("AMOUNT"), -0.25);
    // A date of eight spaces reads as 0.
    EXPECT_EQ(t.read_date("DAY"), 0);
    // The flag '?' reads as false.
    EXPECT_FALSE(t.read_logical("FLAG"));
    // "tail" was padded with spaces to 300 bytes, yet comes back without the padding.
    EXPECT_EQ(t.display_text("LONGTEXT"), "tail");
    // Going to a record by number reaches the deleted record. Byte 0 of the record buffer is its
    // deletion flag.
    t.go_to_record(2);
    EXPECT_EQ(t.buffer()[0], '*');
    EXPECT_EQ(t.display_text("NAME"), "gone");
}
