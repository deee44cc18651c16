// The manual page and the bash completion of xls2dbf against the program itself: the page names
// exactly the commands and options that --help names and renders without warnings, and the
// completion offers commands, options, dialects and the sheet names of a workbook.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

#include "support/test_support.h"

using test_support::run_command;
using test_support::shell_quote;
using test_support::xls2dbf;

namespace {

std::filesystem::path manual_page() {
    return test_support::source_dir() / "packaging" / "xls2dbf.1";
}

// Collects each distinct long option in a text. A match starts at "--" and a lowercase letter and
// runs through letters and hyphens, so "--max-output=10" gives "--max-output", while a bare "--"
// is not matched.
std::set<std::string> options_in(const std::string& text) {
    static const std::regex option("--[a-z][a-z-]*");
    std::set<std::string> found;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), option);
         it != std::sregex_iterator(); ++it)
        found.insert(it->str());
    return found;
}

// Runs "xls2dbf <words> --help", and with empty words that is the program's overview. A non-zero
// exit is reported, but the output is still returned so the caller's comparisons go on.
std::string help_of(const std::string& words) {
    auto r = run_command(xls2dbf() + " " + words + " --help");
    EXPECT_EQ(r.exit_code, 0) << words << "\n" << r.output;
    return r.output;
}

// What the completion function offers for a command line; the word under the cursor is the
// last one (possibly empty).
std::string complete(const std::string& words) {
    const auto script = test_support::source_dir() / "packaging" / "xls2dbf.bash-completion";
    const std::string program = (test_support::binary_dir() / "src/cli/xls2dbf").string();
    // The script is sourced in a new bash, COMP_WORDS gets the program path and then the words,
    // and COMP_CWORD points at the last word. _xls2dbf fills COMPREPLY, which is printed one entry
    // per line and sorted to fix the order. An empty COMPREPLY still prints a single newline,
    // which is why some cases expect "\n".
    const std::string line = "source " + shell_quote(script.string()) + "\nCOMP_WORDS=(" +
                             shell_quote(program) + " " + words +
                             ")\nCOMP_CWORD=$((${#COMP_WORDS[@]} - 1))\n_xls2dbf\n"
                             "printf '%s\\n' \"${COMPREPLY[@]}\" | sort";
    // Running from the source directory lets relative paths such as samples/sample.xlsx resolve
    // when sheet names are completed.
    auto r = run_command("cd " + shell_quote(test_support::source_dir().string()) + " && bash -c " +
                         shell_quote(line));
    EXPECT_EQ(r.exit_code, 0) << r.output;
    return r.output;
}

}  // namespace

TEST(ManualPage, NamesTheCommandsAndOptionsOfTheHelp) {
    const std::string overview = help_of("");
    std::set<std::string> commands;
    // Command names come from overview lines indented by exactly two spaces and followed by a
    // space, so "\n  convert ..." gives "convert".
    static const std::regex command_line("\n  ([a-z]+) ");
    for (auto it = std::sregex_iterator(overview.begin(), overview.end(), command_line);
         it != std::sregex_iterator(); ++it)
        commands.insert((*it)[1]);
    ASSERT_EQ(commands, (std::set<std::string>{"convert", "sheets", "csv", "resave", "dump", "eval",
                                               "task"}));

    // --version is seeded by hand, and the options gathered below merge in without duplicates.
    std::set<std::string> help_options = {"--version"};
    for (const auto& c : commands)
        help_options.merge(options_in(help_of(c)));
    for (const char* action : {"list", "show", "run"})
        help_options.merge(options_in(help_of(std::string("task ") + action)));

    auto bytes = test_support::read_file(manual_page());
    std::string page(bytes.begin(), bytes.end());
    // Roff writes a hyphen in an option as "\-", so these are turned back into "-" first;
    // otherwise "\-\-sheet" would never match the option pattern.
    page = std::regex_replace(page, std::regex(R"(\\-)"), "-");
    // Comment lines do not count.
    page = std::regex_replace(page, std::regex(R"((^|\n)\.\\"[^\n]*)"), "");
    // The sets must be equal, so the test fails on an option missing from the page and also on one
    // that no help text names.
    EXPECT_EQ(options_in(page), help_options);
    for (const auto& c : commands)
        EXPECT_NE(page.find(".B xls2dbf " + c), std::string::npos) << c;
    for (const char* action : {"task list", "task show", "task run"})
        EXPECT_NE(page.find(std::string(".B ") + action), std::string::npos) << action;
}

TEST(ManualPage, RendersWithoutWarnings) {
    if (run_command("command -v man >/dev/null").exit_code != 0) GTEST_SKIP() << "no man";
    const std::string page = shell_quote(manual_page().string());
    // The redirections send stderr into the captured output and drop stdout, so only man's
    // warnings are compared with "".
    auto warnings = run_command("MANWIDTH=80 man --warnings -l " + page + " 2>&1 >/dev/null");
    EXPECT_EQ(warnings.output, "");
    // col -b strips backspace overstriking, so the headings can be found as plain text.
    auto text = run_command("MANWIDTH=80 MAN_KEEP_FORMATTING=0 man -l " + page + " | col -b");
    EXPECT_EQ(text.exit_code, 0);
    for (const char* heading : {"SYNOPSIS", "COMMANDS", "OPTIONS", "EXIT STATUS", "EXAMPLES"})
        EXPECT_NE(text.output.find(heading), std::string::npos) << heading;
}

TEST(BashCompletion, OffersCommandsOptionsDialectsAndSheets) {
    if (run_command("command -v bash >/dev/null").exit_code != 0) GTEST_SKIP() << "no bash";
    struct Case {
        std::string words, offered;
    };
    // Each case pairs the typed words, the last being the word under the cursor, with the sorted
    // offers. An empty word '' after --sheet offers every sheet of the workbook.
    const Case cases[] = {
        {"c", "convert\ncsv\n"},
        {"task r", "run\n"},
        {"convert samples/sample.xlsx out.dbf --d", "--dialect\n"},
        {"dump t.dbf --", "--codepage\n--csv\n--help\n--limit\n--unpacked-limit\n"},
        {"sheets samples/sample.xls --j", "--json\n"},
        {"convert samples/sample.xlsx out.dbf --dialect db", "dbase3\ndbase4\n"},
        {"convert samples/sample.xlsx out.dbf --sheet ''", "名单\n说明\n"},
        {"convert samples/sample.xls --header --sheet 说", "说明\n"},
        {"task run job samples/sample.xlsx --sheet 名", "名单\n"},
        {"convert samples/sample.xlsx out.dbf --csv notes.csv --sheet 名", "名单\n"},
        {"csv samples/sample.xlsx out.csv --s", "--sheet\n--strict\n"},
        {"convert samples/sample.xlsx out.dbf --max-output ''", "\n"},
        {"convert --strict samples/sample.xlsx out.dbf --sheet 说", "说明\n"},
        {"sheets -- --", "\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(complete(c.words), c.offered) << c.words;
}
