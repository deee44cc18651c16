// TQuarryDataSet on the converter's road: filling a table through Edit, Append, PutFieldString and
// Post, two datasets sharing one table, FlushTable, CopyTableTo, and reading the fields back the
// way a grid does.
#include "dbf/quarry_dataset.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <tuple>

#include "dbf/create_quarry_dataset.h"
#include "dbf/quarry_error.h"
#include "dbf_test_tables.h"
#include "platform/byte_reader.h"
#include "platform/code_page.h"
#include "platform/regional_settings.h"
#include "support/test_support.h"

using dbf_test::error_of;
using dbf_test::lettered_table;
using dbf_test::make_table;
using dbf_test::open_dataset;
using test_support::read_file;
using test_support::TempDir;

namespace {

using Rows = std::vector<std::vector<std::string>>;

// The converter's fill sequence: per row Edit, Append, one PutFieldString per field, Post; then
// FlushTable.
void fill(TQuarryDataSet& ds, const std::vector<std::string>& names, const Rows& rows) {
    for (const auto& row : rows) {
        // On an empty table Edit enters insert state; on others it locks the current record, and
        // Append then cancels that unmodified edit and frees the lock.
        ds.Edit();
        ds.Append();
        for (std::size_t i = 0; i < names.size(); ++i)
            ds.PutFieldString(names[i], row[i]);
        ds.Post();
    }
    // FlushTable leaves the header and every record in the file, so the bytes can be read back
    // right away.
    ds.FlushTable();
}

// The worked example's table, NAME C 22 and F3 N 30.2, created the converter's way.
std::string converter_table(const TempDir& dir, TQuarryDataSet& tbl) {
    tbl.SetDatabaseName(dir.path().string());
    tbl.SetTableName("~tmpxlsa1d5i9c1.dbf");
    TCreateQuarryDataSet creator;
    creator.SetDBFTable(&tbl);
    creator.SetDBFType(TDBFTypes::FoxPro2);
    // Each field is given as name, type, width and decimals separated by semicolons.
    creator.CreateFields() = {"NAME;C;22;0", "F3;N;30;2"};
    EXPECT_TRUE(creator.CreateTable());
    return (dir / "~tmpxlsa1d5i9c1.dbf").string();
}

// Builds a 53-byte record: a blank flag, NAME left-aligned in 22 and F3 right-aligned in 30. For
// ("abc", "12.5") that is " abc", 19 blanks, 26 blanks, "12.5". Names longer than 22 are cut by
// resize.
std::string record_text(const std::string& name, const std::string& number) {
    std::string r = " " + name;
    r.resize(23, ' ');
    return r + std::string(30 - number.size(), ' ') + number;
}

std::string names_walked(TQuarryDataSet& ds) {
    std::string seen;
    for (ds.First(); !ds.Eof(); ds.Next())
        seen += ds.FieldByName("NAME").AsString();
    return seen;
}

// The parameter is the number of records already in the table before the fill.
class ConverterFill : public ::testing::TestWithParam<int> {};

}  // namespace

TEST_P(ConverterFill, AppendsOneRecordPerRowWithHeaderCountAndEndMark) {
    const int existing = GetParam();
    TempDir dir;
    TQuarryDataSet tbl, app;
    const std::string path = converter_table(dir, tbl);
    // tbl is closed so the handler below can write the existing records, and it is reopened once
    // they are in.
    tbl.Close();
    {
        DbfTableHandler t(path, "", false, true);
        for (int i = 0; i < existing; ++i) {
            t.blank_record();
            // Each existing record starts blank, which puts 0.00 in F3, and then gets NAME "old"
            // plus its index.
            t.put_raw(1, "old" + std::to_string(i));
            t.append_record();
        }
    }
    tbl.Open();
    open_dataset(app, path);
    // The name is stored as code page 936 bytes, so the check is byte for byte.
    const std::string gbk_name = CodePage::from_utf8("张三", 936);
    fill(app, {"NAME", "F3"}, {{"abc", "12.5"}, {"", ""}, {gbk_name, "-7"}});

    EXPECT_EQ(app.State(), DataSetState::browse);
    // The cursor stays on the last record appended.
    EXPECT_EQ(app.RecordCount(), existing + 3);
    EXPECT_EQ(app.RecNo(), existing + 3);
    const auto bytes = read_file(path);
    // The header is 97 bytes: 32, one 32-byte descriptor per field and one terminator byte.
    // Records are 53 bytes, and one end mark follows; with two existing records that gives 97 + 53
    // * 5 + 1 = 363.
    ASSERT_EQ(bytes.size(), 97u + 53u * static_cast<unsigned>(existing + 3) + 1u);
    // Bytes 4 to 7 hold the record count, little-endian.
    EXPECT_EQ(le::get_u32(bytes, 4), static_cast<std::uint32_t>(existing + 3));
    EXPECT_EQ(bytes.back(), kDbfEndOfFile);
    auto record = [&](int n) {
        // Record n starts at 97 + 53 * (n - 1).
        const auto at = bytes.begin() + 97 + 53 * (n - 1);
        return std::string(at, at + 53);
    };
    EXPECT_EQ(record(existing + 1), record_text("abc", "12.5"));
    // The blank record's "0.00" gives way to the empty put: the row of empty cells is all blanks.
    EXPECT_EQ(record(existing + 2), std::string(53, ' '));
    EXPECT_EQ(record(existing + 3), record_text(gbk_name, "-7"));
    if (existing > 0) {
        EXPECT_EQ(record(1), record_text("old0", "0.00"));
    }

    // The dataset reads what it wrote.
    app.Last();
    EXPECT_EQ(app.FieldByName("NAME").AsString(), gbk_name);
    EXPECT_EQ(app.FieldByName("F3").AsFloat(), -7.0);
    app.Prior();
    // A NAME of blanks reads as null, while a blank F3 reads as 0.
    EXPECT_TRUE(app.FieldByName("NAME").IsNull());
    EXPECT_EQ(app.FieldByName("F3").AsFloat(), 0.0);
}

// Runs on an empty table and on one holding two records.
INSTANTIATE_TEST_SUITE_P(EmptyAndNonEmpty, ConverterFill, ::testing::Values(0, 2));

TEST(ConverterFill, WorkedExampleGrowsByOneRecord) {
    TempDir dir;
    TQuarryDataSet tbl, app;
    const std::string path = converter_table(dir, tbl);
    open_dataset(app, path);
    // A fixed clock makes the header's date bytes predictable.
    app.handler()->set_clock(dbf_test::fixed_time);
    fill(app, {"NAME", "F3"}, {{"abc", "12.5"}});
    const auto bytes = read_file(path);
    // 97 header bytes, one 53-byte record and the end mark.
    ASSERT_EQ(bytes.size(), 151u);
    // The first eight header bytes are compared whole; bytes 4 to 7 are the record count of 1.
    EXPECT_TRUE(test_support::bytes_equal(test_support::hex_bytes("03 18 05 07 01 00 00 00"),
                                          std::span(bytes).first(8)));
    EXPECT_EQ(std::string(bytes.begin() + 97, bytes.begin() + 150), record_text("abc", "12.5"));
    EXPECT_EQ(bytes[150], kDbfEndOfFile);
}

TEST(ConverterFill, PutsByFieldPositionAsByName) {
    TempDir dir;
    TQuarryDataSet tbl, app;
    const std::string path = converter_table(dir, tbl);
    open_dataset(app, path);
    app.Edit();
    app.Append();
    // Positions are 1-based and may be put in any order; 3 is past the two fields and raises with
    // the table path.
    app.PutFieldString(2, "12.5");
    app.PutFieldString(1, "first");
    EXPECT_EQ(error_of([&] { app.PutFieldString(3, "x"); }),
              "Field number 3 is not in table " + path);
    app.Post();
    app.FlushTable();
    const auto bytes = read_file(path);
    EXPECT_EQ(std::string(bytes.begin() + 97, bytes.begin() + 150), record_text("first", "12.5"));
}

TEST(ConverterFill, EditOnAnEmptyTableInsertsAndAppendLeavesTheLockedRecordUnchanged) {
    TempDir dir;
    TQuarryDataSet tbl, app;
    const std::string path = converter_table(dir, tbl);
    open_dataset(app, path);
    app.Edit();
    // With no record to edit, Edit starts an insert.
    EXPECT_EQ(app.State(), DataSetState::insert);
    app.Append();
    // The field is found under its lowercase name.
    app.PutFieldString("name", "first");
    EXPECT_FALSE(app.Modified());
    app.Post();
    // Post writes the insert even though no put set Modified.
    EXPECT_EQ(app.RecordCount(), 1);

    // On a non-empty table Edit locks the current record, which another dataset then cannot
    // edit; Append cancels the unmodified edit and releases the lock.
    app.Edit();
    EXPECT_EQ(app.State(), DataSetState::edit);
    // tbl must Refresh to see the new record; its Edit then meets app's lock and tbl stays in
    // browse.
    EXPECT_EQ(error_of([&] { tbl.Refresh(), tbl.Edit(); }), "Record is locked by another user");
    EXPECT_EQ(tbl.State(), DataSetState::browse);
    // Append cancels app's unmodified edit, which frees the lock, so tbl's Edit below succeeds.
    app.Append();
    app.Post();
    tbl.Edit();
    tbl.Cancel();
    const auto bytes = read_file(path);
    // Record 1 keeps "first" and the blank record's 0.00, untouched by the second dataset's edit.
    EXPECT_EQ(std::string(bytes.begin() + 97, bytes.begin() + 150), record_text("first", "0.00"));
}

TEST(SharedTable, SecondDatasetSeesTheRecordsAfterARefresh) {
    TempDir dir;
    TQuarryDataSet tbl, app;
    const std::string path = converter_table(dir, tbl);
    open_dataset(app, path);
    EXPECT_TRUE(tbl.IsEmpty());
    fill(app, {"NAME", "F3"}, {{"a", "1"}, {"b", "2"}, {"c", "3"}});
    // tbl does not see the three appended records until it refreshes.
    EXPECT_EQ(tbl.RecordCount(), 0);
    tbl.Refresh();
    EXPECT_EQ(tbl.RecordCount(), 3);
    EXPECT_EQ(names_walked(tbl), "abc");
    // And the other way round.
    tbl.Append();
    tbl.PutFieldString("NAME", "d");
    tbl.Post();
    app.Refresh();
    EXPECT_EQ(names_walked(app), "abcd");
}

TEST(FieldRead, NonNumericTextInAnNFieldRaisesAndBlankTextHasNoValue) {
    TempDir dir;
    TQuarryDataSet tbl, app;
    const std::string path = converter_table(dir, tbl);
    open_dataset(app, path);
    // Both values go in raw: blanks for NAME and text that is no number for F3.
    fill(app, {"NAME", "F3"}, {{"   ", "abc"}});
    const Field& f3 = app.FieldByName("F3");
    // An N field with decimals is typed floating.
    EXPECT_EQ(f3.DataType(), FieldType::floating);
    // The message names the table without its extension, then the field and the stored text.
    const std::string expected = "Invalid numeric value in field ~tmpxlsa1d5i9c1->F3 (abc)";
    EXPECT_EQ(error_of([&] { (void)f3.AsFloat(); }), expected);
    EXPECT_EQ(error_of([&] { (void)f3.DisplayText(); }), expected);
    // Even IsNull parses the text, so it raises too.
    EXPECT_THROW((void)f3.IsNull(), EQuarryError);
    const Field& name = app.FieldByName("NAME");
    EXPECT_EQ(name.DataType(), FieldType::string);
    EXPECT_EQ(name.Size(), 22);
    // A NAME of blanks is null and displays as empty text.
    EXPECT_TRUE(name.IsNull());
    EXPECT_EQ(name.DisplayText(), "");
}

TEST(CopyTableTo, LeavesDeletedRecordsOutOrCopiesThemUndeleted) {
    TempDir dir;
    TQuarryDataSet ds;
    open_dataset(ds, lettered_table(dir.path(), "BD"));
    // A target without an extension gets ".DBF" added, and only the visible records A, C and E are
    // copied.
    ds.CopyTableTo((dir / "visible").string(), "");
    ds.SetUseDeleted(true);
    // With deleted records in use all five are copied, and the copies carry no deletion flag.
    ds.CopyTableTo((dir / "all.dbf").string(), "");

    TQuarryDataSet copy;
    open_dataset(copy, (dir / "visible.DBF").string());
    EXPECT_EQ(names_walked(copy), "ACE");
    copy.Close();
    copy.SetTableName("all.dbf");
    copy.SetUseDeleted(true);
    copy.Open();
    EXPECT_EQ(names_walked(copy), "ABCDE");
    for (copy.First(); !copy.Eof(); copy.Next())
        EXPECT_FALSE(copy.IsDeleted());
    // The copy keeps the source's record layout.
    EXPECT_EQ(copy.handler()->record_length(), ds.handler()->record_length());
}

TEST(CopyTableTo, ReplacesAClosedFileAndReportsProgress) {
    TempDir dir;
    TQuarryDataSet ds;
    open_dataset(ds, lettered_table(dir.path(), "C"));
    // A file already at the target is replaced when nothing holds it open.
    test_support::write_file(dir / "out.DBF", std::string("not a table"));
    std::vector<std::tuple<int, int, int>> reports;
    ds.SetOnStatus([&](int a, int b, int c) { reports.emplace_back(a, b, c); });
    ds.SetRecNo(4);
    ds.CopyTableTo((dir / "out").string(), "");
    // The copy walks the table and leaves the cursor on record 1, not the record 4 it started on.
    EXPECT_EQ(ds.RecNo(), 1);
    // One opening report, one per copied record with its record number (deleted record 3 is
    // skipped) and a closing report of zeros.
    EXPECT_EQ(reports, (std::vector<std::tuple<int, int, int>>{
                           {-1, 6, 5}, {6, 1, 0}, {6, 2, 0}, {6, 4, 0}, {6, 5, 0}, {0, 0, 0}}));
    TQuarryDataSet copy;
    open_dataset(copy, (dir / "out.DBF").string());
    EXPECT_EQ(names_walked(copy), "ABDE");
}

TEST(CopyTableTo, TargetHeldOpenFailsAndTheDatasetStaysOnItsFirstRecord) {
    TempDir dir;
    TQuarryDataSet ds, holder;
    open_dataset(ds, lettered_table(dir.path(), "A"));
    const std::string target = lettered_table(dir.path(), "", "held.dbf");
    holder.SetExclusive(true);
    // Opened exclusively, the target cannot be recreated by the copy.
    open_dataset(holder, target);
    const auto before = read_file(target);
    ds.Last();
    EXPECT_EQ(error_of([&] { ds.CopyTableTo(target, ""); }),
              "Could not create file " + std::filesystem::path(target).string());
    // A failed copy leaves the dataset open, no longer busy and with controls enabled again.
    EXPECT_TRUE(ds.Active());
    EXPECT_FALSE(ds.busy_copying());
    EXPECT_FALSE(ds.ControlsDisabled());
    // A is deleted, so the first visible record is 2.
    EXPECT_EQ(ds.RecNo(), 2);  // the first visible record
    EXPECT_EQ(ds.FieldByName("NAME").AsString(), "B");
    // The held target's bytes are untouched.
    EXPECT_EQ(read_file(target), before);
}

TEST(CopyTableTo, DatasetIsBusyWhileCopying) {
    TempDir dir;
    TQuarryDataSet ds;
    open_dataset(ds, lettered_table(dir.path(), ""));
    std::vector<std::string> seen;
    ds.SetOnStatus([&](int a, int, int) {
        // Only reports carrying 6 come during the per-record copying; each tries four operations.
        if (a != 6) return;
        seen.push_back(error_of([&] { ds.Next(); }));
        seen.push_back(error_of([&] { ds.PutFieldString("NAME", "x"); }));
        seen.push_back(error_of([&] { (void)ds.RecordCount(); }));
        seen.push_back(error_of([&] { ds.Close(); }));
    });
    ds.CopyTableTo((dir / "copy.dbf").string(), "");
    // Five records times four operations gives 20 refusals.
    ASSERT_EQ(seen.size(), 20u);
    for (const auto& s : seen)
        EXPECT_EQ(s, "Table is busy copying");
    // Once the copy is over the dataset answers again.
    EXPECT_EQ(ds.RecordCount(), 5);
}

TEST(FlushTable, MarksTheHeaderForRewritingAndPostsAModifiedEdit) {
    TempDir dir;
    const std::string path = lettered_table(dir.path(), "");
    const auto stamp = [] { return DbfTimestamp{CivilDate{2031, 12, 24}, TimeOfDay{}}; };
    {
        TQuarryDataSet ds;
        open_dataset(ds, path);
        ds.handler()->set_clock(stamp);
        // Even with nothing changed, FlushTable rewrites the header with the clock's date.
        ds.FlushTable();
    }
    auto bytes = read_file(path);
    // Byte 1 holds 31 for the year 2031 and byte 3 the day, 24.
    EXPECT_EQ(bytes[1], 31);
    EXPECT_EQ(bytes[3], 24);

    TQuarryDataSet ds;
    open_dataset(ds, path);
    ds.SetRecNo(2);
    ds.Edit();
    ds.FieldByName("NAME").SetAsString("changed");
    // FlushTable posts the modified edit first, leaving browse state on the same record.
    ds.FlushTable();
    EXPECT_EQ(ds.State(), DataSetState::browse);
    EXPECT_EQ(ds.RecNo(), 2);
    bytes = read_file(path);
    // Record 2 starts at 65 + 11; skipping its flag byte, NAME begins at 65 + 12 and "changed"
    // ends at 65 + 19.
    EXPECT_EQ(std::string(bytes.begin() + 65 + 12, bytes.begin() + 65 + 19), "changed");
}

// A scratch table skips only the wait for the disk: what it holds back is in the file after
// FlushTable, as for any other table.
TEST(FlushTable, ScratchExclusiveTableHasEveryRecordInItsFile) {
    TempDir dir;
    const std::string path = lettered_table(dir.path(), "");
    TQuarryDataSet ds;
    ds.SetExclusive(true);
    // Scratch must be set before Open; changing it while open raises.
    ds.SetScratch(true);
    open_dataset(ds, path);
    EXPECT_EQ(error_of([&] { ds.SetScratch(false); }),
              "Cannot perform this operation on an open dataset");
    for (const char* name : {"F", "G"}) {
        ds.Append();
        ds.PutFieldString("NAME", name);
        ds.Post();
    }
    ds.FlushTable();
    const auto bytes = read_file(path);
    // Five records plus the two appended; byte 4 is the low byte of the count.
    ASSERT_EQ(bytes[4], 7);  // record count
    // Header length is the little-endian word at bytes 8 and 9, record length the word at 10 and
    // 11.
    const std::size_t header = bytes[8] | bytes[9] << 8;
    const std::size_t record = bytes[10] | bytes[11] << 8;
    ASSERT_EQ(bytes.size(), header + 7 * record + 1);
    // Record 7 starts at header + 6 * record; one byte on past its flag is NAME's first character.
    EXPECT_EQ(bytes[header + 6 * record + 1], 'G');
    EXPECT_EQ(bytes.back(), 0x1A);
}

TEST(Translate, StringFieldsConvertBetweenOemAndAnsiUnlessSwitchedOff) {
    // The test needs both code pages, and skips where the platform lacks either.
    if (!CodePage::is_supported(437) || !CodePage::is_supported(1252)) GTEST_SKIP();
    RegionalSettings settings;
    settings.ansi_code_page = 1252;
    settings.oem_code_page = 437;
    ScopedRegionalSettings scoped(settings);
    TempDir dir;
    TQuarryDataSet ds;
    open_dataset(ds, make_table((dir / "t.dbf").string(), {{"NAME", 'C', 10, 0}}));
    ds.Append();
    // PutFieldString stores its bytes as given, here already in OEM 437.
    ds.PutFieldString("NAME", "caf\x82");  // OEM bytes go in unconverted
    ds.Post();
    // Reading translates the stored OEM bytes to ANSI 1252.
    EXPECT_EQ(ds.FieldByName("NAME").AsString(), "caf\xE9");
    ds.Edit();
    ds.FieldByName("NAME").SetAsString("\xE9t\xE9");
    ds.Post();
    // SetAsString translates ANSI back to OEM before storing; the stored text is padded to the
    // field's 10 characters.
    EXPECT_EQ(dbf_test::stored_text(ds, 1), "\x82t\x82       ");
    ds.SetTranslateASCII(false);
    // With translation switched off, AsString returns the stored OEM bytes and Translate returns
    // its input unchanged.
    EXPECT_EQ(ds.FieldByName("NAME").AsString(), "\x82t\x82");
    EXPECT_EQ(ds.Translate("\xE9", true), "\xE9");
}
