// TXLSFormula::RenderText: a syntax tree written back as formula text.
#include "formula/formula.h"
#include "formula/function_table.h"
#include "formula/reference_text.h"
#include "formula/result_codes.h"
#include "formula/values.h"
#include "platform/regional_settings.h"
#include "platform/variant_text.h"
#include "workbook/sheet_list.h"
#include "workbook/workbook.h"

using namespace formula_codes;

namespace {

// Writes a tree back as formula text into one string, node by node. Each method appends its part
// and returns kOk or a failure code, and its callers stop rendering further children after a
// failure.
class Renderer {
public:
    // row and col are the cell the formula is rendered for, and relative references are placed
    // from them. The renderer holds references to workbook, formula and syntax, so all three must
    // outlive it.
    Renderer(TXLSWorkbook& workbook, const TXLSCompiledFormula& formula, int row, int col,
             const FormulaSyntax& syntax)
        : workbook_(workbook),
          tree_(formula.tree),
          formula_(formula),
          row_(row),
          col_(col),
          syntax_(syntax) {}

    // Leaves, unary and parenthesized nodes are handled in the switch. Anything that falls through
    // is written infix as left, operator, right. Parentheses appear only where the tree has a
    // Parentheses node; none are added for precedence.
    int node(int index, std::u16string& out) const {
        const TXLSSyntaxItem& it = tree_.Item(index);
        switch (it.kind) {
            case NodeKind::Reference:
                return reference(it, out);
            case NodeKind::Number:
                return number(it.number, out);
            case NodeKind::String:
                // Inner double quotes are doubled, so the text a"b is written as "a""b".
                out += u'"';
                for (char16_t c : tree_.Text(it)) {
                    if (c == u'"') out += u'"';
                    out += c;
                }
                out += u'"';
                return kOk;
            case NodeKind::Boolean:
                // A Boolean literal keeps its value in type, and any non-zero value is TRUE.
                out += it.type != 0 ? u"TRUE" : u"FALSE";
                return kOk;
            case NodeKind::Parentheses: {
                out += u'(';
                const int code = node(it.first_child, out);
                out += u')';
                return code;
            }
            case NodeKind::UnaryMinus:
            case NodeKind::UnaryPlus:
                out += it.kind == NodeKind::UnaryMinus ? u'-' : u'+';
                return node(it.first_child, out);
            case NodeKind::Percent: {
                const int code = node(it.first_child, out);
                out += u'%';
                return code;
            }
            case NodeKind::Function:
                return call(it, out);
            case NodeKind::Name:
                return name(it, out);
            default:
                break;
        }
        const std::u16string_view op = operator_text(it.kind);
        // Union, ArrayConstant, MemoryFunction and unknown kinds have no operator text, so they,
        // like operators without exactly two children, give kNotRenderable.
        if (op.empty() || it.child_count != 2) return kNotRenderable;
        int code = node(it.first_child, out);
        out += op;
        // The right operand is the left one's next sibling, and it is skipped once the left one
        // fails.
        if (code == kOk) code = node(tree_.Item(it.first_child).next_sibling, out);
        return code;
    }

private:
    static std::u16string_view operator_text(NodeKind kind) {
        switch (kind) {
            case NodeKind::Multiply:
                return u"*";
            case NodeKind::Divide:
                return u"/";
            case NodeKind::Add:
                return u"+";
            case NodeKind::Subtract:
                return u"-";
            case NodeKind::Concatenate:
                return u"&";
            case NodeKind::Equal:
                return u"=";
            case NodeKind::NotEqual:
                return u"<>";
            case NodeKind::Greater:
                return u">";
            case NodeKind::Less:
                return u"<";
            case NodeKind::GreaterEqual:
                return u">=";
            case NodeKind::LessEqual:
                return u"<=";
            case NodeKind::Power:
                return u"^";
            default:
                return {};
        }
    }

    // Any character of number_text's output that equals the regional decimal separator is swapped
    // for the syntax's. With a regional "," and a syntax ".", the text 1,5 becomes 1.5.
    int number(double v, std::u16string& out) const {
        const char16_t regional = static_cast<char16_t>(regional_settings().decimal_separator);
        for (char16_t c : number_text(v))
            out += c == regional ? syntax_.decimal_separator : c;
        return kOk;
    }

    // Sheet names are always quoted, with inner quotes doubled: a'b becomes 'a''b'.
    static void quoted_sheet(std::u16string& out, std::u16string_view name) {
        out += u'\'';
        for (char16_t c : name) {
            if (c == u'\'') out += u'\'';
            out += c;
        }
        out += u'\'';
    }

    // Resolves the external-sheet entry to a first and last sheet and writes 'First'!, or
    // 'First':'Last'! for a range of sheets. An entry that cannot be resolved makes the whole
    // reference not renderable.
    int sheet_part(int extern_index, std::u16string& out) const {
        int first = 0;
        int last = 0;
        IXLSWorkSheets& sheets = workbook_.Worksheets();
        if (!workbook_.ExternSheets().SheetRange(extern_index, sheets, first, last))
            return kNotRenderable;
        quoted_sheet(out, sheets.Item(first)->Name());
        if (last != first) {
            out += u':';
            quoted_sheet(out, sheets.Item(last)->Name());
        }
        out += u'!';
        return kOk;
    }

    // The sheet part is written before the deleted check, so a deleted reference with a sheet part
    // renders as 'Sheet'!#REF!.
    int reference(const TXLSSyntaxItem& it, std::u16string& out) const {
        const TXLSRangeItem& r = it.range;
        if (has_sheet_part(r.form)) {
            const int code = sheet_part(r.extern_index, out);
            if (code != kOk) return code;
        }
        if (is_deleted(r.form)) {
            out += u"#REF!";
            return kOk;
        }
        // An absolute part is the stored position. Any other part is an offset, added to the
        // rendered cell when the item is relative and to the formula's shift otherwise. For
        // example, a relative first_row of -1 rendered at row 5 gives row 4, shown as 5.
        auto place = [&](int p, bool absolute, int base, int shift) {
            if (absolute) return static_cast<long long>(p);
            return static_cast<long long>(p) + (r.relative ? base : shift);
        };
        // long long keeps these sums from overflowing int before the range check.
        const long long r1 = place(r.first_row, r.first_row_absolute, row_, formula_.row_shift);
        const long long c1 = place(r.first_col, r.first_col_absolute, col_, formula_.col_shift);
        const long long r2 = place(r.last_row, r.last_row_absolute, row_, formula_.row_shift);
        const long long c2 = place(r.last_col, r.last_col_absolute, col_, formula_.col_shift);
        auto inside = [](long long row, long long col) {
            return row >= 0 && row <= MaxRow && col >= 0 && col <= MaxCol;
        };
        // A corner that lands outside the sheet renders as #REF! and still returns kOk.
        if (!inside(r1, c1) || !inside(r2, c2)) {
            out += u"#REF!";
            return kOk;
        }
        const bool area = r.form == RangeForm::Area || r.form == RangeForm::SheetArea;
        // Checked before whole rows, so an area over the whole sheet with absolute rows takes the
        // column form, such as $A:C.
        if (area && r1 == 0 && r2 == MaxRow && r.first_row_absolute && r.last_row_absolute) {
            // Whole columns.
            if (r.first_col_absolute) out += u'$';
            append_column_letters(out, static_cast<int>(c1));
            out += u':';
            if (r.last_col_absolute) out += u'$';
            append_column_letters(out, static_cast<int>(c2));
            return kOk;
        }
        if (area && c1 == 0 && c2 == MaxCol && r.first_col_absolute && r.last_col_absolute) {
            // Whole rows.
            const std::string first = std::to_string(r1 + 1);
            const std::string last = std::to_string(r2 + 1);
            if (r.first_row_absolute) out += u'$';
            out.append(first.begin(), first.end());
            out += u':';
            if (r.last_row_absolute) out += u'$';
            out.append(last.begin(), last.end());
            return kOk;
        }
        append_cell_text(out, static_cast<int>(r1), static_cast<int>(c1), r.first_row_absolute,
                         r.first_col_absolute);
        if (area) {
            out += u':';
            append_cell_text(out, static_cast<int>(r2), static_cast<int>(c2), r.last_row_absolute,
                             r.last_col_absolute);
        }
        return kOk;
    }

    // The name comes from the function table, or for add-ins from an external name. A call with
    // neither has no text form. Arguments follow inside parentheses, joined by the syntax's list
    // separator.
    int call(const TXLSSyntaxItem& it, std::u16string& out) const {
        int child = it.first_child;
        if (it.type == kAddInFunctionNumber) {
            // The add-in's name is the external name its first child holds.
            if (child < 0) return kNotRenderable;
            const TXLSSyntaxItem& name = tree_.Item(child);
            const std::u16string_view text =
                workbook_.ExternSheets().ExternalName(name.range.extern_index, name.type);
            if (name.kind != NodeKind::Name || text.empty()) return kNotRenderable;
            out += text;
            // The name node is not an argument, so the arguments start at its sibling.
            child = name.next_sibling;
        } else if (it.function) {
            out.append(it.function->name.begin(), it.function->name.end());
        } else {
            return kNotRenderable;
        }
        out += u'(';
        // first keeps the separator off the first argument, and the first failing argument ends
        // the call.
        for (bool first = true; child >= 0; child = tree_.Item(child).next_sibling) {
            if (!first) out += syntax_.list_separator;
            first = false;
            const int code = node(child, out);
            if (code != kOk) return code;
        }
        out += u')';
        return kOk;
    }

    // A non-zero extern_index marks an external name, written as its text. Otherwise type numbers
    // one of the workbook's defined names.
    int name(const TXLSSyntaxItem& it, std::u16string& out) const {
        if (it.range.extern_index != 0) {
            const std::u16string_view text =
                workbook_.ExternSheets().ExternalName(it.range.extern_index, it.type);
            if (text.empty()) return kNotRenderable;
            out += text;
            return kOk;
        }
        const TXLSDefinedName* defined = workbook_.Names().Item(it.type);
        if (!defined || defined->Name.empty()) {
            // A missing or unnamed defined name renders as NAME! and does not fail.
            out += u"NAME!";
            return kOk;
        }
        // A name scoped to a sheet (SheetId >= 0) gets that sheet's quoted name in front. A sheet
        // id whose index is below 1 has no text form.
        if (defined->SheetId >= 0) {
            IXLSWorkSheets& sheets = workbook_.Worksheets();
            const int index = sheets.IndexOfSheetId(defined->SheetId);
            if (index < 1) return kNotRenderable;
            quoted_sheet(out, sheets.Item(index)->Name());
            out += u'!';
        }
        out += defined->Name;
        return kOk;
    }

    TXLSWorkbook& workbook_;
    const SyntaxTree& tree_;
    const TXLSCompiledFormula& formula_;
    int row_;
    int col_;
    const FormulaSyntax& syntax_;
};

}  // namespace

int TXLSFormula::RenderText(const TXLSCompiledFormula& formula, int row, int col,
                            const FormulaSyntax& syntax, std::u16string& out) const {
    // out is cleared first; after a failure code it may still hold the text written before the
    // failing node.
    out.clear();
    if (!formula.IsValid()) return kNotRenderable;
    return Renderer(workbook_, formula, row, col, syntax).node(formula.tree.Root(), out);
}
