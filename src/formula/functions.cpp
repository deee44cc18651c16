/*
 * Evaluates function calls by mapping each registration in the function tables to the evaluator
 * that one of the function groups binds to its name, and gives the reference and array forms of
 * IF, CHOOSE and INDEX. A Dispatch, built on first use, keeps one evaluator slot per registration.
 * Its slots follow the built-in, add-in and newer tables laid end to end. Call gathers a node's
 * argument nodes so that evaluators can read them by position through the Evaluator.
 */
#include "formula/functions.h"

#include <algorithm>
#include <cmath>

#include "formula/function_table.h"

using namespace formula_codes;

namespace {

// The evaluators of the registrations, by their place in the three tables (built-ins, add-ins,
// newer functions).
class Dispatch {
public:
    Dispatch() {
        const THashFunc& table = THashFunc::Instance();
        // One slot per registration. Slots of functions that no group binds stay null, so find
        // gives null for them.
        evaluators_.resize(table.BuiltIns().size() + table.AddIns().size() + table.Newer().size());
        for (auto group : {math_functions(), text_functions(), logic_functions(), date_functions(),
                           lookup_functions(), criteria_functions()}) {
            for (const FunctionBinding& binding : group) {
                std::u16string name(binding.name.begin(), binding.name.end());
                // Find covers only built-in and newer functions, so a binding whose name is an
                // add-in or is unknown gets no slot.
                if (const FunctionRegistration* f = table.Find(name))
                    evaluators_[static_cast<std::size_t>(index_of(*f))] = binding.evaluate;
            }
        }
    }

    FunctionEvaluator find(const FunctionRegistration* f) const {
        if (!f) return nullptr;
        const int index = index_of(*f);
        return index < 0 ? nullptr : evaluators_[static_cast<std::size_t>(index)];
    }

private:
    // Finds a registration by its address within the spans the tables return. With 300 built-ins
    // and 20 add-ins, the third newer function gets 300 + 20 + 2 = 322. An address outside every
    // span gives -1.
    static int index_of(const FunctionRegistration& f) {
        const THashFunc& table = THashFunc::Instance();
        int base = 0;
        for (auto group : {table.BuiltIns(), table.AddIns(), table.Newer()}) {
            if (&f >= group.data() && &f < group.data() + group.size())
                return base + static_cast<int>(&f - group.data());
            base += static_cast<int>(group.size());
        }
        return -1;
    }

    std::vector<FunctionEvaluator> evaluators_;
};

const Dispatch& dispatch() {
    static const Dispatch instance;
    return instance;
}

bool is_named(const TXLSSyntaxItem& item, std::string_view name) {
    return item.kind == NodeKind::Function && item.function && item.function->name == name;
}

// IF element by element: each element of the condition picks the element of one of the two.
int choose_elements(Evaluator& evaluator, const Matrix& condition, const Matrix& a, const Matrix& b,
                    Matrix& out) {
    Matrix result;
    // Along each axis an operand must have size 1 or the result's size. A 3x1 condition with 1x4
    // branches gives a 3x4 result.
    result.rows = std::max({condition.rows, a.rows, b.rows});
    result.cols = std::max({condition.cols, a.cols, b.cols});
    for (const Matrix* m : {&condition, &a, &b}) {
        if ((m->rows != 1 && m->rows != result.rows) || (m->cols != 1 && m->cols != result.cols))
            return kWrongValue;
        const bool scalar = m->rows == 1 && m->cols == 1;
        if (scalar) continue;
        // A one-row operand that stores anything repeats its row down the whole result, so its
        // stored rows become the full row count. Otherwise its own stored extent counts. The same
        // holds for columns.
        result.stored_rows = std::max(
            result.stored_rows, m->rows == 1 && m->stored_rows > 0 ? result.rows : m->stored_rows);
        result.stored_cols = std::max(
            result.stored_cols, m->cols == 1 && m->stored_cols > 0 ? result.cols : m->stored_cols);
    }
    // A 1x1 result must store its one element even when only scalars took part and the stored
    // block is still empty.
    if (result.rows == 1 && result.cols == 1) result.stored_rows = result.stored_cols = 1;
    // The charge is the stored element count. A refused charge gives kNotEvaluated.
    if (!evaluator.charge_array(static_cast<long long>(result.stored_rows) * result.stored_cols))
        return kNotEvaluated;
    auto pick = [](const Variant& c, const Variant& x, const Variant& y, Variant& to) {
        bool yes = false;
        const int code = to_boolean(c, yes);
        // A condition that cannot become a Boolean puts its error code into that element alone,
        // and the rest of the array still evaluates.
        to = code != kOk ? Variant::error(code) : yes ? x : y;
    };
    auto fill_of = [](const Matrix& m) -> const Variant& {
        return m.rows == 1 && m.cols == 1 ? m.at(0, 0) : m.fill;
    };
    // Elements outside the stored block take the fill chosen from the operands' fills, or from the
    // one element of a 1x1 operand.
    pick(fill_of(condition), fill_of(a), fill_of(b), result.fill);
    result.values.resize(static_cast<std::size_t>(result.stored_rows) *
                         static_cast<std::size_t>(result.stored_cols));
    for (int i = 0; i < result.stored_rows; ++i)
        for (int j = 0; j < result.stored_cols; ++j)
            pick(*condition.broadcast(i, j), *a.broadcast(i, j), *b.broadcast(i, j),
                 result.values[result.slot(i, j)]);
    out = std::move(result);
    return kOk;
}

}  // namespace

// Up to 16 arguments use the inline array and more use the vector. The walk stops at child_count
// or at the end of the sibling chain, whichever comes first.
Call::Call(Evaluator& evaluator, int node) : ev(evaluator), item(evaluator.item(node)) {
    const SyntaxTree& tree = ev.tree();
    const int count = item.child_count;
    int* slots = small_.data();
    if (count > static_cast<int>(small_.size())) {
        large_.resize(static_cast<std::size_t>(count));
        slots = large_.data();
    }
    int n = 0;
    for (int child = item.first_child; child >= 0 && n < count;
         child = tree.Item(child).next_sibling)
        slots[n++] = child;
    args_ = std::span<const int>(slots, static_cast<std::size_t>(n));
}

int Call::value(int i, Variant& out, Wanted wanted) {
    return ev.value(arg(i), wanted, out);
}

int Call::number(int i, double& out) {
    return ev.number(arg(i), out);
}

int Call::whole_number(int i, double& out) {
    const int code = ev.number(arg(i), out);
    // Truncates toward zero, so -2.7 becomes -2.
    if (code == kOk) out = std::trunc(out);
    return code;
}

int Call::text(int i, std::u16string& out) {
    return ev.text(arg(i), out);
}

int Call::boolean(int i, bool& out) {
    return ev.boolean(arg(i), out);
}

int Call::range(int i, RangeRef& out) {
    return ev.range(arg(i), out);
}

int call_function(Evaluator& evaluator, int node, Variant& out) {
    const TXLSSyntaxItem& item = evaluator.item(node);
    // A node without a registration has a null function, and find then gives null.
    const FunctionEvaluator evaluate = dispatch().find(item.function);
    if (!evaluate) return kNotEvaluated;
    Call call(evaluator, node);
    return evaluate(call, out);
}

bool gives_reference(Evaluator& evaluator, int node) {
    const TXLSSyntaxItem& item = evaluator.item(node);
    Call call(evaluator, node);
    // INDEX gives a range only when its first argument does. IF looks only at its two branches,
    // never at the condition.
    if (is_named(item, "INDEX")) return call.count() >= 1 && call.is_reference(0);
    if (is_named(item, "IF")) {
        for (int i = 1; i < std::min(call.count(), 3); ++i)
            if (call.is_reference(i)) return true;
        return false;
    }
    if (is_named(item, "CHOOSE")) {
        for (int i = 1; i < call.count(); ++i)
            if (call.is_reference(i)) return true;
    }
    return false;
}

int reference_of_call(Evaluator& evaluator, int node, RangeRef& out) {
    const TXLSSyntaxItem& item = evaluator.item(node);
    Call call(evaluator, node);
    if (is_named(item, "IF")) {
        if (call.count() < 2 || call.count() > 3) return kWrongValue;
        bool condition = false;
        const int code = call.boolean(0, condition);
        if (code != kOk) return code;
        // A false condition with no else branch has no range to give.
        if (!condition && call.count() < 3) return kWrongValue;
        return call.range(condition ? 1 : 2, out);
    }
    if (is_named(item, "CHOOSE")) {
        if (call.count() < 2) return kWrongValue;
        double index = 0;
        const int code = call.whole_number(0, index);
        if (code != kOk) return code;
        // An index of 2.9 truncates to 2 and picks argument 2. Valid indexes run from 1 to count -
        // 1.
        if (index < 1 || index >= call.count()) return kWrongValue;
        return call.range(static_cast<int>(index), out);
    }
    if (is_named(item, "INDEX")) return index_reference(call, out);
    return kWrongValue;
}

bool array_of_call(Evaluator& evaluator, int node, Matrix& out, int& code) {
    const TXLSSyntaxItem& item = evaluator.item(node);
    // False tells the caller to evaluate the call as a single value. After this, true is returned
    // even on failure, with the failure in code.
    if (!is_named(item, "IF")) return false;
    Call call(evaluator, node);
    if (call.count() < 2 || call.count() > 3) {
        code = kWrongValue;
        return true;
    }
    Matrix condition;
    Matrix when_true;
    // A missing else branch acts as a scalar FALSE.
    Matrix when_false = Matrix::scalar(Variant(false));
    code = evaluator.array(call.arg(0), condition);
    if (code == kOk) code = evaluator.array(call.arg(1), when_true);
    if (code == kOk && call.count() == 3) code = evaluator.array(call.arg(2), when_false);
    if (code != kOk) return true;
    code = choose_elements(evaluator, condition, when_true, when_false, out);
    return true;
}
