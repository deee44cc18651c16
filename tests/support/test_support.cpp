/*
 * Implements the helpers shared by the tests: scratch folders and environment variables that are
 * undone on destruction, whole-file reads and writes, hex parsing, a byte comparison with a dump
 * at the first difference, and running shell commands with their output collected. The source and
 * build tree locations come from TEST_SOURCE_DIR and TEST_BINARY_DIR, which are defined when the
 * tests are built.
 */
#include "support/test_support.h"

#include <sys/wait.h>
#include <algorithm>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iomanip>
#include <memory>
#include <random>
#include <sstream>
#include <stdexcept>

namespace test_support {

namespace fs = std::filesystem;

TempDir::TempDir() {
    std::random_device rd;
    // A random name may already exist; create_directory then returns false and another name is
    // tried, up to 100 times before an exception is thrown.
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path candidate = fs::temp_directory_path() / ("sws_test_" + std::to_string(rd()));
        std::error_code ec;
        if (fs::create_directory(candidate, ec)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

// The error_code overload keeps a failed removal from throwing out of a destructor.
TempDir::~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
}

// Keeps the caller's name pointer rather than a copy, so the name must outlive this object; any
// previous value is saved before the variable is changed.
ScopedEnvironment::ScopedEnvironment(const char* name, std::optional<std::string> value)
    : name_(name) {
    if (const char* old = std::getenv(name)) saved_ = old;
    if (value) {
        setenv(name, value->c_str(), 1);
    } else {
        unsetenv(name);
    }
}

// Restores the saved value, or removes the variable if it had none before.
ScopedEnvironment::~ScopedEnvironment() {
    if (saved_) {
        setenv(name_, saved_->c_str(), 1);
    } else {
        unsetenv(name_);
    }
}

fs::path source_dir() {
    return TEST_SOURCE_DIR;
}
fs::path binary_dir() {
    return TEST_BINARY_DIR;
}

fs::path corpus_dir() {
    // The variable wins even when its folder has no manifest; a candidate folder counts only if it
    // holds MANIFEST.tsv.
    if (const char* env = std::getenv("SHEETWELL_CORPUS")) return fs::path(env);
    for (const fs::path& candidate :
         {source_dir() / ".." / "shared" / "corpus", fs::path("/work/shared/corpus")})
        if (fs::is_regular_file(candidate / "MANIFEST.tsv")) return candidate;
    return {};
}

std::vector<std::uint8_t> read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const fs::path& path, std::span<const std::uint8_t> bytes) {
    // trunc drops the whole old contents, even when they are longer than the new bytes.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

void write_file(const fs::path& path, const std::string& bytes) {
    write_file(path, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

namespace {

std::string hex_window(std::span<const std::uint8_t> bytes, std::size_t from, std::size_t to) {
    std::ostringstream out;
    // Stops at the end of the bytes, so a window reaching past the end shows fewer values.
    for (std::size_t i = from; i < to && i < bytes.size(); ++i)
        out << std::hex << std::setw(2) << std::setfill('0') << static_cast<int>(bytes[i]) << ' ';
    return out.str();
}

}  // namespace

::testing::AssertionResult bytes_equal(std::span<const std::uint8_t> expected,
                                       std::span<const std::uint8_t> actual) {
    // at ends on the first differing offset, or on the shorter length when one side is a prefix of
    // the other.
    std::size_t n = std::min(expected.size(), actual.size());
    std::size_t at = 0;
    while (at < n && expected[at] == actual[at])
        ++at;
    if (at == n && expected.size() == actual.size()) return ::testing::AssertionSuccess();
    // The dump starts up to 8 bytes before the difference and ends 16 after it: a difference at
    // offset 20 shows bytes 12 through 35.
    std::size_t from = at >= 8 ? at - 8 : 0;
    return ::testing::AssertionFailure()
           << "bytes differ at offset " << at << " (expected " << expected.size() << " bytes, got "
           << actual.size() << ")\n  expected from " << from << ": "
           << hex_window(expected, from, at + 16) << "\n  actual   from " << from << ": "
           << hex_window(actual, from, at + 16);
}

// Any character that is not a hex digit is skipped, so pairs may be split by blanks; a lone final
// digit is dropped.
std::vector<std::uint8_t> hex_bytes(const std::string& hex) {
    std::vector<std::uint8_t> out;
    int high = -1;
    for (char c : hex) {
        int v;
        if (c >= '0' && c <= '9')
            v = c - '0';
        else if (c >= 'a' && c <= 'f')
            v = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            v = c - 'A' + 10;
        else
            continue;
        if (high < 0) {
            high = v;
        } else {
            // high holds the first digit of a pair; "3F", for example, gives 3*16+15 = 63.
            out.push_back(static_cast<std::uint8_t>(high * 16 + v));
            high = -1;
        }
    }
    return out;
}

CommandResult run_command(const std::string& command_line) {
    CommandResult result;
    // Standard error is redirected into the pipe so the output holds both streams.
    std::string full = command_line + " 2>&1";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(full.c_str(), "r"), pclose);
    // If popen fails, the result keeps exit code -1 and empty output.
    if (!pipe) return result;
    std::array<char, 4096> buffer;
    std::size_t n;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe.get())) > 0)
        result.output.append(buffer.data(), n);
    // release hands the stream to this pclose so the unique_ptr does not close it a second time;
    // pclose returns the wait status.
    int status = pclose(pipe.release());
    // A command ended by a signal reports -1.
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string shell_quote(const std::string& text) {
    std::string out = "'";
    // Each single quote closes the quoting, adds an escaped quote and reopens it, so it's becomes
    // 'it'\''s'.
    for (char c : text) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

std::string xls2dbf() {
    return shell_quote((binary_dir() / "src/cli/xls2dbf").string());
}

std::vector<std::string> names_in(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    // directory_iterator gives no particular order, so the names are sorted before being compared
    // as lists.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace test_support
