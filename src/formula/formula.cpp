/*
 * Compiles formula text in two passes, the lexer filling the kept token buffer and the parser
 * building into the kept tree builder, and returns a new compiled formula that holds the built
 * tree.
 */
#include "formula/formula.h"

#include "formula/result_codes.h"

using namespace formula_codes;

std::unique_ptr<TXLSCompiledFormula> TXLSFormula::Compile(std::u16string_view text, int sheet_id,
                                                          const FormulaSyntax& syntax, int& code,
                                                          std::size_t& position) {
    position = 0;
    const TXLSLexer lexer(syntax.decimal_separator, syntax.list_separator);
    // A lexing failure returns at once with null; the parser never runs.
    code = lexer.Tokenize(text, tokens_, position);
    if (code != kOk) return nullptr;
    const CompileContext context{workbook_, sheet_id, syntax};
    int root = -1;
    code = parser_.Parse(tokens_, scratch_, context, position, root);
    if (code != kOk) return nullptr;
    auto formula = std::make_unique<TXLSCompiledFormula>();
    formula->tree = scratch_.Build(root);
    return formula;
}

std::unique_ptr<TXLSCompiledFormula> TXLSFormula::Compile(std::u16string_view text, int sheet_id,
                                                          const FormulaSyntax& syntax) {
    // This form drops the code and the position, leaving only the formula or null.
    int code = kOk;
    std::size_t position = 0;
    return Compile(text, sheet_id, syntax, code, position);
}
