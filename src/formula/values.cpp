/*
 * Converts cell values between number, text and Boolean, compares them in spreadsheet order, and
 * rounds with a tolerance for binary fractions. Every converter works from kind_of. Errors and
 * arrays fall to foreign_value_code, which keeps a carried error-value code and turns anything
 * else into #VALUE!. Rounding shares tolerance, which grows with the integer digits, so a result a
 * few units off in its last place rounds to the whole number.
 */
#include "formula/values.h"

#include <cmath>
#include <limits>

#include "formula/result_codes.h"
#include "platform/number_text.h"
#include "platform/text_case.h"
#include "platform/variant_text.h"

using namespace formula_codes;

namespace {

// Digits of the integer part of |x|: 0 below 1.
int integer_digits(double x) {
    const double a = std::fabs(x);
    // For example, 123.4 gives 3 and 0.7 gives 0.
    return a < 1 ? 0 : 1 + static_cast<int>(std::floor(std::log10(a)));
}

// The tolerance of a number's last decimal place, 5E-15 × 10^d ÷ 10 below 16 digits.
double tolerance(double x) {
    const int d = integer_digits(x);
    // For example, d = 3 gives 5E-13, and at 16 digits or more the tolerance is 0.
    return d < 16 ? 5e-15 * std::pow(10.0, d) / 10 : 0;
}

// -0 and results below 0.5 in magnitude read as 0.
double tidy(double r) {
    return std::fabs(r) < 0.5 ? 0.0 : r;
}

}  // namespace

ValueKind kind_of(const Variant& v) {
    switch (v.kind()) {
        case Variant::Kind::Empty:
        case Variant::Kind::Null:
            return ValueKind::Empty;
        case Variant::Kind::Int16:
        case Variant::Kind::Int32:
        case Variant::Kind::Int64:
        case Variant::Kind::Single:
        case Variant::Kind::Double:
        case Variant::Kind::Currency:
        case Variant::Kind::DateTime:
            return ValueKind::Number;
        case Variant::Kind::String:
            return ValueKind::Text;
        case Variant::Kind::Boolean:
            return ValueKind::Boolean;
        case Variant::Kind::Error:
        case Variant::Kind::Array:
            break;
    }
    return ValueKind::Other;
}

int foreign_value_code(const Variant& v) {
    if (v.kind() == Variant::Kind::Error) {
        const auto code = static_cast<int>(v.integer());
        if (is_error_value(code)) return code;
    }
    return kWrongValue;
}

int to_number(const Variant& v, double& out) {
    switch (kind_of(v)) {
        case ValueKind::Empty:
            out = 0;
            return kOk;
        case ValueKind::Number:
        case ValueKind::Boolean:
            out = v.to_double();
            return kOk;
        case ValueKind::Text: {
            // Empty text counts as 0; any other text must parse as a number or it gives #VALUE!.
            if (v.string().empty()) {
                out = 0;
                return kOk;
            }
            const std::optional<double> number = parse_number(v.string());
            if (!number) return kWrongValue;
            out = *number;
            return kOk;
        }
        case ValueKind::Other:
            break;
    }
    return foreign_value_code(v);
}

int to_text(const Variant& v, std::u16string& out) {
    switch (kind_of(v)) {
        case ValueKind::Empty:
            out.clear();
            return kOk;
        case ValueKind::Number:
            out = number_text(v.to_double());
            return kOk;
        case ValueKind::Text:
            out = v.string();
            return kOk;
        case ValueKind::Boolean:
            out = v.boolean() ? u"TRUE" : u"FALSE";
            return kOk;
        case ValueKind::Other:
            break;
    }
    return foreign_value_code(v);
}

int to_boolean(const Variant& v, bool& out) {
    switch (kind_of(v)) {
        case ValueKind::Empty:
            out = false;
            return kOk;
        case ValueKind::Number:
            out = v.to_double() != 0;
            return kOk;
        case ValueKind::Text:
            // Only text whose folded form is TRUE is true. Any other text, such as "1", is false
            // and gives no error.
            out = folded(v.string()) == u"TRUE";
            return kOk;
        case ValueKind::Boolean:
            out = v.boolean();
            return kOk;
        case ValueKind::Other:
            break;
    }
    return foreign_value_code(v);
}

int convert(Variant& v, Wanted wanted) {
    switch (wanted) {
        case Wanted::Any:
            return kOk;
        case Wanted::Number: {
            if (kind_of(v) == ValueKind::Number) return kOk;
            // Empty text becomes a null rather than 0, so it stays an empty value.
            if (kind_of(v) == ValueKind::Text && v.string().empty()) {
                v = Variant::null();
                return kOk;
            }
            double number = 0;
            const int code = to_number(v, number);
            if (code == kOk) v = Variant(number);
            return code;
        }
        case Wanted::Text: {
            if (kind_of(v) == ValueKind::Text) return kOk;
            std::u16string text;
            const int code = to_text(v, text);
            if (code == kOk) v = Variant(std::move(text));
            return code;
        }
        case Wanted::Boolean: {
            // Booleans are always rebuilt, even from a Boolean.
            bool b = false;
            const int code = to_boolean(v, b);
            if (code == kOk) v = Variant(b);
            return code;
        }
    }
    return kOk;
}

bool approximately_equal(double a, double b) {
    if (a == b) return true;
    // Values of opposite sign are never approximately equal. For example, 1 and 1 + 1E-15 differ
    // by less than 3.55E-15 and count as equal.
    if ((a < 0) != (b < 0)) return false;
    // Equal in their first 15 significant digits or so: 2^-48 of the larger magnitude.
    return std::fabs(a - b) < std::max(std::fabs(a), std::fabs(b)) * 3.552713678800501e-15;
}

std::u16string folded(std::u16string_view text) {
    return upper_text(text);
}

namespace {

int order_of(ValueKind kind) {
    switch (kind) {
        case ValueKind::Number:
            return 0;
        case ValueKind::Text:
            return 1;
        case ValueKind::Boolean:
            return 2;
        default:
            return 3;
    }
}

int sign(int c) {
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

}  // namespace

int compare_values(const Variant& a, const Variant& b) {
    ValueKind ka = kind_of(a);
    ValueKind kb = kind_of(b);
    if (ka == ValueKind::Empty && kb == ValueKind::Empty) return 0;
    // An empty side takes the other side's kind and is compared by that kind; two empties are
    // equal.
    if (ka == ValueKind::Empty) ka = kb;
    if (kb == ValueKind::Empty) kb = ka;
    // Different kinds order as numbers, then text, then Booleans, then the rest. Two values of the
    // rest compare equal.
    if (ka != kb) return order_of(ka) < order_of(kb) ? -1 : 1;
    switch (ka) {
        case ValueKind::Number: {
            const double x = a.to_double();
            const double y = b.to_double();
            if (approximately_equal(x, y)) return 0;
            return x < y ? -1 : 1;
        }
        case ValueKind::Text:
            return sign(folded(a.string()).compare(folded(b.string())));
        case ValueKind::Boolean:
            return (a.boolean() ? 1 : 0) - (b.boolean() ? 1 : 0);
        default:
            return 0;
    }
}

double round_down_tolerant(double x) {
    if (!std::isfinite(x)) return x;
    if (x >= 0) {
        if (x >= 1e15) return std::floor(x);
        const double whole = std::floor(x);
        // A fraction within the tolerance of 1 rounds up. For example, 2.9999999999999996 has one
        // integer digit and a tolerance of 5E-15, so it gives 3.
        return tidy(x - whole > 1 - tolerance(x) ? whole + 1 : whole);
    }
    const double a = -x;
    const double whole = std::floor(a);
    const double fraction = a - whole;
    double r = std::floor(x);
    // For negatives floor moves away from zero, so a fraction within the tolerance is taken back:
    // -2.0000000000000004 floors to -3 and returns -2. Magnitudes up to 0.5 keep plain floor.
    if (a > 0.5 && fraction > 0 && fraction <= tolerance(x)) r += 1;
    return tidy(r);
}

double round_up_tolerant(double x) {
    // Mirrors rounding down through negation, so 2.0000000000000004 rounds up to 2, not 3.
    return tidy(-round_down_tolerant(-x));
}

int round_to_digits(double x, double digits, RoundMode mode, double& out) {
    if (!std::isfinite(x) || !std::isfinite(digits)) return kWrongValue;
    // Digits are rounded to a whole count, and beyond ±308 give #VALUE!. Negative digits round
    // left of the decimal point.
    const double n = std::round(digits);
    if (std::fabs(n) > 308) return kWrongValue;
    const double scale = std::pow(10.0, std::fabs(n));
    // Rounding works on the magnitude and restores the sign at the end, so each mode is symmetric
    // about zero. With digits -2, -1250 scales to 12.5, rounds half away to 13 and gives -1300.
    const double scaled = n >= 0 ? std::fabs(x) * scale : std::fabs(x) / scale;
    if (!std::isfinite(scaled)) {
        out = x;  // more decimals than a double holds: nothing to round
        return kOk;
    }
    double r = 0;
    switch (mode) {
        case RoundMode::HalfAwayFromZero:
            r = round_down_tolerant(scaled + 0.5);
            break;
        case RoundMode::AwayFromZero:
            r = round_up_tolerant(scaled);
            break;
        case RoundMode::TowardZero:
            r = round_down_tolerant(scaled);
            break;
    }
    r = n >= 0 ? r / scale : r * scale;
    out = x < 0 ? -r : r;
    if (out == 0) out = 0;  // no -0
    // A result that overflows gives #VALUE!.
    return std::isfinite(out) ? kOk : kWrongValue;
}
