#include "platform/program_folder.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

std::string with_separator(std::string text) {
    if (text.empty() || text.back() != '/') text += '/';
    return text;
}

// A non-empty value of the environment variable, else nothing.
std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

}  // namespace

std::string program_folder() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    fs::path folder = ec ? fs::current_path(ec) : exe.parent_path();
    return with_separator(folder.string());
}

std::string program_data_folder(std::string_view program) {
    return program_data_folder(program_folder(), program);
}

std::string program_data_folder(const std::string& own_folder, std::string_view program) {
    if (access(own_folder.c_str(), W_OK | X_OK) == 0) return with_separator(own_folder);
    // XDG: a relative XDG_DATA_HOME is invalid and is ignored.
    std::string base = environment("XDG_DATA_HOME");
    if (base.empty() || base.front() != '/') {
        std::error_code ec;
        std::string home = environment("HOME");
        if (home.empty()) home = fs::temp_directory_path(ec).string();
        base = home + "/.local/share";
    }
    fs::path folder = fs::path(base) / std::string(program);
    std::error_code ec;
    fs::create_directories(folder, ec);
    return with_separator(folder.string());
}
