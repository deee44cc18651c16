/*
 * Refuses output names with an empty, "." or ".." last part, existing folders, and the input
 * itself. The input is matched by device and inode, so a link or another spelling of it is caught
 * too.
 */
#include "platform/output_path.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

std::optional<std::string> missing_file_name(const std::string& arg) {
    const std::string name = fs::path(arg).filename().string();
    if (name.empty() || name == "." || name == "..")
        return "'" + arg + "' has no file name; name the file to write";
    return std::nullopt;
}

std::optional<std::string> output_refusal(const std::string& out, const std::string& input) {
    if (auto why = missing_file_name(out)) return why;
    struct stat target {};
    // Any stat failure counts as a new file; the write reports its own error later.
    if (::stat(out.c_str(), &target) != 0) return std::nullopt;  // a new file
    if (S_ISDIR(target.st_mode)) return out + " is a folder; name a file in it";
    struct stat source {};
    if (!input.empty() && ::stat(input.c_str(), &source) == 0 && source.st_dev == target.st_dev &&
        source.st_ino == target.st_ino)
        return out + " is the workbook being read; name another file";
    return std::nullopt;
}
