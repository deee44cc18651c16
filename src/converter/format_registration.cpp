#include "converter/format_registration.h"

#include <memory>

#include "biff/biff_file_writer.h"
#include "biff/xls_reader.h"
#include "formula/calculator.h"
#include "formula/result_codes.h"
#include "workbook/workbook_formats.h"
#include "xlsx/result_codes.h"
#include "xlsx/xlsx_reader.h"

void register_workbook_formats() {
    WorkbookFormats& formats = workbook_formats();
    formats.biff_reader = [] { return std::make_unique<TXLSBiffFileReader>(); };
    formats.biff_writer = [] { return std::make_unique<BiffFileWriter>(); };
    formats.xlsx_reader = [] { return make_xlsx_file_reader(); };
    formats.calculator = [](TXLSWorkbook& workbook) { return make_calculator(workbook); };
    // Built again on every call, so that registering twice adds nothing twice.
    ResultCodeDescriptions& descriptions = result_code_descriptions();
    descriptions.clear();
    descriptions.push_back(&xlsx_codes::describe);
    descriptions.push_back(&formula_codes::describe);
}
