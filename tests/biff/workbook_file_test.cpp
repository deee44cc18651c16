/*
 * Checks create_workbook_file, which asks a WorkbookRecordWriter to build its records and then
 * writes them as the workbook stream of a new compound file, either to an output stream or to a
 * path. The tests reopen the result to inspect the stream's name, size and padding, and cover
 * failures from the path, from the builder and from a file already held open.
 */
#include "biff/workbook_file.h"

#include <gtest/gtest.h>

#include <sstream>

#include "biff/read_stream.h"
#include "biff/result_codes.h"
#include "record_fixtures.h"
#include "support/test_support.h"

using namespace fixtures;

TEST(WorkbookFile, PadsTheWorkbookStreamToWholeSectors) {
    struct Case {
        std::size_t records;
        std::uint16_t version;
        const char16_t* stream;
        std::size_t expected;
    };
    // The stream grows to the next multiple of 512 bytes: 700 becomes 1024, 1024 stays, 1 becomes
    // 512 and an empty list stays empty; version 0x0500 names the stream Book instead of Workbook.
    for (Case c : {Case{700, 0x0600, u"Workbook", 1024}, Case{1024, 0x0600, u"Workbook", 1024},
                   Case{1, 0x0500, u"Book", 512}, Case{0, 0x0600, u"Workbook", 0}}) {
        FixedWriter writer(Bytes(c.records, 0x22));
        std::ostringstream out;
        ASSERT_EQ(create_workbook_file({}, &out, c.version, writer), biff_codes::kOk);
        std::string written = out.str();
        std::unique_ptr<CompoundStorage> root;
        ASSERT_EQ(
            CompoundFile::open_bytes(
                std::span(reinterpret_cast<const std::uint8_t*>(written.data()), written.size()),
                root),
            CompoundFile::kOk);
        std::unique_ptr<CompoundStream> s;
        ASSERT_EQ(root->open_stream(c.stream, s), CompoundFile::kOk);
        EXPECT_EQ(s->size(), c.expected) << c.records;
        Bytes bytes(static_cast<std::size_t>(s->size()));
        std::size_t n = 0;
        s->read(bytes, n);
        // Every byte after the records is padding and must be zero.
        for (std::size_t i = c.records; i < bytes.size(); ++i)
            ASSERT_EQ(bytes[i], 0) << i;
    }
}

TEST(WorkbookFile, WritesTheWholeFileAtTheStreamPosition) {
    FixedWriter writer(Bytes(100, 0x33));
    std::ostringstream out;
    // The image goes after whatever the output already holds, so these six characters stay in
    // front of it.
    out << "prefix";
    ASSERT_EQ(create_workbook_file({}, &out, 0x0600, writer), biff_codes::kOk);
    std::string written = out.str();
    ASSERT_EQ(written.substr(0, 6), "prefix");
    Bytes image(written.begin() + 6, written.end());
    EXPECT_EQ(image.size() % 512, 0u);
    TXLSReadStream read_back;
    ASSERT_EQ(read_back.open_bytes(image), biff_codes::kOk);
    std::uint16_t id = 0, size = 0;
    ASSERT_EQ(read_back.ReadHeader(id, size), biff_codes::kOk);
    // The records are all 0x33 bytes, so the first header read back has id 0x3333.
    EXPECT_EQ(id, 0x3333);
}

TEST(WorkbookFile, Failures) {
    test_support::TempDir dir;
    FixedWriter writer(Bytes(10, 0x44));
    std::ostringstream out;
    // A path of blanks with no output stream fails outright; a path inside a missing folder fails
    // as no compound file.
    EXPECT_EQ(create_workbook_file("  ", nullptr, 0x0600, writer), biff_codes::kFail);
    EXPECT_EQ(create_workbook_file(dir / "missing" / "book.xls", nullptr, 0x0600, writer),
              biff_codes::kNoCompoundFile);
    writer.build_result = -77;
    // The builder's failure is returned as it stands, before any byte reaches the output.
    EXPECT_EQ(create_workbook_file({}, &out, 0x0600, writer), -77);
    EXPECT_TRUE(out.str().empty());  // nothing copied after a failed build

    // Saving over an existing file replaces it; a file held by another writer fails with -2.
    writer.build_result = biff_codes::kOk;
    test_support::write_file(dir / "book.xls", std::string(100000, 'x'));
    // The 100000 bytes already there are not a compound file, yet the save succeeds and the result
    // opens as one.
    ASSERT_EQ(create_workbook_file(dir / "book.xls", nullptr, 0x0600, writer), biff_codes::kOk);
    std::unique_ptr<CompoundStorage> root;
    ASSERT_EQ(CompoundFile::open_file(dir / "book.xls", root), CompoundFile::kOk);
    std::unique_ptr<CompoundStorage> holder;
    ASSERT_EQ(CompoundFile::create_file(dir / "held.xls", holder), CompoundFile::kOk);
    EXPECT_EQ(create_workbook_file(dir / "held.xls", nullptr, 0x0600, writer),
              biff_codes::kNoCompoundFile);
}
