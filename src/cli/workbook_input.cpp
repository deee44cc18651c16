#include "cli/workbook_input.h"

#include <cctype>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>

#include "converter/format_registration.h"
#include "converter/workbook_opening.h"
#include "platform/code_page.h"
#include "platform/file_access.h"
#include "workbook/result_codes.h"
#include "workbook/sheet_list.h"
#include "xlsx/result_codes.h"

void exit_without_teardown(int code) {
    std::cout.flush();
    std::cerr.flush();
    std::_Exit(code);
}

namespace {

// The readers say "out of memory" in their own words and case.
bool says_out_of_memory(std::string_view detail) {
    std::string lower(detail);
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower.find("out of memory") != std::string::npos;
}

}  // namespace

std::u16string file_name_arg(const std::string& arg) {
    return CodePage::utf8_to_utf16(arg);
}

std::shared_ptr<TXLSWorkbook> open_workbook(const CommandLine& cl, const char* command) {
    register_workbook_formats();
    const std::string& path = cl.positional[0];
    // A missing file or a folder is said as such, not as a file no reader takes.
    std::string error;
    if (!ReadOnlyFile::open(path, error)) {
        std::cerr << "xls2dbf " << command << ": " << error << "\n";
        return nullptr;
    }
    std::u16string password = CodePage::utf8_to_utf16(cl.value("--password").value_or(""));
    OpenedWorkbook opened = open_workbook_file(file_name_arg(path), std::move(password), {});
    if (opened.outcome == OpenOutcome::opened) return opened.workbook;
    std::cerr << "xls2dbf " << command << ": cannot open " << path << ": ";
    if (opened.outcome == OpenOutcome::unsupported_encryption) {
        std::cerr << "it is encrypted with "
                  << CodePage::utf16_to_utf8(encryption_name(opened.encryption))
                  << ", which is not supported\n";
    } else if (says_out_of_memory(opened.detail)) {
        // The result code's own text would blame the file.
        std::cerr << "out of memory\n";
    } else {
        std::cerr << "result " << opened.result << " ("
                  << workbook_codes::result_text(opened.result) << ")";
        if (!opened.detail.empty()) std::cerr << ": " << opened.detail;
        if (opened.result == xlsx_codes::kPackageTooLarge)
            std::cerr << "; --unpacked-limit raises the limit";
        if (opened.outcome == OpenOutcome::no_password) std::cerr << "; give it with --password";
        std::cerr << "\n";
    }
    return nullptr;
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
