// TXLSCalculator: the workbook's formula engine behind the model's IXLSCalculator. It compiles
// formula texts (TXLSFormula), evaluates compiled formulas for their cells (Evaluator), copies
// formulas for the cells of shared formulas, and compiles the workbook's defined names.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "formula/compiled_formula.h"
#include "formula/evaluator.h"
#include "formula/formula.h"
#include "workbook/calculator.h"

class TXLSWorkbook;

class TXLSCalculator final : public IXLSCalculator {
public:
    // The most cells and names one evaluation puts off before it gives up (-103): a chain of
    // some hundred million formulas.
    static constexpr std::size_t kMaxPutOff = 100000;

    explicit TXLSCalculator(TXLSWorkbook& workbook);

    std::unique_ptr<IXLSCompiledFormula> Compile(std::u16string_view text, int sheet_id) override;
    // Evaluates the formula for its cell. Chains of formula cells and names of any length are
    // followed without deep recursion (see evaluate_outermost); a circular one gives -101 and is
    // noted. A formula that is no TXLSCompiledFormula gives -100.
    int Evaluate(const IXLSCompiledFormula& formula, int sheet_index, int row, int col,
                 Variant& result) override;
    std::unique_ptr<IXLSCompiledFormula> CopyFormula(const IXLSCompiledFormula& formula,
                                                     int row_offset, int col_offset) override;
    std::unique_ptr<IXLSCompiledFormula> CompileArray(std::u16string_view text, int sheet_id,
                                                      const CellRect& range) override;
    std::unique_ptr<IXLSCompiledFormula> ArrayMember(int anchor_row, int anchor_col) override;

    TXLSFormula& Formula() { return formula_; }

    // What the evaluations so far found: circular references and chains too long to follow.
    const EvaluationNotes& Notes() const { return state_.notes; }
    void ClearNotes() { state_.notes.Clear(); }
    // The work the evaluations so far did: cells read, names worked out (not answered from
    // what was kept).
    long long CellsRead() const { return state_.cells_read; }
    long long NamesWorkedOut() const { return state_.names_worked_out; }

private:
    int evaluate_outermost(const TXLSCompiledFormula& formula, const EvaluatedCell& cell,
                           Variant& result);
    int evaluate_nested(const TXLSCompiledFormula& formula, const EvaluatedCell& cell,
                        Variant& result);
    // Marks a put-off cell or name as waiting (being evaluated), or takes the mark away.
    void mark_waiting(const EvaluationState::PutOff& item, bool waiting);
    // Evaluates a put-off cell or name on its own.
    int evaluate_put_off(const EvaluationState::PutOff& item);
    int evaluate_once(const TXLSCompiledFormula& formula, int sheet_index, int row, int col,
                      Variant& result);
    int evaluate_array_member(const TXLSCompiledFormula& formula, int sheet_index, int row, int col,
                              Variant& result);

    TXLSWorkbook& workbook_;
    TXLSFormula formula_;
    EvaluationState state_;
    // The cells and names put off, the last one to evaluate first.
    std::vector<EvaluationState::PutOff> waiting_;
};

// The calculator a workbook makes on first need (for workbook_formats().calculator).
std::unique_ptr<IXLSCalculator> make_calculator(TXLSWorkbook& workbook);
