// xls2dbf csv: the used range of one sheet as comma- or tab-separated text.
#include <iostream>
#include <optional>
#include <string>

#include "cli/commands.h"
#include "cli/formula_warnings.h"
#include "cli/output_options.h"
#include "cli/sheet_text.h"
#include "cli/workbook_input.h"
#include "platform/file_access.h"
#include "workbook/workbook_types.h"
#include "workbook/worksheet.h"

namespace {

// The steps run in a fixed order: OUT's pending file is made before the workbook is opened, so an
// output that cannot be made stops the command before any reading. Each failure returns at once,
// leaving OUT as it was.
int run_csv(const CommandLine& cl) {
    // Stays a failure until the commit succeeds; only then is it set to success.
    int code = kExitFailed;
    {
        // The text goes to a temporary file beside OUT, renamed into place only when all of it
        // is written; a stream gets it as it comes.
        std::optional<std::uint64_t> max_output;
        // When no output can be made, prepare_output leaves the exit code to return in `code`.
        auto output = prepare_output(cl, "csv", max_output, code);
        if (!output) return code;
        auto book = open_workbook(cl, "csv");
        if (!book) return kExitFailed;
        IXLSWorksheet* sheet = chosen_sheet(*book, cl, "csv");
        if (!sheet) return kExitFailed;
        const bool tab = cl.has("--tab");
        // The two flags choose among four formats; for example --tab with --unicode gives
        // ffTabTextUnicode, and neither flag gives ffCSV.
        const int format = cl.has("--unicode") ? (tab ? ffTabTextUnicode : ffCSVUnicode)
                                               : (tab ? ffTabText : ffCSV);
        const bool written = write_sheet_text(
            *sheet, format, *output, output_room(*output, max_output), "csv", cl.positional[1]);
        // Formula warnings are printed even when the write failed, before the failure return.
        warn_about_formulas(*book, "csv");
        if (!written) return kExitFailed;
        std::string error;
        // Only the commit replaces OUT; a failure here leaves the old OUT in place.
        if (!output->commit(error)) {
            std::cerr << "xls2dbf csv: " << error << "\n";
            return kExitFailed;
        }
        code = kExitOk;
    }
    // The inner block has ended by this point, so the pending output and the workbook are already
    // destroyed when the process exits.
    exit_without_teardown(code);  // the text is in place
}

}  // namespace

const CommandSpec& csv_command() {
    static const CommandSpec spec{
        "csv",
        "WORKBOOK OUT [--sheet NAME] [--tab] [--unicode] [--password PW]\n"
        "                   [--max-output SIZE] [--strict]",
        "Writes the used range of a sheet as comma- or tab-separated text.\n"
        "The active sheet unless --sheet names another; ANSI text in the code page of --codepage,\n"
        "or UTF-16 with a byte-order mark. OUT is replaced only when all of the text is written;\n"
        "OUT - (or a pipe, /dev/stdout) gets the text as it is written.",
        {"WORKBOOK", "OUT"},
        {{"--sheet", "NAME", "the sheet to write (default: the active sheet)"},
         {"--tab", "", "separate fields with tabs instead of commas"},
         {"--unicode", "", "write UTF-16 with a byte-order mark instead of ANSI text"},
         {"--password", "PW", "password of an encrypted workbook"},
         kMaxOutputOption,
         kStrictOption},
        run_csv};
    return spec;
}
