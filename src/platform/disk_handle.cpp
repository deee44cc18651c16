/*
 * Wraps one descriptor for disk files. open and create go through open_regular, which refuses
 * anything but a regular file and takes a non-blocking flock as the sharing lock. Later calls use
 * positioned pread and pwrite on that descriptor, so no shared file offset is involved. Failures
 * return false or nullopt and keep errno in last_error_ through fail(), which has to run while
 * errno still holds the failing call's code. Range locks use F_OFD_SETLK, so they belong to this
 * open descriptor and go away when close() releases it.
 */
#include "platform/disk_handle.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <thread>
#include <utility>

namespace {

// Opens without blocking (a FIFO would otherwise wait for a writer), keeps only regular files and
// takes the sharing lock; returns the descriptor or -1 with errno set.
int open_regular(const std::string& path, int flags, DiskHandle::Sharing sharing) {
    // O_NONBLOCK is only for the open itself; it is cleared below once the checks pass, so later
    // reads and writes block normally.
    int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd < 0) return -1;
    struct stat st {};
    int error = 0;
    if (::fstat(fd, &st) != 0) {
        error = errno;
    } else if (!S_ISREG(st.st_mode)) {
        // A folder reports EISDIR; any other non-regular kind reports EACCES.
        error = S_ISDIR(st.st_mode) ? EISDIR : EACCES;
    } else {
        int mode = sharing == DiskHandle::Sharing::exclusive ? LOCK_EX : LOCK_SH;
        // A sharing conflict, EWOULDBLOCK from the non-blocking flock, is reported as EACCES, the
        // same as a refused permission.
        if (::flock(fd, mode | LOCK_NB) != 0) error = errno == EWOULDBLOCK ? EACCES : errno;
    }
    if (error == 0) {
        int fl = ::fcntl(fd, F_GETFL);
        if (fl < 0 || ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) != 0) error = errno;
    }
    // close() may change errno, so the first error is saved and put back after it.
    if (error != 0) {
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

}  // namespace

DiskHandle::~DiskHandle() {
    close();
}

DiskHandle::DiskHandle(DiskHandle&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), access_(other.access_), last_error_(other.last_error_) {}

DiskHandle& DiskHandle::operator=(DiskHandle&& other) noexcept {
    if (this != &other) {
        // Releases this handle's own file and its locks before taking over the other's descriptor.
        close();
        fd_ = std::exchange(other.fd_, -1);
        access_ = other.access_;
        last_error_ = other.last_error_;
    }
    return *this;
}

bool DiskHandle::fail() {
    last_error_ = errno;
    return false;
}

bool DiskHandle::open(const std::string& path, Access access, Sharing sharing) {
    close();
    int fd = open_regular(path, access == Access::read_write ? O_RDWR : O_RDONLY, sharing);
    if (fd < 0) return fail();
    fd_ = fd;
    access_ = access;
    return true;
}

bool DiskHandle::create(const std::string& path, Sharing sharing) {
    close();
    // No O_TRUNC: a file another handle holds open must survive the failed attempt.
    int fd = open_regular(path, O_RDWR | O_CREAT, sharing);
    if (fd < 0) return fail();
    // Truncation comes only after open_regular holds the sharing lock, so a conflicting holder
    // makes the call fail before any content is lost.
    if (::ftruncate(fd, 0) != 0) {
        int error = errno;
        ::close(fd);
        errno = error;
        return fail();
    }
    fd_ = fd;
    access_ = Access::read_write;
    return true;
}

bool DiskHandle::close() {
    if (fd_ < 0) return true;
    // fd_ is cleared before the system close, so the handle counts as closed even when close
    // reports an error.
    int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0) return fail();
    return true;
}

std::optional<std::size_t> DiskHandle::read_at(std::uint64_t offset,
                                               std::span<std::uint8_t> bytes) {
    std::size_t done = 0;
    // Loops over short reads, retrying EINTR and stopping at end of file: a 64-byte span at offset
    // 100 of a 150-byte file returns 50.
    while (done < bytes.size()) {
        ssize_t n = ::pread(fd_, bytes.data() + done, bytes.size() - done,
                            static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            fail();
            return std::nullopt;
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

bool DiskHandle::write_at(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::pwrite(fd_, bytes.data() + done, bytes.size() - done,
                             static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail();
        }
        // A write that takes no bytes would loop for ever, so it is turned into EIO.
        if (n == 0) {
            errno = EIO;
            return fail();
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

std::optional<std::uint64_t> DiskHandle::size() {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
        fail();
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(st.st_size);
}

bool DiskHandle::truncate(std::uint64_t size) {
    if (::ftruncate(fd_, static_cast<off_t>(size)) != 0) return fail();
    return true;
}

bool DiskHandle::flush() {
    if (::fsync(fd_) != 0) return fail();
    return true;
}

bool DiskHandle::set_lock(short type, std::uint64_t offset, std::uint64_t length) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(offset);
    // A length of 0 covers from the offset to the end of the file, however far it grows.
    fl.l_len = static_cast<off_t>(length);
    // F_OFD_SETLK never waits: a conflicting lock fails at once with EAGAIN or EACCES, and only an
    // interrupted call is retried.
    while (::fcntl(fd_, F_OFD_SETLK, &fl) != 0) {
        if (errno != EINTR) return fail();
    }
    return true;
}

bool DiskHandle::lock_range(std::uint64_t offset, std::uint64_t length) {
    // A write lock needs a descriptor open for writing, so a read-only handle takes a read lock
    // instead.
    return set_lock(access_ == Access::read_write ? F_WRLCK : F_RDLCK, offset, length);
}

bool DiskHandle::unlock_range(std::uint64_t offset, std::uint64_t length) {
    return set_lock(F_UNLCK, offset, length);
}

bool DiskHandle::rename(const std::string& from, const std::string& to) {
    // Works on names alone, outside any handle, so no sharing or range lock is checked and the
    // error is not kept in any last_error().
    return std::rename(from.c_str(), to.c_str()) == 0;
}

void sleep_milliseconds(int milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void sleep_microseconds(int microseconds) {
    std::this_thread::sleep_for(std::chrono::microseconds(microseconds));
}
