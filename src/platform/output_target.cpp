#include "platform/output_target.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace fs = std::filesystem;

namespace {

// Links followed before a name counts as a loop, as the kernel's own limit.
constexpr int kMaxLinkHops = 40;

// Sets `error` ("cannot create <path>: <reason>", the system's words for `code` when no reason
// is given) and leaves `code` in errno for callers that tell failures apart by it; -1.
int refuse(const fs::path& path, int code, std::string_view reason, std::string& error) {
    error = "cannot create " + path.string() + ": " +
            std::string(reason.empty() ? std::string_view(std::strerror(code)) : reason);
    errno = code;
    return -1;
}

std::optional<long> whole_number(std::string_view text) {
    long n = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || n < 0)
        return std::nullopt;
    return n;
}

std::optional<std::string> real_path(const fs::path& path) {
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
    if (!real) return std::nullopt;
    return std::string(real.get());
}

// The process a descriptor folder of /proc belongs to ("/proc/PID/fd" or
// "/proc/PID/task/TID/fd"), or nothing for any other folder.
std::optional<long> descriptor_folder_owner(std::string_view folder) {
    constexpr std::string_view kProc = "/proc/";
    if (!folder.starts_with(kProc) || !folder.ends_with("/fd")) return std::nullopt;
    folder.remove_prefix(kProc.size());
    folder.remove_suffix(3);
    const std::size_t slash = folder.find('/');
    const std::optional<long> pid = whole_number(folder.substr(0, slash));
    if (!pid || slash == std::string_view::npos) return pid;
    std::string_view task = folder.substr(slash);
    if (!task.starts_with("/task/") || !whole_number(task.substr(6))) return std::nullopt;
    return pid;
}

struct NamedDescriptor {
    long pid = 0;
    int number = -1;
};

// The descriptor a path names through /proc, following the links before it (/dev/stdout links
// to /proc/self/fd/1, and /dev/fd to /proc/self/fd); nothing when it names none.
std::optional<NamedDescriptor> named_descriptor(fs::path path) {
    std::error_code ec;
    path = fs::absolute(path, ec);
    if (ec) return std::nullopt;
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        const std::optional<long> number = whole_number(path.filename().string());
        if (number && *number <= INT_MAX) {
            if (const auto folder = real_path(path.parent_path())) {
                if (const auto pid = descriptor_folder_owner(*folder))
                    return NamedDescriptor{*pid, static_cast<int>(*number)};
            }
        }
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return std::nullopt;
        const fs::path next = fs::read_symlink(path, ec);
        if (ec) return std::nullopt;
        path = next.is_absolute() ? next : path.parent_path() / next;
    }
    return std::nullopt;
}

bool is_stream_mode(mode_t mode) {
    return S_ISFIFO(mode) || S_ISCHR(mode);
}

}  // namespace

std::optional<OutputTarget> output_target(const fs::path& path, std::string& error) {
    if (path == kStandardStreamName) return OutputTarget{OutputKind::stream, path, STDOUT_FILENO};
    if (const auto named = named_descriptor(path)) {
        // Another process's descriptor is reached through its path, written in place too.
        const bool own = named->pid == static_cast<long>(::getpid());
        return OutputTarget{OutputKind::stream, path, own ? named->number : -1};
    }
    struct stat st {};
    const bool exists = ::stat(path.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) {
        refuse(path, EISDIR, {}, error);
        return std::nullopt;
    }
    if (exists && is_stream_mode(st.st_mode)) return OutputTarget{OutputKind::stream, path, -1};
    if (exists && !S_ISREG(st.st_mode)) {
        refuse(path, ENODEV,
               S_ISBLK(st.st_mode) ? "a block device, not a file" : "a socket, not a file", error);
        return std::nullopt;
    }
    // A file, new or old (a missing folder is for creating it to say). A link is followed: the
    // file it names is replaced, the link stays.
    std::error_code ec;
    fs::path target = path;
    if (fs::is_symlink(path, ec)) {
        target = fs::weakly_canonical(path, ec);
        if (ec) {
            refuse(path, ec.value(), ec.message(), error);
            return std::nullopt;
        }
    }
    return OutputTarget{OutputKind::file, target, -1};
}

bool is_stream_output(const fs::path& path) {
    std::string ignored;
    const auto target = output_target(path, ignored);
    return target && target->kind == OutputKind::stream;
}

int open_output_stream(const OutputTarget& target, std::string& error) {
    if (target.descriptor >= 0) {
        const int flags = ::fcntl(target.descriptor, F_GETFL);
        if (flags < 0) return refuse(target.path, errno, {}, error);
        if ((flags & O_ACCMODE) == O_RDONLY)
            return refuse(target.path, EBADF, "the descriptor is open only for reading", error);
        const int fd = ::fcntl(target.descriptor, F_DUPFD_CLOEXEC, 3);
        return fd >= 0 ? fd : refuse(target.path, errno, {}, error);
    }
    // Without O_NONBLOCK, opening a pipe nobody reads would wait for a reader for ever.
    const int fd = ::open(target.path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return refuse(target.path, errno, errno == ENXIO ? "no process reads from the pipe" : "",
                      error);
    struct stat st {};
    int flags = ::fcntl(fd, F_GETFL);
    // A file reached through another process's descriptor is added to, never overwritten.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) flags |= O_APPEND;
    ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}
