// The functions formulas evaluate, dispatched by their registration in the function tables.
// Each group of functions lives in its own functions_*.cpp file and lists its bindings; a call
// of any other function gives code -100.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "formula/evaluator.h"

// One call being evaluated: its arguments and helpers to read them.
class Call {
public:
    Call(Evaluator& evaluator, int node);

    int count() const { return static_cast<int>(args_.size()); }
    // The node of the argument at a 0-based position; -1 (which no evaluation takes) past the
    // last one.
    int arg(int i) const { return i >= 0 && i < count() ? args_[static_cast<std::size_t>(i)] : -1; }

    int value(int i, Variant& out, Wanted wanted = Wanted::Any);
    int number(int i, double& out);
    // A number truncated toward zero (counts, positions, indexes).
    int whole_number(int i, double& out);
    int text(int i, std::u16string& out);
    int boolean(int i, bool& out);
    // The range an argument names; 15 for an argument that names none.
    int range(int i, RangeRef& out);
    bool is_reference(int i) { return ev.is_reference(arg(i)); }

    // Calls visit(value, from_range) for what an argument contributes: every cell of a range it
    // names (from_range true), in an array formula every element of an expression, otherwise
    // its one value. Stops at the first code other than 1.
    template <class Visit>
    int each(int i, Visit&& visit);

    Evaluator& ev;
    const TXLSSyntaxItem& item;

private:
    std::array<int, 16> small_{};
    std::vector<int> large_;
    std::span<const int> args_;
};

using FunctionEvaluator = int (*)(Call& call, Variant& out);

struct FunctionBinding {
    std::string_view name;
    FunctionEvaluator evaluate;
};

// The bindings of each group.
std::span<const FunctionBinding> math_functions();
std::span<const FunctionBinding> text_functions();
std::span<const FunctionBinding> logic_functions();
std::span<const FunctionBinding> date_functions();
std::span<const FunctionBinding> lookup_functions();
std::span<const FunctionBinding> criteria_functions();

// Evaluates the call at `node`: 1 with its result, or a failure code (-100 for a function that
// is not evaluated, add-in calls among them).
int call_function(Evaluator& evaluator, int node, Variant& out);
// True when the call gives a range: IF or CHOOSE with a range among its results, INDEX of a
// range.
bool gives_reference(Evaluator& evaluator, int node);
// The range a call gives (IF, CHOOSE, INDEX); 15 for any other call.
int reference_of_call(Evaluator& evaluator, int node, RangeRef& out);
// The array a call gives in an array evaluation, when it gives one element by element (IF);
// false for calls that give one value.
bool array_of_call(Evaluator& evaluator, int node, Matrix& out, int& code);

// The range INDEX gives of its first argument (lookup functions).
int index_reference(Call& call, RangeRef& out);

template <class Visit>
int Call::each(int i, Visit&& visit) {
    const int node = arg(i);
    if (ev.is_reference(node)) {
        RangeRef r;
        const int code = ev.range(node, r);
        if (code != formula_codes::kOk) return code;
        return ev.walk(r, [&](const Variant& v, int, int) { return visit(v, true); });
    }
    if (ev.array_mode) {
        Matrix m;
        const int code = ev.array(node, m);
        if (code != formula_codes::kOk) return code;
        for (int r = 0; r < m.rows; ++r) {
            for (int c = 0; c < m.cols; ++c) {
                const Variant& v = m.at(r, c);
                if (v.kind() == Variant::Kind::Error) return foreign_value_code(v);
                // Outside the stored block every element is the fill, mostly empty.
                if ((r >= m.stored_rows || c >= m.stored_cols) && kind_of(v) == ValueKind::Empty)
                    continue;
                const int visited = visit(v, true);
                if (visited != formula_codes::kOk) return visited;
            }
        }
        return formula_codes::kOk;
    }
    Variant v;
    const int code = value(i, v);
    return code == formula_codes::kOk ? visit(v, false) : code;
}
