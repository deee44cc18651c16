// The formula compiler (TXLSFormula): formula texts compiled into syntax trees on a workbook,
// with its two separators, and trees written back as text (RenderText).
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "formula/compiled_formula.h"
#include "formula/lexer.h"
#include "formula/parser.h"
#include "formula/syntax_tree.h"

class TXLSWorkbook;

class TXLSFormula {
public:
    explicit TXLSFormula(TXLSWorkbook& workbook) : workbook_(workbook) {}

    // Compiles a formula text (without its "=") for the sheet with `sheet_id` in `syntax`:
    // the compiled formula, or nothing when the text does not compile, with the reason in
    // `code` and where in the text in `position`. Never throws except on exhausted memory.
    std::unique_ptr<TXLSCompiledFormula> Compile(std::u16string_view text, int sheet_id,
                                                 const FormulaSyntax& syntax, int& code,
                                                 std::size_t& position);
    std::unique_ptr<TXLSCompiledFormula> Compile(std::u16string_view text, int sheet_id,
                                                 const FormulaSyntax& syntax);

    // The text of a formula (without "="), its references placed for the cell at 0-based
    // (row, col) and numbers, list separators and decimal points written in `syntax`: 1, or
    // -210 for a tree that has no text form (a sheet part of another workbook, an unknown
    // call, a node kind only tokens make).
    int RenderText(const TXLSCompiledFormula& formula, int row, int col,
                   const FormulaSyntax& syntax, std::u16string& out) const;

private:
    TXLSWorkbook& workbook_;
    // Kept from one compile to the next, so that compiling allocates little.
    TXLSTokens tokens_;
    TXLSSyntax parser_;
    SyntaxTreeBuilder scratch_;
};
