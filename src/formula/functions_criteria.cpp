// Functions over the cells that meet criteria: SUMIF, COUNTIF, AVERAGEIF and their several-
// criteria forms SUMIFS, COUNTIFS and AVERAGEIFS, and COUNTBLANK.
#include <algorithm>
#include <vector>

#include "formula/function_support.h"
#include "formula/stored_cells.h"
#include "platform/number_text.h"
#include "workbook/worksheet.h"

using namespace formula_codes;

namespace {

// A criterion: a comparison with a number, a text (a wildcard mask for "=" and "<>"), a
// Boolean, taken from a value or from a text that starts with its operator (">=10", "<>x").
struct Criterion {
    enum class Op { Equal, NotEqual, Less, LessEqual, Greater, GreaterEqual };
    Op op = Op::Equal;
    ValueKind kind = ValueKind::Text;
    double number = 0;
    bool boolean = false;
    std::u16string text;  // upper-cased
    std::u16string mask;  // as given, for wildcard matching

    explicit Criterion(const Variant& v) {
        switch (kind_of(v)) {
            case ValueKind::Number:
                kind = ValueKind::Number;
                number = v.to_double();
                return;
            case ValueKind::Boolean:
                kind = ValueKind::Boolean;
                boolean = v.boolean();
                return;
            case ValueKind::Text:
                break;
            default:
                return;  // an empty criterion asks for empty cells
        }
        std::u16string_view rest = v.string();
        constexpr std::pair<std::u16string_view, Op> kOps[] = {
            {u">=", Op::GreaterEqual}, {u"<=", Op::LessEqual}, {u"<>", Op::NotEqual},
            {u">", Op::Greater},       {u"<", Op::Less},       {u"=", Op::Equal}};
        for (const auto& [prefix, o] : kOps) {
            if (rest.starts_with(prefix)) {
                op = o;
                rest.remove_prefix(prefix.size());
                break;
            }
        }
        if (const std::optional<double> n = parse_number(rest)) {
            kind = ValueKind::Number;
            number = *n;
            return;
        }
        text = folded(rest);
        if (text == u"TRUE" || text == u"FALSE") {
            kind = ValueKind::Boolean;
            boolean = text == u"TRUE";
            return;
        }
        mask = std::u16string(rest);
    }

    bool met_by(const Variant& v) const {
        const ValueKind k = kind_of(v);
        const bool equality = op == Op::Equal || op == Op::NotEqual;
        int c = 0;
        if (kind == ValueKind::Text && equality) {
            // Cells that are not texts equal only the empty mask, and then only when empty.
            const bool equal = k == ValueKind::Text    ? wildcard_match(mask, v.string())
                               : k == ValueKind::Empty ? mask.empty()
                                                       : false;
            return equal == (op == Op::Equal);
        }
        if (k != kind) return op == Op::NotEqual;
        switch (kind) {
            case ValueKind::Number: {
                const double x = v.to_double();
                c = approximately_equal(x, number) ? 0 : x < number ? -1 : 1;
                break;
            }
            case ValueKind::Boolean:
                c = (v.boolean() ? 1 : 0) - (boolean ? 1 : 0);
                break;
            default:
                c = folded(v.string()).compare(text);
                break;
        }
        switch (op) {
            case Op::Equal:
                return c == 0;
            case Op::NotEqual:
                return c != 0;
            case Op::Less:
                return c < 0;
            case Op::LessEqual:
                return c <= 0;
            case Op::Greater:
                return c > 0;
            case Op::GreaterEqual:
                return c >= 0;
        }
        return false;
    }
};

enum class Total { Sum, Count, Average };

struct Condition {
    RangeRef range;
    Criterion criterion;
};

// The cell of a range at a 0-based offset.
int offset_cell(Evaluator& ev, const RangeRef& range, int row, int col, Variant& out) {
    IXLSWorksheet* sheet = ev.sheet_at(range.first_sheet);
    if (!sheet) return kForeignReference;
    return ev.cell_value(*sheet, range.rect.first_row + row, range.rect.first_col + col, out);
}

// Totals the target range's numbers (or counts the places) where every condition is met. Only
// the places where one of the ranges stores a cell are looked at, row by row; at every other
// place all the ranges are empty, so those count at once.
int conditional_total(Evaluator& ev, const RangeRef* target,
                      const std::vector<Condition>& conditions, Total total, Variant& out) {
    const RangeRef& shape = target ? *target : conditions.front().range;
    std::vector<std::uint64_t> places;
    auto gather = [&](const RangeRef& range) {
        if (range.first_sheet != range.last_sheet) return kWrongValue;
        IXLSWorksheet* sheet = ev.sheet_at(range.first_sheet);
        if (!sheet) return kForeignReference;
        append_stored_places(*sheet, range.rect, places);
        return kOk;
    };
    int code = target ? gather(*target) : kOk;
    for (std::size_t k = 0; k < conditions.size() && code == kOk; ++k)
        code = gather(conditions[k].range);
    if (code != kOk) return code;
    std::sort(places.begin(), places.end());
    places.erase(std::unique(places.begin(), places.end()), places.end());
    double sum = 0;
    double count = 0;
    Variant v;
    for (const std::uint64_t place : places) {
        const int i = key_row(place);
        const int j = key_col(place);
        bool met = true;
        for (const Condition& c : conditions) {
            code = offset_cell(ev, c.range, i, j, v);
            if (code != kOk) return code;
            if (!c.criterion.met_by(v)) {
                met = false;
                break;
            }
        }
        if (!met) continue;
        if (total == Total::Count) {
            ++count;
            continue;
        }
        code = offset_cell(ev, *target, i, j, v);
        if (code != kOk) return code;
        if (kind_of(v) == ValueKind::Number) {
            sum += v.to_double();
            ++count;
        }
    }
    if (total == Total::Count) {
        bool empty_met = true;
        for (const Condition& c : conditions)
            empty_met = empty_met && c.criterion.met_by(Variant::null());
        if (empty_met)
            count += static_cast<double>(shape.rows()) * shape.cols() -
                     static_cast<double>(places.size());
        out = Variant(count);
        return kOk;
    }
    if (total == Total::Average) {
        if (count == 0) return kDivisionByZero;
        out = Variant(sum / count);
        return kOk;
    }
    out = Variant(sum);
    return kOk;
}

// A criteria range and its criterion from two arguments.
int condition_at(Call& call, int range_arg, int criterion_arg, std::vector<Condition>& out) {
    RangeRef range;
    Variant criterion;
    int code = call.range(range_arg, range);
    if (code == kOk) code = call.value(criterion_arg, criterion);
    if (code == kOk) out.push_back({range, Criterion(criterion)});
    return code;
}

// SUMIF, COUNTIF and AVERAGEIF: range, criterion, and the range to total (the first when
// absent), which starts at its own first cell and takes the first range's size.
template <Total T>
int single_fn(Call& call, Variant& out) {
    const int max = T == Total::Count ? 2 : 3;
    if (call.count() < 2 || call.count() > max) return kNotAvailable;
    std::vector<Condition> conditions;
    int code = condition_at(call, 0, 1, conditions);
    if (code != kOk) return code;
    RangeRef target = conditions.front().range;
    if (call.count() == 3) {
        code = call.range(2, target);
        if (code != kOk) return code;
        target.rect.last_row = target.rect.first_row + conditions.front().range.rows() - 1;
        target.rect.last_col = target.rect.first_col + conditions.front().range.cols() - 1;
        if (target.rect.last_row > MaxRow || target.rect.last_col > MaxCol)
            return kDeletedReference;
    }
    return conditional_total(call.ev, T == Total::Count ? nullptr : &target, conditions, T, out);
}

// SUMIFS and AVERAGEIFS (the range to total first) and COUNTIFS: pairs of a criteria range and
// its criterion, every range of the same size.
template <Total T>
int multiple_fn(Call& call, Variant& out) {
    const int first_pair = T == Total::Count ? 0 : 1;
    if (call.count() < first_pair + 2 || (call.count() - first_pair) % 2 != 0) return kWrongValue;
    RangeRef target;
    if (T != Total::Count) {
        const int code = call.range(0, target);
        if (code != kOk) return code;
    }
    std::vector<Condition> conditions;
    for (int i = first_pair; i < call.count(); i += 2) {
        const int code = condition_at(call, i, i + 1, conditions);
        if (code != kOk) return code;
    }
    const RangeRef& shape = T == Total::Count ? conditions.front().range : target;
    for (const Condition& c : conditions)
        if (c.range.rows() != shape.rows() || c.range.cols() != shape.cols()) return kWrongValue;
    return conditional_total(call.ev, T == Total::Count ? nullptr : &target, conditions, T, out);
}

// COUNTBLANK: the places of a range that are empty or hold the empty text; the places without a
// cell count at once.
int countblank_fn(Call& call, Variant& out) {
    if (call.count() != 1) return kWrongValue;
    RangeRef range;
    int code = call.range(0, range);
    if (code != kOk) return code;
    if (range.first_sheet != range.last_sheet) return kWrongValue;
    double filled = 0;
    code = call.ev.walk(range, [&](const Variant& v, int, int) {
        const ValueKind kind = kind_of(v);
        if (kind != ValueKind::Empty && !(kind == ValueKind::Text && v.string().empty())) ++filled;
        return kOk;
    });
    if (code != kOk) return code;
    out = Variant(static_cast<double>(range.rows()) * range.cols() - filled);
    return kOk;
}

constexpr FunctionBinding kBindings[] = {
    {"SUMIF", single_fn<Total::Sum>},
    {"COUNTIF", single_fn<Total::Count>},
    {"AVERAGEIF", single_fn<Total::Average>},
    {"SUMIFS", multiple_fn<Total::Sum>},
    {"COUNTIFS", multiple_fn<Total::Count>},
    {"AVERAGEIFS", multiple_fn<Total::Average>},
    {"COUNTBLANK", countblank_fn},
};

}  // namespace

std::span<const FunctionBinding> criteria_functions() {
    return kBindings;
}
