#include "cli/workbook_input.h"

#include <cstdlib>
#include <iostream>

#include "converter/format_registration.h"
#include "platform/code_page.h"
#include "workbook/result_codes.h"
#include "workbook/sheet_list.h"

void exit_without_teardown(int code) {
    std::cout.flush();
    std::cerr.flush();
    std::_Exit(code);
}

std::u16string file_name_arg(const std::string& arg) {
    return CodePage::utf8_to_utf16(arg);
}

std::shared_ptr<TXLSWorkbook> open_workbook(const CommandLine& cl, const char* command) {
    register_workbook_formats();
    auto book = std::make_shared<TXLSWorkbook>();
    const std::string& path = cl.positional[0];
    std::u16string password = CodePage::utf8_to_utf16(cl.value("--password").value_or(""));
    int code = book->Open(file_name_arg(path), password);
    if (code != workbook_codes::kOk) {
        std::cerr << "xls2dbf " << command << ": cannot open " << path << ": result " << code
                  << " (" << workbook_codes::result_text(code) << ")\n";
        return nullptr;
    }
    return book;
}

IXLSWorksheet* chosen_sheet(TXLSWorkbook& book, const CommandLine& cl, const char* command) {
    IXLSWorkSheets& sheets = book.Worksheets();
    if (auto name = cl.value("--sheet")) {
        int index = sheets.IndexOfName(CodePage::utf8_to_utf16(*name));
        if (index < 1) {
            std::cerr << "xls2dbf " << command << ": the workbook has no sheet named '" << *name
                      << "'\n";
            return nullptr;
        }
        return sheets.Item(index);
    }
    IXLSWorksheet* sheet = sheets.ActiveSheet();
    if (!sheet) std::cerr << "xls2dbf " << command << ": the workbook has no sheets\n";
    return sheet;
}
