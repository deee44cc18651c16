/*
 * Implements DiskFile and its process-wide list. An exclusive read-write file sends its writes
 * through hold_back into at most four runs that never touch, holding at most 1 MiB in all.
 * read_some answers a read that lies wholly inside one run from memory; for any other read it
 * calls write_pending first. file_size, flush, rename, truncate and close also call write_pending,
 * so the handle is used only after the held-back bytes have reached it. open and create put the
 * object in OpenFileList and close takes it out; the list's destructor releases whatever is left.
 * lock_range keeps one system lock per shared file plus a hold count, and lock_range_waiting
 * retries it against a deadline.
 */
#include "dbf/disk_file.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "dbf/quarry_error.h"
#include "platform/file_access.h"

namespace fs = std::filesystem;

namespace {

// The length lock_whole_file uses; truncate on a shared file requires exactly this range, starting
// at offset 0.
constexpr std::uint64_t kWholeFileLength = 0x7FFFFFFF;

// The path with the system's reason a write failed ("the disk is full (No space left on
// device)").
std::string with_reason(const std::string& path, int error) {
    return path + ": " + system_reason(error);
}
// Held-back writes of an exclusive file: a table header and its growing record area make two
// runs; a few more leave room for rewritten records without writing out at once.
constexpr std::size_t kMaxPendingRuns = 4;
constexpr std::size_t kMaxPendingBytes = std::size_t{1} << 20;

}  // namespace

// Makes the path absolute against the current directory and drops "." and ".." parts without
// touching the disk, so "data/../t.dbf" in /work gives "/work/t.dbf". When absolute() reports an
// error, the name is returned as given.
std::string full_path(const std::string& path) {
    std::error_code ec;
    fs::path p = fs::absolute(fs::path(path), ec);
    if (ec) return path;
    return p.lexically_normal().string();
}

DiskFile::DiskFile(const std::string& path) {
    set_path(path);
}

DiskFile::~DiskFile() {
    try {
        DiskFile::close();
    } catch (...) {
        // A destructor cannot report; close() already let go of the handle.
    }
}

void DiskFile::set_path(const std::string& path) {
    path_ = full_path(path);
    std::error_code ec;
    existed_ = fs::exists(fs::path(path_), ec);
}

void DiskFile::close() {
    if (!handle_.is_open()) return;
    // Held-back bytes go out while the handle is still open. After that the lock, the list entry
    // and the handle are released even if writing failed, and a write failure is raised ahead of
    // an unlock failure.
    std::optional<EQuarryError> write_failure;
    try {
        write_pending();
    } catch (const EQuarryError& e) {
        write_failure = e;  // the handle still goes; the failure is reported below
    }
    bool unlock_failed = false;
    if (lock_count_ > 0 && shared_)
        unlock_failed = !handle_.unlock_range(locked_offset_, locked_length_);
    lock_count_ = 0;
    if (listed_) {
        OpenFileList::instance().remove(this);
        listed_ = false;
    }
    handle_.close();
    if (write_failure) throw *write_failure;
    if (unlock_failed) raise_quarry(quarry_text::kUnlockError, {path_});
}

// Unlike close, this neither takes the file out of OpenFileList nor raises. The list's destructor
// calls it while iterating its vector with the mutex held, so remove() would lock that mutex again
// and disturb the iteration.
void DiskFile::release_at_exit() {
    try {
        write_pending();
    } catch (const EQuarryError&) {
        // Nobody is left to tell at process exit.
    }
    if (lock_count_ > 0 && shared_) handle_.unlock_range(locked_offset_, locked_length_);
    lock_count_ = 0;
    listed_ = false;
    handle_.close();
}

std::uint64_t DiskFile::file_size() {
    // Held-back bytes may lie past the end of the disk copy, so they go out before the size is
    // asked for.
    write_pending();
    auto size = handle_.size();
    if (!size) raise_quarry(quarry_text::kFileSizeError, {path_});
    return *size;
}

void DiskFile::flush() {
    write_pending();
    // A closed file, a file not written since the last flush, or a scratch file skips the system
    // flush; a scratch file keeps written_since_flush_ set.
    if (!handle_.is_open() || !written_since_flush_ || scratch_) return;
    if (!handle_.flush()) raise_quarry(quarry_text::kFlushError, {path_});
    written_since_flush_ = false;
}

bool DiskFile::lock_whole_file() {
    return lock_range(0, kWholeFileLength);
}

// Example in a shared file: after lock_whole_file, lock_range(0, 0x7FFFFFFF) makes the count 2,
// while lock_range(100, 10) returns false without asking the system.
bool DiskFile::lock_range(std::uint64_t offset, std::uint64_t length) {
    if (!shared_) {
        ++lock_count_;
        return true;
    }
    if (lock_count_ > 0) {
        if (offset != locked_offset_ || length != locked_length_) return false;
        ++lock_count_;
        return true;
    }
    if (!handle_.lock_range(offset, length)) return false;
    locked_offset_ = offset;
    locked_length_ = length;
    lock_count_ = 1;
    return true;
}

void DiskFile::read_at(std::uint64_t offset, std::span<std::uint8_t> bytes) {
    if (read_some(offset, bytes) != bytes.size()) raise_quarry(quarry_text::kReadError, {path_});
}

std::size_t DiskFile::read_some(std::uint64_t offset, std::span<std::uint8_t> bytes) {
    // Only a read lying wholly inside one run is served from memory. A read that covers a run only
    // in part must find those bytes on disk, which is why the runs are written out below.
    if (read_pending(offset, bytes)) {
        last_count_ = bytes.size();
        return bytes.size();
    }
    write_pending();
    auto n = handle_.is_open() ? handle_.read_at(offset, bytes) : std::nullopt;
    if (!n) raise_quarry(quarry_text::kReadError, {path_});
    last_count_ = *n;
    return *n;
}

void DiskFile::rename(const std::string& new_path) {
    write_pending();
    std::string target = full_path(new_path);
    // Held-back bytes were written under the old name; path_ changes only when the rename
    // succeeds.
    if (!DiskHandle::rename(path_, target)) raise_quarry(quarry_text::kRenameError, {path_});
    path_ = target;
}

void DiskFile::open(bool shared, bool read_write) {
    close();
    std::error_code ec;
    // Checked apart from the open, so a missing file and a refused open raise different errors.
    if (!fs::exists(fs::path(path_), ec)) raise_quarry(quarry_text::kFileNotFound, {path_});
    DiskHandle::Access access =
        read_write ? DiskHandle::Access::read_write : DiskHandle::Access::read;
    DiskHandle::Sharing sharing =
        shared ? DiskHandle::Sharing::shared : DiskHandle::Sharing::exclusive;
    if (!handle_.open(path_, access, sharing)) raise_quarry(quarry_text::kAccessDenied, {path_});
    shared_ = shared;
    read_write_ = read_write;
    lock_count_ = 0;
    OpenFileList::instance().add(this);
    listed_ = true;
}

void DiskFile::create() {
    close();
    if (!handle_.create(path_, DiskHandle::Sharing::exclusive))
        raise_quarry(quarry_text::kCouldNotCreate, {path_});
    shared_ = false;
    read_write_ = true;
    lock_count_ = 0;
    OpenFileList::instance().add(this);
    listed_ = true;
}

void DiskFile::report_status(int, int, int) {}

void DiskFile::truncate(std::uint64_t size) {
    // Example: a shared read-write file after lock_whole_file may be cut, but one holding only a
    // record range raises "Truncate". An exclusive read-write file may always be cut.
    bool wholly_locked =
        lock_count_ > 0 && locked_offset_ == 0 && locked_length_ == kWholeFileLength;
    if (!read_write_ || (shared_ && !wholly_locked))
        raise_quarry(quarry_text::kRequiresFullAccess, {"Truncate", path_});
    write_pending();
    if (!handle_.truncate(size)) raise_quarry(quarry_text::kTruncateError, {path_});
}

void DiskFile::unlock() {
    if (lock_count_ == 0) return;
    // Only the last hold releases the system range. If that release fails, the exception leaves
    // the count at one, so the hold stays recorded.
    if (lock_count_ == 1 && shared_ && !handle_.unlock_range(locked_offset_, locked_length_))
        raise_quarry(quarry_text::kUnlockError, {path_});
    --lock_count_;
}

void DiskFile::write_at(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
    if (!handle_.is_open()) raise_quarry(quarry_text::kWriteError, {path_});
    const bool exclusive_writer = !shared_ && read_write_;
    // When the write does not fit, the runs are written out and the write is tried again against
    // empty runs. Only a write over 1 MiB, or any write from a shared or read-only file, goes
    // straight to the handle. errno is read right after the failed write.
    if (!exclusive_writer || !hold_back(offset, bytes)) {
        write_pending();
        if (!(exclusive_writer && hold_back(offset, bytes)) && !handle_.write_at(offset, bytes))
            raise_quarry(quarry_text::kWriteError, {with_reason(path_, errno)});
    }
    last_count_ = bytes.size();
    written_since_flush_ = true;
}

bool DiskFile::hold_back(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
    // Written as a subtraction because pending_bytes_ never exceeds the limit, so it cannot wrap.
    // The test uses the whole write, even where the write overwrites bytes already held.
    if (bytes.size() > kMaxPendingBytes - pending_bytes_) return false;
    const std::uint64_t end = offset + bytes.size();
    // A write that starts inside a run or right after it joins that run; it must not reach into
    // another run, so that the runs never overlap.
    PendingRun* target = nullptr;
    for (PendingRun& run : pending_) {
        const std::uint64_t run_end = run.offset + run.bytes.size();
        const bool joins = offset >= run.offset && offset <= run_end;
        // touches also holds when the write ends exactly where a run begins, so runs never become
        // adjacent either. Example with runs [0,32) and [1024,2048): 10 bytes at 32 join the first
        // run; 30 bytes at 1000 touch the second without joining it and give false.
        const bool touches = offset <= run_end && end >= run.offset;
        if (joins && target == nullptr) {
            target = &run;
        } else if (touches) {
            return false;
        }
    }
    if (target == nullptr) {
        if (pending_.size() == kMaxPendingRuns) return false;
        pending_.push_back(
            PendingRun{offset, std::vector<std::uint8_t>(bytes.begin(), bytes.end())});
        pending_bytes_ += bytes.size();
        return true;
    }
    // at is at most the run's size. Only bytes beyond the run's end add to pending_bytes_: for a
    // 100-byte run, 50 bytes at offset 80 make it 130 bytes and add 30.
    const std::size_t at = static_cast<std::size_t>(offset - target->offset);
    // A run that grows (a table's record area) is given its whole room at once instead of
    // being copied over and over while it doubles.
    if (at + bytes.size() > target->bytes.capacity()) target->bytes.reserve(kMaxPendingBytes);
    if (at + bytes.size() > target->bytes.size()) {
        pending_bytes_ += at + bytes.size() - target->bytes.size();
        target->bytes.resize(at + bytes.size());
    }
    std::copy(bytes.begin(), bytes.end(), target->bytes.begin() + static_cast<std::ptrdiff_t>(at));
    return true;
}

bool DiskFile::read_pending(std::uint64_t offset, std::span<std::uint8_t> bytes) const {
    for (const PendingRun& run : pending_) {
        // offset is tested first, so the subtraction cannot wrap. Because runs never touch, a read
        // spanning two runs always goes to disk.
        if (offset >= run.offset && offset - run.offset + bytes.size() <= run.bytes.size()) {
            const auto from = run.bytes.begin() + static_cast<std::ptrdiff_t>(offset - run.offset);
            std::copy(from, from + static_cast<std::ptrdiff_t>(bytes.size()), bytes.begin());
            return true;
        }
    }
    return false;
}

void DiskFile::write_pending() {
    while (!pending_.empty()) {
        const PendingRun& run = pending_.front();
        if (!handle_.is_open() || !handle_.write_at(run.offset, run.bytes)) {
            // What could not be written is dropped: the error is reported now, and writing it
            // again later could only fail again or put old bytes over newer ones.
            const int reason = handle_.is_open() ? errno : EBADF;
            pending_.clear();
            pending_bytes_ = 0;
            raise_quarry(quarry_text::kWriteError, {with_reason(path_, reason)});
        }
        pending_bytes_ -= run.bytes.size();
        pending_.erase(pending_.begin());
    }
}

// With budget 5000 ms, step 50 ms and backoff, the waits are 50, 100, 200, ... 25600 µs, then
// 50000 µs each. The deadline is checked before each wait, so the last wait may end up to one step
// past the budget. An exclusive file never waits, because its lock_range always succeeds.
bool lock_range_waiting(DiskFile& file, std::uint64_t offset, std::uint64_t length, int budget_ms,
                        int step_ms, bool backoff) {
    using Clock = std::chrono::steady_clock;
    if (file.lock_range(offset, length)) return true;
    bool own_other_range =
        file.lock_count() > 0 && (file.locked_offset() != offset || file.locked_length() != length);
    if (own_other_range) return false;
    const auto deadline = Clock::now() + std::chrono::milliseconds(budget_ms);
    long long wait_us = backoff ? 50 : static_cast<long long>(step_ms) * 1000;
    const long long max_us = static_cast<long long>(step_ms) * 1000;
    while (Clock::now() < deadline) {
        sleep_microseconds(static_cast<int>(wait_us));
        if (file.lock_range(offset, length)) return true;
        wait_us = std::min(wait_us * 2, max_us);
    }
    return false;
}

OpenFileList& OpenFileList::instance() {
    static OpenFileList list;
    return list;
}

OpenFileList::~OpenFileList() {
    std::lock_guard<std::mutex> guard(mutex_);
    for (DiskFile* f : files_)
        f->release_at_exit();
    files_.clear();
}

std::size_t OpenFileList::count() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return files_.size();
}

// Compares exact strings with each file's full path, so a relative or differently spelled name is
// not found.
bool OpenFileList::contains(const std::string& path) const {
    std::lock_guard<std::mutex> guard(mutex_);
    return std::any_of(files_.begin(), files_.end(),
                       [&](const DiskFile* f) { return f->path() == path; });
}

void OpenFileList::add(DiskFile* file) {
    std::lock_guard<std::mutex> guard(mutex_);
    files_.push_back(file);
}

void OpenFileList::remove(DiskFile* file) {
    std::lock_guard<std::mutex> guard(mutex_);
    files_.erase(std::remove(files_.begin(), files_.end(), file), files_.end());
}
