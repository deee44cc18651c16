// xls2dbf eval: one formula text compiled and evaluated against a workbook, its value printed as
// the converter would write it (or why it has none).
#include <iostream>
#include <string>

#include "cli/commands.h"
#include "cli/formula_warnings.h"
#include "cli/workbook_input.h"
#include "formula/calculator.h"
#include "formula/result_codes.h"
#include "platform/code_page.h"
#include "platform/variant_text.h"
#include "workbook/cell_value.h"
#include "workbook/result_codes.h"
#include "workbook/worksheet.h"

namespace {

// The engine's own words first: -1 means something else to the model.
std::string code_text(int code) {
    // Codes the formula engine does not describe give an empty text and fall back to the workbook
    // model's wording.
    const std::string_view own = formula_codes::describe(code);
    return own.empty() ? workbook_codes::result_text(code) : std::string(own);
}

// The flow is: open the workbook, choose the sheet, get the formula engine, compile the text,
// evaluate it, then print the value or the reason it has none.
int run_eval(const CommandLine& cl) {
    auto book = open_workbook(cl, "eval");
    if (!book) return kExitFailed;
    IXLSWorksheet* sheet = chosen_sheet(*book, cl, "eval");
    if (!sheet) return kExitFailed;
    // A null result means the workbook's calculator is not a TXLSCalculator, and without one
    // nothing can be compiled.
    auto* calculator = dynamic_cast<TXLSCalculator*>(book->EnsureCalculator());
    if (!calculator) {
        std::cerr << "xls2dbf eval: no formula engine\n";
        return kExitFailed;
    }
    std::u16string text = CodePage::utf8_to_utf16(cl.positional[1]);
    // The leading "=" is stripped before compiling but remembered, so a reported position still
    // counts from the text as typed.
    const bool equals_sign = !text.empty() && text.front() == u'=';
    if (equals_sign) text.erase(0, 1);
    // The syntax of texts typed into cells first, then that of the formulas in .xlsx files.
    int code = formula_codes::kOk;
    // Only the first failed attempt is kept, so when both syntaxes fail, the code and position
    // reported are those of the cell syntax.
    std::size_t position = 0;
    std::unique_ptr<TXLSCompiledFormula> formula;
    for (const FormulaSyntax& syntax : {FormulaSyntax::Cells(), FormulaSyntax::XlsxFile()}) {
        int attempt = formula_codes::kOk;
        std::size_t at = 0;
        formula = calculator->Formula().Compile(text, sheet->SheetId(), syntax, attempt, at);
        if (formula) break;
        if (code == formula_codes::kOk) {
            code = attempt;
            position = at;
        }
    }
    if (!formula) {
        std::cerr << "xls2dbf eval: the formula does not compile: result " << code << " ("
                  << code_text(code) << ") ";
        // Gives a 1-based character number, adding one for a stripped "="; for example "=1+*2"
        // compiles "1+*2", fails at index 2, and reports character 4, the "*".
        if (position >= text.size()) {
            std::cerr << "at its end\n";
        } else {
            std::cerr << "at character " << position + 1 + (equals_sign ? 1 : 0) << "\n";
        }
        return kExitFailed;
    }
    Variant value;
    // Evaluation uses row 0 and column 0, which places the formula in cell A1 as the help text
    // says.
    code = evaluate_formula(*sheet, *formula, 0, 0, value);
    // Formula warnings are printed before the result is checked, so a failed evaluation shows them
    // too.
    warn_about_formulas(*book, "eval");
    if (code != formula_codes::kOk) {
        std::cerr << "xls2dbf eval: result " << code << " (" << code_text(code) << ")\n";
        return kExitFailed;
    }
    std::cout << CodePage::utf16_to_utf8(VariantText(value)) << "\n";
    exit_without_teardown(kExitOk);
}

}  // namespace

const CommandSpec& eval_command() {
    static const CommandSpec spec{
        "eval",
        "WORKBOOK FORMULA [--sheet NAME] [--password PW] [--strict]",
        "Evaluates one formula against a workbook and prints its value.\n"
        "The formula (with or without its \"=\") is evaluated on the active sheet, or on the\n"
        "sheet named by --sheet, as if it stood in cell A1. Arguments may be separated by \";\"\n"
        "or \",\". The value is printed as a table would hold it; a formula without one prints\n"
        "its result code and meaning and exits with 1.",
        {"WORKBOOK", "FORMULA"},
        {{"--sheet", "NAME", "the sheet the formula stands on (default: the active sheet)"},
         {"--password", "PW", "password of an encrypted workbook"},
         kStrictOption},
        run_eval};
    return spec;
}
