/*
 * Checks how TXLSReadStream finds and opens a workbook: as the workbook stream of a compound file,
 * as a bare BIFF stream starting with a BOF, from a file path, from a caller's std::istream, or
 * from a blob. It also checks how headers and bodies are read while Position tracks the offset.
 * Each open reports a biff_codes value, which tells a source with no workbook apart from a damaged
 * compound file. After CloseWorkbookStream the compound root stays until ReleaseStorage, and a
 * caller's stream is read and rewound but never closed.
 */
#include "biff/read_stream.h"

#include <gtest/gtest.h>

#include <sstream>

#include "record_fixtures.h"
#include "support/test_support.h"

using namespace fixtures;

namespace {

const Bytes kSmallWorkbook = concat({record(kBof, bof_body(kGlobals)), record(kEof, {})});

int open(TXLSReadStream& s, const Bytes& bytes) {
    return s.open_bytes(bytes);
}

// Reads the next header and returns its id; after an open it shows that reading starts at the BOF.
std::uint16_t first_record_id(TXLSReadStream& s) {
    std::uint16_t id = 0, size = 0;
    EXPECT_EQ(s.ReadHeader(id, size), biff_codes::kOk);
    return id;
}

}  // namespace

TEST(ReadStream, FindsTheWorkbookStreamInAnyLetterCase) {
    // Both names are matched in any letter case, and the SummaryInformation stream beside them is
    // not taken for the workbook.
    for (const char16_t* name :
         {u"Workbook", u"WORKBOOK", u"workbook", u"Book", u"BOOK", u"bOoK"}) {
        TXLSReadStream s;
        ASSERT_EQ(open(s, compound_with({{name, kSmallWorkbook},
                                         {u"\x05SummaryInformation", Bytes(200, 1)}})),
                  biff_codes::kOk);
        EXPECT_FALSE(s.plain_mode());
        EXPECT_EQ(first_record_id(s), kBof);
    }
    // With both, "Workbook" wins.
    TXLSReadStream s;
    // The Book stream holds only a 4-byte record header, not a BOF, so reading a BOF first shows
    // that Workbook was the stream opened.
    ASSERT_EQ(open(s, compound_with({{u"Book", Bytes{0x0A, 0x00, 0x00, 0x00}},
                                     {u"Workbook", kSmallWorkbook}})),
              biff_codes::kOk);
    EXPECT_EQ(first_record_id(s), kBof);
}

TEST(ReadStream, RejectsSourcesThatAreNoWorkbook) {
    TXLSReadStream s;
    // A word-processor document: a compound file without a workbook stream.
    EXPECT_EQ(
        open(s, compound_with({{u"WordDocument", Bytes(4096, 0)}, {u"1Table", Bytes(600, 0)}})),
        biff_codes::kNoWorkbook);
    // A compound file whose workbook stream's chain loops: damaged, not without a workbook.
    Bytes damaged = compound_with({{u"Workbook", Bytes(5000, 0)}});
    // Header bytes 76..79 hold the first FAT sector number; only the low two bytes are used below,
    // which is enough for a file this small.
    Bytes fat_first = {damaged[76], damaged[77], damaged[78], damaged[79]};
    // Worked: sectors are 512 bytes and follow a 512-byte header, so sector n starts at 512 +
    // 512n. Entries are 4 bytes each, so sector 1's entry lies at fat + 4.
    std::size_t fat = 512 + (fat_first[0] | fat_first[1] << 8) * 512u;
    damaged[fat + 4] = 0x00;  // sector 1 points back to sector 0
    // The other three bytes of that entry are cleared too, making the whole entry 0.
    damaged[fat + 5] = damaged[fat + 6] = damaged[fat + 7] = 0x00;
    EXPECT_EQ(open(s, damaged), biff_codes::kDamagedCompoundFile);
    // The same object is reused after a failed open, and an empty buffer counts as no workbook
    // rather than as damaged.
    EXPECT_EQ(open(s, {}), biff_codes::kNoWorkbook);
    EXPECT_EQ(s.OpenFile("/nonexistent/folder/book.xls"), biff_codes::kNoWorkbook);
}

TEST(ReadStream, BareBiffNeedsABofOfFourToThirtyBytes) {
    struct Case {
        std::size_t bof_size;
        int expected;
    };
    // BOF bodies from 4 to 30 bytes inclusive are accepted; 3 and 31 are the edges on either side.
    for (Case c : {Case{0, biff_codes::kNoWorkbook}, Case{3, biff_codes::kNoWorkbook},
                   Case{4, biff_codes::kOk}, Case{16, biff_codes::kOk}, Case{30, biff_codes::kOk},
                   Case{31, biff_codes::kNoWorkbook}, Case{200, biff_codes::kNoWorkbook}}) {
        Bytes file = concat({record(kBof, bof_body(kGlobals, c.bof_size)), record(kEof, {})});
        TXLSReadStream s;
        EXPECT_EQ(open(s, file), c.expected) << "BOF body of " << c.bof_size;
        if (c.expected != biff_codes::kOk) continue;
        // A bare stream has no compound root. The check for the BOF is undone, so the first header
        // read is the BOF again and leaves Position at 4.
        EXPECT_TRUE(s.plain_mode());
        EXPECT_EQ(s.root_storage(), nullptr);
        EXPECT_EQ(first_record_id(s), kBof);  // read from the start again
        EXPECT_EQ(s.Position(), 4u);
    }
    TXLSReadStream s;
    // A BOF with id 0x0409 is refused even though its six-byte body lies within the accepted
    // range.
    EXPECT_EQ(open(s, record(0x0409, bof_body(kGlobals, 6))),
              biff_codes::kNoWorkbook);  // a BIFF4 BOF

    // The same through a file and through the caller's stream.
    test_support::TempDir dir;
    Bytes file = concat({record(kBof, bof_body(kWorksheet, 8)), record(kEof, {})});
    test_support::write_file(dir / "bare.xls", file);
    ASSERT_EQ(s.OpenFile(dir / "bare.xls"), biff_codes::kOk);
    EXPECT_EQ(first_record_id(s), kBof);
    std::istringstream caller(std::string(file.begin(), file.end()));
    ASSERT_EQ(s.OpenFromStream(caller), biff_codes::kOk);
    // The caller's stream is back at 0 after the open. CloseWorkbookStream resets Position and
    // leaves that stream open and good.
    EXPECT_EQ(caller.tellg(), 0);
    EXPECT_EQ(first_record_id(s), kBof);
    EXPECT_EQ(s.CloseWorkbookStream(), biff_codes::kOk);
    EXPECT_EQ(s.Position(), 0u);
    EXPECT_TRUE(caller.good());  // never closed: it is the caller's
}

TEST(ReadStream, OpensACallersCompoundStream) {
    Bytes file = compound_with({{u"Workbook", kSmallWorkbook}});
    std::istringstream caller(std::string(file.begin(), file.end()));
    // Starting at 100 shows the read begins at byte 0, not at the caller's current position.
    caller.seekg(100);
    TXLSReadStream s;
    ASSERT_EQ(s.OpenFromStream(caller), biff_codes::kOk);
    EXPECT_EQ(caller.tellg(), 0);  // read whole and rewound
    EXPECT_NE(s.root_storage(), nullptr);
    EXPECT_EQ(first_record_id(s), kBof);
    s.CloseWorkbookStream();
    EXPECT_NE(s.root_storage(), nullptr);  // the captures still need it
    s.ReleaseStorage();
    EXPECT_EQ(s.root_storage(), nullptr);
}

TEST(ReadStream, OpenBlobNeedsACompoundFile) {
    TXLSReadStream s;
    Bytes file = compound_with({{u"VBA", Bytes(10, 1)}});
    TXLSBlob blob(file.size());
    blob.append_bytes(file);
    // OpenBlob accepts a compound file with no workbook stream, whereas open_bytes refuses one;
    // only a blob that is not a compound file fails, with kNoCompoundFile.
    EXPECT_EQ(s.OpenBlob(blob), biff_codes::kOk);
    EXPECT_NE(s.root_storage(), nullptr);
    TXLSBlob junk(10);
    junk.fill(0, 10, 0x41);
    EXPECT_EQ(s.OpenBlob(junk), biff_codes::kNoCompoundFile);
}

TEST(ReadStream, ReadsHeadersAndBodiesWithThePosition) {
    // Worked: BOF takes bytes 0..19, the 0x0042 record takes 20..25 and the empty 0x00E2 record
    // takes 26..29. The last six bytes are a header declaring 8 body bytes, of which only 2
    // follow.
    Bytes stream = concat({record(kBof, bof_body(kGlobals)), record(0x0042, {0xB0, 0x04}),
                           record(0x00E2, {}), Bytes{0x0A, 0x00, 0x08, 0x00, 0x01, 0x02}});
    TXLSReadStream s;
    ASSERT_EQ(open(s, compound_with({{u"Workbook", stream}})), biff_codes::kOk);
    std::uint16_t id = 0, size = 0;
    std::unique_ptr<TXLSBlob> body;
    ASSERT_EQ(s.ReadHeader(id, size), biff_codes::kOk);
    ASSERT_EQ(s.ReadBody(size, body), biff_codes::kOk);
    EXPECT_EQ(body->length(), 16u);
    ASSERT_EQ(s.ReadHeader(id, size), biff_codes::kOk);
    ASSERT_EQ(s.ReadBody(size, body), biff_codes::kOk);
    // The body bytes 0xB0 0x04 read little-endian as 0x04B0 = 1200, and Position 26 is the end of
    // that record.
    EXPECT_EQ(body->get_u16(0), 1200);
    EXPECT_EQ(s.Position(), 26u);
    ASSERT_EQ(s.ReadHeader(id, size), biff_codes::kOk);
    EXPECT_EQ(size, 0);
    // A zero-size body yields no blob at all rather than an empty one.
    ASSERT_EQ(s.ReadBody(size, body), biff_codes::kOk);
    EXPECT_EQ(body, nullptr);
    // A body cut off by the end of the stream.
    ASSERT_EQ(s.ReadHeader(id, size), biff_codes::kOk);
    // The short body fails and leaves Position at the end of the stream (36), so the next
    // ReadHeader reports kEndOfStream.
    EXPECT_EQ(s.ReadBody(size, body), biff_codes::kFail);
    EXPECT_EQ(body, nullptr);
    EXPECT_EQ(s.Position(), static_cast<std::uint32_t>(stream.size()));
    EXPECT_EQ(s.ReadHeader(id, size), biff_codes::kEndOfStream);
}

TEST(ReadStream, EveryTruncationOfACompoundWorkbookFailsCleanly) {
    Bytes full = compound_with(
        {{u"Workbook", concat({kSmallWorkbook, Bytes(5000, 0)})}, {u"Ctls", Bytes(300, 2)}});
    // A step of 7 bytes puts cuts throughout the header, directory and stream sectors at a
    // fraction of the cost of every length.
    for (std::size_t n = 0; n < full.size(); n += 7) {
        TXLSReadStream s;
        int result = open(s, Bytes(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n)));
        EXPECT_TRUE(result == biff_codes::kOk || result == biff_codes::kNoWorkbook ||
                    result == biff_codes::kDamagedCompoundFile)
            << n;
        std::uint16_t id = 0, size = 0;
        std::unique_ptr<TXLSBlob> body;
        // Records are read until any result other than kOk; every prefix only has to bring this
        // loop to an end.
        while (result == biff_codes::kOk && s.ReadHeader(id, size) == biff_codes::kOk &&
               s.ReadBody(size, body) == biff_codes::kOk) {
        }
    }
}
