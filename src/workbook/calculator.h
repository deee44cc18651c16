// What the workbook model needs of the formula engine, declared here so that the model never
// includes it: a compiled formula that a formula cell owns, and the calculator that compiles
// formula texts, evaluates compiled formulas and copies them. The engine implements both and is
// wired in through workbook_formats() (workbook_formats.h).
#pragma once

#include <memory>
#include <string_view>

#include "platform/variant.h"
#include "workbook/workbook_types.h"

class TXLSWorkbook;

// A compiled formula. The engine derives its own form (syntax tree, array constants, array
// link); the model keeps here the last result with the RecalcGeneration it was computed in.
class IXLSCompiledFormula {
public:
    virtual ~IXLSCompiledFormula() = default;

    // A copy holding the same formula and the same kept result.
    virtual std::unique_ptr<IXLSCompiledFormula> Clone() const = 0;

    // The result a reader found in the file: kept as valid for generation 1, the generation a
    // successful Open starts with.
    void SetCachedResult(Variant value) {
        KeptResult = std::move(value);
        KeptGeneration = 1;
    }
    void ClearKeptResult() {
        KeptResult = Variant();
        KeptGeneration = 0;
    }

    Variant KeptResult;
    int KeptGeneration = 0;  // 0: nothing kept
    // Set while the formula is being evaluated, or waits for another it was put off for: met
    // again meanwhile, it is part of a circular reference.
    bool Evaluating = false;
};

// The syntax formula texts are compiled in: the decimal and the list separator, and whether a
// function name may carry the "_xlfn." prefix that files give functions newer than the BIFF8
// format. Texts stored into cells use "." and ";"; formulas of .xlsx files "." and ",".
struct FormulaSyntax {
    char16_t decimal_separator = u'.';
    char16_t list_separator = u';';
    bool file_prefixes = false;

    static FormulaSyntax Cells() { return {}; }
    static FormulaSyntax XlsxFile() { return {u'.', u',', true}; }
};

class IXLSCalculator {
public:
    // What Evaluate gives for a formula reached too deep inside the evaluation of another: the
    // calculator evaluates it again later, so nothing is kept of it now.
    static constexpr int kPutOff = -104;

    virtual ~IXLSCalculator() = default;

    // The syntax Compile reads.
    FormulaSyntax Syntax;

    // Compiles a formula text given without its leading "=", for the sheet with the id
    // `sheet_id`; nothing when the text does not compile. Never throws.
    virtual std::unique_ptr<IXLSCompiledFormula> Compile(std::u16string_view text,
                                                         int sheet_id) = 0;

    // Evaluates the formula held by the cell at 0-based (row, col) of the sheet at the 1-based
    // `sheet_index`, ignoring the kept result: 1 with the value in `result`, or a failure code
    // (7, 15, 23 for error values, -1, -100 not evaluable, -101 circular, -102), or kPutOff for
    // a formula met inside another's evaluation. Cells the formula refers to are read through
    // the evaluation entry, which applies the generation rule to formula cells among them.
    // Never throws.
    virtual int Evaluate(const IXLSCompiledFormula& formula, int sheet_index, int row, int col,
                         Variant& result) = 0;

    // A copy of the formula placed `row_offset` rows and `col_offset` columns away: its relative
    // references move by that much (shared formulas, moved cells). Nothing when it cannot be
    // copied. Never throws.
    virtual std::unique_ptr<IXLSCompiledFormula> CopyFormula(const IXLSCompiledFormula& formula,
                                                             int row_offset, int col_offset) = 0;

    // Compiles the formula of an array formula's first cell, whose array covers `range`
    // (0-based); nothing when the text does not compile. An engine without array formulas
    // compiles it as a plain formula. Never throws.
    virtual std::unique_ptr<IXLSCompiledFormula> CompileArray(std::u16string_view text,
                                                              int sheet_id, const CellRect& range) {
        (void)range;
        return Compile(text, sheet_id);
    }
    // The formula of another cell of an array formula whose first cell is at 0-based
    // (anchor_row, anchor_col): it gives that cell's element of the array. Nothing from an
    // engine without array formulas. Never throws.
    virtual std::unique_ptr<IXLSCompiledFormula> ArrayMember(int anchor_row, int anchor_col) {
        (void)anchor_row;
        (void)anchor_col;
        return nullptr;
    }
};

// Switches a calculator (when there is one) to a syntax for its lifetime and restores the one
// before, also when the reader leaves by an exception.
class ScopedFormulaSyntax {
public:
    ScopedFormulaSyntax(IXLSCalculator* calculator, const FormulaSyntax& syntax)
        : calculator_(calculator) {
        if (!calculator_) return;
        saved_ = calculator_->Syntax;
        calculator_->Syntax = syntax;
    }
    ~ScopedFormulaSyntax() {
        if (calculator_) calculator_->Syntax = saved_;
    }
    ScopedFormulaSyntax(const ScopedFormulaSyntax&) = delete;
    ScopedFormulaSyntax& operator=(const ScopedFormulaSyntax&) = delete;

private:
    IXLSCalculator* calculator_;
    FormulaSyntax saved_;
};
