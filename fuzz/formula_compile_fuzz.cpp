// Fuzz target for the formula compiler: the input (UTF-8) is compiled in the syntax of cells and
// in that of .xlsx files against a small workbook, and every tree that compiles is written back
// as text, which must compile again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "formula_fuzz_book.h"
#include "platform/code_page.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TXLSWorkbook& book = formula_fuzz_book();
    auto& calculator = static_cast<TXLSCalculator&>(*book.EnsureCalculator());
    const std::u16string text =
        CodePage::utf8_to_utf16(std::string_view(reinterpret_cast<const char*>(data), size));
    const int sheet_id = book.Worksheets().Item(1)->SheetId();
    for (const FormulaSyntax& syntax : {FormulaSyntax::Cells(), FormulaSyntax::XlsxFile()}) {
        auto formula = calculator.Formula().Compile(text, sheet_id, syntax);
        if (!formula) continue;
        std::u16string rendered;
        if (calculator.Formula().RenderText(*formula, 0, 0, syntax, rendered) != 1) continue;
        if (!calculator.Formula().Compile(rendered, sheet_id, syntax)) std::abort();
    }
    return 0;
}
