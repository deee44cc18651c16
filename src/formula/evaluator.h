// The evaluation of one syntax tree for one cell (Evaluator): node values with the wanted kind,
// the operators, references resolved to ranges of the workbook, the walk over a range's cells,
// and the array evaluation that SUMPRODUCT and array formulas use.
#pragma once

#include <vector>

#include "formula/evaluation_state.h"
#include "formula/range_ref.h"
#include "formula/result_codes.h"
#include "formula/syntax_tree.h"
#include "formula/values.h"
#include "platform/variant.h"
#include "workbook/workbook_types.h"

class IXLSWorksheet;
class TXLSWorkbook;
struct TXLSCellRef;

// The values of an array evaluation, row by row. Only the block the stored counts give holds
// values of its own; every element outside it is `fill` (so a whole column costs no more than
// its used cells).
struct Matrix {
    int rows = 1;
    int cols = 1;
    int stored_rows = 0;
    int stored_cols = 0;
    std::vector<Variant> values;
    Variant fill;

    const Variant& at(int row, int col) const {
        if (row < stored_rows && col < stored_cols) return values[slot(row, col)];
        return fill;
    }
    // The place of an element of the stored block in `values`.
    std::size_t slot(int row, int col) const {
        return static_cast<std::size_t>(row) * static_cast<std::size_t>(stored_cols) +
               static_cast<std::size_t>(col);
    }
    static Matrix scalar(Variant value) {
        Matrix m;
        m.stored_rows = m.stored_cols = 1;
        m.values.push_back(std::move(value));
        return m;
    }
    // The element the array gives at a position: a single value everywhere, a single row or
    // column repeated; nothing outside it.
    const Variant* broadcast(int row, int col) const;
};

class Evaluator {
public:
    // Evaluates `tree` for the cell at 0-based (row, col) of `sheet`; references without "$"
    // move by the shifts.
    Evaluator(EvaluationState& state, TXLSWorkbook& workbook, IXLSWorksheet& sheet, int row,
              int col, const SyntaxTree& tree, int row_shift = 0, int col_shift = 0);

    // The value of a node converted to the wanted kind: 1, or a failure code.
    int value(int node, Wanted wanted, Variant& out);
    int number(int node, double& out);
    int text(int node, std::u16string& out);
    int boolean(int node, bool& out);

    // The range a node names: references, parentheses around one, names that stand for a
    // range, and IF, CHOOSE and INDEX when they give a range. 15 for any other node.
    int range(int node, RangeRef& out);
    // True when the node names a range (range() would give one).
    bool is_reference(int node);

    // The node's values as an array: ranges element by element, operators and IF element by
    // element, anything else as one value.
    int array(int node, Matrix& out);

    // The value of one cell: Null for no cell and for a merged cell's covered part; a formula
    // cell is evaluated (its failure is this read's failure; a formula cell met again while it
    // is evaluated is a circular reference, noted); an error value kept by a formula gives its
    // code.
    int cell_value(IXLSWorksheet& sheet, int row, int col, Variant& out);
    int cell_value(IXLSWorksheet& sheet, TXLSCellRef* cell, Variant& out);

    // Calls visit(value, row, col) for every cell of the range that exists, row by row, sheet
    // after sheet; rows and columns beyond a sheet's used cells are passed over. Stops at the
    // first code other than 1 (from a cell or from visit) and returns it.
    template <class Visit>
    int walk(const RangeRef& range, Visit&& visit);

    // The single value a range gives where one value is wanted: its one cell, or the cell of a
    // one-column (one-row) range in the formula cell's row (column); 15 otherwise.
    int single_value(const RangeRef& range, Variant& out);

    TXLSWorkbook& workbook() const { return workbook_; }
    IXLSWorksheet& sheet() const { return sheet_; }
    IXLSWorksheet* sheet_at(int index) const;
    // The formula's cell (ROW() and COLUMN() without arguments): its place is used.
    int row() const {
        state_.place_used = true;
        return row_;
    }
    int col() const {
        state_.place_used = true;
        return col_;
    }
    const SyntaxTree& tree() const { return tree_; }
    const TXLSSyntaxItem& item(int node) const { return tree_.Item(node); }
    // Whether aggregates take their expression arguments as arrays (an array formula).
    bool array_mode = false;

    // Counts `elements` more array elements against what one evaluation may make; false once
    // it has made too many (the evaluation then gives up with -100).
    bool charge_array(long long elements);

    // Applies an operator to two values (converted as the operator wants them).
    static int binary(NodeKind kind, const Variant& a, const Variant& b, Variant& out);
    static int unary(NodeKind kind, const Variant& a, Variant& out);

private:
    struct Depth {
        explicit Depth(EvaluationState& s) : state(s) { ++state.depth; }
        ~Depth() { --state.depth; }
        EvaluationState& state;
    };

    int node_value(int node, Variant& out);
    int reference_range(const TXLSSyntaxItem& item, RangeRef& out) const;
    // Puts a question to the defined name of a name node, in this formula's place.
    int ask_name(const TXLSSyntaxItem& item, NameQuery::Kind kind, NameAnswer& out);
    int name_value(const TXLSSyntaxItem& item, Variant& out);
    int range_array(const RangeRef& range, Matrix& out);
    int elementwise(NodeKind kind, const Matrix& a, const Matrix* b, Matrix& out);
    int walk_sheet(IXLSWorksheet& sheet, const CellRect& rect,
                   int (*visit)(void*, const Variant&, int, int), void* context);

    EvaluationState& state_;
    TXLSWorkbook& workbook_;
    IXLSWorksheet& sheet_;
    int row_;
    int col_;
    const SyntaxTree& tree_;
    int row_shift_;
    int col_shift_;
};

// Answers a question put to a defined name in a formula's place: a name met again while its
// answer is worked out is a circular reference (noted); a name met too deep in the evaluation is
// put off (formula_codes::kPutOff); answers are kept for the rest of the outermost evaluation.
int answer_name(EvaluationState& state, TXLSWorkbook& workbook, const NameQuery& query,
                NameAnswer& out);

template <class Visit>
int Evaluator::walk(const RangeRef& range, Visit&& visit) {
    auto thunk = [](void* context, const Variant& v, int r, int c) {
        return (*static_cast<std::remove_reference_t<Visit>*>(context))(v, r, c);
    };
    for (int s = range.first_sheet; s <= range.last_sheet; ++s) {
        IXLSWorksheet* sheet = sheet_at(s);
        if (!sheet) return formula_codes::kForeignReference;
        const int code = walk_sheet(*sheet, range.rect, thunk, &visit);
        if (code != formula_codes::kOk) return code;
    }
    return formula_codes::kOk;
}
