// xls2dbf sheets: one line per sheet — index, name, visibility, used range, active mark.
#include <iostream>

#include "cli/commands.h"
#include "cli/workbook_input.h"
#include "platform/code_page.h"
#include "workbook/range.h"
#include "workbook/sheet_list.h"

namespace {

const char* visibility_text(int visible) {
    switch (visible) {
        case 1:
            return "hidden";
        case 2:
            return "veryhidden";
        default:
            return "visible";
    }
}

int run_sheets(const CommandLine& cl) {
    auto book = open_workbook(cl, "sheets");
    if (!book) return kExitFailed;
    IXLSWorkSheets& sheets = book->Worksheets();
    for (int i = 1; i <= sheets.Count(); ++i) {
        IXLSWorksheet* sheet = sheets.Item(i);
        std::u16string used = sheet->UsedRange()->Address();
        if (used.find(u':') == std::u16string::npos) used += u":" + used;
        std::cout << i << '\t' << CodePage::utf16_to_utf8(sheet->Name()) << '\t'
                  << visibility_text(sheet->Visible()) << '\t' << CodePage::utf16_to_utf8(used)
                  << '\t' << (sheet == sheets.ActiveSheet() ? "active" : "-") << '\n';
    }
    exit_without_teardown(kExitOk);
}

}  // namespace

const CommandSpec& sheets_command() {
    static const CommandSpec spec{
        "sheets",
        "WORKBOOK [--password PW]",
        "Lists the sheets of a workbook.\n"
        "One line per sheet, tab-separated: index, name, visible|hidden|veryhidden, used range\n"
        "(A1:J41), active|-.",
        {"WORKBOOK"},
        {{"--password", "PW", "password of an encrypted workbook"}},
        run_sheets};
    return spec;
}
