/*
 * Compiles formula text into syntax trees and evaluates them on the workbook's sheets. Array
 * formulas are split into a first cell that holds the tree and member cells that hold only a link
 * to it. Evaluate uses the shared state_ to tell the outermost call from one that arrives while an
 * evaluation is running. The outermost call owns that state and reruns passes until none goes too
 * deep. Nested calls save and restore the per-formula counters around evaluate_once. Compiling,
 * copying and evaluating turn a std::exception into nullptr or kNotEvaluated.
 */
#include "formula/calculator.h"

#include <exception>
#include <optional>
#include <utility>
#include <variant>

#include "formula/result_codes.h"
#include "workbook/cell_value.h"
#include "workbook/sheet_list.h"
#include "workbook/workbook.h"
#include "workbook/worksheet.h"

using namespace formula_codes;

// The put-off code returned here equals the one the interface declares, so callers can compare
// with either.
static_assert(kPutOff == IXLSCalculator::kPutOff);

TXLSCalculator::TXLSCalculator(TXLSWorkbook& workbook) : workbook_(workbook), formula_(workbook) {}

std::unique_ptr<IXLSCompiledFormula> TXLSCalculator::Compile(std::u16string_view text,
                                                             int sheet_id) {
    // A compile that throws gives nullptr instead of propagating.
    try {
        return formula_.Compile(text, sheet_id, Syntax);
    } catch (const std::exception&) {
        return nullptr;
    }
}

std::unique_ptr<IXLSCompiledFormula> TXLSCalculator::CopyFormula(const IXLSCompiledFormula& formula,
                                                                 int row_offset, int col_offset) {
    // Only formulas of this calculator can be copied. Tree, array constants and array link are
    // taken as they are, and the offsets add to the shifts already held. Copying a copy by 1 row
    // and then by 2 rows gives a row shift of 3 over the same tree.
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
        // The range's top-left cell becomes the anchor, and this formula becomes the array's first
        // cell.
        if (formula)
            formula->array_link = TXLSArrayFormula{true, range.first_row, range.first_col, range};
        return formula;
    } catch (const std::exception&) {
        return nullptr;
    }
}

// A member holds no tree, only its array's anchor, and is evaluated through the anchor's formula.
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
    const EvaluatedCell cell{sheet_index, row, col};
    try {
        // state_.active tells the outermost evaluation apart from one started while another runs;
        // the latter must share its depth and put-off item.
        return state_.active ? evaluate_nested(*formula, cell, result)
                             : evaluate_outermost(*formula, cell, result);
    } catch (const std::exception&) {
        return kNotEvaluated;
    }
}

int TXLSCalculator::evaluate_nested(const TXLSCompiledFormula& formula, const EvaluatedCell& cell,
                                    Variant& result) {
    // Once something in this pass is put off, every later nested evaluation gives up at once, so
    // the pass unwinds to the outermost loop. Going too deep makes this cell the one put off.
    if (state_.deferred) return kPutOff;
    if (state_.too_deep()) {
        state_.deferred = cell;
        return kPutOff;
    }
    // Each formula may make its own share of array elements, and uses its own place.
    const long long elements = std::exchange(state_.array_elements, 0);
    const bool place_used = std::exchange(state_.place_used, false);
    const int code = evaluate_once(formula, cell.sheet_index, cell.row, cell.col, result);
    state_.array_elements = elements;
    state_.place_used = place_used;
    // What a void pass worked out is not kept (a failure to put off may have been caught).
    return state_.deferred ? kPutOff : code;
}

namespace {

// The formula of a put-off cell, or nothing when the cell holds none now.
IXLSCompiledFormula* formula_at(TXLSWorkbook& workbook, const EvaluatedCell& cell) {
    IXLSWorksheet* sheet = workbook.Worksheets().Item(cell.sheet_index);
    return sheet ? sheet->CellFormula(cell.row, cell.col) : nullptr;
}

}  // namespace

void TXLSCalculator::mark_waiting(const EvaluationState::PutOff& item, bool waiting) {
    // A cell is marked through the formula it holds now, if any; a name is marked through the
    // state's name tracking.
    if (const auto* cell = std::get_if<EvaluatedCell>(&item)) {
        if (IXLSCompiledFormula* formula = formula_at(workbook_, *cell))
            formula->Evaluating = waiting;
    } else if (waiting) {
        state_.start_name(std::get<NameQuery>(item));
    } else {
        state_.drop_name(std::get<NameQuery>(item));
    }
}

int TXLSCalculator::evaluate_put_off(const EvaluationState::PutOff& item) {
    // The item is unmarked before it is evaluated, so evaluating it is not taken for a circular
    // reference to itself. A cell that no longer holds a formula counts as done with kOk.
    mark_waiting(item, false);
    if (const auto* cell = std::get_if<EvaluatedCell>(&item)) {
        IXLSCompiledFormula* formula = formula_at(workbook_, *cell);
        Variant ignored;
        return formula ? evaluate_formula(*workbook_.Worksheets().Item(cell->sheet_index), *formula,
                                          cell->row, cell->col, ignored)
                       : kOk;
    }
    NameAnswer ignored;
    return answer_name(state_, workbook_, std::get<NameQuery>(item), ignored);
}

// A chain of formula cells and names deeper than one pass of the evaluation goes is evaluated
// from its far end: the cell or name where a pass went too deep is put off, evaluated on its own
// (keeping its result), and the pass begins again. Put-off items wait marked as being evaluated,
// so that a circular chain of any length ends as a circular reference.
int TXLSCalculator::evaluate_outermost(const TXLSCompiledFormula& formula,
                                       const EvaluatedCell& cell, Variant& result) {
    struct Active {
        // Sets the shared state up for one outermost evaluation, passing this frame's address to
        // begin_stack. The destructor clears the state and unmarks every waiting item, also when
        // an exception leaves the loop.
        explicit Active(TXLSCalculator& c) : calculator(c) {
            calculator.state_.active = true;
            calculator.state_.begin_stack(
                reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)));
            calculator.state_.begin_names(calculator.workbook_.RecalcGeneration());
        }
        ~Active() {
            EvaluationState& state = calculator.state_;
            for (const EvaluationState::PutOff& item : calculator.waiting_)
                calculator.mark_waiting(item, false);
            calculator.waiting_.clear();
            state.active = false;
            state.depth = 0;
            state.deferred.reset();
            state.array_elements = 0;
            state.drop_running_names();
        }
        TXLSCalculator& calculator;
    } active(*this);
    // The item evaluated on its own last: put off again at once, it kept nothing (generation 0
    // keeps no results), and waiting longer would not help.
    std::optional<EvaluationState::PutOff> done;
    for (;;) {
        state_.deferred.reset();
        state_.array_elements = 0;
        // Each pass evaluates the newest waiting item, or the formula itself when nothing waits.
        // Example: A1's chain goes too deep at X, so X waits. The next pass evaluates X alone and
        // finishes, and X is popped as done. The third pass evaluates A1 again.
        const int code = waiting_.empty()
                             ? evaluate_once(formula, cell.sheet_index, cell.row, cell.col, result)
                             : evaluate_put_off(waiting_.back());
        if (!state_.deferred) {
            if (waiting_.empty()) return code;
            done = waiting_.back();
            waiting_.pop_back();
            continue;
        }
        // The item just evaluated was unmarked by evaluate_put_off and is marked again because it
        // still waits. Reaching kMaxPutOff waiting items ends with kNestedTooDeeply, and so does
        // the just-finished item being put off again at once.
        if (!waiting_.empty()) mark_waiting(waiting_.back(), true);
        if (waiting_.size() >= kMaxPutOff || state_.deferred == done) {
            state_.notes.Add({EvaluationNote::Kind::TooDeep, cell});
            result = Variant::null();
            return kNestedTooDeeply;
        }
        waiting_.push_back(*state_.deferred);
        mark_waiting(waiting_.back(), true);
    }
}

int TXLSCalculator::evaluate_once(const TXLSCompiledFormula& formula, int sheet_index, int row,
                                  int col, Variant& result) {
    // Member cells are evaluated through their first cell. A plain formula gives its value, and a
    // first cell shows element (0, 0) of its array. An error element is reported by its own code.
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
    // The first cell is looked up on the same sheet and must still be a valid array first cell.
    // The array is evaluated at the anchor's position, and the member picks its element by its
    // offset. Example: anchor (2, 3) and cell (4, 3) read element (2, 0) through broadcast; no
    // element gives kNotAvailable.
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
    // Creates the calculator bound to the workbook.
    return std::make_unique<TXLSCalculator>(workbook);
}
