// xls2dbf: the converter's conversions and table tools without a window, for scripts and servers.
#include <exception>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/standard_output.h"
#include "platform/code_page.h"
#include "platform/huge_page_heap.h"
#include "platform/interrupt_cleanup.h"
#include "platform/regional_settings.h"
#include "xlsx/zip_archive.h"

namespace {

// These options are added to every command's own options just before its arguments are parsed.
const OptionSpec kCodePageOption{
    "--codepage", "N", "ANSI code page of tables, task files and text output (default 936)"};
const OptionSpec kHelpOption{"--help", "", "show this help"};
const OptionSpec kUnpackedLimitOption{
    "--unpacked-limit", "MB",
    "the most the parts of an .xlsx package may inflate to together (default 2048)"};

void print_overview(std::ostream& out) {
    out << "usage: xls2dbf COMMAND [ARGS] [--codepage N]\n"
           "       xls2dbf --version\n\n"
           "Converts spreadsheet workbooks (.xls, .xlsx) into dBASE/FoxPro tables.\n\n"
           "commands:\n";
    for (const auto& c : all_commands()) {
        std::string left = "  " + c.name;
        // Pads each command name to 12 columns and shows only the first line of its summary.
        left.resize(12, ' ');
        out << left << c.summary.substr(0, c.summary.find('\n')) << "\n";
    }
    out << "\nA WORKBOOK named - is read from standard input, an OUT named - goes to standard\n"
           "output, and -- ends the options. `xls2dbf COMMAND --help` describes one command.\n";
}

// The command the arguments name, run; its exit code.
int run_command_line(const std::vector<std::string>& args) {
    if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        print_overview(std::cout);
        // With no arguments the overview still goes to stdout but the exit code is 2; an explicit
        // request for help exits 0.
        return args.empty() ? kExitUsage : kExitOk;
    }
    if (args[0] == "--version") {
        std::cout << "xls2dbf " << PROJECT_VERSION << "\n";
        return kExitOk;
    }
    const CommandSpec* spec = nullptr;
    for (const auto& c : all_commands())
        if (c.name == args[0]) spec = &c;
    if (!spec) {
        std::cerr << "xls2dbf: unknown command '" << args[0] << "'\n";
        print_overview(std::cerr);
        return kExitUsage;
    }

    std::vector<std::string> rest(args.begin() + 1, args.end());
    if (!spec->subcommands.empty()) {
        // A command with subcommands given alone prints its help on stderr and exits 2; "task
        // --help" prints the same help on stdout and exits 0.
        if (rest.empty() || rest[0] == "--help") {
            (rest.empty() ? std::cerr : std::cout) << command_help(*spec);
            return rest.empty() ? kExitUsage : kExitOk;
        }
        const CommandSpec* sub = nullptr;
        for (const auto& c : spec->subcommands)
            if (c.name == spec->name + " " + rest[0]) sub = &c;
        if (!sub) {
            std::cerr << "xls2dbf " << spec->name << ": unknown action '" << rest[0] << "'\n"
                      << command_help(*spec);
            return kExitUsage;
        }
        spec = sub;
        rest.erase(rest.begin());
    }

    // Every command also takes --codepage and --help.
    CommandSpec full = *spec;
    full.options.push_back(kCodePageOption);
    full.options.push_back(kHelpOption);
    full.options.push_back(kUnpackedLimitOption);
    for (const auto& a : rest) {
        // Help is looked for before parsing, so --help works even when positionals are missing or
        // other options are wrong.
        if (a == kEndOfOptions) break;  // "--help" after it is a positional argument
        if (a == "--help") {
            std::cout << command_help(full);
            return kExitOk;
        }
    }
    std::string error;
    auto cl = parse_command_line(full, rest, error);
    if (!cl) {
        std::cerr << "xls2dbf " << spec->name << ": " << error << "\n" << command_help(full);
        return kExitUsage;
    }
    // The code page must be from 1 to 65535 and supported by CodePage; it then sets both the ANSI
    // and the OEM code page.
    if (auto cp = cl->value("--codepage")) {
        auto n = parse_count(*cp);
        if (!n || *n == 0 || *n > 65535) {
            std::cerr << "xls2dbf: --codepage needs a code page number, not '" << *cp << "'\n";
            return kExitUsage;
        }
        // An unknown code page would silently be read and written as Windows-1252.
        if (!CodePage::is_supported(static_cast<int>(*n))) {
            std::cerr << "xls2dbf: code page " << *n << " is not known on this system\n";
            return kExitUsage;
        }
        regional_settings().ansi_code_page = static_cast<int>(*n);
        regional_settings().oem_code_page = static_cast<int>(*n);
    }
    if (auto mb = cl->value("--unpacked-limit")) {
        auto n = parse_count(*mb);
        // The upper bound of 2^30 MB keeps the shift by 20 within 64 bits; for example, 2048
        // becomes 2048 << 20 = 2147483648 bytes.
        if (!n || *n == 0 || *n > (1LL << 30)) {
            std::cerr << "xls2dbf: --unpacked-limit needs a size in MB, not '" << *mb << "'\n";
            return kExitUsage;
        }
        inflate_budget() = static_cast<std::uint64_t>(*n) << 20;
    }
    // Exceptions that escape the command end with exit code 1 and their message instead of ending
    // the program.
    try {
        return spec->run(*cl);
    } catch (const std::bad_alloc&) {
        std::cerr << "xls2dbf " << spec->name << ": out of memory\n";
        return kExitFailed;
    } catch (const std::exception& e) {
        std::cerr << "xls2dbf " << spec->name << ": " << e.what() << "\n";
        return kExitFailed;
    }
}

}  // namespace

int main(int argc, char** argv) {
    restart_with_huge_page_heap(argv);
    // Temporary outputs and working folders go with an interrupted run.
    install_interrupt_cleanup();
    return flush_standard_output(run_command_line(std::vector<std::string>(argv + 1, argv + argc)));
}
