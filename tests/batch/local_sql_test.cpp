// Local SQL on dBASE tables: the table a create table statement makes, the records INSERT INTO
// appends, and the statements, fields and values it refuses without changing any file.
#include "batch/local_sql.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "batch_fixture.h"
#include "dbf/dbf_builder.h"
#include "dbf/quarry_error.h"
#include "platform/code_page.h"
#include "platform/regional_settings.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
using batch_test::read_table;
using batch_test::TableField;
using test_support::read_file;
using test_support::TempDir;

namespace {

// The message of the LocalSqlError the statement raises; empty when it raises none.
std::string rejection(LocalSql& sql, const std::string& statement) {
    return batch_test::error_message<LocalSqlError>([&] { sql.execute(statement); });
}

class LocalSqlTest : public ::testing::Test {
protected:
    // Joins the name to the test's temporary directory; the default t.dbf is the table that
    // create() and insert() both name, so the helpers always meet on one file.
    std::string table_path(const std::string& name = "t.dbf") const {
        return (dir_ / name).string();
    }
    // Puts the path in double quotes before the field list, e.g. create("A char(1)") gives create
    // table "<dir>/t.dbf" (A char(1)).
    std::string create(const std::string& fields, const std::string& name = "t.dbf") const {
        return "create table \"" + table_path(name) + "\" (" + fields + ")";
    }
    // Takes no name, so every INSERT goes to t.dbf; tests that need another table write the
    // statement out in full.
    std::string insert(const std::string& values) const {
        return "INSERT INTO \"" + table_path() + "\" VALUES (" + values + ")";
    }

    TempDir dir_;
    ScopedRegionalSettings settings_{RegionalSettings{}};
};

}  // namespace

TEST_F(LocalSqlTest, CreateTableWritesADbaseTableWithTheFieldsInOrder) {
    LocalSql sql;
    sql.execute(create("NAME char(20),PRICE numeric(10, 2),BORN date"));
    const auto bytes = read_file(table_path());
    // 32-byte header plus three 32-byte field descriptors is 128 bytes, then the 0x0D descriptor
    // terminator at 128 and the 0x1A end mark at 129: 130 bytes with no records.
    ASSERT_EQ(bytes.size(), 32u * 4 + 1 + 1);  // header, three descriptors, 0x0D, 0x1A
    EXPECT_EQ(bytes[0], 0x03);
    // Bytes 8 and 9 hold the header length, little-endian: 32 + 3 × 32 + 1 terminator = 129.
    EXPECT_EQ(bytes[8] | (bytes[9] << 8), 129);
    // Bytes 10 and 11 hold the record length: one deletion-flag byte plus the widths 20 + 10 + 8 =
    // 39.
    EXPECT_EQ(bytes[10] | (bytes[11] << 8), 1 + 20 + 10 + 8);
    EXPECT_EQ(bytes[128], 0x0D);
    EXPECT_EQ(bytes[129], 0x1A);
    EXPECT_EQ(read_table(table_path()).fields,
              (std::vector<TableField>{
                  {"NAME", 'C', 20, 0}, {"PRICE", 'N', 10, 2}, {"BORN", 'D', 8, 0}}));
}

TEST_F(LocalSqlTest, ReadsKeywordsInAnyCaseAndBlanksAnywhere) {
    LocalSql sql;
    // No blank between Table and the opening quote, blanks inside the parentheses and lower-case
    // names are all read.
    sql.execute("  CREATE   Table\"" + table_path() +
                "\"(name CHAR ( 5 ) , n Numeric(4,1),d DATE )");
    // A tab between values, upper-case NULL and a trailing CRLF after the closing parenthesis are
    // accepted too.
    sql.execute("insert into \"" + table_path() + "\" values('a' ,\t-1.5 ,NULL)\r\n");
    // The records are read back only after close(), as in every test here that checks them.
    sql.close();
    const auto table = read_table(table_path());
    // Field names are stored upper case, so name becomes NAME and n becomes N.
    EXPECT_EQ(table.fields,
              (std::vector<TableField>{{"NAME", 'C', 5, 0}, {"N", 'N', 4, 1}, {"D", 'D', 8, 0}}));
    EXPECT_EQ(table.records, (std::vector<std::vector<std::string>>{{"a", "-1.5", ""}}));
}

TEST_F(LocalSqlTest, InsertAppendsOneRecordPerStatement) {
    LocalSql sql;
    sql.execute(create("NAME char(10),PRICE numeric(10, 2),QTY numeric(5, 0),BORN date"));
    struct Case {
        std::string values;
        std::vector<std::string> stored;
    };
    // Numbers are rounded to the field's decimals, so -0.001 in numeric(5, 0) stores 0, 2.6 stores
    // 3 and .126 stores 0.13. A doubled quote is one quote, so '''' stores ' and 'a''''b' stores
    // a''b. Two-digit years pivot between 29 (2029) and 30 (1930), and a blank date is stored
    // empty.
    const Case cases[] = {
        {"'O''Brien',12.5,3,'03/01/2005'", {"O'Brien", "12.50", "3", "20050301"}},
        {"'',null,null,null", {"", "", "", ""}},
        {"'''',0,-0.001,'3/1/2005'", {"'", "0.00", "0", "20050301"}},
        {"'a''''b',1e3,2.6,'12/31/1999'", {"a''b", "1000.00", "3", "19991231"}},
        {"'ten chars!',-123456.78,99999,'02/29/2000'",
         {"ten chars!", "-123456.78", "99999", "20000229"}},
        // two-digit years: 1930 to 2029
        {"'yy',+.5,1,'01/01/29'", {"yy", "0.50", "1", "20290101"}},
        {"'yy',.126,1,'01/01/30'", {"yy", "0.13", "1", "19300101"}},
        {"'yy',7.,1,'12/31/45'", {"yy", "7.00", "1", "19451231"}},
        {"'blank date',1,1,' '", {"blank date", "1.00", "1", ""}},
    };
    // Each insert appends exactly one record, so the expected rows build up in statement order.
    std::vector<std::vector<std::string>> expected;
    for (const Case& c : cases) {
        sql.execute(insert(c.values));
        expected.push_back(c.stored);
    }
    // The text is passed as code page 936 bytes; three Chinese characters take 6 bytes there and
    // fit char(10) unchanged.
    const std::string chinese = CodePage::from_utf16(u"张三丰", 936);
    sql.execute(insert("'" + chinese + "',1,1,null"));
    expected.push_back({chinese, "1.00", "1", ""});
    sql.close();
    EXPECT_EQ(read_table(table_path()).records, expected);
}

// Each refused value names the field and the value; the table keeps only the good records.
TEST_F(LocalSqlTest, InsertRefusesValuesThatDoNotFitOrConvert) {
    LocalSql sql;
    sql.execute(create("NAME char(5),PRICE numeric(6, 2),BORN date"));
    // One good record goes in before the refusals, so the final check can show that no refused
    // insert left anything behind.
    sql.execute(insert("'ok',1,null"));
    using Value = LocalSqlError::Value;
    struct Case {
        std::string values;
        std::string message;  // after "INSERT INTO "path": "
        Value problem;        // and the field it names, 0-based
        std::size_t field;
    };
    // '12' is refused for its quotes, not for its number. 1000.5 needs 1000.50, 7 characters in a
    // width of 6. inf, and 1e999 which overflows a double, are not numbers. 13/01 has month 13,
    // and 2005 has no 29 February. A count mismatch names no field.
    const Case cases[] = {
        {"'O''Brien',1,null", "field NAME char(5) cannot take 'O''Brien': 7 bytes are too long",
         Value::too_long, 0},
        {"'a',abc,null", "field PRICE numeric(6, 2) cannot take abc: not a number",
         Value::not_a_number, 1},
        {"'a',1000.5,null",
         "field PRICE numeric(6, 2) cannot take 1000.5: the number does not fit the field",
         Value::too_wide, 1},
        {"'a','12',null",
         "field PRICE numeric(6, 2) cannot take '12': a number goes without quotes",
         Value::wrong_kind, 1},
        {"'a',inf,null", "field PRICE numeric(6, 2) cannot take inf: not a number",
         Value::not_a_number, 1},
        {"'a',1e999,null", "field PRICE numeric(6, 2) cannot take 1e999: not a number",
         Value::not_a_number, 1},
        {"'a',1,'13/01/2005'",
         "field BORN date cannot take '13/01/2005': not a date as month/day/year",
         Value::not_a_date, 2},
        {"'a',1,'02/29/2005'", "field BORN date cannot take '02/29/2005': not a date",
         Value::not_a_date, 2},
        {"'a',1,'2005-03-01'", "field BORN date cannot take '2005-03-01': not a date",
         Value::not_a_date, 2},
        {"'a',1,'03/01/205'", "field BORN date cannot take '03/01/205': not a date",
         Value::not_a_date, 2},
        {"'a',1,38412", "field BORN date cannot take 38412: a date goes in quotes",
         Value::wrong_kind, 2},
        {"5,1,null", "field NAME char(5) cannot take 5: a text goes in quotes", Value::wrong_kind,
         0},
        // A bare 1,2 is two values: the statement, not a value, is refused.
        {"'a',1,2,null", "4 values for the 3 fields of the table", Value::none, 0},
        {"'a',1", "2 values for the 3 fields of the table", Value::none, 0},
    };
    // Every message starts with the statement keyword and the quoted path, then the specific
    // complaint.
    const std::string prefix = "INSERT INTO \"" + table_path() + "\": ";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.values);
        try {
            sql.execute(insert(c.values));
            // Reached only when execute did not throw, which is a failure for every case.
            ADD_FAILURE() << "accepted";
        } catch (const LocalSqlError& e) {
            const std::string message = e.what();
            // Only the prefix is compared; the message may go on after the expected text.
            EXPECT_EQ(message.substr(0, prefix.size() + c.message.size()), prefix + c.message)
                << message;
            EXPECT_EQ(e.value_problem(), c.problem);
            // field() is meaningful only when a value was refused; a statement-level refusal
            // leaves it unchecked.
            if (c.problem != Value::none) {
                EXPECT_EQ(e.field(), c.field);
            }
        }
    }
    // After fourteen refusals the same LocalSql still appends. Month and day without leading
    // zeros, 1/2/2003, store 20030102.
    sql.execute(insert("'last',2,'1/2/2003'"));
    sql.close();
    EXPECT_EQ(
        read_table(table_path()).records,
        (std::vector<std::vector<std::string>>{{"ok", "1.00", ""}, {"last", "2.00", "20030102"}}));
}

TEST_F(LocalSqlTest, RefusesStatementsItCannotRead) {
    LocalSql sql;
    sql.execute(create("NAME char(5)"));
    const std::string path = table_path();
    struct Case {
        std::string statement;
        std::string message;
    };
    // The path must be in double quotes and must not be empty. A missing ')' shows as value 1
    // followed by the empty remainder ''. A trailing ';' is refused rather than ignored.
    const Case cases[] = {
        {"select * from \"" + path + "\"",
         "only create table and INSERT INTO statements are accepted"},
        {"", "only create table and INSERT INTO"},
        {"delete from \"" + path + "\"", "only create table and INSERT INTO"},
        {"INSERT INTO " + path + " VALUES ('a')",
         "INSERT INTO: the table path in double quotes must follow"},
        {"INSERT INTO \"" + path + " VALUES ('a')",
         "INSERT INTO: the table path has no closing \""},
        {"INSERT INTO \"" + path + "\" ('a')", "INSERT INTO: VALUES and the values"},
        {"INSERT INTO \"" + path + "\" VALUES ('a'",
         "INSERT INTO: value 1 is followed by '' instead of , or )"},
        {"INSERT INTO \"" + path + "\" VALUES ('a)",
         "INSERT INTO: a text value has no closing quote"},
        {"INSERT INTO \"" + path + "\" VALUES ('a'x)", "INSERT INTO: value 1 is followed by 'x)'"},
        {"INSERT INTO \"" + path + "\" VALUES ('a');", "INSERT INTO: ';' follows the values"},
        {"INSERT INTO \"" + path + "\" VALUES ('a',)", "INSERT INTO: value 2 is missing"},
        {"INSERT INTO \"\" VALUES ('a')", "INSERT INTO: the table path is empty"},
    };
    // Messages are matched by their start only, since they may carry the statement or further
    // detail.
    for (const Case& c : cases) {
        const std::string message = rejection(sql, c.statement);
        EXPECT_EQ(message.substr(0, c.message.size()), c.message) << c.statement << "\n" << message;
    }
    sql.close();
    // The table made at the start still holds no records after all the refused statements.
    EXPECT_TRUE(read_table(path).records.empty());
}

// A refused create table leaves no file behind.
TEST_F(LocalSqlTest, CreateTableRefusesBadFieldsAndExistingFiles) {
    LocalSql sql;
    struct Case {
        std::string fields;
        std::string message;
    };
    // A field name is at most 10 characters (LONGER_THAN10 has 13), starts with a letter, and
    // holds only letters, digits and underscores. Duplicates are found regardless of case (NAME,
    // name). char widths run 1–254 and numeric widths 1–20, and a numeric with decimals must be at
    // least 2 wider than them.
    const Case cases[] = {
        {"Unit Price char(20)", "create table: 'Unit Price' cannot be a field name"},
        {"LONGER_THAN10 char(20)", "create table: 'LONGER_THAN10' cannot be a field name"},
        {"1ST char(20)", "create table: '1ST' cannot be a field name"},
        {"_X char(20)", "create table: '_X' cannot be a field name"},
        {"A-B char(20)", "create table: 'A-B' cannot be a field name"},
        {"NAME char(20),name date", "create table: the field name name is given twice"},
        {"NAME char(0)",
         "create table: field NAME char(0): the width of a char field is a number from 1 to 254"},
        {"NAME char(255)", "create table: field NAME char(255): the width"},
        {"NAME char()", "create table: field NAME char(): the width"},
        {"NAME char(abc)", "create table: field NAME char(abc): the width"},
        {"P numeric(21, 0)",
         "create table: field P numeric(21, 0): the width of a numeric field is a number from 1 to "
         "20"},
        {"P numeric(10, )", "create table: field P numeric(10, ): the decimals of a numeric field"},
        {"P numeric(5, 5)",
         "create table: field P numeric(5, 5): a numeric field with decimals must be at least 2 "
         "wider"},
        {"P numeric(10)",
         "create table: field P has the type 'numeric(10)'; a field is char(n), numeric(p, s) or "
         "date"},
        {"P text", "create table: field P has the type 'text'"},
        {"P date(8)", "create table: field P has the type 'date(8)'"},
        {"NAME", "create table: the field definition 'NAME' has no field name before its type"},
        {"", "create table: the field list is empty"},
        {"NAME char(20),", "create table: an empty field definition"},
    };
    for (const Case& c : cases) {
        const std::string message = rejection(sql, create(c.fields));
        EXPECT_EQ(message.substr(0, c.message.size()), c.message) << c.fields << "\n" << message;
        // Each refusal leaves no file, which also keeps the next case from failing with "exists
        // already" instead of its own message.
        EXPECT_FALSE(fs::exists(table_path())) << c.fields;
    }
    // Only the first 52 characters are compared.
    EXPECT_EQ(rejection(sql, "create table \"" + table_path() + "\" )").substr(0, 52),
              "create table: the field list in parentheses must fol");

    // Field names of double-byte characters are letters; numeric(p, s) up to its limits.
    const std::string name = CodePage::from_utf16(u"姓名", 936);
    // The upper limits are accepted: char(254), numeric(20, 18) as 18 + 2 = 20, and numeric(1, 0).
    // The cp936 name counts as letters.
    sql.execute(create(name + " char(254),A_1 numeric(20, 18),B numeric(1, 0)"));
    EXPECT_EQ(
        read_table(table_path()).fields,
        (std::vector<TableField>{{name, 'C', 254, 0}, {"A_1", 'N', 20, 18}, {"B", 'N', 1, 0}}));
    // A byte snapshot to prove that a create table on an existing file leaves it untouched.
    const auto before = read_file(table_path());
    EXPECT_EQ(rejection(sql, create("X date")), "create table \"" + table_path() + "\": the file " +
                                                    table_path() + " exists already");
    EXPECT_EQ(read_file(table_path()), before);
}

// An empty file is where its maker wants the table: it is filled, and emptied again when the table
// cannot be made.
TEST_F(LocalSqlTest, CreateTableFillsAnEmptyFileItIsGiven) {
    // A zero-byte file at the table path, before any LocalSql exists.
    test_support::write_file(table_path(), std::string());
    LocalSql sql;
    // char(300) is over the 254 limit, so this create fails on the empty file.
    EXPECT_FALSE(rejection(sql, create("NAME char(300)")).empty());
    EXPECT_TRUE(fs::exists(table_path()));
    // The failed create leaves the file in place and empty again, not deleted.
    EXPECT_EQ(fs::file_size(table_path()), 0u);
    // Because the file is still empty, this create fills it instead of refusing it as already
    // existing.
    sql.execute(create("NAME char(3)"));
    sql.execute(insert("'abc'"));
    sql.close();
    EXPECT_EQ(read_table(table_path()).records, (std::vector<std::vector<std::string>>{{"abc"}}));
}

TEST_F(LocalSqlTest, InsertIntoATableOfOtherFieldTypesIsRefused) {
    {
        // The builder's scope ends before LocalSql opens the file, so the table is complete on
        // disk by then.
        DbfBuilder builder(table_path());
        // A logical (L) field, a type that INSERT INTO refuses to fill, as the next check shows.
        builder.AddField("FLAG", 'L', 1, 0);
        builder.WriteTable();
    }
    LocalSql sql;
    EXPECT_EQ(rejection(sql, insert("'T'")),
              "INSERT INTO \"" + table_path() +
                  "\": field FLAG has the type L, which INSERT INTO does not fill");
    // A table that does not exist surfaces as EQuarryError, not as LocalSqlError, so rejection()
    // would not catch it.
    EXPECT_THROW(sql.execute("INSERT INTO \"" + table_path("none.dbf") + "\" VALUES (1)"),
                 EQuarryError);
}

// A table path without extension gets the engine's ".DBF", in both statements.
TEST_F(LocalSqlTest, APathWithoutExtensionNamesADbfFile) {
    LocalSql sql;
    sql.execute("create table \"" + table_path("plain") + "\" (A char(1))");
    sql.execute("INSERT INTO \"" + table_path("plain") + "\" VALUES ('x')");
    sql.close();
    // sql_table_file_name appends the upper-case ".DBF" to a path without extension, e.g. plain
    // becomes plain.DBF.
    EXPECT_EQ(sql_table_file_name(table_path("plain")), table_path("plain.DBF"));
    EXPECT_EQ(read_table(table_path("plain.DBF")).records,
              (std::vector<std::vector<std::string>>{{"x"}}));
}
