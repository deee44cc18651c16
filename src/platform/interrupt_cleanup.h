// Files and folders a command must not leave behind when it is interrupted. A program installs
// the cleanup once; then SIGINT, SIGTERM, SIGHUP and SIGPIPE (a pipe's reader gone) remove every
// path registered at that moment before the signal ends the process as it would have. The handler
// only calls functions that are safe in a signal handler: the paths are prepared beforehand in
// fixed slots.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// Installs the handlers for SIGINT, SIGTERM, SIGHUP and SIGPIPE (a signal the process ignores,
// as under nohup, stays ignored). Safe to call more than once.
void install_interrupt_cleanup();

// Keeps one path registered while it lives: a file is unlinked, a folder emptied of its files and
// removed. A path that does not fit a slot, or finding every slot taken, leaves it unregistered;
// the owner's own cleanup still runs on an ordinary end.
class InterruptCleanup {
public:
    enum class Kind { file, folder };
    InterruptCleanup(Kind kind, std::string_view path);
    ~InterruptCleanup();
    InterruptCleanup(const InterruptCleanup&) = delete;
    InterruptCleanup& operator=(const InterruptCleanup&) = delete;

    // Stops watching the path (it was committed, renamed or removed by its owner).
    void release();

private:
    int slot_ = -1;
};

// A fresh folder of our own under the system's temporary folder, named "<prefix>-<pid>-XXXXXX",
// removed with its contents when it goes out of scope or the process is interrupted. Before it
// is made, folders of the same prefix left by processes that no longer run (killed outright) are
// removed.
class PrivateFolder {
public:
    explicit PrivateFolder(std::string_view prefix);
    ~PrivateFolder();
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;
    // Ends in "/"; empty when the folder could not be made.
    const std::string& path() const { return path_; }

private:
    std::string path_;
    std::optional<InterruptCleanup> cleanup_;
};

// Removes the folders "<prefix>-<pid>-*" in `parent` that belong to this user and whose process
// no longer exists; how many were removed.
int remove_stale_private_folders(const std::string& parent, std::string_view prefix);
