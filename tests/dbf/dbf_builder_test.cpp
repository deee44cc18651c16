// Table builders and the file layout they write: the worked FoxPro example byte for byte, the
// width rules of each type, version bytes and empty memo files of the four dialects.
#include <gtest/gtest.h>

#include <filesystem>

#include "dbf/dbf_builder.h"
#include "dbf/dbf_table_handler.h"
#include "dbf/quarry_error.h"
#include "dbf_test_tables.h"
#include "platform/regional_settings.h"
#include "support/test_support.h"

using dbf_test::FieldSpec;
using dbf_test::fixed_time;
using dbf_test::make_table;
using test_support::bytes_equal;
using test_support::hex_bytes;
using test_support::read_file;
using test_support::TempDir;

namespace {

// Expected bytes of a freshly built two-field table: a 32-byte header, one 32-byte descriptor per
// field, the 0x0D terminator and the 0x1A end mark, so 32 + 2 x 32 + 2 = 98 bytes.
const char* kWorkedExampleHex =
    "03 18 05 07 00 00 00 00 61 00 35 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
    "00"
    "4E 41 4D 45 00 00 00 00 00 00 00 43 00 00 00 00 16 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
    "00"
    "46 33 00 00 00 00 00 00 00 00 00 4E 00 00 00 00 1E 02 00 00 00 00 00 00 00 00 00 00 00 00 00 "
    "00"
    "0D 1A";

}  // namespace

TEST(DbfBuilder, WritesTheWorkedFoxProExample) {
    TempDir dir;
    std::string path =
        make_table((dir / "example.dbf").string(), {{"NAME", 'C', 22, 0}, {"F3", 'N', 30, 2}});
    // Only the builder's output is compared, so any change to header fields, descriptor layout or
    // the order of terminator and end mark fails here.
    EXPECT_TRUE(bytes_equal(hex_bytes(kWorkedExampleHex), read_file(path)));
}

TEST(DbfBuilder, OneAppendGivesTheWorkedExampleRecordAndCount) {
    TempDir dir;
    std::string path =
        make_table((dir / "example.dbf").string(), {{"NAME", 'C', 22, 0}, {"F3", 'N', 30, 2}});
    {
        DBFObject table(path, "", true, true, nullptr);
        // The clock is set before the append so that the header date and change stamp written on
        // append are the same in every run.
        table.set_clock(fixed_time);
        // blank_record fills the record buffer with blanks, including the deletion flag, which is
        // why the expected record starts with a space.
        table.blank_record();
        // NAME is 22 bytes wide, so the raw text "ZHANG" is followed by 17 blanks in the record.
        table.put_raw("NAME", "ZHANG");
        // Field number 2 is F3, counting from 1. The typed value is formatted with F3's two
        // decimals and right-aligned in its 30 bytes, giving 25 blanks and "12.50".
        table.put_typed(2, "12.5");
        // The block scope closes the table before the file is read, so the expected bytes include
        // everything the append and close write.
        table.append_record();
    }
    std::vector<std::uint8_t> expected = hex_bytes(kWorkedExampleHex);
    expected.pop_back();  // the end-of-file mark moves behind the record
    expected[4] = 1;      // record count
    // Change stamp ((10 x 64 + 20) x 64 + 30) x 1024 + 400 = 0x02947990.
    expected[16] = 0x90;
    expected[17] = 0x79;
    expected[18] = 0x94;
    expected[19] = 0x02;
    // The record is the deletion flag, NAME padded to 22 bytes and F3 right-aligned in 30 bytes: 1
    // + 22 + 30 = 53 bytes.
    std::string record = " ZHANG" + std::string(17, ' ') + std::string(25, ' ') + "12.50";
    expected.insert(expected.end(), record.begin(), record.end());
    expected.push_back(0x1A);
    // The 98 bytes minus the removed end mark, plus the 53-byte record and the end mark again: 97
    // + 53 + 1 = 151.
    ASSERT_EQ(expected.size(), 151u);
    EXPECT_TRUE(bytes_equal(expected, read_file(path)));
}

TEST(DbfBuilder, TableWithoutFieldsIs34BytesAndCountsItsEndMarkAsARecord) {
    TempDir dir;
    // With no fields the header is 32 bytes plus the 0x0D terminator, which is 33 bytes, and the
    // 0x1A end mark brings the file to 34.
    std::string path = make_table((dir / "empty.dbf").string(), {});
    auto bytes = read_file(path);
    ASSERT_EQ(bytes.size(), 34u);
    EXPECT_EQ(bytes[8], 33);  // header length
    EXPECT_EQ(bytes[10], 1);  // record length: the deletion flag
    DbfTableHandler table(path, "", false, false);
    // The handler derives the count from the file size: (34 - 33) / 1 = 1. The lone end mark
    // therefore counts as one one-byte record.
    EXPECT_EQ(table.record_count(), 1);
}

TEST(DbfBuilder, SettlesWidthAndDecimalsByType) {
    TempDir dir;
    // The lower-case 'c' must be accepted, and its width of 300 is over 255. D and L are given
    // nonsense sizes to show that the builder overrides them. N keeps what it is given, and Q is a
    // letter the builder does not know.
    std::string path = make_table((dir / "types.dbf").string(), {{"C1", 'c', 300, 0},
                                                                 {"D1", 'D', 3, 5},
                                                                 {"L1", 'L', 9, 9},
                                                                 {"N1", 'N', 12, 3},
                                                                 {"Q1", 'Q', 7, 2}});
    auto bytes = read_file(path);
    // descriptor(i) is the 32-byte slice at 32 x i. Slot 0 is the header, so index 1 is the first
    // field.
    auto descriptor = [&](int i) {
        return std::span<const std::uint8_t>(bytes).subspan(32u * static_cast<unsigned>(i), 32);
    };
    EXPECT_EQ(descriptor(1)[11], 'C');  // upper-cased type letter
    // A character width over 255 is split: the low byte goes in the width slot and the high byte
    // in the decimals slot, so 44 + 1 x 256 = 300.
    EXPECT_EQ(descriptor(1)[16], 44);   // 300 mod 256
    EXPECT_EQ(descriptor(1)[17], 1);    // 300 div 256
    EXPECT_EQ(descriptor(2)[16], 8);
    EXPECT_EQ(descriptor(2)[17], 0);
    EXPECT_EQ(descriptor(3)[16], 1);
    EXPECT_EQ(descriptor(3)[17], 0);
    EXPECT_EQ(descriptor(4)[16], 12);
    EXPECT_EQ(descriptor(4)[17], 3);
    EXPECT_EQ(descriptor(5)[16], 7);  // unknown letters keep what they were given
    EXPECT_EQ(descriptor(5)[17], 2);
    // The record length at bytes 10..11 is little-endian and sums the settled widths plus one for
    // the deletion flag: 1 + 300 + 8 + 1 + 12 + 7 = 329.
    EXPECT_EQ(bytes[10] | (bytes[11] << 8), 1 + 300 + 8 + 1 + 12 + 7);

    // Reading back, the handler rebuilds the width 300 from both bytes and reports 0 decimals. The
    // second field then starts at 1 + 300 = 301.
    DbfTableHandler table(path, "", false, false);
    EXPECT_EQ(table.field_width(1), 300);
    EXPECT_EQ(table.field_decimals(1), 0);
    EXPECT_EQ(table.field_offset(2), 301);
}

// Each row gives a dialect, the version byte of a table with a memo field in that dialect, the
// name of the memo file and its expected size.
struct DialectCase {
    TDBFTypes dialect;
    std::uint8_t memo_version;
    const char* memo_name;
    std::size_t memo_size;
};

// Names each parameterized case after its dialect in gtest output.
void PrintTo(const DialectCase& c, std::ostream* out) {
    *out << dbf_test::dialect_name(c.dialect);
}

class DbfBuilderDialect : public ::testing::TestWithParam<DialectCase> {};

TEST_P(DbfBuilderDialect, MemoFieldSetsVersionAndWritesEmptyMemoFile) {
    const DialectCase& c = GetParam();
    TempDir dir;
    // A table without memo fields keeps version 0x03 in every dialect and must not create a memo
    // file.
    std::string plain = make_table((dir / "plain.dbf").string(), {{"A", 'C', 5, 0}}, c.dialect);
    EXPECT_EQ(read_file(plain)[0], 0x03);
    // Adding 5 skips the five letters of "notes" and keeps the extension, so the check looks for
    // plain.DBT or plain.fpt.
    EXPECT_FALSE(std::filesystem::exists(dir / (std::string("plain") + (c.memo_name + 5))));

    std::string memo = make_table((dir / "notes.dbf").string(), {{"M1", 'M', 4, 0}}, c.dialect);
    auto bytes = read_file(memo);
    EXPECT_EQ(bytes[0], c.memo_version);
    // Byte 16 of the first descriptor, at offset 32, is the width: the requested 4 is replaced by
    // 10.
    EXPECT_EQ(bytes[32 + 16], 10);  // memo fields are 10 wide
    auto memo_bytes = read_file(dir / c.memo_name);
    ASSERT_EQ(memo_bytes.size(), c.memo_size);
    switch (c.dialect) {
        case TDBFTypes::FoxPro2:
            EXPECT_TRUE(bytes_equal(hex_bytes("00 00 00 08 00 00 00 40"),
                                    std::span<const std::uint8_t>(memo_bytes).first(8)));
            break;
        case TDBFTypes::DBaseIV:
            // The dBase IV memo file is only 24 bytes long and is compared whole.
            EXPECT_TRUE(bytes_equal(hex_bytes("01 00 00 00 00 00 00 00 6E 6F 74 65 73 00 00 00"
                                              "00 00 02 01 00 02 00 00"),
                                    memo_bytes));
            break;
        default:
            // Clipper and dBase III share this layout: 14 fixed leading bytes, and a 0x1A at
            // offset 512 that makes the file 513 bytes long.
            EXPECT_TRUE(bytes_equal(hex_bytes("01 00 00 00 00 00 00 00 6E 6F 74 65 73 00"),
                                    std::span<const std::uint8_t>(memo_bytes).first(14)));
            EXPECT_EQ(memo_bytes[512], 0x1A);
            break;
    }
}

// Clipper and dBase III expect the same version and memo file; only dBase IV and FoxPro2 differ.
INSTANTIATE_TEST_SUITE_P(Dialects, DbfBuilderDialect,
                         ::testing::Values(DialectCase{TDBFTypes::Clipper, 0x83, "notes.DBT", 513},
                                           DialectCase{TDBFTypes::DBaseIII, 0x83, "notes.DBT", 513},
                                           DialectCase{TDBFTypes::DBaseIV, 0x8B, "notes.DBT", 24},
                                           DialectCase{TDBFTypes::FoxPro2, 0xF5, "notes.fpt",
                                                       512}));

TEST(DbfBuilder, NamesAreUpperCasedCutAfterTenBytesAndMayRepeat) {
    TempDir dir;
    // Both names share their first ten letters and differ only after them. Each becomes the same
    // upper-cased ten bytes plus a zero, and the builder accepts the duplicate without complaint.
    std::string path = make_table((dir / "names.dbf").string(),
                                  {{"abcdefghijKL", 'C', 1, 0}, {"abcdefghijMN", 'C', 1, 0}});
    auto bytes = read_file(path);
    EXPECT_TRUE(bytes_equal(hex_bytes("41 42 43 44 45 46 47 48 49 4A 00"),
                            std::span<const std::uint8_t>(bytes).subspan(32, 11)));
    EXPECT_TRUE(bytes_equal(hex_bytes("41 42 43 44 45 46 47 48 49 4A 00"),
                            std::span<const std::uint8_t>(bytes).subspan(64, 11)));
}

TEST(DbfBuilder, CutsNamesAtTheLastWholeDoubleByteCharacter) {
    TempDir dir;
    // GBK: "A" and five two-byte characters are 11 bytes; the fifth character would be split
    // after byte 10, so the name keeps "A" and four characters (9 bytes). Five characters alone
    // fill the 10 bytes exactly.
    const std::string a_five = "A\xD0\xD5\xC3\xFB\xB5\xD8\xD6\xB7\xB1\xE0";
    const std::string five = "\xD0\xD5\xC3\xFB\xB5\xD8\xD6\xB7\xB1\xE0";
    std::string path =
        make_table((dir / "gbk_cut.dbf").string(), {{a_five, 'C', 1, 0}, {five, 'C', 1, 0}});
    auto bytes = read_file(path);
    // The shortened 9-byte name is zero-padded, so bytes 9 and 10 of the name slot are both zero.
    EXPECT_TRUE(bytes_equal(hex_bytes("41 D0 D5 C3 FB B5 D8 D6 B7 00 00"),
                            std::span<const std::uint8_t>(bytes).subspan(32, 11)));
    EXPECT_TRUE(bytes_equal(hex_bytes("D0 D5 C3 FB B5 D8 D6 B7 B1 E0 00"),
                            std::span<const std::uint8_t>(bytes).subspan(64, 11)));
}

TEST(DbfBuilder, UpperCasingLeavesDoubleByteCharactersAlone) {
    TempDir dir;
    // GBK: 0x81 0x61 is one character whose trail byte looks like "a".
    std::string path = make_table((dir / "gbk.dbf").string(), {{"\x81\x61x\xD0\xD5", 'C', 1, 0}});
    auto bytes = read_file(path);
    // Only the stand-alone "x" is upper-cased. The trail byte 0x61 of the double-byte character
    // stays as it is.
    EXPECT_TRUE(bytes_equal(hex_bytes("81 61 58 D0 D5 00"),
                            std::span<const std::uint8_t>(bytes).subspan(32, 6)));

    // Copies the current regional settings and switches only the ANSI code page to 1252 while
    // scope lives.
    RegionalSettings latin = regional_settings();
    latin.ansi_code_page = 1252;
    ScopedRegionalSettings scope(latin);
    path = make_table((dir / "latin.dbf").string(), {{"caf\xE9", 'C', 1, 0}});
    bytes = read_file(path);
    // Under code page 1252 the accented byte 0xE9 is upper-cased to 0xC9 as well, so case mapping
    // follows the active code page rather than ASCII alone.
    EXPECT_TRUE(bytes_equal(hex_bytes("43 41 46 C9 00"),
                            std::span<const std::uint8_t>(bytes).subspan(32, 5)));
}

TEST(DbfBuilder, YearIsStoredModulo100) {
    TempDir dir;
    // The clock returns 31 December 2005 with a default time of day. Only 2005 mod 100 = 5 fits in
    // the year byte.
    DbfBuilder builder((dir / "y2005").string(), [] {
        return DbfTimestamp{CivilDate{2005, 12, 31}, {}};
    });
    builder.WriteTable();
    auto bytes = read_file(dir / "y2005.DBF");  // ".DBF" added to a name without extension
    EXPECT_EQ(bytes[1], 5);
    EXPECT_EQ(bytes[2], 12);
    EXPECT_EQ(bytes[3], 31);
}

TEST(DbfBuilder, TrimsThePathAndWritesOnDestruction) {
    TempDir dir;
    std::string target = (dir / "late.dbf").string();
    {
        // The blanks around the path are trimmed, so path() equals the bare target.
        DbfBuilder builder("  " + target + "  ", fixed_time);
        builder.AddField("A", 'C', 3, 0);
        // A field with an empty name is dropped, so the count stays at 1.
        builder.AddField("", 'C', 3, 0);  // ignored
        EXPECT_EQ(builder.path(), target);
        EXPECT_EQ(builder.field_count(), 1u);
    }
    // WriteTable is never called: leaving the scope writes the file, which is 32 header + 32
    // descriptor + terminator + end mark = 66 bytes.
    EXPECT_EQ(read_file(target).size(), 32u * 2 + 2);
}

TEST(DbfBuilder, RefusesRecordsLongerThanTheHeaderCanState) {
    TempDir dir;
    DbfBuilder builder((dir / "long.dbf").string(), fixed_time);
    // 1 + 65535 + 10 bytes cannot fit in the 16-bit record length, so WriteTable throws before
    // creating the file.
    builder.AddField("A", 'C', 65535, 0);
    builder.AddField("B", 'C', 10, 0);
    try {
        builder.WriteTable();
        FAIL() << "no error";
    } catch (const EQuarryError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Record length of table " + (dir / "long.dbf").string() + " exceeds 65535 bytes");
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "long.dbf"));
}

TEST(DbfBuilder, RefusesCharacterFieldsWiderThanTheirWidthBytes) {
    // 65536 would be stored as width 0: a table whose records read as empty.
    for (const int width : {65536, 70000, -1}) {
        TempDir dir;
        {
            DbfBuilder builder((dir / "wide.dbf").string(), fixed_time);
            builder.AddField("a", 'C', 10, 0);
            builder.AddField("text", 'C', width, 0);
            try {
                builder.WriteTable();
                // ADD_FAILURE rather than FAIL, so the loop goes on to test the remaining widths.
                ADD_FAILURE() << width << ": no error";
            } catch (const EQuarryError& e) {
                EXPECT_EQ(std::string(e.what()), "Character field TEXT of table " +
                                                     (dir / "wide.dbf").string() +
                                                     " is wider than 65535 bytes");
            }
        }
        // Checked after the builder's scope has ended, so destruction after a failed write must
        // not create the file either.
        EXPECT_FALSE(std::filesystem::exists(dir / "wide.dbf")) << width;
    }
}

TEST(DbfBuilder, CannotReplaceAFileThatIsHeldOpen) {
    TempDir dir;
    std::string path = make_table((dir / "held.dbf").string(), {{"A", 'C', 3, 0}});
    // The table stays open through a handler while the builder tries to recreate the same path.
    DbfTableHandler open_table(path, "", true, true);
    DbfBuilder builder(path, fixed_time);
    try {
        builder.WriteTable();
        FAIL() << "no error";
    } catch (const EQuarryError& e) {
        EXPECT_EQ(std::string(e.what()), "Could not create file " + path);
    }
    // After the refusal the old 66-byte file is still there.
    EXPECT_EQ(read_file(path).size(), 32u * 2 + 2);  // untouched
}
