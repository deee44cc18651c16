// Numeric functions: the aggregates (COUNT, SUM, AVERAGE, MIN, MAX, COUNTA, PRODUCT, MEDIAN),
// SUMPRODUCT and NPV, the mathematical functions and the tolerant rounding family.
#include <algorithm>
#include <cmath>
#include <random>

#include "formula/function_support.h"
#include "formula/functions.h"
#include "formula/stored_cells.h"

using namespace formula_codes;

namespace {

// The numbers the arguments of an aggregate give: every number of a range or a direct
// argument; texts, Booleans and empty values are passed over (COUNTA counts what is not empty).
template <class OnValue>
int aggregate(Call& call, OnValue on_value) {
    // Each argument is walked with call.each; the from-range flag is ignored, so direct and range
    // values are treated alike, and the first failing code ends the walk.
    for (int i = 0; i < call.count(); ++i) {
        const int code = call.each(i, [&](const Variant& v, bool) { return on_value(v); });
        if (code != kOk) return code;
    }
    return kOk;
}

template <class OnNumber>
int numbers(Call& call, OnNumber on_number) {
    return aggregate(call, [&](const Variant& v) {
        // The callback always returns kOk, so only the reading of values can fail an aggregate
        // built on numbers.
        if (kind_of(v) == ValueKind::Number) on_number(v.to_double());
        return kOk;
    });
}

// Every numeric result passes here: NaN or infinity becomes kNumberFault and leaves out untouched,
// so a SUM that overflows or SQRT(-1) fails rather than returning a non-finite number.
int result_number(double v, Variant& out) {
    if (!std::isfinite(v)) return kNumberFault;
    out = Variant(v);
    return kOk;
}

int count_fn(Call& call, Variant& out) {
    double n = 0;
    const int code = numbers(call, [&](double) { ++n; });
    if (code == kOk) out = Variant(n);
    return code;
}

int counta_fn(Call& call, Variant& out) {
    double n = 0;
    const int code = aggregate(call, [&](const Variant& v) {
        if (kind_of(v) != ValueKind::Empty) ++n;
        return kOk;
    });
    if (code == kOk) out = Variant(n);
    return code;
}

int sum_fn(Call& call, Variant& out) {
    double sum = 0;
    const int code = numbers(call, [&](double v) { sum += v; });
    return code == kOk ? result_number(sum, out) : code;
}

int product_fn(Call& call, Variant& out) {
    double product = 1;
    bool any = false;
    const int code = numbers(call, [&](double v) {
        product *= v;
        any = true;
    });
    // With no numbers PRODUCT gives 0, not the empty product 1.
    return code == kOk ? result_number(any ? product : 0, out) : code;
}

int average_fn(Call& call, Variant& out) {
    // A running mean, which cannot overflow where the sum would.
    double mean = 0;
    double n = 0;
    const int code = numbers(call, [&](double v) {
        // For 2, 4 and 9: mean becomes 2, then 2 * 1/2 + 4/2 = 3, then 3 * 2/3 + 9/3 = 5; with no
        // numbers it stays 0.
        mean = mean * n / (n + 1) + v / (n + 1);
        ++n;
    });
    return code == kOk ? result_number(mean, out) : code;
}

template <bool Largest>
int extreme_fn(Call& call, Variant& out) {
    double best = 0;
    bool any = false;
    const int code = numbers(call, [&](double v) {
        // any lets the first number seed best, so MIN and MAX give 0 only when there is no number
        // at all or 0 is the answer.
        if (!any || (Largest ? v > best : v < best)) best = v;
        any = true;
    });
    return code == kOk ? result_number(best, out) : code;
}

int median_fn(Call& call, Variant& out) {
    std::vector<double> values;
    const int code = numbers(call, [&](double v) { values.push_back(v); });
    if (code != kOk) return code;
    // Unlike AVERAGE, no numbers at all is kNumberFault.
    if (values.empty()) return kNumberFault;
    const std::size_t half = values.size() / 2;
    // nth_element puts the half-th smallest at index half with no larger value before it; for an
    // even count the lower middle is the largest of that first part. For 4, 1, 3, 2: half 2 gives
    // 3, the largest before it is 2, median 2 + (3 - 2)/2 = 2.5.
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(half),
                     values.end());
    double median = values[half];
    if (values.size() % 2 == 0) {
        const double below =
            *std::max_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(half));
        median = below + (median - below) / 2;
    }
    return result_number(median, out);
}

// Elements that are no number count as 0; an error value is the result.
int sumproduct_factor(const Variant& v, double& f) {
    // Only values of error kind fail, through foreign_value_code; texts, Booleans and empties
    // count as 0.
    if (v.kind() == Variant::Kind::Error) return foreign_value_code(v);
    f = kind_of(v) == ValueKind::Number ? v.to_double() : 0;
    return kOk;
}

// SUMPRODUCT of ranges alone: only the places where some range stores a cell can add anything
// (every other place multiplies empty cells), so a range of a whole sheet costs its cells. The
// cells are read range by range and the places taken row by row, as the arrays would be.
int sumproduct_of_ranges(Call& call, Variant& out) {
    // One entry per range: the keys of its stored cells, offsets from the range's corner read with
    // key_row and key_col, and their values at the same index.
    struct Stored {
        std::vector<std::uint64_t> places;  // row by row
        std::vector<Variant> values;
    };
    std::vector<Stored> ranges(static_cast<std::size_t>(call.count()));
    RangeRef first;
    bool same_size = true;
    std::vector<std::uint64_t> places;
    for (int i = 0; i < call.count(); ++i) {
        RangeRef range;
        int code = call.range(i, range);
        if (code != kOk) return code;
        // A range spanning several sheets is refused.
        if (range.first_sheet != range.last_sheet) return kWrongValue;
        if (i == 0) first = range;
        // Sizes are only compared after all ranges are read, so a missing sheet or failing read is
        // reported ahead of kWrongValue.
        same_size = same_size && range.rows() == first.rows() && range.cols() == first.cols();
        IXLSWorksheet* sheet = call.ev.sheet_at(range.first_sheet);
        if (!sheet) return kForeignReference;
        Stored& stored = ranges[static_cast<std::size_t>(i)];
        // The lower_bound lookups below need each range's keys ascending.
        append_stored_places(*sheet, range.rect, stored.places);
        stored.values.resize(stored.places.size());
        for (std::size_t k = 0; k < stored.places.size(); ++k) {
            Variant& v = stored.values[k];
            code = call.ev.cell_value(*sheet, range.rect.first_row + key_row(stored.places[k]),
                                      range.rect.first_col + key_col(stored.places[k]), v);
            // An error value is stored rather than returned and surfaces through sumproduct_factor
            // when its place is summed; every other failure ends the call at once.
            if (is_error_value(code)) {
                v = Variant::error(code);
            } else if (code != kOk) {
                return code;
            }
        }
        places.insert(places.end(), stored.places.begin(), stored.places.end());
    }
    if (!same_size) return kWrongValue;
    // The union of all places, each once: if A stores cells at offsets (0,0) and (1,0) and B only
    // at (1,0), both places are visited and (0,0) adds A's value times 0.
    std::sort(places.begin(), places.end());
    places.erase(std::unique(places.begin(), places.end()), places.end());
    double sum = 0;
    for (const std::uint64_t place : places) {
        double product = 1;
        for (const Stored& stored : ranges) {
            const auto at = std::lower_bound(stored.places.begin(), stored.places.end(), place);
            double f = 0;
            // A range with no cell at the place contributes 0, so that place's product is 0.
            if (at != stored.places.end() && *at == place) {
                const int code = sumproduct_factor(
                    stored.values[static_cast<std::size_t>(at - stored.places.begin())], f);
                if (code != kOk) return code;
            }
            product *= f;
        }
        sum += product;
    }
    return result_number(sum, out);
}

int sumproduct_fn(Call& call, Variant& out) {
    if (call.count() < 1) return kWrongValue;
    bool ranges_only = true;
    for (int i = 0; i < call.count() && ranges_only; ++i)
        ranges_only = call.is_reference(i);
    // Only when every argument is a reference does the sparse path run; any other argument sends
    // all of them through ev.array.
    if (ranges_only) return sumproduct_of_ranges(call, out);
    std::vector<Matrix> arrays(static_cast<std::size_t>(call.count()));
    for (int i = 0; i < call.count(); ++i) {
        const int code = call.ev.array(call.arg(i), arrays[static_cast<std::size_t>(i)]);
        if (code != kOk) return code;
    }
    const Matrix& first = arrays.front();
    int stored_rows = 0;
    int stored_cols = 0;
    for (const Matrix& m : arrays) {
        if (m.rows != first.rows || m.cols != first.cols) return kWrongValue;
        // The loop below covers the largest stored block of any array, row by row from the
        // top-left element.
        stored_rows = std::max(stored_rows, m.stored_rows);
        stored_cols = std::max(stored_cols, m.stored_cols);
    }
    double sum = 0;
    for (int r = 0; r < stored_rows; ++r) {
        for (int c = 0; c < stored_cols; ++c) {
            double product = 1;
            for (const Matrix& m : arrays) {
                double f = 0;
                const int code = sumproduct_factor(m.at(r, c), f);
                if (code != kOk) return code;
                product *= f;
            }
            sum += product;
        }
    }
    // Every element outside the stored blocks multiplies the fills.
    const double outside = static_cast<double>(first.rows) * first.cols -
                           static_cast<double>(stored_rows) * stored_cols;
    // outside counts the elements past that block: for 10 by 10 arrays with a 3 by 2 block, 100 -
    // 6 = 94 elements each add the product of the fills.
    if (outside > 0) {
        double product = 1;
        for (const Matrix& m : arrays) {
            double f = 0;
            const int code = sumproduct_factor(m.fill, f);
            if (code != kOk) return code;
            product *= f;
        }
        sum += product * outside;
    }
    return result_number(sum, out);
}

int npv_fn(Call& call, Variant& out) {
    if (call.count() < 2) return kWrongValue;
    double rate = 0;
    int code = call.number(0, rate);
    if (code != kOk) return code;
    double npv = 0;
    double period = 0;
    // The loop condition stops at the first failing argument.
    for (int i = 1; i < call.count() && code == kOk; ++i) {
        code = call.each(i, [&](const Variant& v, bool from_range) {
            double x = 0;
            // Values from ranges that are not numbers are skipped and take no period; direct
            // arguments go through to_number and fail with its code. Periods start at 1:
            // NPV(0.1;110) is 110 / 1.1 = 100.
            if (from_range) {
                if (kind_of(v) != ValueKind::Number) return kOk;
                x = v.to_double();
            } else if (const int c = to_number(v, x); c != kOk) {
                return c;
            }
            ++period;
            npv += x / std::pow(1 + rate, period);
            return kOk;
        });
    }
    return code == kOk ? result_number(npv, out) : code;
}

// A function of one number.
template <double (*F)(double)>
int unary_fn(Call& call, Variant& out) {
    double x[1];
    // exact_numbers reads into the one-element array; its code passes on unchanged.
    const int code = exact_numbers(call, x);
    return code == kOk ? result_number(F(x[0]), out) : code;
}

double abs_of(double x) {
    return std::fabs(x);
}
// A negative argument gives NaN, which result_number turns into kNumberFault; LN(0) gives minus
// infinity and fails the same way.
double sqrt_of(double x) {
    return std::sqrt(x);
}
double ln_of(double x) {
    return std::log(x);
}

int int_fn(Call& call, Variant& out) {
    double x[1];
    const int code = exact_numbers(call, x);
    if (code != kOk) return code;
    const double r = round_down_tolerant(x[0]);
    return std::isfinite(r) ? result_number(r, out) : kNumberFault;
}

int sign_fn(Call& call, Variant& out) {
    double x[1];
    const int code = exact_numbers(call, x);
    if (code == kOk) out = Variant(x[0] > 0 ? 1.0 : x[0] < 0 ? -1.0 : 0.0);
    return code;
}

// MinArgs is 2 for ROUND and 1 for the other rounding functions, whose digits default to 0;
// round_to_digits writes its result back into x.
template <RoundMode Mode, int MinArgs>
int round_fn(Call& call, Variant& out) {
    double x = 0;
    double digits = 0;
    int code = expect_count(call, MinArgs, 2);
    if (code == kOk) code = call.number(0, x);
    if (code == kOk && call.count() == 2) code = call.number(1, digits);
    if (code == kOk) code = round_to_digits(x, digits, Mode, x);
    if (code == kOk) out = Variant(x);
    return code;
}

int mod_fn(Call& call, Variant& out) {
    double args[2];
    const int code = exact_numbers(call, args);
    if (code != kOk) return code;
    const double a = args[0];
    const double b = args[1];
    if (b == 0) return kDivisionByZero;
    // The remainder takes the sign of the divisor.
    const double quotient = a / b;
    // A quotient that overflows, as for 1E300 / 1E-300, is treated as a division by zero.
    if (!std::isfinite(quotient)) return kDivisionByZero;
    double r = a - b * round_down_tolerant(quotient);
    // A remainder whose sign differs from the divisor's is moved by one divisor: r = -1 with b = 3
    // becomes 2.
    if (r != 0 && (r < 0) != (b < 0)) r += b;
    // A remainder that has reached the divisor's size by rounding is taken as 0.
    if (std::fabs(r) >= std::fabs(b)) r = 0;
    // r == 0 ? 0.0 : r turns a negative zero into 0.
    return result_number(r == 0 ? 0.0 : r, out);
}

int log_fn(Call& call, Variant& out) {
    double x = 0;
    double base = 10;
    int code = expect_count(call, 1, 2);
    if (code == kOk) code = call.number(0, x);
    if (code == kOk && call.count() == 2) code = call.number(1, base);
    if (code != kOk) return code;
    // Base 1 is refused before its zero logarithm can divide; LOG(8;2) gives log 8 / log 2 = 3.
    if (x <= 0 || base <= 0 || base == 1) return kWrongValue;
    const double r = std::log(x) / std::log(base);
    return std::isfinite(r) ? result_number(r, out) : kWrongValue;
}

template <bool Up>
int multiple_fn(Call& call, Variant& out) {
    double args[2];
    const int code = exact_numbers(call, args);
    if (code != kOk) return code;
    const double x = args[0];
    const double significance = args[1];
    // Zero returns before the significance is checked, so FLOOR(0;0) is 0, not kDivisionByZero.
    if (x == 0) {
        out = Variant(0.0);
        return kOk;
    }
    if (significance == 0) return kDivisionByZero;
    // Number and significance must share a sign: CEILING(-2.5;1) is kWrongValue.
    if ((x > 0 && significance < 0) || (x < 0 && significance > 0)) return kWrongValue;
    const double quotient = x / significance;
    const double r =
        (Up ? round_up_tolerant(quotient) : round_down_tolerant(quotient)) * significance;
    // Overflow here is kWrongValue rather than result_number's kNumberFault, and negative zero
    // becomes 0.
    return std::isfinite(r) ? result_number(r == 0 ? 0.0 : r, out) : kWrongValue;
}

int power_fn(Call& call, Variant& out) {
    double args[2];
    const int code = exact_numbers(call, args);
    if (code != kOk) return code;
    // A zero base gives 0 for any exponent, including POWER(0;0) and POWER(0;-1).
    if (args[0] == 0) {
        out = Variant(0.0);
        return kOk;
    }
    const double r = std::pow(args[0], args[1]);
    return std::isfinite(r) ? result_number(r, out) : kWrongValue;
}

int pi_fn(Call& call, Variant& out) {
    const int code = expect_count(call, 0, 0);
    if (code == kOk) out = Variant(3.14159265358979323846);
    return code;
}

int rand_fn(Call& call, Variant& out) {
    // Static, so it is seeded once from random_device and its state carries over between calls;
    // the distribution gives values from 0 up to but not including 1.
    static std::mt19937_64 generator{std::random_device{}()};
    const int code = expect_count(call, 0, 0);
    if (code == kOk) out = Variant(std::uniform_real_distribution<double>(0.0, 1.0)(generator));
    return code;
}

// The inverse of the standard normal distribution: a rational first guess (accurate to about
// 1E-9), refined by one Halley step on the complementary error function.
double inverse_normal(double p) {
    constexpr double a[] = {-3.969683028665376e+01, 2.209460984245205e+02,  -2.759285104469687e+02,
                            1.383577518672690e+02,  -3.066479806614716e+01, 2.506628277459239e+00};
    constexpr double b[] = {-5.447609879822406e+01, 1.615858368580409e+02, -1.556989798598866e+02,
                            6.680131188771972e+01, -1.328068155288572e+01};
    constexpr double c[] = {-7.784894002430293e-03, -3.223964580411365e-01, -2.400758277161838e+00,
                            -2.549732539343734e+00, 4.374664141464968e+00,  2.938163982698783e+00};
    constexpr double d[] = {7.784695709041462e-03, 3.224671290700398e-01, 2.445134137142996e+00,
                            3.754408661907416e+00};
    // Below low and above 1 - low the tail formula in q = sqrt(-2 ln p) applies, the upper tail
    // mirroring the lower with 1 - p and a flipped sign; between them the central formula in q = p
    // - 0.5.
    constexpr double low = 0.02425;
    double x = 0;
    if (p < low) {
        const double q = std::sqrt(-2 * std::log(p));
        x = (((((c[0] * q + c[1]) * q + c[2]) * q + c[3]) * q + c[4]) * q + c[5]) /
            ((((d[0] * q + d[1]) * q + d[2]) * q + d[3]) * q + 1);
    } else if (p <= 1 - low) {
        const double q = p - 0.5;
        const double r = q * q;
        x = (((((a[0] * r + a[1]) * r + a[2]) * r + a[3]) * r + a[4]) * r + a[5]) * q /
            (((((b[0] * r + b[1]) * r + b[2]) * r + b[3]) * r + b[4]) * r + 1);
    } else {
        const double q = std::sqrt(-2 * std::log(1 - p));
        x = -(((((c[0] * q + c[1]) * q + c[2]) * q + c[3]) * q + c[4]) * q + c[5]) /
            ((((d[0] * q + d[1]) * q + d[2]) * q + d[3]) * q + 1);
    }
    // e is how far the normal distribution value at the guess misses p; u divides it by the
    // density at x, and x - u / (1 + x * u / 2) is the Halley step.
    const double e = 0.5 * std::erfc(-x / std::sqrt(2.0)) - p;
    const double u = e * std::sqrt(2 * 3.14159265358979323846) * std::exp(x * x / 2);
    return x - u / (1 + x * u / 2);
}

int normsinv_fn(Call& call, Variant& out) {
    double p[1];
    const int code = exact_numbers(call, p);
    if (code != kOk) return code;
    // The negated test also refuses NaN, which fails every comparison; 0 and 1 themselves are
    // refused since their inverse is infinite.
    if (!(p[0] > 0 && p[0] < 1)) return kNumberFault;
    return result_number(inverse_normal(p[0]), out);
}

// ROUNDDOWN and TRUNC share one handler; the standard overloads need their casts to pick the
// double version for unary_fn.
constexpr FunctionBinding kBindings[] = {
    {"COUNT", count_fn},
    {"SUM", sum_fn},
    {"AVERAGE", average_fn},
    {"MIN", extreme_fn<false>},
    {"MAX", extreme_fn<true>},
    {"COUNTA", counta_fn},
    {"PRODUCT", product_fn},
    {"MEDIAN", median_fn},
    {"SUMPRODUCT", sumproduct_fn},
    {"NPV", npv_fn},
    {"SIN", unary_fn<static_cast<double (*)(double)>(std::sin)>},
    {"COS", unary_fn<static_cast<double (*)(double)>(std::cos)>},
    {"TAN", unary_fn<static_cast<double (*)(double)>(std::tan)>},
    {"ATAN", unary_fn<static_cast<double (*)(double)>(std::atan)>},
    {"SQRT", unary_fn<sqrt_of>},
    {"EXP", unary_fn<static_cast<double (*)(double)>(std::exp)>},
    {"LN", unary_fn<ln_of>},
    {"LOG10", unary_fn<static_cast<double (*)(double)>(std::log10)>},
    {"ABS", unary_fn<abs_of>},
    {"INT", int_fn},
    {"SIGN", sign_fn},
    {"ROUND", round_fn<RoundMode::HalfAwayFromZero, 2>},
    {"ROUNDUP", round_fn<RoundMode::AwayFromZero, 1>},
    {"ROUNDDOWN", round_fn<RoundMode::TowardZero, 1>},
    {"TRUNC", round_fn<RoundMode::TowardZero, 1>},
    {"MOD", mod_fn},
    {"LOG", log_fn},
    {"FLOOR", multiple_fn<false>},
    {"CEILING", multiple_fn<true>},
    {"POWER", power_fn},
    {"PI", pi_fn},
    {"RAND", rand_fn},
    {"NORMSINV", normsinv_fn},
};

}  // namespace

std::span<const FunctionBinding> math_functions() {
    return kBindings;
}
