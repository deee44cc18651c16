// The alias list of the DBF datasets: one process-wide list of name=directory lines, read once
// from the section "Alias" of "quarry.cfg" in the configuration folder ($QUARRY_CONFIG_DIR, else
// /etc). A missing file or section gives an empty list; datasets add a line for every plain
// directory they are pointed at.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

class AliasList {
public:
    // The list, read from the configuration file on first use.
    static AliasList& instance();

    // The value of the first line whose name equals the given one ignoring case; empty when no
    // line has that name.
    std::string value(std::string_view name) const;
    // Adds the line name=value at the end.
    void add(std::string_view name, std::string_view value);
    std::vector<std::string> lines() const;
    // Reads the configuration file again and drops every added line; for tests, which point the
    // configuration folder elsewhere.
    void reload();

private:
    AliasList();
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

// The configuration file: the folder, a "/" when it lacks one, then "quarry.cfg".
std::string alias_file_path();
// The lines of the "Alias" section (section names compared ignoring case) of an INI-style text:
// each line from "[Alias]" up to the next "[...]" line that is neither empty nor a ";" comment,
// blanks around the name and the value removed.
std::vector<std::string> alias_section_lines(std::string_view text);
