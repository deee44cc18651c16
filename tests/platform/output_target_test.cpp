// What an output path names (a file to replace, or a stream written in place), how a stream is
// opened, and the descriptor output that stops at a limit and keeps the reason a write failed.
#include "platform/output_target.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/descriptor_output.h"
#include "platform/disk_space.h"
#include "platform/file_access.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

std::string text_of(const fs::path& path) {
    // Reads the file's bytes and returns them as a string so the expected text can be compared
    // directly.
    const auto bytes = test_support::read_file(path);
    return std::string(bytes.begin(), bytes.end());
}

// A descriptor of this test process, closed when it goes.
class OpenDescriptor {
public:
    // A failed open leaves fd_ at -1, which the tests catch by checking fd() >= 0.
    OpenDescriptor(const fs::path& path, int flags) : fd_(::open(path.c_str(), flags, 0644)) {}
    ~OpenDescriptor() {
        // Closes only a descriptor that was actually opened.
        if (fd_ >= 0) ::close(fd_);
    }
    // Copying is deleted so that two objects cannot close the same descriptor.
    OpenDescriptor(const OpenDescriptor&) = delete;
    OpenDescriptor& operator=(const OpenDescriptor&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

}  // namespace

TEST(OutputTarget, PathsAreFilesOrStreams) {
    test_support::TempDir dir;
    test_support::write_file(dir / "old.csv", std::string("old"));
    fs::create_symlink(dir / "old.csv", dir / "link.csv");
    fs::create_symlink("/dev/stdout", dir / "to_stdout");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    OpenDescriptor appended(dir / "log", O_WRONLY | O_CREAT | O_APPEND);
    ASSERT_GE(appended.fd(), 0);
    // The descriptor number, used to build /dev/fd and /proc paths that name this open file.
    const std::string own = std::to_string(appended.fd());
    struct Case {
        fs::path path;
        OutputKind kind;
        fs::path target;  // a file's target, a stream's path as named
        int descriptor;
    };
    // A file that does not exist yet is still a file, and a link to a file resolves to that file.
    // A link to /dev/stdout is a stream and keeps the path as named. The /dev/fd/N,
    // /proc/self/fd/N and /proc/<pid>/fd/N forms all map to this process's own descriptor N.
    // /dev/null and a pipe are streams that carry no descriptor of their own, so they have -1.
    const Case cases[] = {
        {dir / "new.csv", OutputKind::file, dir / "new.csv", -1},
        {dir / "old.csv", OutputKind::file, dir / "old.csv", -1},
        {dir / "link.csv", OutputKind::file, dir / "old.csv", -1},
        {"-", OutputKind::stream, "-", STDOUT_FILENO},
        {"/dev/stdout", OutputKind::stream, "/dev/stdout", STDOUT_FILENO},
        {dir / "to_stdout", OutputKind::stream, dir / "to_stdout", STDOUT_FILENO},
        {"/dev/fd/" + own, OutputKind::stream, "/dev/fd/" + own, appended.fd()},
        {"/proc/self/fd/" + own, OutputKind::stream, "/proc/self/fd/" + own, appended.fd()},
        {"/proc/" + std::to_string(::getpid()) + "/fd/" + own, OutputKind::stream,
         "/proc/" + std::to_string(::getpid()) + "/fd/" + own, appended.fd()},
        {"/dev/null", OutputKind::stream, "/dev/null", -1},
        {dir / "fifo", OutputKind::stream, dir / "fifo", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::string error;
        const std::optional<OutputTarget> target = output_target(c.path, error);
        ASSERT_TRUE(target) << error;
        EXPECT_EQ(target->kind, c.kind);
        EXPECT_EQ(target->path, c.target);
        EXPECT_EQ(target->descriptor, c.descriptor);
        // is_stream_output must agree with the kind output_target reports for every path.
        EXPECT_EQ(is_stream_output(c.path), c.kind == OutputKind::stream);
    }
    std::string error;
    // A folder can be neither replaced nor written as a stream.
    EXPECT_FALSE(output_target(dir.path(), error));
    EXPECT_EQ(error, "cannot create " + dir.path().string() + ": Is a directory");
}

// A descriptor of the process is written through a duplicate, so a file opened for appending
// keeps what it held; a pipe with no reader is refused at once.
TEST(OutputTarget, StreamsAreWrittenThroughTheirDescriptor) {
    test_support::TempDir dir;
    // Preset contents that the append must keep.
    test_support::write_file(dir / "log", std::string("keep "));
    {
        OpenDescriptor appended(dir / "log", O_WRONLY | O_APPEND);
        std::string error;
        auto file = PendingFile::create("/proc/self/fd/" + std::to_string(appended.fd()), error);
        ASSERT_NE(file, nullptr) << error;
        EXPECT_TRUE(file->is_stream());
        // Writes through the descriptor that PendingFile hands out, not through appended.
        ASSERT_EQ(::write(file->descriptor(), "new", 3), 3);
        EXPECT_TRUE(file->commit(error)) << error;
    }
    // The appended descriptor is closed at the brace above, before the file is read back.
    EXPECT_EQ(text_of(dir / "log"), "keep new");
    // Committing a stream must leave no temporary file beside the log.
    EXPECT_EQ(test_support::names_in(dir.path()), std::vector<std::string>{"log"});

    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    std::string error;
    // With nothing reading the pipe, create fails at once instead of waiting.
    EXPECT_EQ(PendingFile::create(dir / "fifo", error), nullptr);
    EXPECT_EQ(error,
              "cannot create " + (dir / "fifo").string() + ": no process reads from the pipe");

    OpenDescriptor read_only(dir / "log", O_RDONLY);
    // The descriptor names the log, but it is open for reading only, so it cannot take output.
    EXPECT_EQ(PendingFile::create("/dev/fd/" + std::to_string(read_only.fd()), error), nullptr);
    EXPECT_NE(error.find("the descriptor is open only for reading"), std::string::npos) << error;
}

TEST(DescriptorOutput, StopsAtTheLimitAndKeepsTheReasonAWriteFailed) {
    test_support::TempDir dir;
    struct Case {
        std::size_t limit;
        std::size_t pieces;  // of 1000 bytes each, then one of 100,000
        bool whole;
    };
    // Each run writes 5 × 1000 + 100,000 = 105,000 bytes. A limit of 200,000 or exactly 105,000
    // takes it all. A limit of 104,999 is one byte short and 2,500 stops within the large piece,
    // so neither is whole.
    for (const Case& c : {Case{200000, 5, true}, Case{105000, 5, true}, Case{104999, 5, false},
                          Case{2500, 5, false}}) {
        SCOPED_TRACE(c.limit);
        OpenDescriptor file(dir / "out", O_WRONLY | O_CREAT | O_TRUNC);
        DescriptorOutput out(file.fd(), c.limit);
        for (std::size_t i = 0; i < c.pieces; ++i)
            out << std::string(1000, static_cast<char>('a' + i));
        out << std::string(100000, 'z');
        EXPECT_EQ(out.finish(), c.whole);
        // Stopping at the limit is reported through over_limit and not as a write error.
        EXPECT_EQ(out.buffer().over_limit(), !c.whole);
        EXPECT_EQ(out.buffer().write_error(), 0);
        // Even when output stops early, no more than the limit reaches the file.
        EXPECT_LE(fs::file_size(dir / "out"), c.limit);
        if (c.whole) {
            EXPECT_EQ(fs::file_size(dir / "out"), 105000u);
        }
    }
    // Writes to /dev/full fail with ENOSPC, which exercises the write-error path.
    OpenDescriptor full("/dev/full", O_WRONLY);
    DescriptorOutput out(full.fd());
    out << "x";
    EXPECT_FALSE(out.finish());
    // The failed write's errno is kept so it can be explained later.
    EXPECT_EQ(out.buffer().write_error(), ENOSPC);
    EXPECT_EQ(system_reason(ENOSPC), "the disk is full (No space left on device)");
}

TEST(DiskSpace, RoomAndSizesInWords) {
    struct SizeCase {
        std::uint64_t bytes;
        std::string text;
    };
    // Below 1024 only the byte count is shown, and from 1024 up the count is followed by the size
    // in the largest unit, as each case asserts. For example, 1572864 ÷ 1048576 = 1.5 gives 1.5
    // MB.
    for (const SizeCase& c :
         {SizeCase{0, "0 bytes"}, SizeCase{1, "1 byte"}, SizeCase{1023, "1023 bytes"},
          SizeCase{1024, "1024 bytes (1.0 KB)"}, SizeCase{1572864, "1572864 bytes (1.5 MB)"},
          SizeCase{34359738368, "34359738368 bytes (32 GB)"}})
        EXPECT_EQ(size_text(c.bytes), c.text);

    // While this is in scope, free_space reports 5000 bytes, as checked on "/".
    const ScopedFreeSpace free(5000);
    EXPECT_EQ(free_space("/"), 5000u);
    // The 6000-byte cap is larger than the 5000 bytes free, so the disk becomes the limit and is
    // described in words.
    const std::optional<OutputRoom> by_disk = room_in_folder("/tmp", OutputRoom{6000, "the cap"});
    ASSERT_TRUE(by_disk);
    EXPECT_EQ(by_disk->bytes, 5000u);
    // 5000 ÷ 1024 ≈ 4.88, shown as 4.9 KB.
    EXPECT_EQ(by_disk->limit, "the 5000 bytes (4.9 KB) free on /tmp");
    // A 4000-byte cap is below the free space, so the cap and its text are kept.
    EXPECT_EQ(room_in_folder("/tmp", OutputRoom{4000, "the cap"})->limit, "the cap");
    // Exactly 5000 bytes still fits, and only 5001 is too large.
    EXPECT_EQ(too_large("the table", 5000, by_disk), std::nullopt);
    EXPECT_EQ(too_large("the table", 5001, by_disk),
              "the table would take 5001 bytes (4.9 KB), more than the 5000 bytes (4.9 KB) free "
              "on /tmp");
}
