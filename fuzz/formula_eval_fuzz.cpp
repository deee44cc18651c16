// Fuzz target for formula evaluation: the input (UTF-8) is compiled against a small fixed
// workbook and evaluated for a cell of its first sheet, plain and as an array formula.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "formula_fuzz_book.h"
#include "platform/code_page.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TXLSWorkbook& book = formula_fuzz_book();
    IXLSCalculator& calculator = *book.EnsureCalculator();
    IXLSWorksheet& sheet = *book.Worksheets().Item(1);
    const std::u16string text =
        CodePage::utf8_to_utf16(std::string_view(reinterpret_cast<const char*>(data), size));
    calculator.Syntax = size % 2 ? FormulaSyntax::XlsxFile() : FormulaSyntax::Cells();
    std::size_t sink = 0;
    if (auto formula = calculator.Compile(text, sheet.SheetId())) {
        Variant result;
        sink += static_cast<std::size_t>(evaluate_formula(sheet, *formula, 2, 1, result));
        sink += static_cast<std::size_t>(result.kind());
    }
    if (auto array = calculator.CompileArray(text, sheet.SheetId(), {0, 6, 2, 6})) {
        Variant result;
        sink += static_cast<std::size_t>(evaluate_formula(sheet, *array, 0, 6, result));
        if (auto member = calculator.ArrayMember(0, 6)) {
            sheet.SetCellFormula(0, 6, std::move(array));
            sink += static_cast<std::size_t>(evaluate_formula(sheet, *member, 1, 6, result));
            sheet.CellStore().DeleteCell(0, 6);
        }
    }
    calculator.Syntax = FormulaSyntax::Cells();
    return sink == static_cast<std::size_t>(-1) ? 1 : 0;
}
