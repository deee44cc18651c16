/*
 * Answers how much an output may take. free_space asks statvfs for the room an unprivileged writer
 * has, unless a ScopedFreeSpace has set a figure. room_in_folder keeps the smaller of that and a
 * caller's cap. too_large turns a size beyond that room into a message. size_text gives the byte
 * counts those messages show.
 */
#include "platform/disk_space.h"

#include <sys/statvfs.h>

#include <array>
#include <cstdio>

namespace {

std::optional<std::uint64_t>& injected_free_space() {
    // One value for the whole process and every folder; ScopedFreeSpace sets and restores it.
    static std::optional<std::uint64_t> bytes;
    return bytes;
}

}  // namespace

std::optional<std::uint64_t> free_space(const std::filesystem::path& folder) {
    if (injected_free_space()) return injected_free_space();
    struct statvfs fs {};
    if (::statvfs(folder.c_str(), &fs) != 0) return std::nullopt;
    // f_bavail counts blocks free to unprivileged users, in units of f_frsize.
    return static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize;
}

std::filesystem::path folder_of(const std::filesystem::path& path) {
    return path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
}

std::string size_text(std::uint64_t bytes) {
    std::string text = std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
    constexpr std::array<const char*, 4> kUnits = {"KB", "MB", "GB", "TB"};
    if (bytes < 1024) return text;
    double value = static_cast<double>(bytes) / 1024;
    std::size_t unit = 0;
    // Example: 1717986918 bytes is 1677721.6 KB, then 1638.4 MB, then 1.6 GB, shown as "1.6 GB";
    // TB is the top unit, so larger sizes stay in TB.
    while (value >= 1024 && unit + 1 < kUnits.size()) {
        value /= 1024;
        ++unit;
    }
    // One decimal below 10 ("1.6 GB"), whole numbers above ("32 GB").
    std::array<char, 32> figure{};
    if (value < 10)
        std::snprintf(figure.data(), figure.size(), "%.1f", value);
    else
        std::snprintf(figure.data(), figure.size(), "%.0f", value);
    return text + " (" + figure.data() + " " + kUnits[unit] + ")";
}

std::optional<OutputRoom> room_in_folder(const std::filesystem::path& folder,
                                         const std::optional<OutputRoom>& cap) {
    const std::optional<std::uint64_t> free = free_space(folder);
    // With no free figure the cap stands, even when it is empty; on a tie the cap wins.
    if (!free || (cap && cap->bytes <= *free)) return cap;
    return OutputRoom{*free, "the " + size_text(*free) + " free on " + folder.string()};
}

std::optional<std::string> too_large(std::string_view what, std::uint64_t bytes,
                                     const std::optional<OutputRoom>& room) {
    if (!room || bytes <= room->bytes) return std::nullopt;
    return std::string(what) + " would take " + size_text(bytes) + ", more than " + room->limit;
}

// The earlier figure is saved, so nested scopes each restore the value they found.
ScopedFreeSpace::ScopedFreeSpace(std::uint64_t bytes) : saved_(injected_free_space()) {
    injected_free_space() = bytes;
}

ScopedFreeSpace::~ScopedFreeSpace() {
    injected_free_space() = saved_;
}
