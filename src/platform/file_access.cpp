/*
 * Reads regular files and writes new ones atomically, with every failure worded "cannot <verb>
 * <path>: <reason>" through fail() and fail_errno(). ReadOnlyFile opens without blocking and
 * rejects non-regular files; read_file loops its positioned reads into a vector. A write passes
 * from AtomicFileWriter through PendingFile to a DescriptorOutput. PendingFile::create opens a
 * stream target directly, or takes the target's claim, sweeps old temporaries and makes a unique
 * temporary beside it. commit() finishes the output, sets permissions and renames over the target.
 * Test faults sit in a mutex-guarded list that injected() checks before each operation.
 */
#include "platform/file_access.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <utility>

#include "platform/disk_space.h"
#include "platform/interrupt_cleanup.h"
#include "platform/output_target.h"
#include "platform/pending_owner.h"

namespace {

struct Fault {
    FileOperation operation;
    std::string path_part;
};

// The faults tests have injected; the count lets every ordinary call skip the lock.
std::atomic<int> fault_count{0};
std::mutex fault_lock;
std::vector<Fault>& faults() {
    static std::vector<Fault> list;
    return list;
}

bool injected(FileOperation operation, const std::filesystem::path& path) {
    // A relaxed load suffices: a nonzero count only sends the call to the locked list, where the
    // real match is made.
    if (fault_count.load(std::memory_order_relaxed) == 0) return false;
    const std::string text = path.string();
    std::lock_guard lock(fault_lock);
    return std::any_of(faults().begin(), faults().end(), [&](const Fault& f) {
        // A fault matches by substring, so a fault on ".dbf" hits every path that contains it.
        return f.operation == operation && text.find(f.path_part) != std::string::npos;
    });
}

const char* verb(FileOperation operation) {
    switch (operation) {
        case FileOperation::open:
            return "open";
        case FileOperation::read:
            return "read";
        case FileOperation::create:
            return "create";
        case FileOperation::write:
            return "write";
        case FileOperation::replace:
            return "replace";
    }
    // Reached only for a value outside the enum's named members.
    return "use";
}

// Sets `error` to the one message form of a failure and returns false.
bool fail(FileOperation operation, const std::filesystem::path& path, std::string_view reason,
          std::string& error) {
    error = std::string("cannot ") + verb(operation) + " " + path.string() + ": ";
    error += reason;
    return false;
}

bool fail_errno(FileOperation operation, const std::filesystem::path& path, int code,
                std::string& error) {
    return fail(operation, path, system_reason(code), error);
}

constexpr std::string_view kInjected = "injected fault";

std::string_view kind_of_file(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a pipe";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return {};
}

// The claim file of a target, beside it.
std::filesystem::path claim_file(const std::filesystem::path& target) {
    // For /data/t.dbf the claim is /data/.t.dbf.lock; a bare t.dbf gives ./.t.dbf.lock.
    return folder_of(target) / ("." + target.filename().string() + ".lock");
}

}  // namespace

std::string system_reason(int error_number) {
    if (error_number == ENOSPC || error_number == EDQUOT)
        return std::string("the disk is full (") + std::strerror(error_number) + ")";
    return std::strerror(error_number);
}

std::string_view special_file_kind(const std::filesystem::path& path) {
    struct stat st {};
    // stat follows symbolic links, so a link is judged by what it names; any stat failure, a
    // missing path included, gives empty, the same as a regular file.
    if (::stat(path.c_str(), &st) != 0) return {};
    return kind_of_file(st.st_mode);
}

ReadOnlyFile::ReadOnlyFile(int fd, std::uint64_t size, std::filesystem::path path)
    : fd_(fd), size_(size), path_(std::move(path)) {}

ReadOnlyFile::ReadOnlyFile(ReadOnlyFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), size_(other.size_), path_(std::move(other.path_)) {}

ReadOnlyFile& ReadOnlyFile::operator=(ReadOnlyFile&& other) noexcept {
    if (this != &other) {
        // Closes this object's own descriptor before taking over the other's.
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        size_ = other.size_;
        path_ = std::move(other.path_);
    }
    return *this;
}

ReadOnlyFile::~ReadOnlyFile() {
    if (fd_ >= 0) ::close(fd_);
}

std::optional<ReadOnlyFile> ReadOnlyFile::open(const std::filesystem::path& path,
                                               std::string& error) {
    if (injected(FileOperation::open, path)) {
        fail(FileOperation::open, path, kInjected, error);
        return std::nullopt;
    }
    // Without O_NONBLOCK, opening a pipe that nobody writes to would wait for a writer for ever.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        fail_errno(FileOperation::open, path, errno, error);
        return std::nullopt;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        // errno is saved before close() can change it; when fstat failed, st stays zeroed, so kind
        // is empty and fstat's errno is reported.
        const int code = errno;
        const std::string_view kind = kind_of_file(st.st_mode);
        ::close(fd);
        if (S_ISDIR(st.st_mode))
            fail_errno(FileOperation::open, path, EISDIR, error);
        else if (!kind.empty())
            fail(FileOperation::open, path, std::string(kind) + ", not a regular file", error);
        else
            fail_errno(FileOperation::open, path, code, error);
        return std::nullopt;
    }
    // O_NONBLOCK stays set, which for a regular file leaves reads as they would be.
    return ReadOnlyFile(fd, static_cast<std::uint64_t>(st.st_size), path);
}

std::optional<std::size_t> ReadOnlyFile::read_at(std::uint64_t offset,
                                                 std::span<std::uint8_t> buffer,
                                                 std::string& error) const {
    if (injected(FileOperation::read, path_)) {
        fail(FileOperation::read, path_, kInjected, error);
        return std::nullopt;
    }
    for (;;) {
        // A single pread: a short count is returned as is, and callers such as read_file loop over
        // it.
        const ssize_t n = ::pread(fd_, buffer.data(), buffer.size(), static_cast<off_t>(offset));
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno != EINTR) {
            fail_errno(FileOperation::read, path_, errno, error);
            return std::nullopt;
        }
    }
}

bool read_file(const std::filesystem::path& path, std::vector<std::uint8_t>& bytes,
               std::string& error, std::uint64_t limit) {
    bytes.clear();
    std::optional<ReadOnlyFile> file = ReadOnlyFile::open(path, error);
    if (!file) return false;
    // The size is the one seen at open and is capped by limit: limit 100 on a 1000-byte file reads
    // 100 bytes, and bytes added since the open are not read.
    bytes.resize(static_cast<std::size_t>(std::min(file->size(), limit)));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const std::optional<std::size_t> n =
            file->read_at(done, std::span(bytes).subspan(done), error);
        if (!n) {
            bytes.clear();
            return false;
        }
        if (*n == 0) break;  // the file shrank since it was opened
        done += *n;
    }
    // Trims the vector to what was read when the file shrank.
    bytes.resize(done);
    return true;
}

PendingFile::PendingFile(Key, std::filesystem::path target, std::filesystem::path written,
                         int descriptor, bool stream, std::unique_ptr<TargetClaim> claim)
    : target_(std::move(target)),
      written_(std::move(written)),
      fd_(descriptor),
      stream_(stream),
      claim_(std::move(claim)) {
    // A stream has no temporary and no claim, so there is nothing for an interrupt to remove.
    if (stream_) return;
    cleanup_ = std::make_unique<InterruptCleanup>(InterruptCleanup::Kind::file, written_.string());
    claim_cleanup_ = std::make_unique<InterruptCleanup>(InterruptCleanup::Kind::file,
                                                        claim_file(target_).string());
}

std::unique_ptr<PendingFile> PendingFile::create(const std::filesystem::path& path,
                                                 std::string& error, PendingFailure* failure) {
    PendingFailure ignored;
    PendingFailure& why = failure ? *failure : ignored;
    // Cleared first, so a reused PendingFailure never carries an earlier reason.
    why = {};
    if (injected(FileOperation::create, path)) {
        fail(FileOperation::create, path, kInjected, error);
        return nullptr;
    }
    const std::optional<OutputTarget> where = output_target(path, error);
    if (!where) {
        // errno as output_target's failure left it is passed on unchanged.
        why.error_number = errno;
        return nullptr;
    }
    if (where->kind == OutputKind::stream) {
        const int fd = open_output_stream(*where, error);
        if (fd < 0) {
            why.error_number = errno;
            return nullptr;
        }
        // For a stream, target and written are both the given path, and there is no claim.
        return std::make_unique<PendingFile>(Key{}, where->path, where->path, fd, true, nullptr);
    }
    const std::filesystem::path& target = where->path;
    auto claim = std::make_unique<TargetClaim>();
    bool busy = false;
    // busy tells a claim held by another writer apart from a system error, whose code errno then
    // gives.
    if (!claim->take(claim_file(target), busy)) {
        why.busy = busy;
        why.error_number = errno;
        if (busy)
            fail(FileOperation::create, path, "another run is writing it", error);
        else
            fail_errno(FileOperation::create, path, why.error_number, error);
        return nullptr;
    }
    // Holding the claim, we are the target's only writer: new files of earlier writers that were
    // killed outright are nobody's.
    const std::filesystem::path folder = folder_of(target);
    // The same prefix the temporary gets below: ".t.dbf." for t.dbf.
    const std::string lead = "." + target.filename().string() + ".";
    remove_left_temporaries(folder, lead);
    // A name of our own beside the target; mkstemps makes sure it was nobody's file. The ".tmp"
    // ending keeps writers that add a missing extension from adding one.
    std::string pattern = (folder / (lead + "XXXXXX.tmp")).string();
    // The suffix length 4 keeps ".tmp" after the six X's that mkostemps replaces; the file is made
    // new with mode 0600.
    const int fd = ::mkostemps(pattern.data(), 4, O_CLOEXEC);
    if (fd < 0) {
        why.error_number = errno;
        fail_errno(FileOperation::create, path, errno, error);
        return nullptr;
    }
    // pattern now holds the name mkostemps actually chose.
    return std::make_unique<PendingFile>(Key{}, target, pattern, fd, false, std::move(claim));
}

bool PendingFile::commit(std::string& error) {
    if (stream_) {
        committed_ = true;
        return true;
    }
    struct stat st {};
    mode_t mode = 0;
    // The replaced file's permission bits are copied; with no target, umask is read by setting and
    // restoring it, so umask 022 gives 0644.
    if (::stat(target_.c_str(), &st) == 0) {
        mode = st.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    ::fchmod(fd_, mode);
    if (injected(FileOperation::replace, target_))
        return fail(FileOperation::replace, target_, kInjected, error);
    // On failure committed_ stays false, so the destructor unlinks the temporary and the target is
    // left as it was.
    if (::rename(written_.c_str(), target_.c_str()) != 0)
        return fail_errno(FileOperation::replace, target_, errno, error);
    committed_ = true;
    // Only the temporary's interrupt cleanup goes, since that name is now the target's and must
    // survive an interrupt; the claim's cleanup stays until the destructor.
    cleanup_.reset();
    return true;
}

PendingFile::~PendingFile() {
    // After a successful commit the temporary's name belongs to the target, so it is kept.
    if (!committed_ && !stream_) ::unlink(written_.c_str());
    if (fd_ >= 0) ::close(fd_);
    // The claim goes last: until the new file is gone nobody else may take the target.
    claim_.reset();
    claim_cleanup_.reset();
}

AtomicFileWriter::AtomicFileWriter(Key, std::unique_ptr<PendingFile> file, std::uint64_t limit)
    : file_(std::move(file)), out_(file_->descriptor(), limit) {}

std::unique_ptr<AtomicFileWriter> AtomicFileWriter::create(const std::filesystem::path& path,
                                                           std::string& error,
                                                           std::uint64_t limit) {
    std::unique_ptr<PendingFile> file = PendingFile::create(path, error);
    if (!file) return nullptr;
    return std::make_unique<AtomicFileWriter>(Key{}, std::move(file), limit);
}

bool AtomicFileWriter::commit(std::string& error) {
    // finish() runs before the fault check, so buffered bytes are flushed even when a write fault
    // is injected.
    const bool written = out_.finish();
    if (injected(FileOperation::write, file_->target()))
        return fail(FileOperation::write, file_->target(), kInjected, error);
    if (!written) {
        const DescriptorBuffer& buffer = out_.buffer();
        // A failed write's errno takes precedence over the limit flag; a stream that went bad with
        // neither set gets the generic reason.
        if (buffer.write_error() != 0)
            return fail_errno(FileOperation::write, file_->target(), buffer.write_error(), error);
        return fail(FileOperation::write, file_->target(),
                    buffer.over_limit() ? "the data is larger than allowed"
                                        : "the data could not be written",
                    error);
    }
    // The temporary is renamed only after every byte went out.
    return file_->commit(error);
}

AtomicFileWriter::~AtomicFileWriter() = default;

ScopedFileFault::ScopedFileFault(FileOperation operation, std::string path_part)
    : operation_(operation), path_part_(std::move(path_part)) {
    std::lock_guard lock(fault_lock);
    // Each scope adds its own entry, so two identical scopes leave two entries.
    faults().push_back({operation_, path_part_});
    fault_count.fetch_add(1);
}

ScopedFileFault::~ScopedFileFault() {
    std::lock_guard lock(fault_lock);
    auto& list = faults();
    // Erases one matching entry only, so an identical fault still held by another scope stays in
    // force.
    auto it = std::find_if(list.begin(), list.end(), [&](const Fault& f) {
        return f.operation == operation_ && f.path_part == path_part_;
    });
    if (it != list.end()) list.erase(it);
    // Counted down under the lock, after the erase, matching the constructor's increment.
    fault_count.fetch_sub(1);
}
