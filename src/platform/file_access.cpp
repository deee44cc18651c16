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
    if (fault_count.load(std::memory_order_relaxed) == 0) return false;
    const std::string text = path.string();
    std::lock_guard lock(fault_lock);
    return std::any_of(faults().begin(), faults().end(), [&](const Fault& f) {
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
    return fail(operation, path, std::strerror(code), error);
}

constexpr std::string_view kInjected = "injected fault";

}  // namespace

ReadOnlyFile::ReadOnlyFile(int fd, std::uint64_t size, std::filesystem::path path)
    : fd_(fd), size_(size), path_(std::move(path)) {}

ReadOnlyFile::ReadOnlyFile(ReadOnlyFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), size_(other.size_), path_(std::move(other.path_)) {}

ReadOnlyFile& ReadOnlyFile::operator=(ReadOnlyFile&& other) noexcept {
    if (this != &other) {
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
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        fail_errno(FileOperation::open, path, errno, error);
        return std::nullopt;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int code = S_ISDIR(st.st_mode) ? EISDIR : errno;
        ::close(fd);
        if (code == 0)
            fail(FileOperation::open, path, "not a regular file", error);
        else
            fail_errno(FileOperation::open, path, code, error);
        return std::nullopt;
    }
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
    bytes.resize(done);
    return true;
}

AtomicFileWriter::AtomicFileWriter(Key, std::filesystem::path target, std::filesystem::path written,
                                   bool in_place)
    : target_(std::move(target)), written_(std::move(written)), in_place_(in_place) {}

std::unique_ptr<AtomicFileWriter> AtomicFileWriter::create(const std::filesystem::path& path,
                                                           std::string& error) {
    if (injected(FileOperation::create, path)) {
        fail(FileOperation::create, path, kInjected, error);
        return nullptr;
    }
    std::error_code ec;
    std::filesystem::path target = path;
    if (std::filesystem::is_symlink(path, ec)) {
        target = std::filesystem::weakly_canonical(path, ec);
        if (ec) {
            fail(FileOperation::create, path, ec.message(), error);
            return nullptr;
        }
    }
    const std::filesystem::file_status status = std::filesystem::status(target, ec);
    const bool in_place =
        std::filesystem::exists(status) && !std::filesystem::is_regular_file(status);
    std::filesystem::path written = target;
    if (!in_place) {
        // A name of our own beside the target; O_EXCL makes sure it was nobody's file.
        static std::atomic<unsigned> counter{0};
        for (int attempt = 0;; ++attempt) {
            written = target;
            written += ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
            const int fd = ::open(written.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd >= 0) {
                ::close(fd);
                break;
            }
            if (errno != EEXIST || attempt == 100) {
                fail_errno(FileOperation::create, path, errno, error);
                return nullptr;
            }
        }
    }
    auto writer = std::make_unique<AtomicFileWriter>(Key{}, target, written, in_place);
    writer->out_.open(written, std::ios::binary | std::ios::trunc);
    if (!writer->out_) {
        fail_errno(FileOperation::create, path, errno ? errno : EIO, error);
        return nullptr;  // the destructor removes the new file
    }
    return writer;
}

bool AtomicFileWriter::commit(std::string& error) {
    out_.flush();
    const bool written = static_cast<bool>(out_);
    out_.close();
    if (injected(FileOperation::write, target_))
        return fail(FileOperation::write, target_, kInjected, error);
    if (!written || !out_)
        return fail(FileOperation::write, target_, "the data could not be written", error);
    if (in_place_) {
        committed_ = true;
        return true;
    }
    // The new file takes over the permissions of the file it replaces.
    struct stat st {};
    if (::stat(target_.c_str(), &st) == 0) ::chmod(written_.c_str(), st.st_mode & 07777);
    if (injected(FileOperation::replace, target_))
        return fail(FileOperation::replace, target_, kInjected, error);
    if (::rename(written_.c_str(), target_.c_str()) != 0)
        return fail_errno(FileOperation::replace, target_, errno, error);
    committed_ = true;
    return true;
}

AtomicFileWriter::~AtomicFileWriter() {
    if (out_.is_open()) out_.close();
    if (!committed_ && !in_place_) {
        std::error_code ec;
        std::filesystem::remove(written_, ec);
    }
}

ScopedFileFault::ScopedFileFault(FileOperation operation, std::string path_part)
    : operation_(operation), path_part_(std::move(path_part)) {
    std::lock_guard lock(fault_lock);
    faults().push_back({operation_, path_part_});
    fault_count.fetch_add(1);
}

ScopedFileFault::~ScopedFileFault() {
    std::lock_guard lock(fault_lock);
    auto& list = faults();
    auto it = std::find_if(list.begin(), list.end(), [&](const Fault& f) {
        return f.operation == operation_ && f.path_part == path_part_;
    });
    if (it != list.end()) list.erase(it);
    fault_count.fetch_sub(1);
}
