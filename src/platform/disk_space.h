// The room left on a file system, asked before a command writes something large, so that an
// output that cannot fit is refused up front instead of filling the disk; and a size in words
// for the messages that name it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// The bytes an unprivileged process may still write on the file system that holds `folder`;
// nothing when the system cannot say.
std::optional<std::uint64_t> free_space(const std::filesystem::path& folder);

// The folder a file at `path` lives in ("." for a bare name).
std::filesystem::path folder_of(const std::filesystem::path& path);

// "34359738368 bytes (32 GB)": the exact count, and a rounded figure in KB, MB, GB or TB (1024
// each) from 1 KB up.
std::string size_text(std::uint64_t bytes);

// The most an output may take, and what sets that limit in words ("--max-output (...)", "the ...
// free on /tmp").
struct OutputRoom {
    std::uint64_t bytes = 0;
    std::string limit;
};

// The room of a new file in `folder`: its file system's free space, or `cap` when that is
// smaller. Nothing when neither is known.
std::optional<OutputRoom> room_in_folder(const std::filesystem::path& folder,
                                         const std::optional<OutputRoom>& cap);

// Why an output of `bytes` cannot have `room` ("the table would take ..., more than ..."), or
// nothing when it fits. `what` names the output ("the table").
std::optional<std::string> too_large(std::string_view what, std::uint64_t bytes,
                                     const std::optional<OutputRoom>& room);

// For tests: while it lives, free_space() answers `bytes` for every folder.
class ScopedFreeSpace {
public:
    explicit ScopedFreeSpace(std::uint64_t bytes);
    ~ScopedFreeSpace();
    ScopedFreeSpace(const ScopedFreeSpace&) = delete;
    ScopedFreeSpace& operator=(const ScopedFreeSpace&) = delete;

private:
    std::optional<std::uint64_t> saved_;
};
