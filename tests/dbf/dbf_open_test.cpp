// Opening tables: what the header and the file size decide, the header writes that keep the file
// current, and damaged files, which must fail with the engine's message and nothing worse.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "dbf/dbf_table_handler.h"
#include "dbf/disk_file.h"
#include "dbf/quarry_error.h"
#include "dbf_test_tables.h"
#include "support/test_support.h"

using dbf_test::fixed_time;
using dbf_test::make_table;
using test_support::hex_bytes;
using test_support::read_file;
using test_support::TempDir;
using test_support::write_file;

namespace {

// The worked example table (NAME C 22, F3 N 30.2) with the given number of records.
std::vector<std::uint8_t> example_bytes(const TempDir& dir, int records) {
    // Builds the worked-example table with records named R1, R2 and so on. It returns the bytes
    // and deletes the source, so callers write their own copy.
    std::string path =
        make_table((dir / "source.dbf").string(), {{"NAME", 'C', 22, 0}, {"F3", 'N', 30, 2}});
    {
        DbfTableHandler t(path, "", false, true);
        for (int i = 0; i < records; ++i) {
            t.blank_record();
            t.put_raw("NAME", "R" + std::to_string(i + 1));
            t.append_record();
        }
    }
    auto bytes = read_file(path);
    std::filesystem::remove(path);
    return bytes;
}

std::string open_error(const std::string& path, const std::string& key = "") {
    try {
        // The handler is destroyed at the end of the try block. The function returns the error
        // text, or "opened" when no error is thrown.
        DbfTableHandler t(path, key, true, false);
    } catch (const EQuarryError& e) {
        return e.what();
    }
    return "opened";
}

}  // namespace

struct DamageCase {
    const char* what;
    void (*damage)(std::vector<std::uint8_t>&);
    const char* message;  // %s stands for the path
};

void PrintTo(const DamageCase& c, std::ostream* out) {
    // Blanks are replaced so each case name is a valid gtest parameter name.
    std::string name = c.what;
    std::replace(name.begin(), name.end(), ' ', '_');
    *out << name;
}

class DbfDamagedHeader : public ::testing::TestWithParam<DamageCase> {};

TEST_P(DbfDamagedHeader, FailsWithTheEngineMessage) {
    TempDir dir;
    // Two records give 97 + 2 x 53 + 1 = 204 bytes to damage.
    auto bytes = example_bytes(dir, 2);
    GetParam().damage(bytes);
    std::string path = (dir / "damaged.dbf").string();
    write_file(path, bytes);
    // quarry_message puts the path in place of %s.
    EXPECT_EQ(open_error(path), quarry_message(GetParam().message, {path})) << GetParam().what;
}

// A file shorter than the 32-byte header, or a header length beyond the file, fails as a read
// error. Inconsistent header values fail as an invalid header. A second descriptor 255 wide
// overruns the 53-byte record, and version 0x30 needs a header of at least 296 bytes. A nonzero
// byte 15 marks the table encrypted.
INSTANTIATE_TEST_SUITE_P(
    Cases, DbfDamagedHeader,
    ::testing::Values(
        DamageCase{"truncated header", [](auto& b) { b.resize(20); }, "Error on Read of file %s"},
        DamageCase{"header length past the end",
                   [](auto& b) {
                       // Header length 0x4000 = 16384 points far past the 204-byte file.
                       b[8] = 0x00;
                       b[9] = 0x40;
                   },
                   "Error on Read of file %s"},
        DamageCase{"record length 0",
                   [](auto& b) {
                       // A record length of zero is rejected.
                       b[10] = 0;
                       b[11] = 0;
                   },
                   "Table Header for %s is invalid"},
        DamageCase{"header length below 33",
                   [](auto& b) {
                       // A header must be at least 33 bytes: 32 plus the terminator.
                       b[8] = 20;
                       b[9] = 0;
                   },
                   "Table Header for %s is invalid"},
        DamageCase{"descriptors wider than the record", [](auto& b) { b[64 + 16] = 0xFF; },
                   "Table Header for %s is invalid"},
        DamageCase{"C field high byte past the record", [](auto& b) { b[32 + 17] = 3; },
                   "Table Header for %s is invalid"},
        DamageCase{"unknown version", [](auto& b) { b[0] = 0x02; },
                   "Table Header for %s is invalid"},
        DamageCase{"version 0x30 header shorter than 296 bytes", [](auto& b) { b[0] = 0x30; },
                   "Table Header for %s is invalid"},
        DamageCase{"encrypted without a key", [](auto& b) { b[15] = 1; },
                   "No Password for encrypted file %s"}));

TEST(DbfOpen, MissingFilesDirectoriesAndKeys) {
    TempDir dir;
    std::string missing = (dir / "missing").string();
    // A name without an extension gets ".DBF" added in the message.
    EXPECT_EQ(open_error(missing), "File " + missing + ".DBF could not be found");
    // Messages name full paths, also for a relative name.
    EXPECT_EQ(open_error("no_such_table"),
              "File " + (std::filesystem::current_path() / "no_such_table.DBF").string() +
                  " could not be found");
    std::filesystem::create_directory(dir / "folder.dbf");
    std::string folder = (dir / "folder.dbf").string();
    // A directory named like a table gives an access error, not a not-found error.
    EXPECT_EQ(open_error(folder), "Access denied to file " + folder);

    std::string path = (dir / "plain.dbf").string();
    write_file(path, example_bytes(dir, 1));
    try {
        // Giving a key for an unencrypted table throws the encryption error type.
        DbfTableHandler t(path, "secret", true, false);
        FAIL() << "opened";
    } catch (const EQuarryEncryption& e) {
        EXPECT_EQ(std::string(e.what()), "A Password is included for unencrypted file " + path);
    }
}

TEST(DbfOpen, EveryPrefixOfATableOpensOrFailsCleanly) {
    TempDir dir;
    auto full = example_bytes(dir, 2);
    std::string path = (dir / "prefix.dbf").string();
    for (std::size_t n = 0; n < full.size(); ++n) {
        write_file(path, std::span<const std::uint8_t>(full).first(n));
        try {
            DbfTableHandler t(path, "", true, false);
            // Opened: the count is what the size holds, and every counted record reads.
            EXPECT_EQ(t.record_count(), n < 97 ? 0 : static_cast<std::int64_t>((n - 97) / 53)) << n;
            for (t.go_to_record(kDbfFirst); !t.at_end(); t.go_to_record(kDbfNext))
                t.display_text(1);
        } catch (const EQuarryError&) {
            // Failure is allowed only for prefixes shorter than the full header.
            EXPECT_LT(n, 97u);
        }
    }
}

TEST(DbfOpen, CountComesFromTheFileSizeAndTheNextAppendFixesTheHeader) {
    TempDir dir;
    auto bytes = example_bytes(dir, 3);
    bytes[4] = 5;      // the header claims 5 records
    bytes.pop_back();  // and the end-of-file mark is missing
    std::string path = (dir / "count.dbf").string();
    write_file(path, bytes);
    {
        DbfTableHandler t(path, "", true, true);
        // The size holds 3 records, which wins over the header's 5. The missing end mark does not
        // stop the table opening.
        EXPECT_EQ(t.record_count(), 3);
        t.blank_record();
        t.append_record();
        EXPECT_EQ(t.record_count(), 4);
    }
    auto after = read_file(path);
    // The append rewrites the header count and restores the end mark: 97 + 4 x 53 + 1 = 310 bytes.
    EXPECT_EQ(after[4], 4);
    EXPECT_EQ(after.size(), 97u + 4 * 53 + 1);
    EXPECT_EQ(after.back(), 0x1A);
}

TEST(DbfOpen, HeaderWriteRefreshesDateCountStampUserAndKeepsTheRest) {
    TempDir dir;
    auto bytes = example_bytes(dir, 1);
    bytes[12] = 0x11;  // kept as read
    bytes[24] = 0x22;  // kept as read
    bytes[28] = 0xFF;  // only bits 0..2 survive
    std::string path = (dir / "header.dbf").string();
    write_file(path, bytes);
    {
        DbfTableHandler t(path, "", false, true);
        // A time of 0:00:01 with 2 as the last part gives the change stamp ((0 x 64 + 0) x 64 + 1)
        // x 1024 + 2 = 1026, stored little-endian at byte 16.
        t.set_clock([] { return DbfTimestamp{CivilDate{2031, 12, 24}, TimeOfDay{0, 0, 1, 2}}; });
        t.set_user_id(0x01020304);
        t.mark_header_dirty();  // written when the table closes
    }
    auto after = read_file(path);
    // The year 2031 is stored as 31 and byte 28 keeps only bits 0..2. Bytes 12 and 24 are as they
    // were set before opening.
    EXPECT_TRUE(test_support::bytes_equal(hex_bytes("03 1F 0C 18 01 00 00 00 61 00 35 00 11 00 00 "
                                                    "00 02 04 00 00 04 03 02 01 22 00 00 00 07"),
                                          std::span<const std::uint8_t>(after).first(29)));
}

TEST(DbfOpen, OpenTablesAreListedUntilClosed) {
    TempDir dir;
    std::string path = make_table((dir / "listed.dbf").string(), {{"A", 'C', 1, 0}});
    const std::size_t before = OpenFileList::instance().count();
    {
        DbfTableHandler t(path, "", true, false);
        EXPECT_EQ(OpenFileList::instance().count(), before + 1);
        EXPECT_TRUE(OpenFileList::instance().contains(path));
        // close() takes the table off the list. The destructor that runs afterwards must not
        // change the count again.
        t.close();
        EXPECT_FALSE(OpenFileList::instance().contains(path));
    }
    EXPECT_EQ(OpenFileList::instance().count(), before);
}

TEST(DbfOpen, ExclusiveOpenKeepsOtherHandlesOut) {
    TempDir dir;
    std::string path = make_table((dir / "excl.dbf").string(), {{"A", 'C', 1, 0}});
    DbfTableHandler owner(path, "", false, true);
    // An exclusive owner keeps a shared open out with an access error.
    EXPECT_EQ(open_error(path), "Access denied to file " + path);
}

TEST(DbfOpen, Version30TableWithBinaryFields) {
    // Header 32 + 5 descriptors + terminator + 263 = 456 bytes; record 1 + 10 + 4 + 8 + 8 + 8.
    std::vector<std::uint8_t> b(456, 0);
    b[0] = 0x30;
    b[8] = 456 & 0xFF;
    b[9] = 456 >> 8;
    // The record length is 1 + 10 + 4 + 8 + 8 + 8 = 39.
    b[10] = 39;
    const struct {
        const char* name;
        char type;
        std::uint8_t width;
        std::uint8_t decimals;
    } fields[] = {{"TEXT", 'C', 10, 0},
                  {"COUNT", 'I', 4, 0},
                  {"PRICE", 'Y', 8, 0},
                  {"STAMP", 'T', 8, 0},
                  {"RATIO", 'B', 8, 2}};
    for (int i = 0; i < 5; ++i) {
        std::size_t at = 32 + 32 * static_cast<std::size_t>(i);
        std::copy(fields[i].name, fields[i].name + std::strlen(fields[i].name),
                  b.begin() + static_cast<std::ptrdiff_t>(at));
        b[at + 11] = static_cast<std::uint8_t>(fields[i].type);
        b[at + 16] = fields[i].width;
        b[at + 17] = fields[i].decimals;
    }
    // The terminator follows the five descriptors at offset 192. The remaining zero bytes pad the
    // header out to 456.
    b[32 + 5 * 32] = 0x0D;
    TempDir dir;
    std::string path = (dir / "vfp.dbf").string();
    write_file(path, b);
    {
        DbfTableHandler t(path, "", false, true);
        ASSERT_EQ(t.field_count(), 5);
        t.blank_record();
        // A blank integer field is four zero bytes rather than blanks.
        EXPECT_EQ(t.raw_text("COUNT"), std::string(4, '\0'));
        // The fraction is dropped, so "-42.9" is stored as -42.
        t.put_typed("COUNT", "-42.9");
        t.write_number("PRICE", 12.34567);
        t.write_number(
            "STAMP", (2460438.0 - 1721425.0) * 86400000.0 + 3723004.0);  // 2024-05-07 01:02:03.004
        t.put_typed("RATIO", "2.5");
        t.append_record();
        t.go_to_record(1);
        EXPECT_EQ(t.read_number("COUNT"), -42);
        // Currency comes back rounded to four decimals, so 12.34567 reads as 12.3457.
        EXPECT_DOUBLE_EQ(t.read_number("PRICE"), 12.3457);
        EXPECT_EQ(t.display_text("PRICE"), "12.3457");
        EXPECT_EQ(t.read_date(4), 2460438);
        // The displayed time drops the milliseconds.
        EXPECT_EQ(t.display_text("STAMP"), "2024/5/7 1:02:03");
        EXPECT_EQ(t.display_text("RATIO"), "2.50");
        // write_number refuses a character field.
        EXPECT_THROW(t.write_number("TEXT", 1), EQuarryError);
    }
    auto after = read_file(path);
    // COUNT sits at record offset 11, after the deletion flag and the 10-byte TEXT field. It holds
    // -42 as a little-endian 4-byte two's complement integer.
    EXPECT_TRUE(test_support::bytes_equal(
        hex_bytes("D6 FF FF FF"), std::span<const std::uint8_t>(after).subspan(456 + 11, 4)));
}
