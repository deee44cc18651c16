#include "formula/calculator.h"

#include <algorithm>
#include <exception>
#include <vector>

#include "formula/result_codes.h"
#include "workbook/cell_value.h"
#include "workbook/sheet_list.h"
#include "workbook/workbook.h"
#include "workbook/worksheet.h"

using namespace formula_codes;

namespace {

// The most cells a put-off chain may queue before the evaluation gives up.
constexpr std::size_t kMaxDeferredCells = 100000;

}  // namespace

TXLSCalculator::TXLSCalculator(TXLSWorkbook& workbook) : workbook_(workbook), formula_(workbook) {}

std::unique_ptr<IXLSCompiledFormula> TXLSCalculator::Compile(std::u16string_view text,
                                                             int sheet_id) {
    try {
        return formula_.Compile(text, sheet_id, Syntax);
    } catch (const std::exception&) {
        return nullptr;
    }
}

std::unique_ptr<IXLSCompiledFormula> TXLSCalculator::CopyFormula(const IXLSCompiledFormula& formula,
                                                                 int row_offset, int col_offset) {
    const auto* source = dynamic_cast<const TXLSCompiledFormula*>(&formula);
    if (!source) return nullptr;
    try {
        auto copy = std::make_unique<TXLSCompiledFormula>();
        copy->tree = source->tree;
        copy->row_shift = source->row_shift + row_offset;
        copy->col_shift = source->col_shift + col_offset;
        copy->array_link = source->array_link;
        copy->arrays = source->arrays;
        return copy;
    } catch (const std::exception&) {
        return nullptr;
    }
}

std::unique_ptr<IXLSCompiledFormula> TXLSCalculator::CompileArray(std::u16string_view text,
                                                                  int sheet_id,
                                                                  const CellRect& range) {
    try {
        std::unique_ptr<TXLSCompiledFormula> formula = formula_.Compile(text, sheet_id, Syntax);
        if (formula)
            formula->array_link = TXLSArrayFormula{true, range.first_row, range.first_col, range};
        return formula;
    } catch (const std::exception&) {
        return nullptr;
    }
}

std::unique_ptr<IXLSCompiledFormula> TXLSCalculator::ArrayMember(int anchor_row, int anchor_col) {
    try {
        auto formula = std::make_unique<TXLSCompiledFormula>();
        formula->array_link = TXLSArrayFormula{false, anchor_row, anchor_col, {}};
        return formula;
    } catch (const std::exception&) {
        return nullptr;
    }
}

int TXLSCalculator::Evaluate(const IXLSCompiledFormula& compiled, int sheet_index, int row, int col,
                             Variant& result) {
    const auto* formula = dynamic_cast<const TXLSCompiledFormula*>(&compiled);
    if (!formula) return kNotEvaluated;
    try {
        if (state_.active) {
            if (state_.depth > kDeferDepth) {
                state_.deferred = EvaluationState::Cell{sheet_index, row, col};
                return kNestedTooDeeply;
            }
            return evaluate_once(*formula, sheet_index, row, col, result);
        }
        struct Active {
            explicit Active(EvaluationState& s) : state(s) { state.active = true; }
            ~Active() {
                state.active = false;
                state.depth = 0;
                state.deferred.reset();
                state.array_elements = 0;
            }
            EvaluationState& state;
        } active(state_);
        // Cells put off for lying too deep, the last one to evaluate first.
        std::vector<EvaluationState::Cell> pending;
        while (pending.size() <= kMaxDeferredCells) {
            state_.deferred.reset();
            int code = kOk;
            if (pending.empty()) {
                code = evaluate_once(*formula, sheet_index, row, col, result);
            } else {
                const EvaluationState::Cell cell = pending.back();
                IXLSWorksheet* sheet = workbook_.Worksheets().Item(cell.sheet_index);
                IXLSCompiledFormula* inner =
                    sheet ? sheet->CellFormula(cell.row, cell.col) : nullptr;
                Variant ignored;
                code = inner ? evaluate_formula(*sheet, *inner, cell.row, cell.col, ignored) : kOk;
            }
            if (code != kNestedTooDeeply || !state_.deferred) {
                if (pending.empty()) return code;
                pending.pop_back();
                continue;
            }
            if (std::find(pending.begin(), pending.end(), *state_.deferred) != pending.end())
                return kCircularReference;
            pending.push_back(*state_.deferred);
        }
        return kNestedTooDeeply;
    } catch (const std::exception&) {
        return kNotEvaluated;
    }
}

int TXLSCalculator::evaluate_once(const TXLSCompiledFormula& formula, int sheet_index, int row,
                                  int col, Variant& result) {
    if (formula.array_link && !formula.array_link->master)
        return evaluate_array_member(formula, sheet_index, row, col, result);
    if (!formula.IsValid()) return kNotEvaluated;
    IXLSWorksheet* sheet = workbook_.Worksheets().Item(sheet_index);
    if (!sheet) return kNotEvaluated;
    Evaluator evaluator(state_, workbook_, *sheet, row, col, formula.tree, formula.row_shift,
                        formula.col_shift);
    if (!formula.array_link) return evaluator.value(formula.tree.Root(), Wanted::Any, result);
    // The first cell of an array formula shows the first element of the array.
    evaluator.array_mode = true;
    Matrix m;
    const int code = evaluator.array(formula.tree.Root(), m);
    if (code != kOk) return code;
    result = m.at(0, 0);
    return result.kind() == Variant::Kind::Error ? foreign_value_code(result) : kOk;
}

int TXLSCalculator::evaluate_array_member(const TXLSCompiledFormula& formula, int sheet_index,
                                          int row, int col, Variant& result) {
    IXLSWorksheet* sheet = workbook_.Worksheets().Item(sheet_index);
    if (!sheet) return kNotEvaluated;
    const TXLSArrayFormula& link = *formula.array_link;
    const auto* master = dynamic_cast<const TXLSCompiledFormula*>(
        sheet->CellFormula(link.anchor_row, link.anchor_col));
    if (!master || !master->IsValid() || !master->array_link || !master->array_link->master)
        return kNotEvaluated;
    Evaluator evaluator(state_, workbook_, *sheet, link.anchor_row, link.anchor_col, master->tree,
                        master->row_shift, master->col_shift);
    evaluator.array_mode = true;
    Matrix m;
    const int code = evaluator.array(master->tree.Root(), m);
    if (code != kOk) return code;
    const Variant* element = m.broadcast(row - link.anchor_row, col - link.anchor_col);
    if (!element) return kNotAvailable;
    result = *element;
    return result.kind() == Variant::Kind::Error ? foreign_value_code(result) : kOk;
}

std::unique_ptr<IXLSCalculator> make_calculator(TXLSWorkbook& workbook) {
    return std::make_unique<TXLSCalculator>(workbook);
}
