// What the command-line interop tests share: the scripts of this folder, the xls2dbf program,
// input folders that a python script fills once, and a table as python3-dbfread reads it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "support/test_support.h"

namespace interop {

inline std::filesystem::path script(const std::string& name) {
    return test_support::source_dir() / "tests" / "interop" / name;
}

using test_support::xls2dbf;

// A folder filled once per test program by `/usr/bin/python3 SCRIPT FOLDER`.
inline const std::filesystem::path& folder_made_by(const std::filesystem::path& python_script) {
    static std::map<std::string, std::unique_ptr<test_support::TempDir>> made;
    std::unique_ptr<test_support::TempDir>& dir = made[python_script.string()];
    if (!dir) {
        dir = std::make_unique<test_support::TempDir>();
        auto r = test_support::run_command("/usr/bin/python3 " +
                                           test_support::shell_quote(python_script.string()) + " " +
                                           test_support::shell_quote(dir->path().string()));
        EXPECT_EQ(r.exit_code, 0) << r.output;
    }
    return dir->path();
}

// The table as convert_dbfread.py prints it.
inline std::string dbfread(const std::filesystem::path& table) {
    auto r = test_support::run_command(
        "/usr/bin/python3 " + test_support::shell_quote(script("convert_dbfread.py").string()) +
        " " + test_support::shell_quote(table.string()));
    EXPECT_EQ(r.exit_code, 0) << r.output;
    return r.output;
}

}  // namespace interop
