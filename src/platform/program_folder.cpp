#include "platform/program_folder.h"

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

// True when `folder` is `tree` or lies below it (both absolute, ending in "/").
bool lies_within(std::string_view folder, std::string_view tree) {
    return !tree.empty() && folder.substr(0, tree.size()) == tree;
}

std::string made(const fs::path& folder) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    return with_separator(folder.string());
}

}  // namespace

std::string program_folder() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    fs::path folder = ec ? fs::current_path(ec) : exe.parent_path();
    return with_separator(folder.string());
}

std::string suite_data_folder() {
#ifdef SHEETWELL_BUILD_TREE
    return suite_data_folder(program_folder(), SHEETWELL_BUILD_TREE);
#else
    return suite_data_folder(program_folder(), {});
#endif
}

std::string suite_data_folder(std::string_view executable_folder, std::string_view build_tree) {
    const std::string chosen = environment("SHEETWELL_DATA_DIR");
    if (!chosen.empty()) return made(chosen);
    // The programs of one build tree live in different folders of it; its top folder is the
    // one they share.
    std::string tree;
    if (!build_tree.empty()) {
        std::error_code ec;
        const fs::path real = fs::weakly_canonical(fs::path(build_tree), ec);
        tree = with_separator(ec ? std::string(build_tree) : real.string());
    }
    if (lies_within(with_separator(std::string(executable_folder)), tree)) return tree;
    // XDG: a relative XDG_DATA_HOME is invalid and is ignored.
    std::string base = environment("XDG_DATA_HOME");
    if (base.empty() || base.front() != '/') {
        std::error_code ec;
        std::string home = environment("HOME");
        if (home.empty()) home = fs::temp_directory_path(ec).string();
        base = home + "/.local/share";
    }
    return made(fs::path(base) / "sheetwell");
}
