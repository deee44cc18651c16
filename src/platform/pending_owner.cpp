#include "platform/pending_owner.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

namespace {

// A claim file that keeps being replaced under us (writers ending one after another) is tried
// this often before the target counts as busy.
constexpr int kAttempts = 16;

bool is_own_regular_file(const struct stat& st) {
    return S_ISREG(st.st_mode) && st.st_uid == ::geteuid();
}

// Whether `name` still names the file open as `fd`.
bool names_open_file(const std::filesystem::path& name, int fd) {
    struct stat by_name {};
    struct stat open {};
    return ::lstat(name.c_str(), &by_name) == 0 && ::fstat(fd, &open) == 0 &&
           by_name.st_dev == open.st_dev && by_name.st_ino == open.st_ino;
}

bool is_random_part(std::string_view text) {
    if (text.size() != 6) return false;
    for (char c : text)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    return true;
}

}  // namespace

bool TargetClaim::take(const std::filesystem::path& name, bool& busy) {
    release();
    busy = false;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        // O_NONBLOCK: a FIFO planted under the name must not stall the open.
        const int fd =
            ::open(name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
        if (fd < 0) return false;
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !is_own_regular_file(st)) {
            // A device, a folder or another user's file under our name is nobody's claim.
            const int code = st.st_ino == 0 ? errno : EEXIST;
            ::close(fd);
            errno = code;
            return false;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int code = errno;
            ::close(fd);
            busy = code == EWOULDBLOCK;
            errno = code;
            return false;
        }
        // The writer before us may have removed the file between our open and our lock; the
        // name is then somebody else's, or nobody's, and we start again.
        if (names_open_file(name, fd)) {
            name_ = name;
            fd_ = fd;
            return true;
        }
        ::close(fd);
    }
    busy = true;
    errno = EWOULDBLOCK;
    return false;
}

void TargetClaim::release() {
    if (fd_ < 0) return;
    // Removed while the lock is held, so that a writer waiting for it finds the name gone.
    if (names_open_file(name_, fd_)) ::unlink(name_.c_str());
    ::close(std::exchange(fd_, -1));
}

void remove_left_temporaries(const std::filesystem::path& folder, std::string_view lead) {
    constexpr std::string_view kEnding = ".tmp";
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string file_name = it->path().filename().string();
        const std::string_view n = file_name;
        if (n.size() != lead.size() + 6 + kEnding.size() || !n.starts_with(lead) ||
            !n.ends_with(kEnding) || !is_random_part(n.substr(lead.size(), 6)))
            continue;
        struct stat st {};
        if (::lstat(it->path().c_str(), &st) == 0 && is_own_regular_file(st))
            ::unlink(it->path().c_str());
    }
}
