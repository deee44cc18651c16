// What the workbook model needs of the formula engine, declared here so that the model never
// includes it: a compiled formula that a formula cell owns, and the calculator that compiles
// formula texts, evaluates compiled formulas and copies them. The engine implements both and is
// wired in through workbook_formats() (workbook_formats.h).
#pragma once

#include <memory>
#include <string_view>

#include "platform/variant.h"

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
    int KeptGeneration = 0;   // 0: nothing kept
    bool Evaluating = false;  // set while the formula is being evaluated (circular references)
};

class IXLSCalculator {
public:
    virtual ~IXLSCalculator() = default;

    // Compiles a formula text given without its leading "=", for the sheet with the id
    // `sheet_id`; nothing when the text does not compile. Never throws.
    virtual std::unique_ptr<IXLSCompiledFormula> Compile(std::u16string_view text,
                                                         int sheet_id) = 0;

    // Evaluates the formula held by the cell at 0-based (row, col) of the sheet at the 1-based
    // `sheet_index`, ignoring the kept result: 1 with the value in `result`, or a failure code
    // (7, 15, 23 for error values, -1, -100 not evaluable, -102). Cells the formula refers to are
    // read through ReadCellValue, which applies the generation rule to formula cells among them.
    // Never throws.
    virtual int Evaluate(const IXLSCompiledFormula& formula, int sheet_index, int row, int col,
                         Variant& result) = 0;

    // A copy of the formula placed `row_offset` rows and `col_offset` columns away: its relative
    // references move by that much (shared formulas, moved cells). Nothing when it cannot be
    // copied. Never throws.
    virtual std::unique_ptr<IXLSCompiledFormula> CopyFormula(const IXLSCompiledFormula& formula,
                                                             int row_offset, int col_offset) = 0;
};
