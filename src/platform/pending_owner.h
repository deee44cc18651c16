// Who writes a target: a writer holds a lock on the target's claim file (".<name>.lock" beside it)
// for as long as it writes, so that one writer at a time holds a target, a live writer is told
// from a dead one, and the temporaries a killed writer left can be removed by the next one.
#pragma once

#include <filesystem>
#include <string_view>

// Holds the claim on one target while it lives: the claim file is locked, and removed again when
// the claim ends.
class TargetClaim {
public:
    // Takes the claim file `name` (creating it when missing; one left by a killed writer is taken
    // over). False with `busy` set when a live writer holds it; false with errno set when it
    // cannot be opened or is no regular file of this user.
    bool take(const std::filesystem::path& name, bool& busy);
    // Removes the claim file (while it is still ours) and lets the lock go.
    void release();
    TargetClaim() = default;
    ~TargetClaim() { release(); }
    TargetClaim(const TargetClaim&) = delete;
    TargetClaim& operator=(const TargetClaim&) = delete;

private:
    std::filesystem::path name_;
    int fd_ = -1;
};

// Removes the files "<lead>XXXXXX.tmp" in `folder` (six letters or digits: the temporaries of the
// target whose claim the caller holds, so nobody writes them any more) that are regular files of
// this user.
void remove_left_temporaries(const std::filesystem::path& folder, std::string_view lead);
