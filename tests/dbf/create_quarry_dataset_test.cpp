// TCreateQuarryDataSet: the field specification lines, their validation, the overwrite question,
// the builder of each dialect and the worked example's file.
#include "dbf/create_quarry_dataset.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "dbf/quarry_dataset.h"
#include "dbf_test_tables.h"
#include "support/test_support.h"

using dbf_test::error_of;
using test_support::hex_bytes;
using test_support::read_file;
using test_support::TempDir;

namespace {

// One row of the parse table: the line, the kind it must give and, only for the field kind, the
// parts it must yield; invalid and empty rows leave the parts at their defaults because the test
// never reads them.
struct LineCase {
    const char* line;
    FieldSpecLine::Kind kind;
    const char* name = "";
    char type = 0;
    int width = 0;
    int decimals = 0;
};

// Google Test calls this to name a failing parameter, so a failure shows the quoted line instead
// of the struct's raw bytes.
void PrintTo(const LineCase& c, std::ostream* out) {
    *out << '"' << c.line << '"';
}

class FieldSpecLines : public ::testing::TestWithParam<LineCase> {};

constexpr auto kField = FieldSpecLine::Kind::field;
constexpr auto kInvalid = FieldSpecLine::Kind::invalid;
constexpr auto kEmpty = FieldSpecLine::Kind::empty;

// A creator for a FoxPro 2 table T in the folder, pointed at the dataset.
struct Creator {
    // The fixed clock keeps the header's date bytes the same on every run. The overwrite question
    // records each text it is asked and returns answer. The lambda holds this, so a Creator must
    // stay where it was built.
    Creator(const TempDir& dir, const std::string& table_name) {
        table.SetDatabaseName(dir.path().string());
        table.SetTableName(table_name);
        create.SetDBFTable(&table);
        create.SetDBFType(TDBFTypes::FoxPro2);
        create.set_clock(dbf_test::fixed_time);
        create.set_overwrite_question([this](std::string_view text) {
            questions.emplace_back(text);
            return answer;
        });
    }
    TQuarryDataSet table;
    TCreateQuarryDataSet create;
    std::vector<std::string> questions;
    bool answer = false;
};

}  // namespace

// Only a field line has a name, type, width and decimals worth comparing.
TEST_P(FieldSpecLines, ParseAsTheRulesSay) {
    const LineCase& c = GetParam();
    const FieldSpecLine spec = parse_field_spec_line(c.line);
    ASSERT_EQ(spec.kind, c.kind);
    if (c.kind != kField) return;
    EXPECT_EQ(spec.name, c.name);
    EXPECT_EQ(spec.type, c.type);
    EXPECT_EQ(spec.width, c.width);
    EXPECT_EQ(spec.decimals, c.decimals);
}

// A line needs four parts; further parts count only when they are blank ("NAME;C;22;0;;;" passes,
// "NAME;C;22;0;5" does not). The type is one character, numbers may carry a sign or a leading
// blank, a width too large to read is invalid, and a line of blanks and separators is empty.
INSTANTIATE_TEST_SUITE_P(
    Table, FieldSpecLines,
    ::testing::Values(
        LineCase{"NAME;C;22;0", kField, "NAME", 'C', 22, 0},
        LineCase{"F3;N;30;2", kField, "F3", 'N', 30, 2}, LineCase{"NAME;C;22", kInvalid},
        LineCase{"NAME;C;22;", kInvalid}, LineCase{"NAME;C;22;0;;;", kField, "NAME", 'C', 22, 0},
        LineCase{"NAME;C;22;0 ; ;\r", kField, "NAME", 'C', 22, 0},
        LineCase{"NAME;CH;10;0", kInvalid}, LineCase{"name;c;10;0", kField, "name", 'c', 10, 0},
        LineCase{";C;10;0", kField, "", 'C', 10, 0},
        LineCase{"Amount of ;N;30;2", kField, "Amount of ", 'N', 30, 2},
        LineCase{"NAME;C;22;1234", kField, "NAME", 'C', 22, 123},
        LineCase{"NAME;C;22;0;5", kInvalid}, LineCase{"NAME;C;-5;+1", kField, "NAME", 'C', -5, 1},
        LineCase{"NAME;C; 7;2", kField, "NAME", 'C', 7, 2}, LineCase{"NAME;C;x;0", kInvalid},
        LineCase{"NAME;C;10;x", kInvalid}, LineCase{"NAME;C;99999999999;0", kInvalid},
        LineCase{"NAME;;10;0", kInvalid}, LineCase{"NAME", kInvalid}, LineCase{"NAME;", kInvalid},
        LineCase{" ; ;", kEmpty}, LineCase{"", kEmpty}));

// The empty third line adds no field. The expected file has 98 bytes: a 32-byte header, two
// 32-byte descriptors (widths 22, then 30 with 2 decimals), the terminator and the end mark, with
// no records.
TEST(CreateTable, WorkedExampleFileAndOpenDataset) {
    TempDir dir;
    Creator c(dir, "T.dbf");
    c.create.CreateFields() = {"name;C;22;0", "F3;N;30;2", ""};
    ASSERT_TRUE(c.create.CreateTable());
    EXPECT_TRUE(c.table.Active());
    EXPECT_EQ(c.table.FieldCount(), 2);
    std::string hex = "03 18 05 07 00 00 00 00 61 00 35 00";
    for (int i = 0; i < 20; ++i)
        hex += " 00";
    hex += " 4E 41 4D 45 00 00 00 00 00 00 00 43 00 00 00 00 16 00";
    for (int i = 0; i < 14; ++i)
        hex += " 00";
    hex += " 46 33 00 00 00 00 00 00 00 00 00 4E 00 00 00 00 1E 02";
    for (int i = 0; i < 14; ++i)
        hex += " 00";
    hex += " 0D 1A";
    EXPECT_TRUE(test_support::bytes_equal(hex_bytes(hex), read_file(dir / "T.dbf")));
}

// Each list fails the same way: it has no lines, only empty lines, names equal but for case, two
// nameless lines, or a line of three parts. Auto-overwrite is on, so only the validation keeps the
// old file.
TEST(CreateTable, InvalidListsRaiseBeforeAnythingIsWritten) {
    TempDir dir;
    Creator c(dir, "T.dbf");
    test_support::write_file(dir / "T.dbf", std::string("old contents"));
    c.create.SetAutoOverwrite(true);
    const std::vector<std::vector<std::string>> lists = {
        {},
        {"", "  ;"},
        {"Abc;C;10;0", "X;N;5;0", "ABC;N;5;0"},
        {";C;10;0", ";N;5;0"},
        {"A;C;10;0", "NAME;C;22"},
    };
    for (const auto& list : lists) {
        SCOPED_TRACE(list.size());
        c.create.SetCreateFields(list);
        EXPECT_EQ(error_of([&] { c.create.CreateTable(); }), "Field list is invalid");
        EXPECT_FALSE(c.table.Active());
    }
    // 12 bytes is the length of "old contents", so the file was never opened for writing.
    EXPECT_EQ(read_file(dir / "T.dbf").size(), 12u);

    // Names that differ only after the 10th byte pass and give equal descriptor names.
    c.create.SetCreateFields({"LONGNAME_01;C;5;0", "LONGNAME_02;C;5;0", ";C;10;0"});
    ASSERT_TRUE(c.create.CreateTable());
    ASSERT_EQ(c.table.FieldCount(), 2);
    EXPECT_EQ(c.table.Fields(0).FieldName(), "LONGNAME_0");
    EXPECT_EQ(c.table.Fields(1).FieldName(), "LONGNAME_0");
}

// The checks come in this order: a table must be assigned, it must have a name, and it must be
// closed.
TEST(CreateTable, AssignedClosedTableWithAName) {
    TempDir dir;
    TCreateQuarryDataSet create;
    create.CreateFields() = {"A;C;1;0"};
    EXPECT_EQ(error_of([&] { create.CreateTable(); }), "A table is not assigned to this object");
    Creator c(dir, "");
    c.create.CreateFields() = {"A;C;1;0"};
    EXPECT_EQ(error_of([&] { c.create.CreateTable(); }), "Table name missing");
    c.table.SetTableName("T");
    ASSERT_TRUE(c.create.CreateTable());
    EXPECT_EQ(error_of([&] { c.create.CreateTable(); }),
              "Cannot perform this operation on an open table");
}

TEST(CreateTable, ExistingFileIsReplacedOnlyWhenTheUserAgrees) {
    TempDir dir;
    Creator c(dir, "T");
    c.create.CreateFields() = {"A;C;1;0"};
    test_support::write_file(dir / "T.DBF", std::string("keep me"));

    // The first answer is false, so the name stays "T" and "keep me" keeps its 7 bytes.
    EXPECT_FALSE(c.create.CreateTable());
    EXPECT_EQ(c.questions, std::vector<std::string>{"Table exists.  Do you want to overwrite?"});
    EXPECT_FALSE(c.table.Active());
    EXPECT_EQ(c.table.TableName(), "T");
    EXPECT_EQ(read_file(dir / "T.DBF").size(), 7u);

    c.answer = true;
    // Agreeing asks again and the table takes the found file's name. 66 bytes are the 32-byte
    // header, one descriptor, the terminator and the end mark.
    ASSERT_TRUE(c.create.CreateTable());
    EXPECT_EQ(c.questions.size(), 2u);
    EXPECT_EQ(c.table.TableName(), "T.DBF");
    EXPECT_EQ(read_file(dir / "T.DBF").size(), 66u);

    c.table.Close();
    // With auto-overwrite the question is skipped, so the count stays 2. The record length 3 is
    // the deletion flag plus the width of 2.
    c.create.SetAutoOverwrite(true);
    c.create.CreateFields() = {"A;C;2;0"};
    ASSERT_TRUE(c.create.CreateTable());
    EXPECT_EQ(c.questions.size(), 2u);
    EXPECT_EQ(c.table.handler()->record_length(), 3u);

    // Nobody to ask: the file stays.
    c.table.Close();
    c.create.SetAutoOverwrite(false);
    c.create.set_overwrite_question(nullptr);
    EXPECT_FALSE(c.create.CreateTable());
}

// Clipper and dBase III share a version byte. Every dialect gives a record length of 19 for these
// lines, and each writes a memo file whose extension depends on the dialect.
TEST(CreateTable, BuilderOfEachDialect) {
    const std::pair<TDBFTypes, std::uint8_t> cases[] = {{TDBFTypes::Clipper, 0x83},
                                                        {TDBFTypes::DBaseIII, 0x83},
                                                        {TDBFTypes::DBaseIV, 0x8B},
                                                        {TDBFTypes::FoxPro2, 0xF5}};
    for (auto [dialect, version] : cases) {
        SCOPED_TRACE(dbf_test::dialect_name(dialect));
        TempDir dir;
        Creator c(dir, "m.dbf");
        c.create.SetDBFType(dialect);
        c.create.CreateFields() = {"M1;M;4;0", "D1;D;3;5"};
        ASSERT_TRUE(c.create.CreateTable());
        EXPECT_EQ(read_file(dir / "m.dbf")[0], version);
        EXPECT_EQ(c.table.handler()->record_length(), 19u);
        EXPECT_TRUE(
            std::filesystem::exists(dir / (dialect == TDBFTypes::FoxPro2 ? "m.fpt" : "m.DBT")));
    }
}
