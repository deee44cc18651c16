/*
 * Keeps a fixed table of sixteen path slots. InterruptCleanup objects fill and clear the slots
 * while the watched signals are blocked. On SIGINT, SIGTERM, SIGHUP or SIGPIPE, the handler walks
 * the table, unlinks each file and empties and removes each folder, then raises the signal again
 * with its default action. PrivateFolder first removes folders of the same prefix left by dead
 * processes, then makes its own folder with mkdtemp and registers it. Nothing is removed on a
 * signal unless install_interrupt_cleanup has run.
 */
#include "platform/interrupt_cleanup.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <charconv>
#include <climits>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// A slot is written only while the signals are blocked, so the handler never sees one half
// written; `kind` is set last and cleared first.
struct Slot {
    // The handler reads this; sig_atomic_t and volatile make each read a whole value taken from
    // memory.
    volatile sig_atomic_t kind = 0;  // 0 free, 1 file, 2 folder
    // Zero-terminated; the constructor only takes paths shorter than PATH_MAX, so the zero always
    // fits.
    char path[PATH_MAX] = {};
};
// At most sixteen paths are watched at once; a seventeenth registration goes unwatched.
std::array<Slot, 16> slots;

// SIGPIPE too: a reader of standard output that stops reading ends the process the same way.
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

// Blocks the four signals in the calling thread for its lifetime and restores the mask it found,
// so a nested use keeps the outer mask.
class SignalsBlocked {
public:
    SignalsBlocked() {
        sigset_t set;
        sigemptyset(&set);
        for (int s : kSignals)
            sigaddset(&set, s);
        pthread_sigmask(SIG_BLOCK, &set, &old_);
    }
    ~SignalsBlocked() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
    SignalsBlocked(const SignalsBlocked&) = delete;
    SignalsBlocked& operator=(const SignalsBlocked&) = delete;

private:
    sigset_t old_;
};

// The entries of a folder, read with the raw system call: opendir and readdir may allocate.
struct LinuxDirent64 {
    ino64_t d_ino;
    off64_t d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[1];
};

void empty_and_remove_folder(const char* path) {
    const int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    if (fd >= 0) {
        alignas(8) char buffer[4096];
        for (;;) {
            // Fills the buffer with whole records and returns their byte count; zero at the end
            // and negative on error both stop the walk.
            const long n = ::syscall(SYS_getdents64, fd, buffer, sizeof buffer);
            if (n <= 0) break;
            for (long at = 0; at < n;) {
                LinuxDirent64 entry{};
                // Copies only the fixed fields; the zero-terminated name is read in place right
                // after them.
                std::memcpy(&entry, buffer + at, offsetof(LinuxDirent64, d_name));
                const char* name = buffer + at + offsetof(LinuxDirent64, d_name);
                const bool dot =
                    name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
                // Flag 0 removes files only: a subfolder stays, and the rmdir below then fails.
                if (!dot) ::unlinkat(fd, name, 0);
                at += entry.d_reclen;
            }
        }
        ::close(fd);
    }
    ::rmdir(path);
}

void on_interrupt(int signal_number) {
    for (Slot& slot : slots) {
        if (slot.kind == 1) ::unlink(slot.path);
        if (slot.kind == 2) empty_and_remove_folder(slot.path);
    }
    // End as the signal would have ended the process, so that the caller sees why.
    ::signal(signal_number, SIG_DFL);
    ::raise(signal_number);
}

}  // namespace

void install_interrupt_cleanup() {
    for (int s : kSignals) {
        struct sigaction old {};
        if (sigaction(s, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
        struct sigaction action {};
        action.sa_handler = on_interrupt;
        sigemptyset(&action.sa_mask);
        // Every watched signal waits while the handler runs, so two cleanups never overlap.
        for (int other : kSignals)
            sigaddset(&action.sa_mask, other);
        sigaction(s, &action, nullptr);
    }
}

// Takes the first free slot; an empty or overlong path leaves slot_ at -1, and release then does
// nothing.
InterruptCleanup::InterruptCleanup(Kind kind, std::string_view path) {
    if (path.empty() || path.size() >= PATH_MAX) return;
    SignalsBlocked blocked;
    for (std::size_t i = 0; i < slots.size(); ++i) {
        if (slots[i].kind != 0) continue;
        std::memcpy(slots[i].path, path.data(), path.size());
        slots[i].path[path.size()] = 0;
        slots[i].kind = kind == Kind::file ? 1 : 2;
        slot_ = static_cast<int>(i);
        return;
    }
}

InterruptCleanup::~InterruptCleanup() {
    release();
}

void InterruptCleanup::release() {
    if (slot_ < 0) return;
    SignalsBlocked blocked;
    // The old path is left in place; the next owner overwrites it before setting kind.
    slots[static_cast<std::size_t>(slot_)].kind = 0;
    slot_ = -1;
}

namespace {

// Falls back to /tmp when the library cannot name a temporary folder.
std::string temporary_parent() {
    std::error_code ec;
    fs::path parent = fs::temp_directory_path(ec);
    return ec ? std::string("/tmp") : parent.string();
}

}  // namespace

int remove_stale_private_folders(const std::string& parent, std::string_view prefix) {
    int removed = 0;
    std::error_code ec;
    const std::string lead = std::string(prefix) + "-";
    for (fs::directory_iterator it(parent, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.compare(0, lead.size(), lead) != 0) continue;
        const char* first = name.data() + lead.size();
        const char* last = name.data() + name.size();
        pid_t pid = 0;
        // With lead "xl-" and name "xl-4242-aB3dE9", this reads pid 4242 and stops on the '-';
        // "xl-4242" and "xl-abc-x" are skipped.
        auto [stop, err] = std::from_chars(first, last, pid);
        if (err != std::errc() || stop == first || stop == last || *stop != '-' || pid <= 0)
            continue;
        struct stat st {};
        // lstat keeps a link from counting as a folder; only this user's folders are touched.
        if (::lstat(it->path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
            st.st_uid != ::geteuid())
            continue;
        // A process that still runs keeps its folder; only "no such process" means dead.
        if (::kill(pid, 0) == 0 || errno != ESRCH) continue;
        std::error_code rm;
        if (fs::remove_all(it->path(), rm) > 0 && !rm) ++removed;
    }
    return removed;
}

PrivateFolder::PrivateFolder(std::string_view prefix) {
    const std::string parent = temporary_parent();
    remove_stale_private_folders(parent, prefix);
    std::string pattern =
        parent + "/" + std::string(prefix) + "-" + std::to_string(::getpid()) + "-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) return;
    // Registered without the trailing slash that path_ gets below.
    cleanup_.emplace(InterruptCleanup::Kind::folder, pattern);
    path_ = pattern + "/";
}

PrivateFolder::~PrivateFolder() {
    if (path_.empty()) return;
    std::error_code ec;
    // cleanup_ is destroyed after this body, so a signal in between finds the folder gone, and its
    // open and rmdir just fail.
    fs::remove_all(path_, ec);
}
