// The table handler: moving between records and their visibility, reading and writing fields,
// rewriting, deleting and recalling records, memo fields, and copying a table to a new file.
#include "dbf/dbf_table_handler.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <tuple>

#include "dbf/quarry_error.h"
#include "dbf_test_tables.h"
#include "platform/regional_settings.h"
#include "support/test_support.h"

using dbf_test::error_of;
using dbf_test::FieldSpec;
using dbf_test::lettered_table;
using dbf_test::make_table;
using test_support::read_file;
using test_support::TempDir;

namespace {

std::string name_of(DbfTableHandler& t) {
    return t.display_text(1);
}

// Names of the visible records from first to end.
std::string walk(DbfTableHandler& t) {
    std::string seen;
    for (t.go_to_record(kDbfFirst); !t.at_end(); t.go_to_record(kDbfNext))
        seen += name_of(t);
    return seen;
}

class RejectB : public DbfObjectOwner {
public:
    DBFObject* table = nullptr;
    std::vector<std::tuple<int, int, int>> reports;
    void on_status(int a, int b, int c) override { reports.emplace_back(a, b, c); }
    bool record_filter() override { return table->display_text(1) != "B"; }
};

}  // namespace

// A new handler sits at record 0 with the begin flag set before any move.
TEST(DbfNavigation, CodesFlagsAndRecordNumbers) {
    TempDir dir;
    DbfTableHandler t(lettered_table(dir.path(), ""), "", true, false);
    EXPECT_EQ(t.current_record(), 0);
    EXPECT_TRUE(t.at_begin());
    t.go_to_record(kDbfLast);
    EXPECT_EQ(name_of(t), "E");
    t.go_to_record(kDbfNext);  // off the end: the flag is set, the buffer keeps E
    EXPECT_TRUE(t.at_end());
    EXPECT_EQ(name_of(t), "E");
    // Stepping off the end leaves current_record on the last record, 5, rather than moving it to
    // 6.
    EXPECT_EQ(t.current_record(), 5);
    t.go_to_record(kDbfPrior);
    EXPECT_EQ(name_of(t), "D");
    EXPECT_FALSE(t.at_end());
    t.go_to_record(kDbfFirst);
    // Prior from the first record cannot go further back: it sets the begin flag and leaves A in
    // the buffer.
    t.go_to_record(kDbfPrior);
    EXPECT_TRUE(t.at_begin());
    EXPECT_EQ(name_of(t), "A");
    t.go_to_record(3);
    // kDbfCurrent rereads whatever record the handler is on, here record 3 set by the line before.
    t.go_to_record(kDbfCurrent);
    EXPECT_EQ(name_of(t), "C");
    t.go_to_record(6);  // one past the end: end flag and a blank record
    EXPECT_TRUE(t.at_end());
    // The blank record shows NAME as its full width of 10 spaces.
    EXPECT_EQ(t.raw_text(1), std::string(10, ' '));
    // With five records, 7 is out of range; negative numbers are refused the same way, and the
    // message carries the number as given and the table path.
    EXPECT_EQ(error_of([&] { t.go_to_record(7); }), "Record number 7 is not in table " + t.path());
    EXPECT_EQ(error_of([&] { t.go_to_record(-9); }),
              "Record number -9 is not in table " + t.path());
}

// Records A, C and E are deleted, so only B and D count as visible while use_deleted is off.
TEST(DbfNavigation, DeletedRecordsAreSkippedUnlessUseDeletedIsOn) {
    TempDir dir;
    DbfTableHandler t(lettered_table(dir.path(), "ACE"), "", true, false);
    EXPECT_EQ(walk(t), "BD");
    t.go_to_record(kDbfLast);
    EXPECT_EQ(name_of(t), "D");
    t.go_to_record(1);  // by number even when deleted
    EXPECT_EQ(name_of(t), "A");
    t.set_use_deleted(true);
    EXPECT_EQ(walk(t), "ABCDE");
    t.go_to_record(kDbfFirst);
    // With use_deleted on, skip counts deleted records too: from A, three steps pass B and C and
    // land on D.
    t.skip(3);
    EXPECT_EQ(name_of(t), "D");
    // Skipping back further than the start stops at the first record with the begin flag set, not
    // with an error.
    t.skip(-10);
    EXPECT_TRUE(t.at_begin());
}

// D is deleted and the owner's filter hides B, so a walk sees only A, C and E.
TEST(DbfNavigation, OwnersFilterDecidesVisibility) {
    TempDir dir;
    std::string path = lettered_table(dir.path(), "D");
    RejectB owner;
    // The owner is passed as the fifth argument; owner.table must be set before any move, because
    // record_filter reads through it.
    DBFObject t(path, "", true, false, &owner);
    owner.table = &t;
    EXPECT_EQ(walk(t), "ACE");
    t.go_to_record(kDbfLast);
    // Prior from E passes over deleted D to reach C; the next prior passes over filtered B to
    // reach A.
    t.go_to_record(kDbfPrior);
    EXPECT_EQ(name_of(t), "C");
    t.go_to_record(kDbfPrior);
    EXPECT_EQ(name_of(t), "A");
}

TEST(DbfNavigation, EmptyTableSetsBothFlags) {
    TempDir dir;
    DbfTableHandler t(make_table((dir / "e.dbf").string(), {{"A", 'C', 1, 0}}), "", true, false);
    // With no records, going to the first record sets both the begin and the end flag at once.
    t.go_to_record(kDbfFirst);
    EXPECT_TRUE(t.at_begin());
    EXPECT_TRUE(t.at_end());
}

// Seven fields of different types, including an unknown type X and a name with a trailing blank,
// "T ". The table is opened shared and writable, and blank_record puts formatted empty values in
// the buffer so each test starts from the same state.
class DbfFields : public ::testing::Test {
protected:
    void SetUp() override {
        path_ = make_table((dir_ / "fields.dbf").string(), {{"NAME", 'C', 22, 0},
                                                            {"F3", 'N', 30, 2},
                                                            {"BORN", 'D', 8, 0},
                                                            {"OK", 'L', 1, 0},
                                                            {"QTY", 'N', 5, 0},
                                                            {"Odd", 'X', 4, 0},
                                                            {"T ", 'C', 2, 0}});
        table_ = std::make_unique<DbfTableHandler>(path_, "", true, true);
        table_->blank_record();
    }
    TempDir dir_;
    std::string path_;
    std::unique_ptr<DbfTableHandler> table_;
};

TEST_F(DbfFields, BlankRecordHoldsFormattedZeros) {
    auto& t = *table_;
    // F3 is 30 wide with 2 decimals, so zero is formatted as "0.00" and right-justified behind 26
    // blanks.
    EXPECT_EQ(t.raw_text("F3"), std::string(26, ' ') + "0.00");
    EXPECT_EQ(t.raw_text("QTY"), "    0");
    EXPECT_EQ(t.raw_text("NAME"), std::string(22, ' '));
    // A blank date displays as empty, while a blank logical field displays as F.
    EXPECT_EQ(t.display_text("BORN"), "");
    EXPECT_EQ(t.display_text("OK"), "F");
    // After blank_record every field reports itself changed, numbered from 1 to field_count.
    for (int n = 1; n <= t.field_count(); ++n)
        EXPECT_TRUE(t.field_changed(n));
}

TEST_F(DbfFields, RawPutJustifiesAndCutsWithoutChecking) {
    auto& t = *table_;
    // A raw put cuts 40 characters down to the field width of 22 and does no other checking.
    t.put_raw("NAME", std::string(40, 'x'));
    EXPECT_EQ(t.raw_text("NAME"), std::string(22, 'x'));
    // The raw put stores "abc" in the numeric field unchecked, right-justified; the error only
    // shows up when read_number parses it.
    t.put_raw("F3", "abc");
    EXPECT_EQ(t.raw_text("F3"), std::string(27, ' ') + "abc");
    EXPECT_EQ(error_of([&] { t.read_number("F3"); }),
              "Invalid numeric value in field fields->F3 (abc)");
    t.put_raw("F3", "12.5");
    EXPECT_EQ(t.raw_text("F3"), std::string(26, ' ') + "12.5");
    // An empty raw value fills the field with blanks, which reads as 0 and displays with the
    // field's two decimals.
    t.put_raw("F3", "");
    EXPECT_EQ(t.raw_text("F3"), std::string(30, ' '));
    EXPECT_EQ(t.read_number("F3"), 0);
    EXPECT_EQ(t.display_text("F3"), "0.00");
    t.put_raw("Odd", "12");  // unknown types are right-justified
    // The lookup "ODD" finds the field declared as "Odd", because names are matched without regard
    // to case.
    EXPECT_EQ(t.raw_text("ODD"), "  12");
    t.put_raw("BORN", "2024");  // D is left-justified
    EXPECT_EQ(t.raw_text("BORN"), "2024    ");
}

TEST_F(DbfFields, TypedPutConvertsByType) {
    auto& t = *table_;
    // A typed put formats the number with the field's 2 decimals: "12.50" is 5 characters, so 25
    // blanks pad it to the width of 30.
    t.put_typed("F3", "12.5");
    EXPECT_EQ(t.raw_text("F3"), std::string(25, ' ') + "12.50");
    // Text of blanks only is taken as zero.
    t.put_typed("F3", "  ");
    EXPECT_EQ(t.display_text("F3"), "0.00");
    EXPECT_EQ(error_of([&] { t.put_typed("F3", "1x"); }), "Invalid Number value for field F3");
    // QTY is 5 wide, so six digits cannot fit and the put fails with both the field name and the
    // text in the message.
    EXPECT_EQ(error_of([&] { t.put_typed("QTY", "123456"); }),
              "numeric value too big in field QTY - 123456");
    // QTY has no decimals, so -7.6 is rounded to -8 and right-justified in 5 characters.
    t.put_typed("QTY", "-7.6");
    EXPECT_EQ(t.raw_text("QTY"), "   -8");

    t.put_typed("BORN", "20240507");
    EXPECT_EQ(t.raw_text("BORN"), "20240507");
    // read_date turns the stored yyyymmdd text into a day number, and display_text shows the date
    // in slash form without leading zeros.
    EXPECT_EQ(t.read_date("BORN"), 2460438);
    EXPECT_EQ(t.display_text("BORN"), "2024/5/7");
    // Slash-form input is converted to the stored yyyymmdd form.
    t.put_typed("BORN", "2024/12/1");
    EXPECT_EQ(t.raw_text("BORN"), "20241201");
    // An all-zero date is stored as 8 blanks, the same as an empty date.
    t.put_typed("BORN", "00000000");
    EXPECT_EQ(t.raw_text("BORN"), "        ");
    // Month 13 is rejected with a message naming the field, whereas text that is not a date at all
    // throws EConvertError.
    EXPECT_EQ(error_of([&] { t.put_typed("BORN", "20241399"); }),
              "Invalid Date value for field BORN");
    EXPECT_THROW(t.put_typed("BORN", "tomorrow"), EConvertError);

    {
        // A copy of the current settings is changed to a comma separator and a dd.MM.yy date
        // format; the scope object puts the old settings back when the block ends.
        RegionalSettings german = regional_settings();
        german.decimal_separator = ',';
        german.short_date_format = "dd.MM.yy";
        ScopedRegionalSettings scope(german);
        t.put_typed("F3", "12,5");  // typed puts read the locale's separator ...
        EXPECT_EQ(t.raw_text("F3"), std::string(25, ' ') + "12.50");
        EXPECT_EQ(t.read_number("F3"), 12.5);  // ... the file always holds "."
        // A two-digit year is accepted on input.
        t.put_typed("BORN", "07.05.24");
        EXPECT_EQ(t.display_text("BORN"), "07.05.2024");  // with a four-digit year
    }

    const std::pair<const char*, const char*> logicals[] = {
        {"y", "T"}, {"J", "T"}, {"n", "F"}, {"", "F"}, {"2", "T"}, {"0.9", "F"}, {"-1", "T"}};
    for (auto [text, stored] : logicals) {
        t.put_typed("OK", text);
        EXPECT_EQ(t.raw_text("OK"), stored) << text;
    }
    // A word that is neither a known letter nor a number is rejected for a logical field.
    EXPECT_EQ(error_of([&] { t.put_typed("OK", "maybe"); }), "Invalid Logical value for field OK");
    t.put_typed("NAME", "plain");
    EXPECT_EQ(t.display_text("NAME"), "plain");
}

TEST_F(DbfFields, TypedReadsAndWrites) {
    auto& t = *table_;
    t.put_raw("BORN", "00000000");
    // Zeros read back as day 0; a non-digit inside the date makes read_date fail instead.
    EXPECT_EQ(t.read_date("BORN"), 0);
    t.put_raw("BORN", "2024x507");
    EXPECT_EQ(error_of([&] { t.read_date("BORN"); }), "Invalid date in field BORN");
    // write_date returns true on a date field and stores 2444240 as "19800101"; on the character
    // field 1 it returns false without throwing.
    EXPECT_TRUE(t.write_date("BORN", 2444240));
    EXPECT_EQ(t.raw_text("BORN"), "19800101");
    EXPECT_FALSE(t.write_date(1, 2444240));
    // A negative day number is refused with the same message that an invalid typed date gives.
    EXPECT_EQ(error_of([&] { t.write_date("BORN", -1); }), "Invalid Date value for field BORN");
    // Typed reads and writes check the field type first and name the field when it does not match.
    EXPECT_EQ(error_of([&] { t.read_logical("NAME"); }), "Field NAME is the incorrect type");
    EXPECT_EQ(error_of([&] { t.write_number("NAME", 1); }), "Field NAME is the incorrect type");
    // write_logical on a character field reports a bad logical value instead of a wrong type.
    EXPECT_EQ(error_of([&] { t.write_logical(1, true); }), "Invalid Logical value for field NAME");
    // T, Y and J read as true in either case; any other character, such as "?", reads as false.
    for (char c : std::string("TtYyJj")) {
        t.put_raw("OK", std::string(1, c));
        EXPECT_TRUE(t.read_logical("OK"));
    }
    t.put_raw("OK", "?");
    EXPECT_FALSE(t.read_logical("OK"));
}

TEST_F(DbfFields, NamesMatchIgnoringCaseWithTrailingBlanksSignificant) {
    auto& t = *table_;
    // find_field returns 1-based field numbers.
    EXPECT_EQ(t.find_field("name"), 1);
    EXPECT_EQ(t.find_field("T "), 7);
    // The field is named "T " with a trailing blank, so "T" alone does not match it.
    EXPECT_EQ(error_of([&] { t.find_field("T"); }), "There is no field name " + t.path() + "->T");
    // Extra characters after blanks still make a different name, so the lookup fails.
    EXPECT_THROW(t.find_field("NAME           x"), EQuarryError);
    EXPECT_THROW(t.put_raw("nosuch", "x"), EQuarryError);
}

TEST(DbfFieldNames, GbkNamesAreFoundWhole) {
    TempDir dir;
    // "姓名" and a name whose trail byte looks like "a".
    std::string path = make_table((dir / "gbk.dbf").string(),
                                  {{"\xD0\xD5\xC3\xFB", 'C', 4, 0}, {"\x81\x61", 'C', 4, 0}});
    // Each name is made of double-byte characters and must be matched as a whole.
    DbfTableHandler t(path, "", true, false);
    EXPECT_EQ(t.find_field("\xD0\xD5\xC3\xFB"), 1);
    EXPECT_EQ(t.find_field("\x81\x61"), 2);
    // This name differs from field 2 only in the letter case of its trail byte; it must not match,
    // so case-insensitive matching does not fold bytes inside a double-byte character.
    EXPECT_THROW(t.find_field("\x81\x41"), EQuarryError);
}

TEST(DbfWriting, RewriteDeleteAndRecall) {
    TempDir dir;
    std::string path = lettered_table(dir.path(), "");
    {
        DbfTableHandler t(path, "", true, true);
        t.go_to_record(2);
        t.put_raw(1, "b2");
        // write_record(2) writes the current buffer, with "b2" in it, back over record 2.
        t.write_record(2);
        t.go_to_record(4);
        t.delete_record();
        t.delete_record();  // already deleted: nothing to do
        t.go_to_record(5);
        t.delete_record();
        // Deleting and then recalling E leaves it undeleted in the file.
        t.recall_record();
        t.blank_record();
        t.put_raw(1, "F");
        // 99 is past the record count, so the record is appended as record 6.
        t.write_record(99);  // beyond the count: appended
        EXPECT_EQ(t.record_count(), 6);
    }
    // The handler was closed at the end of the block, so the file holds everything it wrote.
    auto bytes = read_file(path);
    auto record = [&](int n) {
        // Record n begins at byte 65 + (n - 1) * 11: the header of this one-field table is 65
        // bytes, and each record is 11 bytes, one deletion flag followed by 10 bytes of NAME;
        // record 4, for example, spans bytes 98 to 108.
        return std::string(bytes.begin() + 65 + (n - 1) * 11, bytes.begin() + 65 + n * 11);
    };
    EXPECT_EQ(record(2), " b2        ");
    // A '*' in the first byte marks record 4 as deleted.
    EXPECT_EQ(record(4), "*D         ");
    EXPECT_EQ(record(5), " E         ");
    EXPECT_EQ(record(6), " F         ");
    // 65 bytes of header plus 6 records of 11 bytes gives 131, and one more byte follows the
    // records.
    EXPECT_EQ(bytes.size(), 65u + 6 * 11 + 1);

    DbfTableHandler fresh(path, "", true, true);
    // A freshly opened handler has no current record until it moves, so delete_record has nothing
    // to act on.
    EXPECT_EQ(error_of([&] { fresh.delete_record(); }),
              "There is no current record in table " + path);
}

TEST(DbfWriting, FlushTruncateAndRenameTakeTheMemoFileAlong) {
    TempDir dir;
    // The default dialect here is FoxPro2, so the memo text lives in move.fpt next to the table.
    std::string path = make_table((dir / "move.dbf").string(), {{"NOTE", 'M', 10, 0}});
    DbfTableHandler t(path, "", true, true);
    t.blank_record();
    t.put_typed(1, "kept");
    t.append_record();
    t.flush();
    t.blank_record();
    t.append_record();
    ASSERT_TRUE(t.lock_table_file());  // a shared table must be wholly locked to be cut
    // Cutting the file to the header plus one record length drops the second, empty record.
    t.truncate(t.header_length() + t.record_length());
    t.unlock_table();
    t.refresh_header();  // the count follows the file size
    // rename moves the memo file along with the table, so move.fpt no longer exists.
    t.rename((dir / "moved.dbf").string());
    EXPECT_EQ(t.path(), (dir / "moved.dbf").string());
    EXPECT_FALSE(std::filesystem::exists(dir / "move.fpt"));
    t.go_to_record(kDbfFirst);
    EXPECT_EQ(t.display_text(1), "kept");
    EXPECT_EQ(t.record_count(), 1);
    t.close();
    // Reopening from the new name still reads the memo text, which shows the memo file was moved
    // to match.
    DbfTableHandler moved((dir / "moved.dbf").string(), "", true, false);
    moved.go_to_record(1);
    EXPECT_EQ(moved.display_text(1), "kept");
}

// Two shared, writable handles on one file take turns appending three records each.
TEST(DbfWriting, TwoHandlesAppendingBothSurvive) {
    TempDir dir;
    std::string path = make_table((dir / "two.dbf").string(), {{"WHO", 'C', 3, 0}});
    DbfTableHandler a(path, "", true, true), b(path, "", true, true);
    for (int i = 0; i < 3; ++i) {
        a.blank_record();
        a.put_raw(1, "a" + std::to_string(i));
        a.append_record();
        b.blank_record();
        b.put_raw(1, "b" + std::to_string(i));
        b.append_record();
    }
    EXPECT_EQ(a.record_count(), 5);  // b's last append came after a's
    // b made the last append, so its count already includes all six records.
    EXPECT_EQ(b.record_count(), 6);
    // a notices that another handle has changed the file.
    EXPECT_TRUE(a.changed_by_others());
    // A walk through a still reaches all six records, in the order they were appended.
    EXPECT_EQ(walk(a), "a0b0a1b1a2b2");
}

TEST(DbfWriting, ExclusiveTableHoldingItsWritesBackEndsWithTheSameBytes) {
    // The same edits through a shared handler (every write goes to the system at once) and an
    // exclusive one (writes are held back in memory), with reads between them; 12,000 records
    // of 101 bytes also run past the held-back limit.
    TempDir dir;
    // Appends 12,000 records. On every 997th one it reads back an earlier record and rewrites it;
    // at i = 997, for example, record 499 is expected to hold "r498". Finally it deletes record 3.
    auto edit = [](DbfTableHandler& t) {
        for (int i = 0; i < 12000; ++i) {
            t.blank_record();
            t.put_raw(1, "r" + std::to_string(i));
            t.append_record();
            if (i % 997 == 0) {
                t.go_to_record(i / 2 + 1);  // read back, also from what is held back
                EXPECT_EQ(t.display_text(1), "r" + std::to_string(i / 2));
                t.put_raw(1, "rewritten");
                t.write_record(i / 2 + 1);
            }
        }
        t.go_to_record(3);
        t.delete_record();
        EXPECT_EQ(t.record_count(), 12000);
    };
    std::string shared_path = make_table((dir / "shared.dbf").string(), {{"TEXT", 'C', 100, 0}});
    std::string exclusive_path =
        make_table((dir / "exclusive.dbf").string(), {{"TEXT", 'C', 100, 0}});
    {
        DbfTableHandler shared(shared_path, "", true, true);
        // The third argument false opens this table exclusively, which is the handler that holds
        // its writes back in memory.
        DbfTableHandler exclusive(exclusive_path, "", false, true);
        // The header keeps the time of the last write to the millisecond: one clock for both.
        shared.set_clock(dbf_test::fixed_time);
        exclusive.set_clock(dbf_test::fixed_time);
        edit(shared);
        edit(exclusive);
        // flush pushes the held-back writes to the file, so the sizes can be compared.
        exclusive.flush();
        EXPECT_EQ(read_file(exclusive_path).size(), read_file(shared_path).size());
        // The last record is rewritten on both tables while they are still open; both handlers
        // close at the end of the block, before the bytes are compared.
        exclusive.go_to_record(kDbfLast);
        exclusive.put_raw(1, "last");
        exclusive.write_record(12000);
        shared.go_to_record(kDbfLast);
        shared.put_raw(1, "last");
        shared.write_record(12000);
    }
    // The comparison covers every byte, including the header's write time, which is why both
    // tables use the same fixed clock.
    EXPECT_TRUE(test_support::bytes_equal(read_file(shared_path), read_file(exclusive_path)));
}

TEST(DbfWriting, BlankRecordFailsWhenZeroDoesNotFit) {
    TempDir dir;
    // N is 3 wide with 2 decimals, but zero formats as "0.00", which is 4 characters, so
    // blank_record itself fails.
    DbfTableHandler t(make_table((dir / "n32.dbf").string(), {{"N", 'N', 3, 2}}), "", true, true);
    EXPECT_EQ(error_of([&] { t.blank_record(); }), "numeric value too big in field N - 0.00");
}

TEST(DbfWriting, CallersBufferCanStandInForTheOwnOne) {
    TempDir dir;
    std::string path = lettered_table(dir.path(), "");
    DbfTableHandler t(path, "", true, true);
    // The caller's buffer is 20 bytes longer than a record; set_buffer then makes the handler read
    // and write through it.
    std::vector<std::uint8_t> mine(t.record_length() + 20, 0);
    t.set_buffer(mine);
    t.go_to_record(3);
    // Byte 0 is the deletion flag and byte 1 the first byte of NAME, so going to record 3 puts 'C'
    // there.
    EXPECT_EQ(mine[1], 'C');
    t.blank_record();
    t.put_raw(1, "Z");
    // The appended record 6 comes from the caller's buffer.
    t.append_record();
    // use_own_buffer switches back to the handler's own buffer, and rereading record 6 shows that
    // the Z written through the caller's buffer reached the file.
    t.use_own_buffer();
    t.go_to_record(6);
    EXPECT_EQ(name_of(t), "Z");
    // A 3-byte span is shorter than the 11-byte record, so set_buffer refuses it with
    // invalid_argument.
    EXPECT_THROW(t.set_buffer(std::span<std::uint8_t>(mine).first(3)), std::invalid_argument);
}

// One memo layout: the dialect the table is made in and the extension its memo file is expected to
// have.
struct MemoCase {
    TDBFTypes dialect;
    const char* memo_file;
};

// Names the dialect in gtest output, so a failing case shows which layout it was.
void PrintTo(const MemoCase& c, std::ostream* out) {
    *out << dbf_test::dialect_name(c.dialect);
}

class DbfMemo : public ::testing::TestWithParam<MemoCase> {};

TEST_P(DbfMemo, TextRoundTripsAndCopiesWithTheTable) {
    TempDir dir;
    std::string path = make_table((dir / "notes.dbf").string(),
                                  {{"ID", 'N', 3, 0}, {"NOTE", 'M', 10, 0}}, GetParam().dialect);
    const std::string long_text(1500, 'x');
    {
        DbfTableHandler t(path, "", true, true);
        const char* texts[] = {"first note", "", "\xD6\xD0\xCE\xC4 second", nullptr};
        // Three records with IDs 1 to 3 and notes of plain text, empty text, and text with
        // double-byte characters.
        for (int i = 0; i < 3; ++i) {
            t.blank_record();
            t.write_number(1, i + 1);
            t.put_typed("NOTE", texts[i]);
            t.append_record();
        }
        // A fourth record holds the 1500-character text, with its ID left blank.
        t.blank_record();
        t.put_typed("NOTE", long_text);
        t.append_record();
        const std::string raw = t.raw_text("NOTE");  // the block number, right-justified
        EXPECT_EQ(raw[0], ' ');
        // The field holds the block number right-justified in 10 characters: blank at the start
        // and a digit at the end.
        EXPECT_NE(raw[9], ' ');
    }
    DbfTableHandler t(path, "", true, false);
    t.go_to_record(1);
    EXPECT_EQ(t.display_text("NOTE"), "first note");
    t.go_to_record(2);
    // The empty note is stored as block 0 and displays as empty text.
    EXPECT_EQ(t.memo_block(2), 0u);
    EXPECT_EQ(t.display_text("NOTE"), "");
    t.go_to_record(3);
    EXPECT_EQ(t.display_text("NOTE"), "\xD6\xD0\xCE\xC4 second");
    t.go_to_record(4);
    EXPECT_EQ(t.display_text("NOTE"), long_text);

    // "copy" is given with no extension, so the table is created as copy.DBF, and a memo file with
    // the dialect's extension is created beside it.
    t.copy_to((dir / "copy").string(), "");
    DbfTableHandler copy((dir / "copy.DBF").string(), "", true, false);
    // The copy keeps the source's version.
    EXPECT_EQ(copy.version(), t.version());
    ASSERT_TRUE(std::filesystem::exists(dir / (std::string("copy") + GetParam().memo_file)));
    std::string seen;
    for (copy.go_to_record(kDbfFirst); !copy.at_end(); copy.go_to_record(kDbfNext))
        seen += copy.display_text("NOTE").substr(0, 5) + "|";
    // Each note is cut to its first 5 bytes, so the empty note gives "||" and the long text gives
    // "xxxxx".
    EXPECT_EQ(seen, "first||\xD6\xD0\xCE\xC4 |xxxxx|");
}

// dBase III and IV keep their memos in .DBT files, FoxPro2 in .fpt.
INSTANTIATE_TEST_SUITE_P(Layouts, DbfMemo,
                         ::testing::Values(MemoCase{TDBFTypes::DBaseIII, ".DBT"},
                                           MemoCase{TDBFTypes::DBaseIV, ".DBT"},
                                           MemoCase{TDBFTypes::FoxPro2, ".fpt"}));

TEST(DbfMemo, DamagedMemoFileFailsCleanly) {
    TempDir dir;
    std::string path = make_table((dir / "bad.dbf").string(), {{"NOTE", 'M', 10, 0}});
    {
        DbfTableHandler t(path, "", true, true);
        t.blank_record();
        t.put_raw(1, "7");  // block 7 lies inside the 512-byte header
        t.append_record();
        t.blank_record();
        t.put_raw(1, "4000000000");  // far past the end
        t.append_record();
    }
    // A FoxPro block whose length runs past the end of the file.
    std::vector<std::uint8_t> fpt = read_file(dir / "bad.fpt");
    // With 64-byte blocks, block 7 starts at byte 448; four bytes on is the start of that block's
    // length, so setting it to 0x7F makes the length far larger than the file.
    fpt[7 * 64 + 4] = 0x7F;
    test_support::write_file(dir / "bad.fpt", fpt);
    // Reopened read-only: a block inside the header, a block past the end and an overlong length
    // all give the same read error naming the memo file.
    DbfTableHandler t(path, "", true, false);
    const std::string message = "Error on Read of file " + (dir / "bad.fpt").string();
    t.go_to_record(1);
    EXPECT_EQ(error_of([&] { t.display_text(1); }), message);
    t.go_to_record(2);
    EXPECT_EQ(error_of([&] { t.display_text(1); }), message);
}

TEST(DbfCopy, KeepsRecordLengthAndCopiesVisibleRecordsUndeleted) {
    TempDir dir;
    // WIDE 300 plus N 4 makes a 305-byte record with the deletion flag.
    std::string path =
        make_table((dir / "wide.dbf").string(), {{"WIDE", 'C', 300, 0}, {"N", 'N', 4, 1}});
    {
        DbfTableHandler t(path, "", true, true);
        // Each record's WIDE field is filled with the digit of its number; records 2 and 4 are
        // deleted right after they are appended.
        for (int i = 1; i <= 4; ++i) {
            t.blank_record();
            t.put_raw(1, std::string(300, static_cast<char>('0' + i)));
            t.append_record();
            if (i % 2 == 0) t.delete_record();
        }
    }
    // The filter hides only a field 1 of "B", which none of the digit strings is, so here
    // visibility depends on deletion alone.
    RejectB owner;
    DBFObject source(path, "", true, false, &owner);
    owner.table = &source;
    // The source sits on record 3 before the copy, so the copy must return it there.
    source.go_to_record(3);
    source.copy_to((dir / "visible.dbf").string(), "");
    EXPECT_EQ(source.current_record(), 3);  // back where it was
    // copy_to releases every lock it took.
    EXPECT_EQ(source.lock_count(), 0);
    // The owner gets four status reports during the copy, recorded in the order they arrive.
    const std::vector<std::tuple<int, int, int>> expected = {
        {-1, 6, 4}, {6, 1, 0}, {6, 3, 0}, {0, 0, 0}};
    EXPECT_EQ(owner.reports, expected);

    // With use_deleted on, all four records are copied.
    source.set_use_deleted(true);
    source.copy_to((dir / "all.dbf").string(), "");
    DbfTableHandler visible((dir / "visible.dbf").string(), "", true, false);
    DbfTableHandler all((dir / "all.dbf").string(), "", true, false);
    // The copy keeps the source's record length of 305 and the field width of 300.
    EXPECT_EQ(visible.record_length(), source.record_length());
    EXPECT_EQ(visible.field_width(1), 300);
    // Only records 1 and 3 were visible, so the first copy has two records.
    EXPECT_EQ(visible.record_count(), 2);
    EXPECT_EQ(all.record_count(), 4);
    all.go_to_record(2);
    // Record 2 was deleted in the source, but its copy arrives with a blank deletion flag.
    EXPECT_EQ(all.buffer()[0], ' ');  // arrives undeleted
    EXPECT_EQ(all.display_text(1), std::string(300, '2'));
}

TEST(DbfCopy, TargetHeldOpenElsewhereCannotBeCreated) {
    TempDir dir;
    std::string path = lettered_table(dir.path(), "");
    // The target already exists and is held open by another handler during the copy.
    std::string target = make_table((dir / "held.dbf").string(), {{"X", 'C', 1, 0}});
    DbfTableHandler holder(target, "", true, false);
    DbfTableHandler source(path, "", true, false);
    source.go_to_record(2);
    // The copy fails with a create error, and it still releases its locks and keeps the source's
    // position.
    EXPECT_EQ(error_of([&] { source.copy_to(target, ""); }), "Could not create file " + target);
    EXPECT_EQ(source.lock_count(), 0);
    EXPECT_EQ(source.current_record(), 2);
}

TEST(DbfUnsupported, IndexesFiltersAndKeysFailClearly) {
    TempDir dir;
    std::string path = lettered_table(dir.path(), "");
    // Opened shared and without write access, so key changes and truncation are refused as well as
    // the engine's unsupported features.
    DbfTableHandler shared(path, "", true, false);
    EXPECT_EQ(error_of([&] { shared.seek_key("A"); }),
              "Index files are not supported by this engine (table " + path + ")");
    EXPECT_EQ(error_of([&] { shared.attach_index("x.ndx"); }),
              "Index files are not supported by this engine (table " + path + ")");
    EXPECT_EQ(error_of([&] { shared.set_filter_expression("NAME='A'"); }),
              "Filter expressions are not supported by this engine (table " + path + ")");
    EXPECT_EQ(error_of([&] { shared.set_key("k"); }),
              "SetPassword requires full access to file " + path);
    // Encryption is refused for the copy, and the message names the target table, not the source.
    EXPECT_EQ(error_of([&] { shared.copy_to((dir / "enc.dbf").string(), "key"); }),
              "Encrypted tables are not supported by this engine (table " +
                  (dir / "enc.dbf").string() + ")");
    EXPECT_EQ(error_of([&] { shared.truncate(0); }),
              "Truncate requires full access to file " + path);
}
