// Command-line parsing for xls2dbf: each command declares its positional arguments and options,
// and one parser checks a command line against that declaration.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct OptionSpec {
    std::string name;        // "--sheet"
    std::string value_name;  // "NAME"; empty for a flag
    std::string help;
};

struct CommandLine;

struct CommandSpec {
    std::string name;   // "dump"
    std::string usage;  // "TABLE.dbf [--limit N]"
    std::string summary;
    std::vector<std::string> positional;  // names of the required positional arguments
    std::vector<OptionSpec> options;
    int (*run)(const CommandLine&);
    // A command made of subcommands ("task list", "task run") has no run of its own: the word
    // after its name picks one of these, whose names are the command's name, a blank and the word.
    std::vector<CommandSpec> subcommands = {};
};

struct CommandLine {
    const CommandSpec* spec = nullptr;
    std::vector<std::string> positional;
    std::map<std::string, std::string> options;  // flags map to ""

    bool has(const std::string& name) const { return options.count(name) != 0; }
    std::optional<std::string> value(const std::string& name) const;
};

// Exit codes of every command.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// Ends the options: every argument after it is positional ("-1+2", "--odd-name.xlsx").
inline constexpr std::string_view kEndOfOptions = "--";

// Parses the arguments after the command name; on a usage error returns nothing and sets `error`.
std::optional<CommandLine> parse_command_line(const CommandSpec& spec,
                                              const std::vector<std::string>& args,
                                              std::string& error);

// The help text of one command.
std::string command_help(const CommandSpec& spec);

// A non-negative integer option value, or nothing when it is not one.
std::optional<long long> parse_count(const std::string& text);
