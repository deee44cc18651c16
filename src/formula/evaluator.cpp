/*
 * Evaluates a formula's syntax tree for one cell and one shared EvaluationState. value() walks the
 * nodes recursively and converts each result to the kind its parent wants. References become
 * ranges placed by the cell or by the shared formula's shift, and are read through cell_value,
 * which evaluates formula cells on demand and notes circular ones. Defined names go through
 * answer_name, which keeps their answers in the state's cache. array() and elementwise() compute
 * arrays that store only a block of values plus one fill for the rest, spread single rows or
 * columns, and charge every stored element against per-array and per-evaluation limits.
 */
#include "formula/evaluator.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "formula/compiled_formula.h"
#include "formula/functions.h"
#include "workbook/cell_value.h"
#include "workbook/sheet_list.h"
#include "workbook/workbook.h"
#include "workbook/worksheet.h"

using namespace formula_codes;

namespace {

// The longest text a cell holds.
constexpr std::size_t kMaxText = 32767;
// The most elements one array stores (about 50 MB of values), and the most all the arrays of one
// evaluation may make together (every operator goes over all elements of its array): a whole
// column of a big sheet spread over whole rows is refused rather than computed for minutes.
constexpr long long kMaxArrayElements = 1LL << 20;
// That is 1,048,576 elements for one array and 2,097,152 for all arrays counted in
// state_.array_elements.
constexpr long long kMaxEvaluationElements = 1LL << 21;

// The arithmetic operators; their operands are converted to numbers and their results must be
// finite.
bool is_arithmetic(NodeKind kind) {
    return kind == NodeKind::Multiply || kind == NodeKind::Divide || kind == NodeKind::Add ||
           kind == NodeKind::Subtract || kind == NodeKind::Power;
}

bool is_comparison(NodeKind kind) {
    // Relies on the comparison kinds lying contiguously from Equal to LessEqual in NodeKind; a
    // kind placed between them would count as a comparison.
    return kind >= NodeKind::Equal && kind <= NodeKind::LessEqual;
}

// A sum or difference that lies more than 49 binary places below its left operand is what is
// left of two equal decimal numbers in binary (0.3 - 0.1 - 0.2): it is 0.
double cancelled(double left, double result) {
    // Zero, infinite or NaN results, results of magnitude 1 or more, and a zero or non-finite left
    // operand all pass through unchanged.
    if (result == 0 || !std::isfinite(result) || std::fabs(result) >= 1 || left == 0 ||
        !std::isfinite(left))
        return result;
    // Example 0.3 - 0.1 - 0.2: the first step gives 0.19999999999999998 (ilogb -3 vs -2 of 0.3,
    // kept); the second gives about -2.78e-17 with ilogb -55, and -3 - (-55) = 52 > 49 turns it
    // into 0.
    return static_cast<long long>(std::ilogb(left)) - std::ilogb(result) > 49 ? 0.0 : result;
}

int finite(double v, Variant& out) {
    // NaN or infinity is never stored; the caller gets kNumberFault and out keeps its old value.
    if (!std::isfinite(v)) return kNumberFault;
    out = Variant(v);
    return kOk;
}

}  // namespace

const Variant* Matrix::broadcast(int row, int col) const {
    // A dimension of 1 spreads over any index, so a 1x3 matrix answers (5, 2) with its element (0,
    // 2); an index past a dimension other than 1 gives nullptr.
    if (row >= rows && rows != 1) return nullptr;
    if (col >= cols && cols != 1) return nullptr;
    return &at(rows == 1 ? 0 : row, cols == 1 ? 0 : col);
}

Evaluator::Evaluator(EvaluationState& state, TXLSWorkbook& workbook, IXLSWorksheet& sheet, int row,
                     int col, const SyntaxTree& tree, int row_shift, int col_shift)
    : state_(state),
      workbook_(workbook),
      sheet_(sheet),
      row_(row),
      col_(col),
      tree_(tree),
      row_shift_(row_shift),
      col_shift_(col_shift) {}

bool Evaluator::charge_array(long long elements) {
    // The elements are added before the check, so a refused array still counts against the total
    // of the evaluation.
    state_.array_elements += elements;
    // Example: two 1024x1024 arrays reach exactly 2^21 together and pass; a third one of any size
    // past that is refused.
    return elements <= kMaxArrayElements && state_.array_elements <= kMaxEvaluationElements;
}

IXLSWorksheet* Evaluator::sheet_at(int index) const {
    return workbook_.Worksheets().Item(index);
}

int Evaluator::binary(NodeKind kind, const Variant& a, const Variant& b, Variant& out) {
    // The left operand is converted first; its failing code is returned and the right one is then
    // not converted.
    if (is_arithmetic(kind)) {
        double x = 0;
        double y = 0;
        int code = to_number(a, x);
        if (code == kOk) code = to_number(b, y);
        if (code != kOk) return code;
        switch (kind) {
            case NodeKind::Multiply:
                return finite(x * y, out);
            case NodeKind::Divide:
                // A zero divisor, and also a quotient that overflows to infinity such as 1e308 /
                // 1e-10, give kDivisionByZero rather than kNumberFault.
                if (y == 0) return kDivisionByZero;
                return std::isfinite(x / y) ? finite(x / y, out) : kDivisionByZero;
            case NodeKind::Add:
                // Sums and differences go through cancelled, so a decimal remainder left by binary
                // rounding becomes exactly 0.
                return finite(cancelled(x, x + y), out);
            case NodeKind::Subtract:
                return finite(cancelled(x, x - y), out);
            default:
                // Power: NaN from std::pow, such as a negative base with a fractional exponent,
                // becomes kNumberFault through finite.
                return finite(std::pow(x, y), out);
        }
    }
    if (kind == NodeKind::Concatenate) {
        std::u16string left;
        std::u16string right;
        int code = to_text(a, left);
        if (code == kOk) code = to_text(b, right);
        if (code != kOk) return code;
        // The length is checked before appending, so a result of exactly 32767 characters is
        // allowed and one more gives kWrongValue.
        if (left.size() + right.size() > kMaxText) return kWrongValue;
        left += right;
        out = Variant(std::move(left));
        return kOk;
    }
    if (is_comparison(kind)) {
        const ValueKind ka = kind_of(a);
        const ValueKind kb = kind_of(b);
        // A value of a kind compare_values cannot order gives its own code, the left operand's
        // first.
        if (ka == ValueKind::Other) return foreign_value_code(a);
        if (kb == ValueKind::Other) return foreign_value_code(b);
        const int c = compare_values(a, b);
        bool result = false;
        switch (kind) {
            case NodeKind::Equal:
                result = c == 0;
                break;
            case NodeKind::NotEqual:
                result = c != 0;
                break;
            case NodeKind::Greater:
                result = c > 0;
                break;
            case NodeKind::Less:
                result = c < 0;
                break;
            case NodeKind::GreaterEqual:
                result = c >= 0;
                break;
            // LessEqual, the last kind is_comparison lets through.
            default:
                result = c <= 0;
                break;
        }
        out = Variant(result);
        return kOk;
    }
    return kUnknownNode;
}

int Evaluator::unary(NodeKind kind, const Variant& a, Variant& out) {
    // Unary plus passes its operand through unconverted, so text stays text.
    if (kind == NodeKind::UnaryPlus) {
        out = a;
        return kOk;
    }
    double x = 0;
    const int code = to_number(a, x);
    if (code != kOk) return code;
    // Negating 0 gives 0.0, not -0.0.
    if (kind == NodeKind::UnaryMinus) return finite(x == 0 ? 0.0 : -x, out);
    if (kind == NodeKind::Percent) return finite(x / 100, out);
    return kUnknownNode;
}

int Evaluator::value(int node, Wanted wanted, Variant& out) {
    // A node index outside the tree gives kUnknownNode rather than reading past it.
    if (node < 0 || node >= tree_.Count()) return kUnknownNode;
    const TXLSSyntaxItem& it = item(node);
    // Parentheses are transparent: the child is evaluated for the same wanted kind.
    if (it.kind == NodeKind::Parentheses) return value(it.first_child, wanted, out);
    int code = node_value(node, out);
    if (code != kOk) return code;
    // "+A1" on an empty cell gives the number 0 when any kind is wanted; for other wanted kinds
    // convert decides.
    if (it.kind == NodeKind::UnaryPlus && wanted == Wanted::Any && kind_of(out) == ValueKind::Empty)
        out = Variant(std::int32_t{0});
    return convert(out, wanted);
}

int Evaluator::node_value(int node, Variant& out) {
    // Held for the whole node, its operands included, so nested nodes are measured against the
    // depth limits in the shared state.
    Depth depth(state_);
    const TXLSSyntaxItem& it = item(node);
    switch (it.kind) {
        case NodeKind::Reference: {
            RangeRef range;
            const int code = reference_range(it, range);
            // A reference used as a value reads one cell; a larger range is intersected with the
            // formula's row or column in single_value.
            return code == kOk ? single_value(range, out) : code;
        }
        case NodeKind::Name:
            return name_value(it, out);
        case NodeKind::Number:
            return finite(it.number, out);  // token bytes may hold any double
        case NodeKind::String:
            out = Variant(tree_.Text(it));
            return kOk;
        case NodeKind::Boolean:
            // The boolean lies in the item's type field: any nonzero type is true.
            out = Variant(it.type != 0);
            return kOk;
        case NodeKind::UnaryMinus:
        case NodeKind::Percent:
        case NodeKind::UnaryPlus: {
            Variant a;
            // Unary plus wants any kind so that it can pass text through; minus and percent want
            // numbers.
            const Wanted wanted = it.kind == NodeKind::UnaryPlus ? Wanted::Any : Wanted::Number;
            const int code = value(it.first_child, wanted, a);
            return code == kOk ? unary(it.kind, a, out) : code;
        }
        case NodeKind::Function:
            return call_function(*this, node, out);
        default:
            break;
    }
    if (is_arithmetic(it.kind) || it.kind == NodeKind::Concatenate || is_comparison(it.kind)) {
        // Arithmetic wants numbers, concatenation wants text, and comparisons take their operands
        // as they are.
        const Wanted wanted = is_arithmetic(it.kind)             ? Wanted::Number
                              : it.kind == NodeKind::Concatenate ? Wanted::Text
                                                                 : Wanted::Any;
        Variant a;
        Variant b;
        int code = value(it.first_child, wanted, a);
        // The right operand is the left child's next sibling; it is not evaluated (nor its cells
        // read) once the left one failed.
        if (code == kOk) code = value(item(it.first_child).next_sibling, wanted, b);
        return code == kOk ? binary(it.kind, a, b, out) : code;
    }
    return kUnknownNode;
}

int Evaluator::number(int node, double& out) {
    Variant v;
    int code = value(node, Wanted::Number, v);
    // The value is converted for the wanted kind in value() and then read out by to_number; text
    // and boolean below work the same way.
    if (code == kOk) code = to_number(v, out);
    return code;
}

int Evaluator::text(int node, std::u16string& out) {
    Variant v;
    int code = value(node, Wanted::Text, v);
    if (code == kOk) code = to_text(v, out);
    return code;
}

int Evaluator::boolean(int node, bool& out) {
    Variant v;
    int code = value(node, Wanted::Boolean, v);
    if (code == kOk) code = to_boolean(v, out);
    return code;
}

int Evaluator::reference_range(const TXLSSyntaxItem& it, RangeRef& out) const {
    const TXLSRangeItem& r = it.range;
    // A deleted reference fails before its place is worked out.
    if (is_deleted(r.form)) return kDeletedReference;
    // A part without "$" is an offset from the formula's cell in a relative item, and moves
    // with a copy otherwise.
    auto place = [&](int p, bool absolute, int base, int shift) {
        // Example: a relative item with row offset -1 evaluated in row 10 gives row 9 and marks
        // the place as used; a non-relative item with row 4 in a copy shifted 3 rows down gives
        // row 7 without marking it.
        if (absolute) return static_cast<long long>(p);
        if (r.relative) state_.place_used = true;
        return static_cast<long long>(p) + (r.relative ? base : shift);
    };
    const long long r1 = place(r.first_row, r.first_row_absolute, row_, row_shift_);
    const long long c1 = place(r.first_col, r.first_col_absolute, col_, col_shift_);
    const long long r2 = place(r.last_row, r.last_row_absolute, row_, row_shift_);
    const long long c2 = place(r.last_col, r.last_col_absolute, col_, col_shift_);
    // Computed in long long so that large offsets cannot wrap; any corner outside the sheet, such
    // as row -1, gives kDeletedReference.
    for (long long p : {r1, r2})
        if (p < 0 || p > MaxRow) return kDeletedReference;
    for (long long p : {c1, c2})
        if (p < 0 || p > MaxCol) return kDeletedReference;
    // The corners are put in order, so a range written bottom-up still has first <= last.
    out.rect.first_row = static_cast<int>(std::min(r1, r2));
    out.rect.last_row = static_cast<int>(std::max(r1, r2));
    out.rect.first_col = static_cast<int>(std::min(c1, c2));
    out.rect.last_col = static_cast<int>(std::max(c1, c2));
    // A sheet part resolves through the extern sheet list; a reference without one uses the
    // formula's own sheet, which counts as using its place.
    if (has_sheet_part(r.form)) {
        if (!workbook_.ExternSheets().SheetRange(r.extern_index, workbook_.Worksheets(),
                                                 out.first_sheet, out.last_sheet))
            return kForeignReference;
    } else {
        state_.place_used = true;
        out.first_sheet = out.last_sheet = sheet_.Index();
    }
    return kOk;
}

int answer_name(EvaluationState& state, TXLSWorkbook& workbook, const NameQuery& query,
                NameAnswer& out) {
    // Reset first, so every early return hands back an empty answer with only its code set.
    out = NameAnswer();
    auto done = [&out](int code) {
        out.code = code;
        return code;
    };
    // In a void pass no name is answered or kept.
    if (state.deferred) return done(kPutOff);
    if (const EvaluationState::NameEntry* known = state.find_name(query)) {
        // A running entry at this very place means the name is met again while it is being
        // answered.
        if (known->running) {
            state.notes.Add({EvaluationNote::Kind::CircularName, query.place, query.name});
            return done(kCircularReference);
        }
        out = known->answer;
        // A kept answer that used its place makes the asking formula depend on its place too.
        state.place_used = state.place_used || known->place_used;
        return out.code;
    }
    // The entry under the place {} serves every place because its answer did not use one, so
    // place_used is left alone.
    if (const EvaluationState::NameEntry* known = state.find_name({query.name, query.kind, {}})) {
        out = known->answer;  // an answer for every place
        return out.code;
    }
    // A missing name, a formula of another class or one without a tree all give kNameNotFound.
    const TXLSDefinedName* name = workbook.Names().Item(query.name);
    const auto* formula =
        name ? dynamic_cast<const TXLSCompiledFormula*>(name->Formula.get()) : nullptr;
    if (!formula || !formula->IsValid()) return done(kNameNotFound);
    IXLSWorksheet* sheet = workbook.Worksheets().Item(query.place.sheet_index);
    // The name is evaluated on the sheet of the formula that asked, so a missing sheet stops it
    // here.
    if (!sheet) return done(kNotEvaluated);
    // The question itself is recorded as what this pass put off, which makes the rest of the pass
    // void.
    if (state.too_deep()) {
        state.deferred = query;
        return done(kPutOff);
    }
    // Marked running before evaluating, so a name that refers back to itself finds the mark;
    // names_worked_out counts only answers actually computed.
    state.start_name(query);
    ++state.names_worked_out;
    // Cleared so that place_used below tells whether this name alone used its place.
    const bool outer_place_used = std::exchange(state.place_used, false);
    // The inner evaluator sits at the asking cell with no shift, so the name's relative references
    // are offsets from that cell.
    Evaluator inner(state, workbook, *sheet, query.place.row, query.place.col, formula->tree);
    const int root = formula->tree.Root();
    switch (query.kind) {
        case NameQuery::Kind::Value:
        case NameQuery::Kind::ArrayValue:
            inner.array_mode = query.kind == NameQuery::Kind::ArrayValue;
            out.code = inner.value(root, Wanted::Any, out.value);
            break;
        case NameQuery::Kind::Range:
            out.code = inner.range(root, out.range);
            break;
        case NameQuery::Kind::IsReference:
            out.is_reference = inner.is_reference(root);
            break;
    }
    // The place the name was asked in is the place of the formula that named it.
    const bool place_used = state.place_used;
    // The outer flag is restored and ORed with the name's, since the name's place is the asking
    // formula's place.
    state.place_used = outer_place_used || place_used;
    // A void pass keeps nothing: the name is answered again once what was put off is known.
    if (state.deferred) {
        state.drop_name(query);
        out = NameAnswer();
        return done(kPutOff);
    }
    // Replaces the running mark with the answer; kept for every place as well when the place was
    // not used.
    state.keep_name(query, out, place_used);
    return out.code;
}

int Evaluator::ask_name(const TXLSSyntaxItem& it, NameQuery::Kind kind, NameAnswer& out) {
    if (it.range.extern_index != 0) {  // an add-in's external name
        out = NameAnswer();
        out.code = kNotEvaluated;
        return out.code;
    }
    // The question is keyed by the name's number (the item's type) and this formula's sheet, row
    // and column.
    return answer_name(state_, workbook_, {it.type, kind, {sheet_.Index(), row_, col_}}, out);
}

int Evaluator::name_value(const TXLSSyntaxItem& it, Variant& out) {
    NameAnswer answer;
    const int code =
        ask_name(it, array_mode ? NameQuery::Kind::ArrayValue : NameQuery::Kind::Value, answer);
    if (code == kOk) out = std::move(answer.value);
    return code;
}

// True for references, for names whose formula gives one, and for functions that gives_reference
// accepts; every other node and any failure give false.
bool Evaluator::is_reference(int node) {
    if (node < 0 || node >= tree_.Count()) return false;
    const TXLSSyntaxItem& it = item(node);
    switch (it.kind) {
        case NodeKind::Reference:
            return true;
        case NodeKind::Parentheses:
            return is_reference(it.first_child);
        case NodeKind::Name: {
            Depth depth(state_);
            NameAnswer answer;
            return ask_name(it, NameQuery::Kind::IsReference, answer) == kOk && answer.is_reference;
        }
        case NodeKind::Function:
            return gives_reference(*this, node);
        default:
            return false;
    }
}

int Evaluator::range(int node, RangeRef& out) {
    if (node < 0 || node >= tree_.Count()) return kUnknownNode;
    Depth depth(state_);
    const TXLSSyntaxItem& it = item(node);
    switch (it.kind) {
        case NodeKind::Reference:
            return reference_range(it, out);
        case NodeKind::Parentheses:
            return range(it.first_child, out);
        case NodeKind::Name: {
            NameAnswer answer;
            const int code = ask_name(it, NameQuery::Kind::Range, answer);
            // A failing code leaves out untouched.
            if (code == kOk) out = answer.range;
            return code;
        }
        case NodeKind::Function:
            return reference_of_call(*this, node, out);
        default:
            // Any other node stands for no range.
            return kWrongValue;
    }
}

int Evaluator::cell_value(IXLSWorksheet& sheet, int row, int col, Variant& out) {
    // A position without a stored cell reads as empty.
    return cell_value(sheet, sheet.CellStore().FindCell(row, col), out);
}

int Evaluator::cell_value(IXLSWorksheet& sheet, TXLSCellRef* cell, Variant& out) {
    // Counted for every read, empty cells included.
    ++state_.cells_read;
    if (!cell) {
        out = Variant::null();
        return kOk;
    }
    // Plain values are read as stored; only formula cells go on below.
    if (cell->Kind != ckFormula) {
        out = ReadCellValue(*cell, sheet);
        return kOk;
    }
    TXLSCellHeap& store = sheet.CellStore();
    // Cells of a merged area other than its master read as empty.
    if (cell->Merged && !store.IsMergeMaster(*cell)) {
        out = Variant::null();
        return kOk;
    }
    // A result kept in the current recalculation generation is used without evaluating the formula
    // again.
    if (store.CopyKeptResult(*cell, sheet.Workbook().RecalcGeneration(), out)) return kOk;
    IXLSCompiledFormula* formula = store.Formula(*cell);
    if (!formula) {
        out = Variant::null();
        return kOk;
    }
    if (state_.deferred) return kPutOff;  // a void pass reads no more formulas
    if (formula->Evaluating) {
        // The cell is being evaluated further up, or waits for what was put off: whatever
        // reads it is part of a circular reference or depends on one.
        state_.notes.Add({EvaluationNote::Kind::CircularCell,
                          {sheet.Index(), static_cast<int>(cell->Row), cell->Col}});
        out = Variant::null();
        return kCircularReference;
    }
    // The cell's formula is evaluated for its own position on its own sheet.
    const int code = evaluate_formula(sheet, *formula, static_cast<int>(cell->Row), cell->Col, out);
    if (code != kOk) return code;
    if (out.kind() == Variant::Kind::Error) {
        const auto error = static_cast<int>(out.integer());
        // A cell holding an error value passes that error to the reader as its code; an error
        // number that is no error value gives kWrongValue.
        return is_error_value(error) ? error : kWrongValue;
    }
    return kOk;
}

int Evaluator::single_value(const RangeRef& range, Variant& out) {
    // A range over several sheets has no single value.
    if (range.first_sheet != range.last_sheet) return kWrongValue;
    IXLSWorksheet* sheet = sheet_at(range.first_sheet);
    if (!sheet) return kForeignReference;
    const CellRect& r = range.rect;
    if (r.first_row == r.last_row && r.first_col == r.last_col)
        return cell_value(*sheet, r.first_row, r.first_col, out);
    // Marked before the intersection is tried, so a failing one also counts as using the place.
    // Example: A1:A10 read from row 5 gives A5, from row 12 kWrongValue.
    state_.place_used = true;  // the cell in the formula's row or column
    if (r.first_col == r.last_col && row_ >= r.first_row && row_ <= r.last_row)
        return cell_value(*sheet, row_, r.first_col, out);
    if (r.first_row == r.last_row && col_ >= r.first_col && col_ <= r.last_col)
        return cell_value(*sheet, r.first_row, col_, out);
    return kWrongValue;
}

int Evaluator::walk_sheet(IXLSWorksheet& sheet, const CellRect& rect,
                          int (*visit)(void*, const Variant&, int, int), void* context) {
    TXLSCellHeap& store = sheet.CellStore();
    // An empty sheet visits nothing.
    if (store.CellCount() == 0) return kOk;
    // The range is clipped to the used part of the sheet, so a whole column costs only its used
    // rows.
    const int last_row = std::min(rect.last_row, store.LastRow());
    const int last_col = std::min(rect.last_col, store.LastCol());
    const TXLSRowInfoList& rows = sheet.RowInfo();
    Variant v;
    // NextRow jumps over rows with no row info; a negative result ends the walk.
    for (int row = rows.NextRow(std::max(rect.first_row, store.FirstRow()));
         row >= 0 && row <= last_row; row = rows.NextRow(row + 1)) {
        const TXLSRowInfo* info = rows.Find(row);
        if (!info || info->FirstUsedCol < 0) continue;
        const int c1 = std::max<int>(rect.first_col, info->FirstUsedCol);
        const int c2 = std::min<int>(last_col, info->LastUsedCol);
        if (c2 < c1) continue;
        // Spans under 64 columns probe each column; wider spans follow the row's cell list, so a
        // span of thousands of columns with three cells visits three.
        if (c2 - c1 < 64) {
            for (int col = c1; col <= c2; ++col) {
                TXLSCellRef* cell = store.FindCell(row, col);
                if (!cell) continue;
                int code = cell_value(sheet, cell, v);
                if (code == kOk) code = visit(context, v, row, col);
                // The first code other than kOk, from reading the cell or from visit, ends the
                // walk and is returned.
                if (code != kOk) return code;
            }
            continue;
        }
        for (TXLSCellRef* cell = store.FirstCellInRow(row); cell && cell->Col <= c2;
             cell = store.NextCellInRow(*cell)) {
            // Cells left of the span are skipped; the loop condition ends the walk past c2.
            if (cell->Col < c1) continue;
            int code = cell_value(sheet, cell, v);
            if (code == kOk) code = visit(context, v, row, cell->Col);
            if (code != kOk) return code;
        }
    }
    return kOk;
}

int Evaluator::range_array(const RangeRef& range, Matrix& out) {
    if (range.first_sheet != range.last_sheet) return kWrongValue;
    IXLSWorksheet* sheet = sheet_at(range.first_sheet);
    if (!sheet) return kForeignReference;
    const CellRect& r = range.rect;
    out = Matrix();
    // The matrix keeps the full size of the range, but only the block up to the sheet's last row
    // and column is stored; the rest reads as the null fill.
    out.rows = range.rows();
    out.cols = range.cols();
    out.fill = Variant::null();
    TXLSCellHeap& store = sheet->CellStore();
    if (store.CellCount() == 0) return kOk;
    // Example: a range of rows 0 to 999 on a sheet whose last row is 9 stores 10 rows; a range
    // starting below the last row stores none.
    out.stored_rows = std::clamp(store.LastRow() - r.first_row + 1, 0, out.rows);
    out.stored_cols = std::clamp(store.LastCol() - r.first_col + 1, 0, out.cols);
    // Only the stored block is charged.
    if (!charge_array(static_cast<long long>(out.stored_rows) * out.stored_cols))
        return kNotEvaluated;
    out.values.resize(static_cast<std::size_t>(out.stored_rows) *
                      static_cast<std::size_t>(out.stored_cols));
    for (int i = 0; i < out.stored_rows; ++i) {
        for (int j = 0; j < out.stored_cols; ++j) {
            Variant& v = out.values[out.slot(i, j)];
            const int code = cell_value(*sheet, r.first_row + i, r.first_col + j, v);
            // An error value stays in its element; what is no error value ends the array.
            if (is_error_value(code)) {
                v = Variant::error(code);
            } else if (code != kOk) {
                return code;
            }
        }
    }
    return kOk;
}

int Evaluator::elementwise(NodeKind kind, const Matrix& a, const Matrix* b, Matrix& out) {
    const Matrix& other = b ? *b : a;
    // Sizes must match or one of them be 1: 1x3 with 4x1 gives 4x3, while 2x3 with 3x3 gives
    // kWrongValue.
    auto joined = [](int x, int y, int& out_size) {
        if (x != y && x != 1 && y != 1) return false;
        out_size = std::max(x, y);
        return true;
    };
    Matrix result;
    if (!joined(a.rows, other.rows, result.rows) || !joined(a.cols, other.cols, result.cols))
        return kWrongValue;
    // The block that holds values of its own: what each operand stores, spread over the
    // rows (columns) a single row (column) stands for.
    auto stored = [](const Matrix& m, int count, bool rows) {
        const int size = rows ? m.rows : m.cols;
        const int kept = rows ? m.stored_rows : m.stored_cols;
        // A single row or column that stores values spreads over the whole count; otherwise its
        // own stored size counts.
        return size == 1 && kept > 0 ? count : kept;
    };
    const bool a_scalar = a.rows == 1 && a.cols == 1;
    const bool o_scalar = other.rows == 1 && other.cols == 1;
    result.stored_rows = std::max(a_scalar ? 0 : stored(a, result.rows, true),
                                  o_scalar ? 0 : stored(other, result.rows, true));
    result.stored_cols = std::max(a_scalar ? 0 : stored(a, result.cols, false),
                                  o_scalar ? 0 : stored(other, result.cols, false));
    // When one stored dimension is 0 no element is stored and every element reads as the fill.
    if (result.stored_rows == 0 || result.stored_cols == 0) {
        result.stored_rows = result.stored_cols = 0;
    }
    // Two scalars store their single result as a 1x1 block.
    if (a_scalar && o_scalar) result.stored_rows = result.stored_cols = 1;
    if (!charge_array(static_cast<long long>(result.stored_rows) * result.stored_cols))
        return kNotEvaluated;
    auto apply = [&](const Variant& x, const Variant& y, Variant& to) {
        // An error value in either element is passed on, the left one first; without b the
        // operator is unary.
        int code = x.kind() == Variant::Kind::Error   ? static_cast<int>(x.integer())
                   : y.kind() == Variant::Kind::Error ? static_cast<int>(y.integer())
                   : b                                ? binary(kind, x, y, to)
                                                      : unary(kind, x, to);
        // A failure becomes an error value in its element, so one bad element does not fail the
        // whole array.
        if (code != kOk) to = Variant::error(code);
    };
    const Variant& a_fill = a_scalar ? a.at(0, 0) : a.fill;
    const Variant& o_fill = o_scalar ? other.at(0, 0) : other.fill;
    // The fill is the operator applied to the fills (or scalar values), which is what every
    // element outside the stored block reads as.
    apply(a_fill, o_fill, result.fill);
    result.values.resize(static_cast<std::size_t>(result.stored_rows) *
                         static_cast<std::size_t>(result.stored_cols));
    for (int i = 0; i < result.stored_rows; ++i) {
        for (int j = 0; j < result.stored_cols; ++j) {
            const Variant* x = a.broadcast(i, j);
            const Variant* y = other.broadcast(i, j);
            apply(*x, *y, result.values[result.slot(i, j)]);
        }
    }
    out = std::move(result);
    return kOk;
}

int Evaluator::array(int node, Matrix& out) {
    if (node < 0 || node >= tree_.Count()) return kUnknownNode;
    Depth depth(state_);
    const TXLSSyntaxItem& it = item(node);
    switch (it.kind) {
        case NodeKind::Parentheses:
            return array(it.first_child, out);
        case NodeKind::UnaryMinus:
        case NodeKind::UnaryPlus:
        case NodeKind::Percent: {
            Matrix a;
            const int code = array(it.first_child, a);
            return code == kOk ? elementwise(it.kind, a, nullptr, out) : code;
        }
        case NodeKind::Function:
            // array_of_call returns true when it handled the function; its code then holds the
            // result.
            if (int code = kOk; array_of_call(*this, node, out, code)) return code;
            break;
        default:
            if (is_arithmetic(it.kind) || it.kind == NodeKind::Concatenate ||
                is_comparison(it.kind)) {
                Matrix a;
                Matrix b;
                int code = array(it.first_child, a);
                if (code == kOk) code = array(item(it.first_child).next_sibling, b);
                return code == kOk ? elementwise(it.kind, a, &b, out) : code;
            }
            break;
    }
    // References, and names or functions that give one, are read as the array of their range.
    if (is_reference(node)) {
        RangeRef r;
        const int code = range(node, r);
        return code == kOk ? range_array(r, out) : code;
    }
    Variant v;
    const int code = value(node, Wanted::Any, v);
    // An error value becomes a 1x1 array holding it; codes that are no error value end the
    // evaluation.
    if (code != kOk && !is_error_value(code)) return code;
    out = Matrix::scalar(code == kOk ? std::move(v) : Variant::error(code));
    return kOk;
}
