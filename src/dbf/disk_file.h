// DiskFile, the root of the table handler chain: one open file with its full path, sharing and
// access modes, positioned reads and writes that raise the engine's errors, and the one
// byte-range lock it may hold (with a count for nested requests of the same range).
// An exclusive read-write file keeps what is written in memory until it is read back from disk,
// flushed, closed or the buffer fills: nobody else can open such a file, and this object's own
// reads look into the buffer first, so no reader can tell — but a table filled record by record
// costs a few large writes instead of two small ones per record.
// OpenFileList is the process-wide list of open DiskFiles; at process exit every file still in
// it releases its locked range and is closed.
#pragma once

#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "platform/disk_handle.h"

class DiskFile {
public:
    // Remembers the full path (expanded against the current directory) and whether the file
    // exists; opens nothing.
    explicit DiskFile(const std::string& path);
    virtual ~DiskFile();
    DiskFile(const DiskFile&) = delete;
    DiskFile& operator=(const DiskFile&) = delete;

    const std::string& path() const { return path_; }
    bool existed() const { return existed_; }
    bool is_open() const { return handle_.is_open(); }
    bool shared() const { return shared_; }
    bool read_write() const { return read_write_; }
    int lock_count() const { return lock_count_; }
    std::uint64_t locked_offset() const { return locked_offset_; }
    std::uint64_t locked_length() const { return locked_length_; }
    // Bytes moved by the last read or write.
    std::size_t last_count() const { return last_count_; }

    // Releases a held lock, leaves OpenFileList and closes the handle; nothing when closed.
    virtual void close();
    // "Error getting FileSize for file %s" when the size cannot be read.
    std::uint64_t file_size();
    // Writes out what is held back and asks the system to write out what was written since the
    // last flush ("Error writing to %s", "Error on Flush for file %s"); a scratch file's bytes
    // are passed to the system without waiting for the disk.
    virtual void flush();
    // A file deleted before anyone else reads it need not reach the disk: its flushes stop at
    // the system's cache. Off by default.
    void set_scratch(bool on) { scratch_ = on; }
    bool scratch() const { return scratch_; }
    // Locks offset 0, length 0x7FFFFFFF.
    bool lock_whole_file();
    // In a shared file: locks the range when no lock is held, or counts one more hold of the very
    // same range; any other range gives false at once. In an exclusive file every lock succeeds
    // and only the count changes.
    bool lock_range(std::uint64_t offset, std::uint64_t length);
    // Reads exactly bytes.size() bytes; "Error on Read of file %s" on an error or a short read.
    virtual void read_at(std::uint64_t offset, std::span<std::uint8_t> bytes);
    // Reads what there is, up to bytes.size(); "Error on Read of file %s" only on an error.
    std::size_t read_some(std::uint64_t offset, std::span<std::uint8_t> bytes);
    // Renames the file to the new path and keeps it open under that name ("Error on Rename of
    // file %s").
    virtual void rename(const std::string& new_path);
    // Opens the existing file: "File %s could not be found" or "Access denied to file %s".
    void open(bool shared, bool read_write);
    // Creates (or empties) the file for exclusive read-write use: "Could not create file %s".
    void create();
    // Progress of a long operation: (-1, operation, total), (operation, position, 0), (0, 0, 0).
    virtual void report_status(int stat1, int stat2, int stat3);
    // Cuts the file to the size. A read-only file, or a shared one that is not wholly locked,
    // raises "%s requires full access to file %s" ("Truncate"); "Error in Truncate of file %s".
    void truncate(std::uint64_t size);
    // Gives up one hold of the lock; the last one releases the range ("Error in Unlock of file
    // %s"). Nothing when no lock is held.
    void unlock();
    // "Error writing to %s" when the bytes cannot all be written (for an exclusive file possibly
    // only when the held-back bytes go out).
    virtual void write_at(std::uint64_t offset, std::span<const std::uint8_t> bytes);
    // Writes out the bytes held back from an exclusive file ("Error writing to %s").
    void write_pending();

protected:
    // One more hold of whatever is locked (a table lock covers record and append locks).
    void add_lock_hold() { ++lock_count_; }
    // Points the object at a new path before anything is opened.
    void set_path(const std::string& path);

private:
    friend class OpenFileList;
    // Closing at process exit: the lock and the handle go, the list is left to its owner.
    void release_at_exit();

    // A run of bytes written to an exclusive file and not yet passed to the system.
    struct PendingRun {
        std::uint64_t offset = 0;
        std::vector<std::uint8_t> bytes;
    };
    // Copies a read that lies wholly inside one held-back run; false otherwise.
    bool read_pending(std::uint64_t offset, std::span<std::uint8_t> bytes) const;
    // Takes a write into the held-back runs; false when it does not fit them (the caller writes
    // the runs out and passes the bytes on).
    bool hold_back(std::uint64_t offset, std::span<const std::uint8_t> bytes);

    std::string path_;
    bool existed_ = false;
    std::vector<PendingRun> pending_;
    std::size_t pending_bytes_ = 0;
    DiskHandle handle_;
    bool shared_ = false;
    bool read_write_ = false;
    std::size_t last_count_ = 0;
    int lock_count_ = 0;
    std::uint64_t locked_offset_ = 0;
    std::uint64_t locked_length_ = 0;
    bool written_since_flush_ = false;
    bool scratch_ = false;
    bool listed_ = false;
};

class OpenFileList {
public:
    static OpenFileList& instance();
    ~OpenFileList();
    OpenFileList(const OpenFileList&) = delete;
    OpenFileList& operator=(const OpenFileList&) = delete;

    std::size_t count() const;
    // True when an open file of the list has this full path.
    bool contains(const std::string& path) const;

private:
    friend class DiskFile;
    OpenFileList() = default;
    void add(DiskFile* file);
    void remove(DiskFile* file);

    mutable std::mutex mutex_;
    std::vector<DiskFile*> files_;
};

// Tries to lock the range until it is granted or budget_ms have passed. Between attempts it
// waits step_ms, or with backoff a time that starts at 50 microseconds and doubles up to step_ms.
// A file that already holds a different range of its own fails at once: waiting cannot help.
bool lock_range_waiting(DiskFile& file, std::uint64_t offset, std::uint64_t length, int budget_ms,
                        int step_ms, bool backoff);

// The full path of a file name: relative names are taken from the current directory.
std::string full_path(const std::string& path);
