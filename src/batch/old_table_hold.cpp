#include "batch/old_table_hold.h"

#include <sys/stat.h>
#include <unistd.h>

#include "dbf/disk_file.h"
#include "dbf/quarry_error.h"

OldTableHold::OldTableHold() = default;

OldTableHold::~OldTableHold() {
    release();
}

OldTableHold::Result OldTableHold::take(const std::string& path) {
    release();
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return Result::not_held;
    auto file = std::make_unique<DiskFile>(path);
    // Read-write, so that the lock is a write lock that excludes every other lock; a table we
    // may only read is held with a read lock, which still excludes every writer.
    for (const bool read_write : {true, false}) {
        try {
            file->open(/*shared=*/true, read_write);
            break;
        } catch (const EQuarryError&) {
            // tried again read-only, below
        }
    }
    if (!file->is_open())
        return ::access(path.c_str(), R_OK) == 0 ? Result::busy : Result::not_held;
    if (!file->lock_whole_file()) return Result::busy;
    file_ = std::move(file);
    return Result::held;
}

void OldTableHold::release() {
    if (!file_) return;
    try {
        file_->close();
    } catch (const EQuarryError&) {
        // Only the lock and the handle go; the file itself is no longer ours to report on.
    }
    file_.reset();
}
