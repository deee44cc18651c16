// Functions over the cells that meet criteria: SUMIF, COUNTIF, AVERAGEIF and their several-
// criteria forms SUMIFS, COUNTIFS and AVERAGEIFS.
#include <algorithm>
#include <vector>

#include "formula/function_support.h"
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

// Rows (columns) of a range from its first one to its sheet's last used one.
int used_extent(Evaluator& ev, const RangeRef& range, bool rows) {
    IXLSWorksheet* sheet = ev.sheet_at(range.first_sheet);
    if (!sheet || sheet->CellStore().CellCount() == 0) return 0;
    TXLSCellHeap& store = sheet->CellStore();
    const int last = rows ? store.LastRow() : store.LastCol();
    const int first = rows ? range.rect.first_row : range.rect.first_col;
    return std::clamp(last - first + 1, 0, rows ? range.rows() : range.cols());
}

// Totals the target range's numbers (or counts the places) where every condition is met.
// Positions past every sheet's used cells are empty in every range: they count at once.
int conditional_total(Evaluator& ev, const RangeRef* target,
                      const std::vector<Condition>& conditions, Total total, Variant& out) {
    const RangeRef& shape = target ? *target : conditions.front().range;
    if (shape.first_sheet != shape.last_sheet) return kWrongValue;
    int rows = 0;
    int cols = 0;
    for (const Condition& c : conditions) {
        if (c.range.first_sheet != c.range.last_sheet) return kWrongValue;
        rows = std::max(rows, used_extent(ev, c.range, true));
        cols = std::max(cols, used_extent(ev, c.range, false));
    }
    if (target) {
        rows = std::max(rows, used_extent(ev, *target, true));
        cols = std::max(cols, used_extent(ev, *target, false));
    }
    rows = std::min(rows, shape.rows());
    cols = std::min(cols, shape.cols());
    double sum = 0;
    double count = 0;
    Variant v;
    for (int i = 0; i < rows; ++i) {
        for (int j = 0; j < cols; ++j) {
            bool met = true;
            for (const Condition& c : conditions) {
                const int code = offset_cell(ev, c.range, i, j, v);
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
            const int code = offset_cell(ev, *target, i, j, v);
            if (code != kOk) return code;
            if (kind_of(v) == ValueKind::Number) {
                sum += v.to_double();
                ++count;
            }
        }
    }
    if (total == Total::Count) {
        bool empty_met = true;
        for (const Condition& c : conditions)
            empty_met = empty_met && c.criterion.met_by(Variant::null());
        if (empty_met)
            count +=
                static_cast<double>(shape.rows()) * shape.cols() - static_cast<double>(rows) * cols;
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

constexpr FunctionBinding kBindings[] = {
    {"SUMIF", single_fn<Total::Sum>},         {"COUNTIF", single_fn<Total::Count>},
    {"AVERAGEIF", single_fn<Total::Average>}, {"SUMIFS", multiple_fn<Total::Sum>},
    {"COUNTIFS", multiple_fn<Total::Count>},  {"AVERAGEIFS", multiple_fn<Total::Average>},
};

}  // namespace

std::span<const FunctionBinding> criteria_functions() {
    return kBindings;
}
