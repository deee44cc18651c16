// Logical and information functions: IF, AND, OR, NOT, TRUE, FALSE, CHOOSE, IFERROR, NA, N and
// the IS functions.
#include "formula/function_support.h"

using namespace formula_codes;

namespace {

// Only the chosen branch argument is read through call.value; with two arguments and a false
// condition the result is FALSE.
int if_fn(Call& call, Variant& out) {
    bool condition = false;
    int code = expect_count(call, 2, 3);
    if (code == kOk) code = call.boolean(0, condition);
    if (code != kOk) return code;
    if (condition) return call.value(1, out);
    if (call.count() == 3) return call.value(2, out);
    out = Variant(false);
    return kOk;
}

// AND and OR over the values that are not empty, each as a Boolean (texts in ranges are passed
// over); no such value gives 15.
template <bool And>
int logical_fn(Call& call, Variant& out) {
    // Starts from the neutral value, true for AND and false for OR; there is no early exit, so
    // every value is still converted and a failing one ends the call even after OR has met a true
    // value.
    bool result = And;
    bool any = false;
    for (int i = 0; i < call.count(); ++i) {
        const int code = call.each(i, [&](const Variant& v, bool from_range) {
            const ValueKind kind = kind_of(v);
            // Only texts from ranges are skipped; a text given directly goes to to_boolean, whose
            // failure code is returned.
            if (kind == ValueKind::Empty || (from_range && kind == ValueKind::Text)) return kOk;
            bool b = false;
            const int c = to_boolean(v, b);
            if (c != kOk) return c;
            result = And ? result && b : result || b;
            any = true;
            return kOk;
        });
        if (code != kOk) return code;
    }
    // any stays false when every value was skipped, as for AND over a range holding only texts.
    if (!any) return kWrongValue;
    out = Variant(result);
    return kOk;
}

int not_fn(Call& call, Variant& out) {
    bool b = false;
    int code = expect_count(call, 1, 1);
    if (code == kOk) code = call.boolean(0, b);
    if (code == kOk) out = Variant(!b);
    return code;
}

template <bool Value>
int constant_fn(Call& call, Variant& out) {
    const int code = expect_count(call, 0, 0);
    if (code == kOk) out = Variant(Value);
    return code;
}

int na_fn(Call& call, Variant&) {
    const int code = expect_count(call, 0, 0);
    // The error travels as the return code; out is left as it was.
    return code == kOk ? kNotAvailable : code;
}

// CHOOSE(2;"a";"b") reads index 2 and returns argument 2, "b"; the index must lie from 1 to count
// - 1, so it always names one of the choices.
int choose_fn(Call& call, Variant& out) {
    double index = 0;
    int code = call.count() >= 2 ? kOk : kWrongValue;
    if (code == kOk) code = call.whole_number(0, index);
    if (code != kOk) return code;
    if (index < 1 || index >= call.count()) return kWrongValue;
    return call.value(static_cast<int>(index), out);
}

int iferror_fn(Call& call, Variant& out) {
    int code = expect_count(call, 2, 2);
    if (code != kOk) return code;
    code = call.value(0, out);
    // Only error codes are replaced by the second argument; any other failure from reading the
    // first passes through.
    if (is_error_value(code)) return call.value(1, out);
    return code;
}

// The IS functions look at their argument's value and never fail for an error value.
enum class Is { Number, Text, NonText, Logical, Blank, Error, Err, NA };

template <Is Test>
int is_fn(Call& call, Variant& out) {
    int code = expect_count(call, 1, 1);
    if (code != kOk) return code;
    Variant v;
    code = call.value(0, v);
    // Non-error failures still end the call; an error value is kept as the flag below together
    // with its code.
    if (code != kOk && !is_error_value(code)) return code;
    const bool error = code != kOk;
    // An error gets kind Other, so ISNONTEXT is true for it while ISNUMBER, ISTEXT, ISLOGICAL and
    // ISBLANK are false.
    const ValueKind kind = error ? ValueKind::Other : kind_of(v);
    bool result = false;
    switch (Test) {
        case Is::Number:
            result = kind == ValueKind::Number;
            break;
        case Is::Text:
            result = kind == ValueKind::Text;
            break;
        case Is::NonText:
            result = kind != ValueKind::Text;
            break;
        case Is::Logical:
            result = kind == ValueKind::Boolean;
            break;
        case Is::Blank:
            result = kind == ValueKind::Empty;
            break;
        case Is::Error:
            result = error;
            break;
        case Is::Err:
            // ISERR excludes kNotAvailable, which ISNA alone detects.
            result = error && code != kNotAvailable;
            break;
        case Is::NA:
            result = code == kNotAvailable;
            break;
    }
    out = Variant(result);
    return kOk;
}

int n_fn(Call& call, Variant& out) {
    Variant v;
    int code = expect_count(call, 1, 1);
    if (code == kOk) code = call.value(0, v);
    if (code != kOk) return code;
    // Text, empty and any other kind fall to the default and give 0; a value of kind Other yields
    // foreign_value_code's code instead.
    switch (kind_of(v)) {
        case ValueKind::Number:
        case ValueKind::Boolean:
            out = Variant(v.to_double());
            return kOk;
        case ValueKind::Other:
            return foreign_value_code(v);
        default:
            out = Variant(0.0);
            return kOk;
    }
}

// TRUE and FALSE share one template, as do AND and OR and the IS functions; logic_functions
// returns this table as a span.
constexpr FunctionBinding kBindings[] = {
    {"IF", if_fn},
    {"AND", logical_fn<true>},
    {"OR", logical_fn<false>},
    {"NOT", not_fn},
    {"TRUE", constant_fn<true>},
    {"FALSE", constant_fn<false>},
    {"NA", na_fn},
    {"CHOOSE", choose_fn},
    {"IFERROR", iferror_fn},
    {"ISNUMBER", is_fn<Is::Number>},
    {"ISTEXT", is_fn<Is::Text>},
    {"ISNONTEXT", is_fn<Is::NonText>},
    {"ISLOGICAL", is_fn<Is::Logical>},
    {"ISBLANK", is_fn<Is::Blank>},
    {"ISERROR", is_fn<Is::Error>},
    {"ISERR", is_fn<Is::Err>},
    {"ISNA", is_fn<Is::NA>},
    {"N", n_fn},
};

}  // namespace

std::span<const FunctionBinding> logic_functions() {
    return kBindings;
}
