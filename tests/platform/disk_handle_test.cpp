// DiskHandle: sharing modes between our own handles, byte-range locks that exclude a second
// handle of the same process, creating over a held file, and files that are no regular files.
#include "platform/disk_handle.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <filesystem>

#include "support/test_support.h"

using test_support::TempDir;

namespace {

// Creates the file with the given bytes inside the temporary folder and returns its full path for
// DiskHandle::open.
std::string make_file(const TempDir& dir, const std::string& name, const std::string& bytes) {
    std::string path = (dir / name).string();
    test_support::write_file(path, bytes);
    return path;
}

}  // namespace

TEST(DiskHandle, SharingModesExcludeEachOther) {
    TempDir dir;
    std::string path = make_file(dir, "f.bin", "abc");
    using A = DiskHandle::Access;
    using S = DiskHandle::Sharing;
    DiskHandle first, second, third;
    // Two shared handles coexist, but an exclusive open fails while either of them is held.
    ASSERT_TRUE(first.open(path, A::read_write, S::shared));
    EXPECT_TRUE(second.open(path, A::read, S::shared));
    EXPECT_FALSE(third.open(path, A::read_write, S::exclusive));
    first.close();
    second.close();
    // Exclusive access succeeds only after both shared handles are closed, and it then shuts out
    // even a shared reader.
    ASSERT_TRUE(third.open(path, A::read_write, S::exclusive));
    EXPECT_FALSE(first.open(path, A::read, S::shared));
}

// Both writers and the reader are separate handles in one process, so the locks must exclude each
// other within that process, not only between processes.
TEST(DiskHandle, ByteRangeLocksExcludeASecondHandleInTheSameProcess) {
    TempDir dir;
    std::string path = make_file(dir, "f.bin", "abc");
    DiskHandle a, b, reader;
    ASSERT_TRUE(a.open(path, DiskHandle::Access::read_write, DiskHandle::Sharing::shared));
    ASSERT_TRUE(b.open(path, DiskHandle::Access::read_write, DiskHandle::Sharing::shared));
    ASSERT_TRUE(reader.open(path, DiskHandle::Access::read, DiskHandle::Sharing::shared));
    ASSERT_TRUE(a.lock_range(0x7FFFFFFE, 1));
    // b asks for exactly the byte a holds, so it is refused.
    EXPECT_FALSE(b.lock_range(0x7FFFFFFE, 1));
    // 0x7FFFFFF0 plus 0x20 spans 0x7FFFFFF0 to 0x7FFFFFFF, which covers a's byte at 0x7FFFFFFE.
    EXPECT_FALSE(reader.lock_range(0x7FFFFFF0, 0x20));  // a read lock still meets a write lock
    // 0x7FFFFFFD is the byte just before a's lock, so ranges that only touch do not conflict.
    EXPECT_TRUE(b.lock_range(0x7FFFFFFD, 1));
    ASSERT_TRUE(a.unlock_range(0x7FFFFFFE, 1));
    EXPECT_TRUE(b.lock_range(0x7FFFFFFE, 1));
    b.close();  // closing releases the handle's locks
    // With b closed, a can take two bytes, 0x7FFFFFFD and 0x7FFFFFFE, which covers both the byte b
    // had held and a's own.
    EXPECT_TRUE(a.lock_range(0x7FFFFFFD, 2));
}

TEST(DiskHandle, CreateLeavesAFileHeldByAnotherHandleAlone) {
    TempDir dir;
    std::string path = make_file(dir, "held.bin", "keep me");
    DiskHandle holder, creator;
    ASSERT_TRUE(holder.open(path, DiskHandle::Access::read, DiskHandle::Sharing::shared));
    // Creating over a file that another handle holds fails.
    EXPECT_FALSE(creator.create(path, DiskHandle::Sharing::exclusive));
    // The size is still 7, the length of "keep me", so the failed create did not empty the file
    // first.
    EXPECT_EQ(std::filesystem::file_size(path), 7u);
    holder.close();
    ASSERT_TRUE(creator.create(path, DiskHandle::Sharing::exclusive));
    // Once the holder is gone, create succeeds and starts the file at zero bytes.
    EXPECT_EQ(creator.size(), 0u);
}

TEST(DiskHandle, PositionedReadWriteSizeTruncate) {
    TempDir dir;
    DiskHandle h;
    ASSERT_TRUE(h.create((dir / "rw.bin").string(), DiskHandle::Sharing::exclusive));
    const std::array<std::uint8_t, 3> abc{'a', 'b', 'c'};
    // Writing three bytes at offset 10 extends the new file to 13 bytes and leaves a gap before
    // them.
    ASSERT_TRUE(h.write_at(10, abc));
    EXPECT_EQ(h.size(), 13u);
    std::array<std::uint8_t, 8> buffer{};
    // Reading 8 bytes from offset 9 returns only bytes 9 through 12, which is 4. The byte at
    // offset 10, 'a', lands in buffer[1].
    EXPECT_EQ(h.read_at(9, buffer), 4u);  // short at the end of the file
    EXPECT_EQ(buffer[1], 'a');
    ASSERT_TRUE(h.truncate(11));
    EXPECT_EQ(h.size(), 11u);
    EXPECT_TRUE(h.flush());
}

TEST(DiskHandle, RefusesDirectoriesAndFifosWithoutBlocking) {
    TempDir dir;
    DiskHandle h;
    // A folder is refused even when it is opened only for reading.
    EXPECT_FALSE(
        h.open(dir.path().string(), DiskHandle::Access::read, DiskHandle::Sharing::shared));
    std::string fifo = (dir / "pipe").string();
    // A named pipe is created here so that opening it can be tested. Opening a pipe for reading
    // with no writer could wait for one, so a hang in this test would mean that open does not
    // refuse it first.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(h.open(fifo, DiskHandle::Access::read, DiskHandle::Sharing::shared));
    EXPECT_FALSE(
        h.open((dir / "missing").string(), DiskHandle::Access::read, DiskHandle::Sharing::shared));
}
