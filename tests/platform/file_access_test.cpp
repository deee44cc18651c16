/*
 * Checks whole-file and prefix reads, positioned reads through ReadOnlyFile, and the wording of
 * read errors as "cannot <operation> <path>: <reason>". It also checks AtomicFileWriter, which
 * replaces a target only on a successful commit. ScopedFileFault makes one named operation fail on
 * files with a given name while it is in scope, which lets each failure path run on demand. After
 * every failure, the helpers check that the target keeps its old bytes and that the folder holds
 * no extra file.
 */
#include "platform/file_access.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Copies each character of the string into one byte, so expected file contents can be compared as
// Bytes.
Bytes bytes_of(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// Writes `text` to `path` through an AtomicFileWriter; the commit's result and error.
bool write_atomically(const std::filesystem::path& path, const std::string& text,
                      std::string& error) {
    // A null writer means create failed and has already filled in error.
    std::unique_ptr<AtomicFileWriter> writer = AtomicFileWriter::create(path, error);
    if (!writer) return false;
    // The text goes only into the writer's stream here, and only commit decides whether the target
    // changes.
    writer->stream() << text;
    return writer->commit(error);
}

// The names in a folder, to show that no new file was left behind.
std::vector<std::string> names_in(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    // Sorted so the list can be compared to an expected vector regardless of directory order.
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

TEST(FileAccess, ReadsWholeFilesPrefixesAndPositions) {
    test_support::TempDir dir;
    test_support::write_file(dir / "a.bin", std::string("0123456789"));
    std::string error;
    Bytes bytes;
    ASSERT_TRUE(read_file(dir / "a.bin", bytes, error)) << error;
    EXPECT_EQ(bytes, bytes_of("0123456789"));
    // The optional fourth argument caps the read, so only the first 4 of the 10 bytes arrive. The
    // same vector is reused, so its earlier contents are replaced rather than kept.
    ASSERT_TRUE(read_file(dir / "a.bin", bytes, error, 4));
    EXPECT_EQ(bytes, bytes_of("0123"));
    test_support::write_file(dir / "empty", std::string());
    ASSERT_TRUE(read_file(dir / "empty", bytes, error));
    EXPECT_TRUE(bytes.empty());

    std::optional<ReadOnlyFile> file = ReadOnlyFile::open(dir / "a.bin", error);
    ASSERT_TRUE(file) << error;
    EXPECT_EQ(file->size(), 10u);
    std::uint8_t buffer[4];
    // Reading at offset 8 of a 10-byte file returns only 2 bytes, which is short of the buffer's
    // 4.
    EXPECT_EQ(file->read_at(8, buffer, error), 2u);
    EXPECT_EQ(buffer[0], '8');
    // A read starting exactly at the end returns 0 bytes and is not reported as an error.
    EXPECT_EQ(file->read_at(10, buffer, error), 0u);
}

TEST(FileAccess, FailuresNameTheOperationThePathAndTheReason) {
    test_support::TempDir dir;
    test_support::write_file(dir / "a.bin", std::string("abc"));
    struct Case {
        const char* what;
        std::filesystem::path path;
        // Injected on the case's operation, and only when inject is true.
        FileOperation fault;  // injected for the case, on "a.bin"
        bool inject;
        std::string message;
    };
    const Case cases[] = {
        {"missing file", dir / "absent", FileOperation::open, false,
         "cannot open " + (dir / "absent").string() + ": No such file or directory"},
        {"folder", dir.path(), FileOperation::open, false,
         "cannot open " + dir.path().string() + ": Is a directory"},
        {"open fault", dir / "a.bin", FileOperation::open, true,
         "cannot open " + (dir / "a.bin").string() + ": injected fault"},
        {"read fault", dir / "a.bin", FileOperation::read, true,
         "cannot read " + (dir / "a.bin").string() + ": injected fault"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The optional fault is constructed only for injected cases and ends with each iteration,
        // so later cases run without it.
        std::optional<ScopedFileFault> fault;
        if (c.inject) fault.emplace(c.fault, "a.bin");
        std::string error;
        // Starts non-empty so the test can show that a failed read leaves the output empty instead
        // of keeping stale data.
        Bytes bytes{1, 2};
        EXPECT_FALSE(read_file(c.path, bytes, error));
        EXPECT_TRUE(bytes.empty());
        EXPECT_EQ(error, c.message);
    }
    std::string error;
    Bytes bytes;
    EXPECT_TRUE(read_file(dir / "a.bin", bytes, error)) << "the faults end with their scope";
}

TEST(FileAccess, AtomicWritesReplaceTheTargetOnlyWhenComplete) {
    test_support::TempDir dir;
    const std::filesystem::path target = dir / "out.csv";
    std::string error;
    // A first write creates the target, and a second replaces its contents whole.
    ASSERT_TRUE(write_atomically(target, "first", error)) << error;
    EXPECT_EQ(test_support::read_file(target), bytes_of("first"));
    ASSERT_TRUE(write_atomically(target, "second", error)) << error;
    EXPECT_EQ(test_support::read_file(target), bytes_of("second"));
    // Only the target remains, so no temporary file from either write is left in the folder.
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"out.csv"});

    // A failed write or replacement leaves the old bytes and no new file.
    for (FileOperation op : {FileOperation::write, FileOperation::replace}) {
        // Fails the write, and then the replacement, of a target named out.csv. Either failure
        // must make the whole operation fail while the old contents stay.
        ScopedFileFault fault(op, "out.csv");
        EXPECT_FALSE(write_atomically(target, "third", error));
        EXPECT_NE(error.find(": injected fault"), std::string::npos) << error;
        EXPECT_EQ(test_support::read_file(target), bytes_of("second"));
        EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"out.csv"});
    }
    {
        ScopedFileFault fault(FileOperation::create, "out.csv");
        // A create fault is reported before any writer exists, with the same "cannot <operation>
        // <path>" wording as reads.
        EXPECT_EQ(AtomicFileWriter::create(target, error), nullptr);
        EXPECT_EQ(error, "cannot create " + target.string() + ": injected fault");
    }
    // A writer dropped without commit() leaves the target as it was.
    {
        auto writer = AtomicFileWriter::create(target, error);
        ASSERT_NE(writer, nullptr);
        // The writer goes out of scope at the closing brace without commit, which must leave
        // neither a changed target nor a leftover file.
        writer->stream() << "dropped";
    }
    EXPECT_EQ(test_support::read_file(target), bytes_of("second"));
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"out.csv"});
    // No folder to write in.
    EXPECT_FALSE(write_atomically(dir / "no" / "such.csv", "x", error));
    // rfind from position 0 tests for a prefix, because the system's reason after the colon is not
    // fixed.
    EXPECT_EQ(error.rfind("cannot create " + (dir / "no" / "such.csv").string() + ": ", 0), 0u)
        << error;
}

TEST(FileAccess, AtomicWritesFollowLinksAndKeepPermissions) {
    test_support::TempDir dir;
    const std::filesystem::path real = dir / "real.csv", link = dir / "link.csv";
    test_support::write_file(real, std::string("old"));
    // These permissions differ from the usual default, so the later check shows they were carried
    // over to the replacement.
    std::filesystem::permissions(real, std::filesystem::perms::owner_read |
                                           std::filesystem::perms::owner_write |
                                           std::filesystem::perms::group_read);
    std::filesystem::create_symlink(real, link);
    std::string error;
    // Writing through the link must not turn the link into a regular file.
    ASSERT_TRUE(write_atomically(link, "new", error)) << error;
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    // The new bytes land in the file the link points to.
    EXPECT_EQ(test_support::read_file(real), bytes_of("new"));
    EXPECT_EQ(std::filesystem::status(real).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                  std::filesystem::perms::group_read);
}
