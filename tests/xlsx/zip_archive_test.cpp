/*
 * Exercises TZipArchive against ZIP bytes that build_zip assembles in memory. The tests open
 * archives from bytes, files and streams, look entries up by names that are normalized and
 * compared without ASCII case, and read stored or deflated entries back through the streams the
 * archive returns. The helpers above the tests drain a ByteStream into a string and turn a thrown
 * XlsxError into its code or its message, so each failure case needs no try block. Many tests
 * overwrite bytes at fixed header offsets or declare false sizes, then open again and expect a
 * specific result code or message. The last test checks MemoryStream and FileStream windows
 * directly.
 */
#include "xlsx/zip_archive.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "platform/byte_reader.h"
#include "platform/regional_settings.h"
#include "support/test_support.h"
#include "xlsx/result_codes.h"
#include "zip_builder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Calls read with a buffer of chunk bytes until a call returns 0, appending only the count each
// call reports. A small chunk, down to 1, makes many short reads. An empty stream yields "".
std::string read_all(ByteStream& s, std::size_t chunk = 1000) {
    std::string out;
    std::vector<std::uint8_t> buf(chunk);
    for (;;) {
        std::size_t n = s.read(buf);
        if (n == 0) break;
        out.append(reinterpret_cast<const char*>(buf.data()), n);
    }
    return out;
}

// Throws std::runtime_error, not XlsxError, when the entry is missing. code_of and message_of
// therefore let that error propagate and fail the test instead of turning it into a code.
std::string entry_text(const TZipArchive& zip, std::u16string_view name) {
    std::unique_ptr<ByteStream> s = zip.entry_stream(name);
    if (!s) throw std::runtime_error("entry missing");
    return read_all(*s);
}

// The result code of an operation that is expected to raise XlsxError (kOk when it does not).
int code_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const XlsxError& e) {
        return e.code();
    }
    return xlsx_codes::kOk;
}

// Works like code_of but returns what(). An empty string means nothing was thrown, so a test that
// expects a message fails visibly.
std::string message_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const XlsxError& e) {
        return e.what();
    }
    return "";
}

// Appends numbered row tags until there are at least n characters, then truncates to exactly n, so
// the text can end mid-tag. For example, n=10 takes the first tag <row r="0"/> (12 characters) and
// cuts it to <row r="0". The changing numbers keep the text from being a single repeated tag.
std::string sample_text(std::size_t n) {
    std::string s;
    for (std::size_t i = 0; s.size() < n; ++i)
        s += "<row r=\"" + std::to_string(i) + "\"/>";
    s.resize(n);
    return s;
}

}  // namespace

TEST(ZipArchive, ReadsStoredAndDeflatedEntries) {
    const std::string big = sample_text(300000);  // many 4096-byte input blocks
    // Entries() keeps the order in which build_zip wrote the entries, so index 2 is the large
    // deflated sheet.
    Bytes zip = build_zip({{"xl/workbook.xml", "<workbook/>", 0},
                           {"xl/styles.xml", "<styleSheet/>", 8},
                           {"xl/worksheets/sheet1.xml", big, 8},
                           {"empty.bin", "", 0}});
    TZipArchive archive;
    archive.open(zip);
    ASSERT_EQ(archive.Entries().size(), 4u);
    EXPECT_EQ(archive.Entries()[2].name(), u"xl/worksheets/sheet1.xml");
    EXPECT_EQ(entry_text(archive, u"xl/workbook.xml"), "<workbook/>");
    EXPECT_EQ(entry_text(archive, u"xl/styles.xml"), "<styleSheet/>");
    EXPECT_EQ(entry_text(archive, u"xl/worksheets/sheet1.xml"), big);
    // uncompressed_size reports the size declared for the entry, which here equals the real 300000
    // bytes.
    EXPECT_EQ(archive.Entries().uncompressed_size(u"xl/worksheets/sheet1.xml"), big.size());
    // A stored entry of 0 bytes is an empty stream; a missing one is nothing, of size 0.
    EXPECT_EQ(entry_text(archive, u"empty.bin"), "");
    EXPECT_EQ(archive.entry_stream(u"xl/missing.xml"), nullptr);
    EXPECT_EQ(archive.Entries().uncompressed_size(u"xl/missing.xml"), 0u);
    EXPECT_FALSE(archive.Entries().exists(u"xl/missing.xml"));
}

TEST(ZipArchive, EntriesWithDataDescriptorsReadTheirFullContent) {
    // Streaming writers leave the local sizes at 0; the central directory holds the real ones.
    const std::string big = sample_text(50000);
    Bytes zip = build_zip({{"stored.xml", "<a>stored</a>", 0, true},
                           {"deflated.xml", big, 8, true},
                           {"empty.xml", "", 8, true}});
    TZipArchive archive;
    archive.open(zip);
    // The local header holds zeros. A correct read of the stored entry shows that its length comes
    // from the central directory, because 0 would give an empty string.
    EXPECT_EQ(archive.Entries()[0].local().compressed_size, 0u);
    EXPECT_EQ(entry_text(archive, u"stored.xml"), "<a>stored</a>");
    EXPECT_EQ(entry_text(archive, u"deflated.xml"), big);
    EXPECT_EQ(entry_text(archive, u"empty.xml"), "");
}

TEST(ZipArchive, NamesAreNormalizedAndKeyedWithoutCase) {
    struct Case {
        std::u16string stored;
        std::u16string looked_up;
    };
    for (const Case& c : {Case{u"xl/workbook.xml", u"/XL/WORKBOOK.XML"},
                          Case{u"xl/workbook.xml", u"xl\\workbook.xml"},
                          Case{u"xl/workbook.xml", u"XL/Workbook.xml"},
                          Case{u"xl\\workbook.xml", u"/xl/workbook.xml"},
                          Case{u"/xl/workbook.xml", u"xl/workbook.xml"},
                          Case{u"C:/xl/workbook.xml", u"/xl/workbook.xml"},
                          Case{u"xl/workbook.xml", u"pkg:/xl/workbook.xml"}}) {
        // Every name here is ASCII, so copying the char16_t units one by one gives the byte form
        // that build_zip stores.
        std::string stored(c.stored.begin(), c.stored.end());
        Bytes zip = build_zip({{stored, "<w/>", 0}});
        TZipArchive archive;
        archive.open(zip);
        const std::string label(c.looked_up.begin(), c.looked_up.end());
        EXPECT_TRUE(archive.Entries().exists(c.looked_up)) << label;
        EXPECT_EQ(entry_text(archive, c.looked_up), "<w/>") << label;
    }
    // ":/" at the very start is no drive or scheme; only one leading "/" is dropped.
    EXPECT_EQ(normalize_zip_name(u":/a"), u":/a");
    EXPECT_EQ(normalize_zip_name(u"//a"), u"/a");
    // zip_name_key folds only ASCII A–Z. Ä keeps its case while B and C become lower case.
    EXPECT_EQ(zip_name_key(u"\u00C4B/C"), u"\u00C4b/c");  // A–Z only
}

TEST(ZipArchive, LaterEntryWinsForEqualKeys) {
    Bytes zip = build_zip({{"xl/a.xml", "first", 0}, {"XL\\A.XML", "second", 0}});
    TZipArchive archive;
    archive.open(zip);
    // Both entries stay listed. Only the lookup by key collapses them, and the entry written
    // second replaces the first.
    EXPECT_EQ(archive.Entries().size(), 2u);
    EXPECT_EQ(entry_text(archive, u"xl/a.xml"), "second");
}

TEST(ZipArchive, NameEncodingFollowsTheUtf8Flag) {
    // U+4E2D: UTF-8 E4 B8 AD with flag bit 11; GBK D6 D0 without it (the default ANSI code page).
    Bytes zip =
        build_zip({{"\xE4\xB8\xAD.xml", "utf8", 0, false, 0x0800}, {"\xD6\xD0.txt", "gbk", 0}});
    TZipArchive archive;
    archive.open(zip);
    EXPECT_EQ(entry_text(archive, u"\u4E2D.xml"), "utf8");
    EXPECT_EQ(entry_text(archive, u"\u4E2D.txt"), "gbk");
}

TEST(ZipArchive, FindsTheEndRecordBehindComments) {
    // 300 bytes of comment put the end record outside the last 256 bytes.
    Bytes zip = build_zip({{"a.xml", "<a/>", 8}}, std::string(300, 'c'));
    TZipArchive archive;
    archive.open(zip);
    EXPECT_EQ(entry_text(archive, u"a.xml"), "<a/>");

    // The largest comment still fits in the search.
    Bytes longest = build_zip({{"a.xml", "<a/>", 8}}, std::string(65535, 'c'));
    // Opening a second archive with the same TZipArchive object takes its entries from the new
    // bytes.
    archive.open(longest);
    EXPECT_EQ(entry_text(archive, u"a.xml"), "<a/>");
}

TEST(ZipArchive, SignatureInsideTheComment) {
    // Stray signature bytes in a comment do not hide the real end record: its comment length
    // reaches the end of the archive, theirs does not.
    Bytes stray = build_zip({{"a.xml", "<a/>", 8}}, "see PK\x05\x06 here and more text after it");
    TZipArchive archive;
    archive.open(stray);
    EXPECT_EQ(entry_text(archive, u"a.xml"), "<a/>");

    // A complete end record inside the comment that also reaches the end is the match nearest to
    // the end, and is taken: it names no entries.
    std::string fake("PK\x05\x06", 4);
    fake += std::string(18, '\0');
    Bytes nested = build_zip({{"a.xml", "<a/>", 8}}, "x" + fake);
    archive.open(nested);
    EXPECT_EQ(archive.Entries().size(), 0u);
}

TEST(ZipArchive, DamagedDirectoriesFailToOpen) {
    const Bytes good = build_zip({{"a.xml", "<a/>", 8}, {"b.xml", "<b/>", 0}});
    // The last 6 bytes of the end record are the 4-byte central directory offset and the 2-byte
    // comment length. build_zip writes no comment here, so the offset starts at size - 6.
    const std::size_t cd_offset = le::get_u32(good, good.size() - 6);

    std::vector<std::pair<std::string, Bytes>> cases;
    // An archive with no entries is only the 22-byte end record, and open rejects it.
    cases.emplace_back("end record only", build_zip({}));
    Bytes bad_central = good;
    // Overwrites the first byte of the first central header's signature.
    bad_central[cd_offset] = 'X';
    cases.emplace_back("central signature", bad_central);
    Bytes bad_local = good;
    bad_local[0] = 'X';
    cases.emplace_back("local signature", bad_local);
    Bytes too_many = good;
    // The 16-bit total-entries field lies 12 bytes from the end, followed by size (4), offset (4)
    // and comment length (2). 60000 headers of at least 46 bytes cannot fit in this directory.
    le::put_u16(too_many, too_many.size() - 12, 60000);  // count the directory cannot hold
    cases.emplace_back("entry count", too_many);
    Bytes far_local = good;
    // Offset 42 in a central header is the local header offset (4+2+2+2+2+4+4+4+4+2+2+2+2+2+4 =
    // 42). 0x7FFFFFF0 points far past this small archive.
    le::put_u32(far_local, cd_offset + 42, 0x7FFFFFF0);
    cases.emplace_back("local header offset", far_local);
    cases.emplace_back("empty", Bytes{});

    // Confirms that the first case really is a bare end record, so it tests that case and not some
    // other defect.
    ASSERT_EQ(cases[0].second.size(), 22u);
    for (const auto& [label, bytes] : cases) {
        TZipArchive archive;
        EXPECT_EQ(code_of([&] { archive.open(bytes); }), xlsx_codes::kCantOpenZipArchive) << label;
        // A failed open leaves the archive closed and without entries, not partly filled.
        EXPECT_FALSE(archive.is_open()) << label;
        EXPECT_EQ(archive.Entries().size(), 0u) << label;
    }
    TZipArchive archive;
    EXPECT_EQ(message_of([&] { archive.open(bad_central); }), "Can't open zip archive");

    // Every shorter prefix of a good archive fails cleanly.
    for (std::size_t n = 0; n < good.size(); ++n) {
        TZipArchive prefix;
        EXPECT_EQ(code_of([&] { prefix.open(std::span(good).first(n)); }),
                  xlsx_codes::kCantOpenZipArchive)
            << n;
    }
}

TEST(ZipArchive, EntryStreamFailures) {
    ZipFixtureEntry folder{"xl/", "", 0};
    // 0x10 is the MS-DOS directory attribute in the low byte of the external attributes.
    folder.external_attributes = 0x10;
    // Method 12 is bzip2 in the ZIP format. build_zip writes the data unchanged for any method
    // other than 8.
    ZipFixtureEntry bzip2{"bz.xml", "whatever", 12};
    // General purpose flag bit 0 marks an encrypted entry.
    ZipFixtureEntry encrypted{"enc.xml", "<e/>", 0, false, 0x0001};
    ZipFixtureEntry too_large{"big.xml", "<a/>", 8};
    // One byte over kMaxEntrySize.
    too_large.declared_uncompressed = kMaxEntrySize + std::int64_t{1};
    ZipFixtureEntry bomb{"bomb.xml", std::string(100, 'a'), 8};
    bomb.declared_uncompressed = 200'000'000;  // from a few bytes of Deflate: impossible
    ZipFixtureEntry outside{"outside.xml", "<a/>", 0};
    // The declared compressed length runs far beyond the end of this archive.
    outside.declared_compressed = 1'000'000;
    Bytes zip = build_zip({folder, bzip2, encrypted, too_large, bomb, outside});
    TZipArchive archive;
    archive.open(zip);

    struct Case {
        std::u16string name;
        int code;
        std::string message;
    };
    for (const Case& c :
         {Case{u"xl/", xlsx_codes::kFolderStream, "Can't get the stream for folder"},
          Case{u"bz.xml", xlsx_codes::kUnsupportedCompression, "Unsupported compression method"},
          Case{u"enc.xml", xlsx_codes::kEncryptedEntry,
               "Encrypted zip entries are not supported: enc.xml"},
          Case{u"big.xml", xlsx_codes::kEntryTooLarge, "Zip entry is too large: big.xml"},
          Case{u"bomb.xml", xlsx_codes::kImpossibleRatio,
               "Zip entry has an impossible compression ratio: bomb.xml"},
          Case{u"outside.xml", xlsx_codes::kEntryOutsideArchive,
               "Zip entry lies outside the archive: outside.xml"}}) {
        const std::string label(c.name.begin(), c.name.end());
        // The call to entry_stream alone throws, so these checks run before any data is read.
        EXPECT_EQ(code_of([&] { archive.entry_stream(c.name); }), c.code) << label;
        EXPECT_EQ(message_of([&] { archive.entry_stream(c.name); }), c.message) << label;
    }
}

TEST(ZipArchive, InflationIsHeldToTheDeclaredSize) {
    const std::string text = sample_text(20000);
    ZipFixtureEntry longer{"longer.xml", text, 8};
    // The real output is 20000 bytes. Declaring 19999 makes the inflater produce more than
    // allowed, while 20001 leaves the data one byte short.
    longer.declared_uncompressed = 19999;
    ZipFixtureEntry shorter{"shorter.xml", text, 8};
    shorter.declared_uncompressed = 20001;
    ZipFixtureEntry corrupt{"corrupt.xml", text, 8};
    ZipFixtureEntry truncated{"truncated.xml", text, 8};
    Bytes zip = build_zip({longer, shorter, corrupt, truncated});
    TZipArchive archive;
    archive.open(zip);
    // Damage the third entry's Deflate data (block type 3 is invalid), and cut the fourth short.
    const TZipEntry* c = archive.Entries().find(u"corrupt.xml");
    // The edits are made in the byte vector. The archive is then opened again from those bytes
    // before the reads.
    zip[c->data_start()] = 0xFF;
    const TZipEntry* t = archive.Entries().find(u"truncated.xml");
    const std::size_t cd_offset = le::get_u32(zip, zip.size() - 6);
    // Each central header is 46 bytes plus its name. The first three names are 10, 11 and 11 bytes
    // long, which locates the fourth header.
    const std::size_t cd_entry = cd_offset + 3 * 46 + 10 + 11 + 11;  // fourth central header
    // Offset 20 in a central header is the compressed size. Halving it makes the Deflate data stop
    // before its final block.
    le::put_u32(zip, cd_entry + 20, t->compressed_size() / 2);
    archive.open(zip);

    for (const char16_t* name : {u"longer.xml", u"shorter.xml", u"corrupt.xml", u"truncated.xml"}) {
        const std::u16string n(name);
        std::string message = message_of([&] { entry_text(archive, n); });
        // rfind with position 0 returns 0 only when the message starts with that prefix.
        EXPECT_EQ(message.rfind("Decompression error: ", 0), 0u) << message;
        EXPECT_EQ(code_of([&] { entry_text(archive, n); }), xlsx_codes::kDecompressionError);
    }
    EXPECT_EQ(message_of([&] { entry_text(archive, u"longer.xml"); }),
              "Decompression error: data longer than the declared size");
    EXPECT_EQ(message_of([&] { entry_text(archive, u"truncated.xml"); }),
              "Decompression error: unexpected end of compressed data");
}

TEST(ZipArchive, WindowStreamSeeksWithinTheEntry) {
    Bytes zip = build_zip({{"s.txt", "0123456789", 0}, {"t.txt", "abcdefghij", 0}});
    TZipArchive archive;
    archive.open(zip);
    auto s = archive.entry_stream(u"s.txt");
    auto t = archive.entry_stream(u"t.txt");
    ASSERT_TRUE(s && t);
    // size is the entry's length, not the archive's.
    EXPECT_EQ(s->size(), 10);
    std::uint8_t two[2];
    // Two windows over one source interleave.
    EXPECT_EQ(s->read(two), 2u);
    EXPECT_EQ(std::string(two, two + 2), "01");
    EXPECT_EQ(t->read(two), 2u);
    EXPECT_EQ(std::string(two, two + 2), "ab");
    EXPECT_EQ(s->read(two), 2u);
    EXPECT_EQ(std::string(two, two + 2), "23");

    // A seek returns the new absolute position within the entry, here 10 - 3 = 7.
    EXPECT_EQ(s->seek(-3, SeekOrigin::End), 7);
    EXPECT_EQ(read_all(*s), "789");
    // After the read to the end the position is 10, so -5 gives 5.
    EXPECT_EQ(s->seek(-5, SeekOrigin::Current), 5);
    EXPECT_EQ(s->position(), 5);
    // Seeking to exactly the size is allowed and reads nothing. A target before 0 or past the size
    // throws.
    EXPECT_EQ(s->seek(10, SeekOrigin::Begin), 10);
    EXPECT_EQ(s->read(two), 0u);
    EXPECT_EQ(message_of([&] { s->seek(-1, SeekOrigin::Begin); }), "negative position");
    EXPECT_EQ(message_of([&] { s->seek(11, SeekOrigin::Begin); }), "invalid position");
    EXPECT_EQ(message_of([&] { s->seek(1, SeekOrigin::End); }), "invalid position");
    EXPECT_EQ(message_of([&] { s->write(std::span(two)); }), "Unsupported feature");
}

TEST(ZipArchive, InflatingStreamRefusesSeeksAndWrites) {
    Bytes zip = build_zip({{"d.xml", "<deflated/>", 8}});
    TZipArchive archive;
    archive.open(zip);
    auto s = archive.entry_stream(u"d.xml");
    std::uint8_t four[4];
    EXPECT_EQ(s->read(four), 4u);
    EXPECT_EQ(s->position(), 4);
    EXPECT_EQ(s->size(), 11);
    // Seeks that land on the current position succeed and change nothing. Any other target, even
    // an earlier one, throws.
    EXPECT_EQ(s->seek(0, SeekOrigin::Current), 4);
    EXPECT_EQ(s->seek(4, SeekOrigin::Begin), 4);
    EXPECT_EQ(message_of([&] { s->seek(0, SeekOrigin::Begin); }), "Seek: Unsupported feature");
    EXPECT_EQ(message_of([&] { s->write(std::span(four)); }),
              "You can write into decompress stream!");
    // Reading then continues from position 4, one byte at a time: "<deflated/>" without "<def" is
    // "lated/>".
    EXPECT_EQ(read_all(*s, 1), "lated/>");
}

TEST(ZipArchive, OpensFiles) {
    test_support::TempDir dir;
    Bytes zip = build_zip({{"a.xml", "<a/>", 8}});
    test_support::write_file(dir / "a.zip", zip);
    TZipArchive archive;
    archive.open_file(dir / "a.zip");
    EXPECT_EQ(entry_text(archive, u"a.xml"), "<a/>");
    // A missing file gives kCantOpenFile, which differs from the code for a file whose contents
    // are not a ZIP archive.
    EXPECT_EQ(code_of([&] { archive.open_file(dir / "missing.zip"); }), xlsx_codes::kCantOpenFile);
    test_support::write_file(dir / "text.txt", std::string("not an archive at all, just text"));
    EXPECT_EQ(code_of([&] { archive.open_file(dir / "text.txt"); }),
              xlsx_codes::kCantOpenZipArchive);
}

TEST(ZipArchive, DetachedStreamsReadTheirEntryAfterTheArchiveIsGone) {
    test_support::TempDir dir;
    const std::string big = sample_text(200000);
    const Bytes zip = build_zip({{"stored.xml", "<a>stored</a>", 0}, {"big.xml", big, 8}});
    test_support::write_file(dir / "a.zip", zip);
    // A file and bytes in memory give windows of themselves; a stream over bytes the stream owns
    // does not, and the entry is copied.
    const std::vector<std::function<void(TZipArchive&)>> openings = {
        [&](TZipArchive& a) { a.open_file(dir / "a.zip"); },
        [&](TZipArchive& a) { a.open(zip); },
    };
    for (const auto& open : openings) {
        std::unique_ptr<ByteStream> stored;
        std::unique_ptr<ByteStream> deflated;
        {
            TZipArchive archive;
            open(archive);
            stored = archive.detached_entry_stream(u"stored.xml");
            deflated = archive.detached_entry_stream(u"big.xml");
            EXPECT_EQ(archive.detached_entry_stream(u"missing.xml"), nullptr);
        }
        // Both streams are read only after the archive has left its scope, using chunk sizes of 5
        // and 7000.
        EXPECT_EQ(read_all(*stored, 5), "<a>stored</a>");
        EXPECT_EQ(read_all(*deflated, 7000), big);
    }
    OwnedMemoryStream owned(zip);
    // window returns null here, so the detached stream read below cannot be a window over this
    // source.
    EXPECT_EQ(owned.window(0, 4), nullptr);
    TZipArchive archive;
    archive.open(owned);
    EXPECT_EQ(read_all(*archive.detached_entry_stream(u"big.xml")), big);
}

// A CRC-32 that does not match is reported once the entry has been read to its end, stored or
// deflated, through either kind of stream; a partial read, a read after a seek elsewhere and a
// matching entry report nothing.
TEST(ZipArchive, EntriesWhoseBytesMissTheirChecksumAreReported) {
    const std::string text = sample_text(9000);
    // The third entry uses the default method 8.
    Bytes zip = build_zip({{"stored.xml", text, 0}, {"deflated.xml", text, 8}, {"fine.xml", text}});
    // Only the central CRC is changed. The warnings below quote these central values as what the
    // archive gives.
    ASSERT_TRUE(set_central_crc(zip, "stored.xml", 0x12345678));
    ASSERT_TRUE(set_central_crc(zip, "deflated.xml", 0));
    // Computes the real CRC so the expected warning can be built. The format is "0x" plus 8
    // uppercase hex digits, which needs 11 characters with the terminator.
    const auto crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size())));
    char actual[11];
    std::snprintf(actual, sizeof actual, "0x%08X", crc);

    TZipArchive archive;
    archive.open(zip);
    EXPECT_EQ(entry_text(archive, u"fine.xml"), text);
    // Reads only 100 of 9000 bytes, which is not a full read.
    std::unique_ptr<ByteStream> partial = archive.entry_stream(u"stored.xml");
    std::uint8_t some[100];
    EXPECT_EQ(partial->read(some), sizeof some);
    std::unique_ptr<ByteStream> sought = archive.entry_stream(u"stored.xml");
    // This stream starts at byte 10, so bytes 0–9 are never read from it.
    sought->seek(10, SeekOrigin::Begin);
    EXPECT_EQ(read_all(*sought), text.substr(10));
    // Neither the partial read nor the read after the seek produced a warning.
    EXPECT_EQ(archive.Warnings(), std::vector<std::string>{});

    EXPECT_EQ(entry_text(archive, u"deflated.xml"), text)
        << "the bytes are handed out all the same";
    // A detached stream that is read to its end also reports a mismatch.
    EXPECT_EQ(read_all(*archive.detached_entry_stream(u"stored.xml"), 777), text);
    // Warnings come in the order the damaged entries were read in full: deflated first, then
    // stored.
    EXPECT_EQ(archive.Warnings(), (std::vector<std::string>{
                                      "Part deflated.xml is damaged: its bytes have the CRC-32 " +
                                          std::string(actual) + ", the archive gives 0x00000000",
                                      "Part stored.xml is damaged: its bytes have the CRC-32 " +
                                          std::string(actual) + ", the archive gives 0x12345678"}));
    archive.open(zip);
    EXPECT_EQ(archive.Warnings(), std::vector<std::string>{}) << "a new open starts afresh";
}

TEST(ByteStreams, WindowsStayWithinTheirSource) {
    test_support::TempDir dir;
    const std::string text = "0123456789";
    test_support::write_file(dir / "t.bin", text);
    const Bytes bytes(text.begin(), text.end());
    MemoryStream memory(bytes);
    std::unique_ptr<FileStream> file = FileStream::open(dir / "t.bin");
    for (const ByteStream* source :
         {static_cast<const ByteStream*>(&memory), static_cast<const ByteStream*>(file.get())}) {
        // The window (3, 4) covers "3456". Its positions run from 0 to 4 relative to the window.
        std::unique_ptr<ByteStream> w = source->window(3, 4);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(read_all(*w, 3), "3456");
        EXPECT_EQ(w->seek(-1, SeekOrigin::End), 3);
        EXPECT_EQ(read_all(*w), "6");
        EXPECT_EQ(w->seek(5, SeekOrigin::Begin), 5);
        EXPECT_EQ(read_all(*w), "");
        // A window that would end past the 10 source bytes is refused. A window of length 0
        // starting exactly at the end is allowed.
        EXPECT_EQ(source->window(3, 8), nullptr);
        EXPECT_EQ(source->window(11, 0), nullptr);
        EXPECT_NE(source->window(10, 0), nullptr);
    }
}
