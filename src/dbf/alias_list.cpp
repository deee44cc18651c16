/*
 * Reads the alias file from the configuration folder once and keeps only the lines of its Alias
 * section, trimmed. Lookups and additions are then served from that list under one mutex. Lookups
 * compare names ignoring case in the ANSI code page and return the text after the first "=". Added
 * lines go to the end, so an earlier line with the same name keeps winning. reload rereads the
 * file outside the lock and swaps the result in.
 */
#include "dbf/alias_list.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/file_access.h"
#include "platform/regional_settings.h"
#include "platform/text_case.h"

namespace {

constexpr std::string_view kAliasFile = "quarry.cfg";
constexpr std::string_view kAliasSection = "Alias";
// The configuration file is a few lines; a larger one is read no further than this.
constexpr std::uint64_t kLargestFile = 1 << 20;

// Carriage returns are dropped only at the end, so CRLF lines compare like LF ones.
std::string_view trim_line(std::string_view line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
        line.remove_suffix(1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
        line.remove_prefix(1);
    return line;
}

// A missing or unreadable file has no aliases.
std::string read_alias_file() {
    std::vector<std::uint8_t> bytes;
    std::string error;
    // The error text is dropped: any read failure gives an empty text and so an empty list.
    if (!read_file(alias_file_path(), bytes, error, kLargestFile)) return {};
    return std::string(bytes.begin(), bytes.end());
}

bool name_matches(std::string_view line, std::string_view name) {
    // A line without "=" never matches. The name is the whole text before the first "=": section
    // lines are stored trimmed, lines from add as given.
    const std::size_t eq = line.find('=');
    return eq != std::string_view::npos &&
           ansi_equal_ignore_case(line.substr(0, eq), name, regional_settings().ansi_code_page);
}

}  // namespace

std::string alias_file_path() {
    const char* env = std::getenv("QUARRY_CONFIG_DIR");
    // An empty variable counts as unset, so folder is never empty on the next line.
    std::string folder = env && *env ? env : "/etc";
    if (folder.back() != '/') folder += '/';
    return folder + std::string(kAliasFile);
}

std::vector<std::string> alias_section_lines(std::string_view text) {
    std::vector<std::string> lines;
    bool inside = false;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = trim_line(text.substr(0, end));
        // A last line without a newline is taken whole and ends the loop.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        // Every header switches collecting: a name equal to Alias (inner blanks trimmed, so "[
        // alias ]" counts) turns it on, any other turns it off. Lines before the first header are
        // skipped.
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            inside = ansi_equal_ignore_case(trim_line(line.substr(1, line.size() - 2)),
                                            kAliasSection, regional_settings().ansi_code_page);
            continue;
        }
        if (!inside || line.empty() || line.front() == ';') continue;
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) {
            // Lines without "=" are kept as they stand.
            lines.emplace_back(line);
        } else {
            // Example: "  Data =  /srv/data " becomes "Data=/srv/data".
            std::string entry(trim_line(line.substr(0, eq)));
            entry += '=';
            entry += trim_line(line.substr(eq + 1));
            lines.push_back(std::move(entry));
        }
    }
    return lines;
}

AliasList::AliasList() : lines_(alias_section_lines(read_alias_file())) {}

AliasList& AliasList::instance() {
    static AliasList list;
    return list;
}

std::string AliasList::value(std::string_view name) const {
    std::lock_guard lock(mutex_);
    for (const std::string& line : lines_) {
        // The value is everything after the first "=", so it may itself contain "=".
        if (name_matches(line, name)) return line.substr(line.find('=') + 1);
    }
    return {};
}

void AliasList::add(std::string_view name, std::string_view value) {
    std::string line(name);
    line += '=';
    line += value;
    std::lock_guard lock(mutex_);
    lines_.push_back(std::move(line));
}

std::vector<std::string> AliasList::lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

void AliasList::reload() {
    // The file is read before taking the lock, so lookups are not held up by file access.
    auto fresh = alias_section_lines(read_alias_file());
    std::lock_guard lock(mutex_);
    lines_ = std::move(fresh);
}
