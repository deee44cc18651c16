/*
 * Checks that FileStream opens and reads files through the platform file layer, and that every
 * open or read failure raises XlsxError with kCantOpenFile and a message naming the action, the
 * path and the reason.
 */
#include "xlsx/byte_stream.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/file_access.h"
#include "support/test_support.h"
#include "xlsx/result_codes.h"

namespace {

// The code and message of the XlsxError `action` raises; code 0 when it raises none.
template <class Action>
std::pair<int, std::string> xlsx_error(Action action) {
    // Only XlsxError is caught; any other exception leaves the helper and fails the test.
    try {
        action();
    } catch (const XlsxError& e) {
        return {e.code(), e.what()};
    }
    return {0, {}};
}

}  // namespace

TEST(FileStream, ReadsThroughThePlatformAndReportsItsFailures) {
    test_support::TempDir dir;
    const std::filesystem::path path = dir / "book.xlsx";
    test_support::write_file(path, std::string("PK\x03\x04", 4));
    std::uint8_t buffer[8];
    {
        auto stream = FileStream::open(path);
        EXPECT_EQ(stream->size(), 4);
        EXPECT_EQ(stream->read(buffer), 4u);
        // At the end a read returns 0 and raises nothing.
        EXPECT_EQ(stream->read(buffer), 0u);
    }
    // A missing file carries the system's own reason text.
    EXPECT_EQ(xlsx_error([&] { FileStream::open(dir / "absent.xlsx"); }),
              std::pair(xlsx_codes::kCantOpenFile, "cannot open " + (dir / "absent.xlsx").string() +
                                                       ": No such file or directory"));
    {
        ScopedFileFault fault(FileOperation::open, "book.xlsx");
        EXPECT_EQ(xlsx_error([&] { FileStream::open(path); }),
                  std::pair(xlsx_codes::kCantOpenFile,
                            "cannot open " + path.string() + ": injected fault"));
    }
    auto stream = FileStream::open(path);
    // The fault comes after a successful open, so only the later read fails, and it uses the same
    // code as a failed open.
    ScopedFileFault fault(FileOperation::read, "book.xlsx");
    EXPECT_EQ(
        xlsx_error([&] { stream->read(buffer); }),
        std::pair(xlsx_codes::kCantOpenFile, "cannot read " + path.string() + ": injected fault"));
}
