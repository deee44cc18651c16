#include "converter/format_registration.h"

#include <memory>

#include "biff/biff_file_writer.h"
#include "biff/result_codes.h"
#include "biff/token_encoder.h"
#include "biff/xls_reader.h"
#include "formula/calculator.h"
#include "formula/result_codes.h"
#include "platform/result_codes.h"
#include "textexport/result_codes.h"
#include "workbook/workbook_formats.h"
#include "xlsx/result_codes.h"
#include "xlsx/xlsx_reader.h"

void register_workbook_formats() {
    WorkbookFormats& formats = workbook_formats();
    formats.biff_reader = [] { return std::make_unique<TXLSBiffFileReader>(); };
    formats.biff_writer = [] {
        return std::make_unique<BiffFileWriter>(std::make_unique<FormulaTokenEncoder>());
    };
    formats.xlsx_reader = [] { return make_xlsx_file_reader(); };
    formats.calculator = [](TXLSWorkbook& workbook) { return make_calculator(workbook); };
    // The texts of every layer's result codes; built again on every call, so that registering
    // twice adds nothing twice. The model's own codes are described before these.
    result_code_descriptions() = {&biff_codes::describe, &xlsx_codes::describe,
                                  &formula_codes::describe, &textexport_codes::describe,
                                  &platform_codes::describe};
}
