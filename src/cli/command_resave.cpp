// xls2dbf resave: the workbook model written back as a BIFF8 workbook, the working copy the
// interactive converter's sheet view shows.
#include <iostream>
#include <limits>
#include <optional>
#include <string>

#include "cli/commands.h"
#include "cli/formula_warnings.h"
#include "cli/output_options.h"
#include "cli/workbook_input.h"
#include "platform/descriptor_output.h"
#include "platform/file_access.h"
#include "workbook/result_codes.h"
#include "workbook/workbook_types.h"

namespace {

// OUT is prepared before the workbook is opened, so a bad --max-output or a refused output path
// ends with prepare_output's exit code before any reading starts; positional[0] is WORKBOOK and
// positional[1] is OUT.
int run_resave(const CommandLine& cl) {
    const std::string& out = cl.positional[1];
    std::optional<std::uint64_t> max_output;
    int exit_code = kExitFailed;
    auto file = prepare_output(cl, "resave", max_output, exit_code);
    if (!file) return exit_code;
    auto book = open_workbook(cl, "resave");
    if (!book) return kExitFailed;
    // The writer builds the whole file in memory and hands it over in one piece: one that does
    // not fit is refused before a byte of it is written.
    const std::optional<OutputRoom> room = output_room(*file, max_output);
    // Without a room, the cap is the largest uint64.
    DescriptorOutput bytes(file->descriptor(),
                           room ? room->bytes : std::numeric_limits<std::uint64_t>::max());
    const int code = book->SaveAs(bytes, ffBIFF8);
    // Called after SaveAs, whose writing of formula cells as their values is where those formulas
    // are evaluated.
    warn_about_formulas(*book, "resave");
    // finish comes before the checks so that the over-limit and write-error state cover the whole
    // file.
    bytes.finish();
    // Checks run in this order: over the limit, then a failed write, then the writer's own result
    // code. OUT is replaced by commit only when all three pass.
    if (bytes.buffer().over_limit()) {
        std::cerr << "xls2dbf resave: the workbook would take more than " << room->limit
                  << "; nothing was written\n";
        return kExitFailed;
    }
    if (bytes.buffer().write_error() != 0) {
        std::cerr << "xls2dbf resave: cannot write " << out << ": "
                  << system_reason(bytes.buffer().write_error()) << "\n";
        return kExitFailed;
    }
    if (code != workbook_codes::kOk) {
        std::cerr << "xls2dbf resave: cannot write " << out << ": result " << code << " ("
                  << workbook_codes::result_text(code) << ")\n";
        return kExitFailed;
    }
    std::string error;
    // commit puts the finished file in place of OUT; any failure before this point leaves OUT as
    // it was.
    if (!file->commit(error)) {
        std::cerr << "xls2dbf resave: " << error << "\n";
        return kExitFailed;
    }
    return kExitOk;
}

}  // namespace

const CommandSpec& resave_command() {
    static const CommandSpec spec{
        "resave",
        "WORKBOOK OUT.xls [--password PW] [--max-output SIZE] [--strict]",
        "Writes the workbook as read into the workbook model back as a BIFF8 workbook.\n"
        "Sheets, cell values and formats are kept; rows past 65536 and columns past 256 are left\n"
        "out. Formula cells are written as their values (texts up to 255 characters). OUT is\n"
        "replaced only when the whole workbook is written; OUT - (or a pipe) gets it in one piece.",
        {"WORKBOOK", "OUT.xls"},
        {{"--password", "PW", "password of an encrypted workbook"},
         kMaxOutputOption,
         kStrictOption},
        run_resave};
    return spec;
}
