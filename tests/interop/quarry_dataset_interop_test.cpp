// A table made the converter's way (TCreateQuarryDataSet, then the fill sequence of
// TQuarryDataSet, then CopyTableTo) read by an independent reader, python3-dbfread.
#include <gtest/gtest.h>

#include "dbf/create_quarry_dataset.h"
#include "dbf/quarry_dataset.h"
#include "platform/code_page.h"
#include "support/test_support.h"

using test_support::run_command;
using test_support::shell_quote;
using test_support::TempDir;

namespace {

// For each table, `len(table)` counts live records, while `numrecords` is the header's count of
// all records. 'AMOUNT OF ' is looked up with its trailing space.
const char* kReadScript = R"(
import sys
from dbfread import DBF
for path in sys.argv[1:]:
    table = DBF(path, encoding='gbk', char_decode_errors='strict')
    print(len(table), table.header.numrecords, [f.name for f in table.fields])
    for r in table:
        print(repr(r['NAME']), repr(r['AMOUNT OF ']), repr(r['F3']))
    print('deleted:', len(table.deleted))
)";

}  // namespace

TEST(DatasetInterop, DbfreadReadsTheConvertersTableAndItsCopy) {
    TempDir dir;
    TQuarryDataSet tbl, app;
    tbl.SetDatabaseName(dir.path().string());
    tbl.SetTableName("~tmpxlsa1d5i9c1.dbf");
    TCreateQuarryDataSet creator;
    creator.SetDBFTable(&tbl);
    creator.SetDBFType(TDBFTypes::FoxPro2);
    // Specs are name;type;width;decimals. The names come back uppercase, and "Amount of " keeps
    // its trailing space.
    creator.CreateFields() = {"name;C;27;0", "Amount of ;N;30;2", "F3;C;20;0"};
    ASSERT_TRUE(creator.CreateTable());

    // A second dataset opens the file the creator just made through `tbl`.
    app.SetDatabaseName(dir.path().string());
    app.SetTableName("~tmpxlsa1d5i9c1.dbf");
    app.Open();
    const std::vector<std::vector<std::string>> rows = {
        {CodePage::from_utf8("张三", 936), "12.5", "x"},
        {"", "", ""},
        {"gone", "1", "y"},
        {"Smith", "-0.25", "2024/5/7"}};
    // Each row takes Edit, Append, the puts, then Post. Field names match regardless of case, so
    // "NAME" fills name and "f3" fills F3.
    for (const auto& row : rows) {
        app.Edit();
        app.Append();
        app.PutFieldString("NAME", row[0]);
        app.PutFieldString("Amount of ", row[1]);
        app.PutFieldString("f3", row[2]);
        app.Post();
    }
    app.FlushTable();
    // Record numbers start at 1, so record 3 is the "gone" row.
    app.SetRecNo(3);
    app.Delete();
    const std::string copy = (dir / "saved").string();
    // The copy is read at the given path plus ".DBF". Its expected counts, 3 live records with 3
    // in the header and none deleted, show that the deleted record is not copied.
    app.CopyTableTo(copy, "");

    test_support::write_file(dir / "read.py", std::string(kReadScript));
    auto result = run_command("/usr/bin/python3 " + shell_quote((dir / "read.py").string()) + " " +
                              shell_quote((dir / "~tmpxlsa1d5i9c1.dbf").string()) + " " +
                              shell_quote(copy + ".DBF") + " 2>&1");
    ASSERT_EQ(result.exit_code, 0) << result.output;
    EXPECT_EQ(result.output,
              "3 4 ['NAME', 'AMOUNT OF ', 'F3']\n"
              "'张三' 12.5 'x'\n"
              "'' None ''\n"
              "'Smith' -0.25 '2024/5/7'\n"
              "deleted: 1\n"
              "3 3 ['NAME', 'AMOUNT OF ', 'F3']\n"
              "'张三' 12.5 'x'\n"
              "'' None ''\n"
              "'Smith' -0.25 '2024/5/7'\n"
              "deleted: 0\n");
}
