// xls2dbf task: the tasks that taskwell saved in the suite's data folder, listed, shown and run.
// A run is the import run of the window: one record per row from the start row to the end row,
// the fields and columns of the task's mapping, into a new table that replaces OUT when the run
// ends. Ctrl-C or SIGTERM stops it after the current row, as the window's stop button does; the
// summary says so.
#include <signal.h>

#include <atomic>
#include <iostream>
#include <string>

#include "batch/common_lib.h"
#include "batch/config_lib.h"
#include "batch/import_run.h"
#include "cli/commands.h"
#include "cli/progress_bar.h"
#include "converter/format_registration.h"
#include "platform/code_page.h"
#include "platform/regional_settings.h"
#include "platform/text_case.h"
#include "workbook/workbook_types.h"

namespace {

// A run stopped before its end: the table holds the rows imported until then.
constexpr int kExitStopped = 3;

// The signals that stop a run, and what they did before it began.
constexpr int kStopSignals[] = {SIGINT, SIGTERM};
struct sigaction previous_actions[2];

// The run a signal stops; set while a run goes on.
std::atomic<ImportRun*> interrupted_run{nullptr};

extern "C" void stop_on_signal(int) {
    // A lock-free atomic store and sigaction, both safe in a signal handler.
    if (ImportRun* run = interrupted_run.load()) run->stop();
    // A second signal does what it did before: ends the program, its new table removed.
    for (std::size_t i = 0; i < 2; ++i)
        sigaction(kStopSignals[i], &previous_actions[i], nullptr);
}

// Makes Ctrl-C and SIGTERM stop the run for its lifetime.
class SignalsStopRun {
public:
    explicit SignalsStopRun(ImportRun& run) {
        interrupted_run.store(&run);
        struct sigaction action {};
        action.sa_handler = stop_on_signal;
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        for (int s : kStopSignals)
            sigaddset(&action.sa_mask, s);
        for (std::size_t i = 0; i < 2; ++i)
            sigaction(kStopSignals[i], nullptr, &previous_actions[i]);
        for (std::size_t i = 0; i < 2; ++i)
            if (previous_actions[i].sa_handler != SIG_IGN)
                sigaction(kStopSignals[i], &action, nullptr);
    }
    ~SignalsStopRun() {
        for (std::size_t i = 0; i < 2; ++i)
            sigaction(kStopSignals[i], &previous_actions[i], nullptr);
        interrupted_run.store(nullptr);
    }
    SignalsStopRun(const SignalsStopRun&) = delete;
    SignalsStopRun& operator=(const SignalsStopRun&) = delete;
};

// The progress of a run on the terminal's bar: the row under way and the percentage.
class TerminalEvents final : public ImportEvents {
public:
    void row_started(int row) override { row_ = row; }
    void progress(int percent) override { bar_.show("row " + std::to_string(row_), percent); }
    void clear() { bar_.clear(); }

private:
    ProgressBar bar_;
    int row_ = 0;
};

// The task file a NAME given on the command line names: NAME itself when it ends in ".tsk" (in
// any letter case), else NAME + ".tsk".
std::string task_file_name(const std::string& name) {
    const std::string_view extension = kTaskExtension;
    const bool has_extension =
        name.size() >= extension.size() &&
        ascii_equal_ignore_case(std::string_view(name).substr(name.size() - extension.size()),
                                extension);
    return has_extension ? name : name + std::string(extension);
}

// Text of the ANSI code page for the terminal.
std::string terminal_text(std::string_view ansi) {
    return message_text(ansi);
}

// Messages may hold CR LF line breaks; the terminal wants LF.
std::string terminal_lines(std::u16string_view text) {
    std::string out = CodePage::utf16_to_utf8(text);
    for (std::size_t at = out.find("\r\n"); at != std::string::npos; at = out.find("\r\n", at))
        out.erase(at, 1);
    return out;
}

std::optional<int> row_option(const CommandLine& cl, const std::string& name, int fallback,
                              int lowest) {
    const auto text = cl.value(name);
    if (!text) return fallback;
    const auto n = parse_count(*text);
    if (!n || *n < lowest || *n > MaxRow + 1LL) return std::nullopt;
    return static_cast<int>(*n);
}

int usage_error(const CommandLine& cl, const std::string& text) {
    std::cerr << "xls2dbf " << cl.spec->name << ": " << text << "\n" << command_help(*cl.spec);
    return kExitUsage;
}

int run_list(const CommandLine&) {
    for (const std::string& name : LoadTaskList())
        std::cout << name << "\n";
    return kExitOk;
}

int run_show(const CommandLine& cl) {
    LoadTask(task_file_name(cl.positional[0]));
    for (const RecTaskwell& entry : FieldMap) {
        std::cout << entry.ColNo << '\t' << BoolToYesNo(entry.Import) << '\t'
                  << terminal_text(entry.FieldName) << '\t' << terminal_text(entry.FieldType)
                  << '\t' << terminal_text(entry.Width) << '\t' << terminal_text(entry.Decimals)
                  << '\t' << terminal_text(entry.ExcelCol) << "\n";
    }
    return kExitOk;
}

int run_run(const CommandLine& cl) {
    const auto start_row = row_option(cl, "--start-row", 2, 1);
    if (!start_row) return usage_error(cl, "--start-row needs a row from 1 to 1048576");
    const auto end_row = row_option(cl, "--end-row", 0, 0);
    if (!end_row) return usage_error(cl, "--end-row needs a row from 0 to 1048576");
    if (*end_row != 0 && *end_row < *start_row)
        return usage_error(cl, "--end-row may not lie above --start-row");

    LoadTask(task_file_name(cl.positional[0]));
    register_workbook_formats();
    ImportSettings settings;
    settings.excel_file = cl.positional[1];
    settings.dbf_file = cl.positional[2];
    settings.sheet_name = CodePage::utf8_to_utf16(cl.value("--sheet").value_or(""));
    settings.start_row = *start_row;
    settings.end_row = *end_row;
    settings.password = CodePage::utf8_to_utf16(cl.value("--password").value_or(""));
    ImportRun run(settings, FieldMap);
    TerminalEvents events;
    ImportResult result;
    {
        SignalsStopRun signals(run);
        result = run.run(events);
    }
    events.clear();
    if (result.outcome == ImportOutcome::failed) {
        std::cerr << "xls2dbf task run: " << terminal_lines(result.message) << "\n";
        return kExitFailed;
    }
    std::cout << terminal_lines(result.message) << "\n";
    return result.outcome == ImportOutcome::stopped ? kExitStopped : kExitOk;
}

}  // namespace

const CommandSpec& task_command() {
    static const CommandSpec spec{
        "task",
        "list | show NAME | run NAME WORKBOOK OUT.dbf [--sheet NAME] [--start-row N] [--end-row N]",
        "Lists, shows and runs the conversion tasks that taskwell saved.\n"
        "They live in the Task folder of the suite's data folder: $SHEETWELL_DATA_DIR when set,\n"
        "else ~/.local/share/sheetwell ($XDG_DATA_HOME/sheetwell); programs run from their build\n"
        "tree use its top folder. `xls2dbf task ACTION --help` describes each action.",
        {},
        {},
        nullptr,
        {
            {"task list",
             "",
             "Prints the names of the saved tasks, one per line.",
             {},
             {},
             run_list},
            {"task show",
             "NAME",
             "Prints the field mapping of task NAME (with or without .tsk), one line per Excel\n"
             "column, tab-separated: column number, imported (Y/N), field name, type, width,\n"
             "decimals, heading.",
             {"NAME"},
             {},
             run_show},
            {"task run",
             "NAME WORKBOOK OUT.dbf [--sheet NAME] [--start-row N] [--end-row N] [--password PW]",
             "Runs task NAME (with or without .tsk) on a sheet of WORKBOOK into a new dBASE table\n"
             "OUT.dbf: one record per row, the fields and columns of the task. The table is built\n"
             "beside OUT and replaces it when the run ends; until then OUT stays as it was, and a\n"
             "second run on the same table is refused. Ctrl-C or SIGTERM stops after the current\n"
             "row; the table then holds the rows so far. A run that fails before its first row, "
             "or\n"
             "is killed, leaves OUT as it was. Messages are in Chinese.\n"
             "Exit codes: 0 done, 1 the run failed (records before the failure replace OUT), 2\n"
             "bad arguments, 3 stopped (the rows before the stop replace OUT).",
             {"NAME", "WORKBOOK", "OUT.dbf"},
             {{"--sheet", "NAME", "the sheet to read (default: the active sheet)"},
              {"--start-row", "N", "the first row to import (default 2)"},
              {"--end-row", "N", "the last row to import (default 0: the last row of the sheet)"},
              {"--password", "PW", "password of an encrypted workbook"}},
             run_run},
        }};
    return spec;
}
