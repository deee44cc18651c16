// Helpers shared by the test programs: scratch folders, byte comparisons with a hex dump at the
// first difference, running an outside program, and the locations of the source and build trees.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace test_support {

// A fresh folder under the system temporary folder, removed with everything in it on destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

std::filesystem::path source_dir();  // the project's source tree
std::filesystem::path binary_dir();  // the build tree the tests were built in
// The shared corpus of workbooks written by other programs: $SHEETWELL_CORPUS, else the one beside
// the source tree, else the workplace's; empty when there is none.
std::filesystem::path corpus_dir();

std::vector<std::uint8_t> read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);
void write_file(const std::filesystem::path& path, const std::string& bytes);

// Succeeds when both byte sequences are equal; otherwise names the first differing offset and
// shows both sides around it in hex.
::testing::AssertionResult bytes_equal(std::span<const std::uint8_t> expected,
                                       std::span<const std::uint8_t> actual);

// Bytes from a hex text such as "03 18 05 07" (blanks and line breaks ignored).
std::vector<std::uint8_t> hex_bytes(const std::string& hex);

struct CommandResult {
    int exit_code = -1;
    std::string output;  // stdout and stderr together
};
// Runs a shell command line and collects what it prints.
CommandResult run_command(const std::string& command_line);

// Sets an environment variable (or removes it, given nothing) for its lifetime and restores it
// after.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, std::optional<std::string> value);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    const char* name_;
    std::optional<std::string> saved_;
};

// Quotes a text for a POSIX shell command line.
std::string shell_quote(const std::string& text);

// The xls2dbf of this build, quoted for a shell command line.
std::string xls2dbf();

// The names of a folder's entries, sorted.
std::vector<std::string> names_in(const std::filesystem::path& dir);

}  // namespace test_support
