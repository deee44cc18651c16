// Disk file services the DBF engine relies on: open with access and sharing modes, create,
// positioned read and write, size, truncate, flush, rename and byte-range locks without waiting.
// Byte-range locks are open-file-description locks, so two handles in one process exclude each
// other exactly as two processes do; sharing modes are kept between our own handles by an
// advisory whole-file lock (shared for a shared open, exclusive for an exclusive one).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

class DiskHandle {
public:
    enum class Access { read, read_write };
    enum class Sharing { shared, exclusive };

    DiskHandle() = default;
    ~DiskHandle();
    DiskHandle(DiskHandle&& other) noexcept;
    DiskHandle& operator=(DiskHandle&& other) noexcept;
    DiskHandle(const DiskHandle&) = delete;
    DiskHandle& operator=(const DiskHandle&) = delete;

    // Opens an existing regular file. False (errno kept in last_error()) when it does not exist,
    // is no regular file, cannot be opened with that access, or its sharing mode conflicts with
    // another open handle.
    bool open(const std::string& path, Access access, Sharing sharing);
    // Creates the file, or empties an existing one, for read-write use. An existing file that
    // another handle holds open is left untouched and the call fails.
    bool create(const std::string& path, Sharing sharing);
    // Closes the handle (releasing every lock it holds); false when the system reports an error.
    bool close();

    bool is_open() const { return fd_ >= 0; }
    bool writable() const { return access_ == Access::read_write; }
    int last_error() const { return last_error_; }

    // Reads up to bytes.size() bytes at the offset; the count read (short at the end of the
    // file), or nothing on an error.
    std::optional<std::size_t> read_at(std::uint64_t offset, std::span<std::uint8_t> bytes);
    // Writes all bytes at the offset; false on an error or a short write.
    bool write_at(std::uint64_t offset, std::span<const std::uint8_t> bytes);
    std::optional<std::uint64_t> size();
    bool truncate(std::uint64_t size);
    // Asks the system to write the file's buffers to the disk.
    bool flush();

    // Locks the byte range for this handle without waiting; false when another handle (of this
    // or another process) holds an overlapping lock. Read-only handles take a read lock, which
    // still excludes every writer's lock.
    bool lock_range(std::uint64_t offset, std::uint64_t length);
    bool unlock_range(std::uint64_t offset, std::uint64_t length);

    // Renames a file (open or not); false on an error.
    static bool rename(const std::string& from, const std::string& to);

private:
    bool fail();
    // Sets an open-file-description lock of the type (read, write or unlock) without waiting.
    bool set_lock(short type, std::uint64_t offset, std::uint64_t length);
    int fd_ = -1;
    Access access_ = Access::read;
    int last_error_ = 0;
};

// Suspends the calling thread for the given number of milliseconds.
void sleep_milliseconds(int milliseconds);
// Suspends the calling thread for the given number of microseconds.
void sleep_microseconds(int microseconds);
