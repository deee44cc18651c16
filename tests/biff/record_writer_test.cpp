/*
 * Checks how long records are split for writing: AddRecord cuts one finished record into a first
 * piece and CONTINUE records at a size limit, and TXLSBiffWriter takes a body in separate writes
 * and adds pieces to the list as they fill. Bodies carry a running byte counter modulo 251, and
 * pieces() reparses the list to check the headers and that body bytes continue in order across
 * pieces.
 */
#include "biff/record_writer.h"

#include <gtest/gtest.h>

#include "biff/record_loop.h"
#include "biff/result_codes.h"
#include "platform/byte_reader.h"

namespace {

// A whole record with its header; the size field keeps only the low 16 bits, and body byte i is i
// % 251.
std::unique_ptr<TXLSBlob> make_record(std::uint16_t id, std::size_t body_size) {
    auto blob = std::make_unique<TXLSBlob>(body_size + 4);
    blob->append_u16(id);
    blob->append_u16(static_cast<std::uint16_t>(body_size & 0xFFFF));
    for (std::size_t i = 0; i < body_size; ++i)
        blob->append_u8(static_cast<std::uint8_t>(i % 251));
    return blob;
}

// Body bytes only, continuing the counter from offset first so consecutive writes form one
// unbroken sequence.
std::unique_ptr<TXLSBlob> body_bytes(std::size_t size, std::size_t first) {
    auto blob = std::make_unique<TXLSBlob>(size);
    for (std::size_t i = 0; i < size; ++i)
        blob->append_u8(static_cast<std::uint8_t>((first + i) % 251));
    return blob;
}

struct Piece {
    std::uint16_t id;
    std::size_t size;
};

// The records in a list, checking that the bodies together hold 0, 1, 2, ... modulo 251.
std::vector<Piece> pieces(const TXLSBlobList& list) {
    std::unique_ptr<TXLSBlob> all;
    EXPECT_EQ(list.copy_range(0, list.total(), all), biff_codes::kOk);
    std::vector<Piece> out;
    ByteReader in(all->bytes());
    std::size_t counter = 0;
    std::uint16_t id = 0, size = 0;
    // Each header's size says how many body bytes follow; at_end afterwards fails if a piece is
    // cut short or bytes are left over.
    while (in.u16(id) && in.u16(size)) {
        out.push_back({id, size});
        std::span<const std::uint8_t> body;
        EXPECT_TRUE(in.bytes(size, body));
        for (std::uint8_t b : body)
            EXPECT_EQ(b, (counter++) % 251);
    }
    EXPECT_TRUE(in.at_end());
    return out;
}

bool operator==(const Piece& a, const Piece& b) {
    return a.id == b.id && a.size == b.size;
}

}  // namespace

TEST(AddRecord, SplitsLongRecordsIntoContinueRecords) {
    struct Case {
        std::size_t body;
        std::size_t limit;
        std::vector<Piece> expected;
    };
    // A body splits into full pieces of the limit plus the rest: 20000 at 8224 gives 8224, 8224
    // and 3552, and 5000 at the BIFF5 limit of 2080 gives 2080, 2080 and 840; an empty body still
    // yields one record.
    const Case cases[] = {
        {20000,
         kBiff8RecordLimit,
         {{0x00FC, 8224}, {kRecordContinue, 8224}, {kRecordContinue, 3552}}},
        {8224, kBiff8RecordLimit, {{0x00FC, 8224}}},
        {8225, kBiff8RecordLimit, {{0x00FC, 8224}, {kRecordContinue, 1}}},
        {5000,
         kBiff5RecordLimit,
         {{0x00FC, 2080}, {kRecordContinue, 2080}, {kRecordContinue, 840}}},
        {0, kBiff8RecordLimit, {{0x00FC, 0}}},
    };
    for (const auto& c : cases) {
        TXLSBlobList list;
        std::uint32_t offset = 100;
        EXPECT_EQ(AddRecord(list, make_record(0x00FC, c.body), c.limit, offset), biff_codes::kOk);
        EXPECT_EQ(pieces(list), c.expected) << c.body;
        // For the 20000-byte body the list holds 20000 body bytes plus three 4-byte headers, so
        // offset moves from 100 to 20112.
        EXPECT_EQ(offset, 100 + list.total());  // CONTINUE headers counted
    }
}

TEST(BiffWriter, StreamsARecordInPieces) {
    TXLSBlobList list;
    TXLSBiffWriter writer(list, 100);
    // The constructor's 100 acts as the piece size here: 250 declared bytes come out as 100, 100
    // and 50.
    writer.BeginRecord(0x00EB, 250);
    writer.Write(body_bytes(60, 0));
    writer.Write(body_bytes(70, 60));  // fills the first record
    EXPECT_EQ(list.total(), 104u);     // added as soon as it is full
    writer.Write(body_bytes(120, 130));
    writer.Flush();
    EXPECT_EQ(pieces(list),
              (std::vector<Piece>{{0x00EB, 100}, {kRecordContinue, 100}, {kRecordContinue, 50}}));
    EXPECT_EQ(writer.bytes_added(), list.total());

    // A short record gets its real size; bytes past the total go on in CONTINUE records.
    TXLSBlobList short_list;
    TXLSBiffWriter short_writer(short_list, 100);
    short_writer.BeginRecord(0x00EB, 50);
    short_writer.Write(body_bytes(20, 0));
    // Only 20 of the declared 50 bytes were written, so the flushed header carries 20 at offset 2
    // and the record spans 24 bytes.
    short_writer.BeginRecord(0x00EB, 10);  // flushes the first
    short_writer.Write(body_bytes(25, 0));
    short_writer.Flush();
    std::unique_ptr<TXLSBlob> all;
    ASSERT_EQ(short_list.copy_range(0, short_list.total(), all), biff_codes::kOk);
    EXPECT_EQ(all->get_u16(2), 20);
    EXPECT_EQ(all->get_u16(24 + 2), 10);
    // The second record declares 10, so 4 + 10 bytes after offset 24 a CONTINUE header starts at
    // 38 and carries the remaining 15.
    EXPECT_EQ(all->get_u16(24 + 14), kRecordContinue);
    EXPECT_EQ(all->get_u16(24 + 16), 15);
}
