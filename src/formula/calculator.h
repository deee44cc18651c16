// TXLSCalculator: the workbook's formula engine behind the model's IXLSCalculator. It compiles
// formula texts (TXLSFormula), evaluates compiled formulas for their cells (Evaluator), copies
// formulas for the cells of shared formulas, and compiles the workbook's defined names.
#pragma once

#include <memory>

#include "formula/compiled_formula.h"
#include "formula/evaluator.h"
#include "formula/formula.h"
#include "workbook/calculator.h"

class TXLSWorkbook;

class TXLSCalculator final : public IXLSCalculator {
public:
    // Nested evaluations deeper than this are put off (see Evaluate).
    static constexpr int kDeferDepth = 2048;

    explicit TXLSCalculator(TXLSWorkbook& workbook);

    std::unique_ptr<IXLSCompiledFormula> Compile(std::u16string_view text, int sheet_id) override;
    // Evaluates the formula for its cell. A chain of formula cells that refer to one another
    // more deeply than one evaluation can nest is evaluated from its far end first: the cell
    // where the depth ran out is evaluated on its own (keeping its result for the generation),
    // then the formula again. A formula that is no TXLSCompiledFormula gives -100.
    int Evaluate(const IXLSCompiledFormula& formula, int sheet_index, int row, int col,
                 Variant& result) override;
    std::unique_ptr<IXLSCompiledFormula> CopyFormula(const IXLSCompiledFormula& formula,
                                                     int row_offset, int col_offset) override;
    std::unique_ptr<IXLSCompiledFormula> CompileArray(std::u16string_view text, int sheet_id,
                                                      const CellRect& range) override;
    std::unique_ptr<IXLSCompiledFormula> ArrayMember(int anchor_row, int anchor_col) override;

    TXLSFormula& Formula() { return formula_; }

private:
    int evaluate_once(const TXLSCompiledFormula& formula, int sheet_index, int row, int col,
                      Variant& result);
    int evaluate_array_member(const TXLSCompiledFormula& formula, int sheet_index, int row, int col,
                              Variant& result);

    TXLSWorkbook& workbook_;
    TXLSFormula formula_;
    EvaluationState state_;
};

// The calculator a workbook makes on first need (for workbook_formats().calculator).
std::unique_ptr<IXLSCalculator> make_calculator(TXLSWorkbook& workbook);
