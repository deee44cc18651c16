// xls2dbf resave: the workbook model written back as a BIFF8 workbook, the working copy the
// interactive converter's sheet view shows.
#include <iostream>
#include <string>

#include "cli/commands.h"
#include "cli/formula_warnings.h"
#include "cli/workbook_input.h"
#include "platform/file_access.h"
#include "platform/output_path.h"
#include "workbook/result_codes.h"
#include "workbook/workbook_types.h"

namespace {

int run_resave(const CommandLine& cl) {
    const std::string& out = cl.positional[1];
    if (auto why = output_refusal(out, cl.positional[0])) {
        std::cerr << "xls2dbf resave: " << *why << "\n";
        return kExitUsage;
    }
    std::string error;
    auto file = PendingFile::create(out, error);
    if (!file) {
        std::cerr << "xls2dbf resave: " << error << "\n";
        return kExitFailed;
    }
    auto book = open_workbook(cl, "resave");
    if (!book) return kExitFailed;
    const int code = book->SaveAs(file_name_arg(file->written().string()), ffBIFF8);
    warn_about_formulas(*book, "resave");
    if (code != workbook_codes::kOk) {
        std::cerr << "xls2dbf resave: cannot write " << out << ": result " << code << " ("
                  << workbook_codes::result_text(code) << ")\n";
        return kExitFailed;
    }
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
        "WORKBOOK OUT.xls [--password PW]",
        "Writes the workbook as read into the workbook model back as a BIFF8 workbook.\n"
        "Sheets, cell values and formats are kept; rows past 65536 and columns past 256 are left\n"
        "out. Formula cells are written as their values (texts up to 255 characters).",
        {"WORKBOOK", "OUT.xls"},
        {{"--password", "PW", "password of an encrypted workbook"}},
        run_resave};
    return spec;
}
