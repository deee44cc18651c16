/*
 * Unit tests for a growable little-endian byte buffer, for a list that packs such buffers into
 * chunks, and for a reader of length-prefixed BIFF strings. Each blob test builds a buffer through
 * the append, put and copy calls and compares its raw bytes with hex. The list tests check how
 * appended data is split across chunks and how put slots may stay empty. They also check how
 * ranges and stream writes walk the chunks in order. The string cases pair hex input with the
 * decoded text and the offset the reader leaves behind.
 */
#include "biff/xls_blob.h"

#include <gtest/gtest.h>

#include "biff/biff_string.h"
#include "biff/result_codes.h"
#include "platform/compound_file.h"
#include "support/test_support.h"

using test_support::bytes_equal;
using test_support::hex_bytes;

namespace {

// The capacity is set to exactly the decoded size, so a later append must grow the buffer.
std::unique_ptr<TXLSBlob> blob_of(const std::string& hex) {
    auto bytes = hex_bytes(hex);
    auto blob = std::make_unique<TXLSBlob>(bytes.size());
    blob->append_bytes(bytes);
    return blob;
}

}  // namespace

TEST(XLSBlob, AppendsAndPutsLittleEndianValues) {
    TXLSBlob b(2);
    b.append_u8(0x01);
    b.append_u16(0x0302);
    b.append_i32(-2);
    b.append_f64(1.0);
    b.append_text8("ab");
    b.append_text16(u"\u20ACz");
    // The appends land at offsets 0, 1, 3, 7, 15 and 17. The u16 0x0302 is stored low byte first
    // as 02 03, -2 as FE FF FF FF, and 1.0 as the IEEE double ending in F0 3F. Each UTF-16 unit is
    // stored low byte first, giving 21 bytes from a starting capacity of 2.
    EXPECT_TRUE(bytes_equal(
        hex_bytes("01 02 03 FE FF FF FF 00 00 00 00 00 00 F0 3F 61 62 AC 20 7A 00"), b.bytes()));
    EXPECT_EQ(b.get_u16(1), 0x0302);
    EXPECT_EQ(b.get_i32(3), -2);
    EXPECT_EQ(b.get_f64(7), 1.0);
    // Values that do not lie within the length read as 0.
    EXPECT_EQ(b.get_u16(20), 0);
    // A read must fit whole: the u16 at 20 needs byte 21 and the i32 at 19 needs bytes up to 22,
    // but the length is 21.
    EXPECT_EQ(b.get_i32(19), 0);
    EXPECT_EQ(b.get_u8(21), 0);

    // A put past the length grows the buffer; the gap reads as zero bytes.
    TXLSBlob p;
    // Writing two bytes at offset 3 of an empty blob sets the length to 5 and zero-fills offsets 0
    // to 2.
    p.put_u16(3, 0xBEEF);
    EXPECT_TRUE(bytes_equal(hex_bytes("00 00 00 EF BE"), p.bytes()));
    p.put_u8(0, 7);
    EXPECT_EQ(p.length(), 5u);
    p.set_length(100);  // capped at the capacity
    EXPECT_EQ(p.length(), p.capacity());
}

TEST(XLSBlob, TextGettersStopAtNul) {
    auto b = blob_of("41 42 00 43 41 00 42 00 00 00 43 00");
    // text8_at reads bytes until a zero byte or the end; from 3 it takes 43 41 and stops at the
    // zero at 5.
    EXPECT_EQ(b->text8_at(0), "AB");
    EXPECT_EQ(b->text8_at(3), "CA");
    // text16_at reads pairs low byte first: 41 00, then 42 00, and the zero pair at 8 ends the
    // text.
    EXPECT_EQ(b->text16_at(4), u"AB");
    EXPECT_EQ(b->text16_at(10), u"C");
    // At 11 only one byte remains, so no code unit is read.
    EXPECT_EQ(b->text16_at(11), u"");  // half a code unit
}

TEST(XLSBlob, CopiesAndFills) {
    auto source = blob_of("10 11 12 13 14");
    TXLSBlob b(8);
    // Copies source bytes 1 to 3 to the start of the empty target, so its length becomes 3.
    b.copy_from(*source, 1, 3);
    EXPECT_TRUE(bytes_equal(hex_bytes("11 12 13"), b.bytes()));
    b.copy_from(*source, 3, 10,
                6);  // only what the source holds; the length follows the copy's end
    // Only source bytes 3 and 4 exist, so two bytes land at 6 and 7; offsets 3 to 5 were never
    // written and read as zero.
    EXPECT_TRUE(bytes_equal(hex_bytes("11 12 13 00 00 00 13 14"), b.bytes()));
    b.fill(1, 2, 0xAA);
    EXPECT_TRUE(bytes_equal(hex_bytes("11 AA AA 00 00 00 13 14"), b.bytes()));
    // Eight bytes plus the five of the source need 13, more than the capacity of 8.
    b.append_blob(*source);
    EXPECT_EQ(b.capacity(), 13u);  // grown to exactly the new length
    b.zero();
    // zero clears the bytes but keeps the length of 13, so offset 12 is still in range.
    EXPECT_EQ(b.get_u8(12), 0);
    b.reset();
    EXPECT_EQ(b.length(), 0u);
}

TEST(XLSBlobList, AppendPacksIntoChunks) {
    TXLSBlobList list;
    auto big = std::make_unique<TXLSBlob>(5000);
    big->fill(0, 5000, 0x5A);
    // The 5000-byte blob fills the first chunk to kChunkSize and spills the rest into a second
    // one; the three later bytes join that second chunk instead of starting a third.
    list.Append(std::move(big));
    list.Append(blob_of("01 02 03"));
    ASSERT_EQ(list.count(), 2u);
    EXPECT_EQ(list.chunk(0)->length(), TXLSBlobList::kChunkSize);
    EXPECT_EQ(list.chunk(1)->length(), 5000 - TXLSBlobList::kChunkSize + 3);
    EXPECT_EQ(list.total(), 5003u);
    EXPECT_EQ(list.chunk(2), nullptr);

    // Bytes across the chunk boundary, and ranges that leave the data.
    std::unique_ptr<TXLSBlob> range;
    // Offsets 4998 and 4999 are the last two filler bytes, and 5000 to 5002 are the appended ones.
    ASSERT_EQ(list.copy_range(4998, 5, range), biff_codes::kOk);
    EXPECT_TRUE(bytes_equal(hex_bytes("5A 5A 01 02 03"), range->bytes()));
    // A start past the total of 5003 fails even with a zero count, and so does a range whose end,
    // 5004, passes it. An empty range right at the end is allowed.
    EXPECT_EQ(list.copy_range(5004, 0, range), biff_codes::kFail);
    EXPECT_EQ(list.copy_range(5000, 4, range), biff_codes::kFail);
    EXPECT_EQ(list.copy_range(5003, 0, range), biff_codes::kOk);

    TXLSBlobList copy;
    // The copy holds the other list's bytes, so a range over all 5003 of them reads back the last
    // appended byte.
    copy.append_list(list);
    EXPECT_EQ(copy.total(), 5003u);
    ASSERT_EQ(copy.copy_range(0, 5003, range), biff_codes::kOk);
    EXPECT_EQ(range->get_u8(5002), 0x03);
}

TEST(XLSBlobList, PutKeepsOneBodyPerChunk) {
    TXLSBlobList list;
    list.Put(0, blob_of("01 02"));
    // A null body keeps its slot, so the count is 3, but chunk 1 holds nothing and adds nothing to
    // the total.
    list.Put(1, nullptr);  // an empty body
    list.Put(2, blob_of("03"));
    ASSERT_EQ(list.count(), 3u);
    EXPECT_EQ(list.chunk(1), nullptr);
    EXPECT_EQ(list.total(), 3u);
    list.Put(0, blob_of("04 05 06"));  // replaces
    EXPECT_EQ(list.total(), 4u);
    // Append starts a new chunk after put chunks even though chunk 2 holds only one byte.
    list.Append(blob_of("07"));  // never into a chunk that was put
    EXPECT_EQ(list.count(), 4u);
    std::unique_ptr<TXLSBlob> range;
    // The range skips the empty slot: offset 2 is the last byte of chunk 0, 3 is chunk 2 and 4 is
    // the appended chunk.
    ASSERT_EQ(list.copy_range(2, 3, range), biff_codes::kOk);
    EXPECT_TRUE(bytes_equal(hex_bytes("06 03 07"), range->bytes()));
}

TEST(XLSBlobList, WritesToAStream) {
    std::unique_ptr<CompoundStorage> root;
    ASSERT_EQ(CompoundFile::create_memory(root), CompoundFile::kOk);
    std::unique_ptr<CompoundStream> stream;
    ASSERT_EQ(root->create_stream(u"S", stream), CompoundFile::kOk);
    TXLSBlobList list;
    list.Put(0, blob_of("01 02"));
    list.Put(1, nullptr);
    list.Put(2, blob_of("03"));
    // The list writes its chunks in order and skips the empty slot, giving three bytes; the single
    // blob then makes four.
    EXPECT_EQ(list.write_to(*stream), biff_codes::kOk);
    EXPECT_EQ(blob_of("04")->write_to(*stream), biff_codes::kOk);
    EXPECT_EQ(stream->size(), 4u);

    // A read-only stream takes nothing: the write is short.
    ASSERT_EQ(root->commit(), CompoundFile::kOk);
    std::unique_ptr<CompoundStorage> back;
    ASSERT_EQ(CompoundFile::open_bytes(root->memory_image(), back), CompoundFile::kOk);
    ASSERT_EQ(back->open_stream(u"S", stream), CompoundFile::kOk);
    // The stream reopened from the committed image takes no bytes, and both writers report the
    // short write as kFail.
    EXPECT_EQ(list.write_to(*stream), biff_codes::kFail);
    EXPECT_EQ(blob_of("04")->write_to(*stream), biff_codes::kFail);
}

// One BIFF string case: the hex input, whether the count is one byte, whether a flags byte follows
// it, the expected text and the offset after the read.
struct StringCase {
    const char* what;
    const char* hex;
    bool short_length;
    bool has_flags;
    std::u16string text;
    std::size_t end;
};

TEST(BiffString, ReadsTheForms) {
    // Flags bit 0 picks UTF-16 over 8-bit code page text. The offset moves past every character
    // read, even those after a NUL, so the fifth case takes four bytes but stops the text after a.
    // With flags 08 and bit 0 clear, the bytes 02 00 become two 8-bit characters, the second a
    // NUL. When the count runs past the data, only whole code units are read. A lone byte cannot
    // hold the two-byte count, so the offset just moves to the end.
    const StringCase cases[] = {
        {"UTF-16, 16-bit count", "03 00 01 41 00 42 00 43 00 FF", false, true, u"ABC", 9},
        {"code page 1252", "03 00 00 41 80 43 FF", false, true, u"A\u20ACC", 6},
        {"8-bit count, no flags", "02 61 62 63", true, false, u"ab", 3},
        {"8-bit count with flags", "01 01 3A 04", true, true, u"\u043A", 4},
        {"cut at NUL, bytes still taken", "04 00 00 61 00 62 63", false, true, u"a", 7},
        {"run count not read", "02 00 08 02 00 61 62", false, true, u"\u0002", 5},
        {"count beyond the bytes", "05 00 01 41 00 42", false, true, u"A", 5},
        {"no room for the header", "05", false, true, u"", 1},
    };
    for (const auto& c : cases) {
        auto bytes = hex_bytes(c.hex);
        std::size_t offset = 0;
        EXPECT_EQ(ReadBiffString(bytes, offset, c.short_length, c.has_flags), c.text) << c.what;
        EXPECT_EQ(offset, c.end) << c.what;
    }
    // From a blob, at an offset.
    auto blob = blob_of("FF FF 02 00 00 68 69");
    // Starting at 2 skips the two FF bytes; the count 2 and flags 0 then give two 8-bit characters
    // ending at 7.
    std::size_t offset = 2;
    EXPECT_EQ(ReadBiffString(*blob, offset, false, true), u"hi");
    EXPECT_EQ(offset, 7u);
}
