// xls2dbf csv: the used range of one sheet as comma- or tab-separated text.
#include <iostream>

#include "cli/commands.h"
#include "cli/formula_warnings.h"
#include "cli/workbook_input.h"
#include "platform/output_path.h"
#include "workbook/result_codes.h"
#include "workbook/workbook_types.h"
#include "workbook/worksheet.h"

namespace {

int run_csv(const CommandLine& cl) {
    // The text goes to a temporary file beside OUT, renamed into place only when all of it is
    // written.
    if (auto why = output_refusal(cl.positional[1], cl.positional[0])) {
        std::cerr << "xls2dbf csv: " << *why << "\n";
        return kExitUsage;
    }
    auto book = open_workbook(cl, "csv");
    if (!book) return kExitFailed;
    IXLSWorksheet* sheet = chosen_sheet(*book, cl, "csv");
    if (!sheet) return kExitFailed;
    bool tab = cl.has("--tab");
    int format =
        cl.has("--unicode") ? (tab ? ffTabTextUnicode : ffCSVUnicode) : (tab ? ffTabText : ffCSV);
    const int code = sheet->SaveAs(file_name_arg(cl.positional[1]), format);
    warn_about_formulas(*book, "csv");
    if (code != workbook_codes::kOk) {
        std::cerr << "xls2dbf csv: cannot write " << cl.positional[1] << "\n";
        return kExitFailed;
    }
    exit_without_teardown(kExitOk);  // the text file is closed
}

}  // namespace

const CommandSpec& csv_command() {
    static const CommandSpec spec{
        "csv",
        "WORKBOOK OUT [--sheet NAME] [--tab] [--unicode] [--password PW]",
        "Writes the used range of a sheet as comma- or tab-separated text.\n"
        "The active sheet unless --sheet names another; ANSI text in the code page of --codepage,\n"
        "or UTF-16 with a byte-order mark.",
        {"WORKBOOK", "OUT"},
        {{"--sheet", "NAME", "the sheet to write (default: the active sheet)"},
         {"--tab", "", "separate fields with tabs instead of commas"},
         {"--unicode", "", "write UTF-16 with a byte-order mark instead of ANSI text"},
         {"--password", "PW", "password of an encrypted workbook"}},
        run_csv};
    return spec;
}
