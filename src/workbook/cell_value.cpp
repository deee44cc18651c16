#include "workbook/cell_value.h"

#include <exception>

#include "workbook/cell_formats.h"
#include "workbook/result_codes.h"
#include "workbook/string_table.h"
#include "workbook/workbook.h"
#include "workbook/worksheet.h"

namespace {

// A merged cell other than its area's top-left one holds nothing of its own.
bool is_covered(TXLSCellHeap& store, const TXLSCellRef& cell) {
    return cell.Merged && !store.IsMergeMaster(cell);
}

// A string cell holding the table's entry `index`; a text with a line feed wraps.
void hold_string(TXLSCellRef& cell, IXLSWorksheet& sheet, int index, bool line_feed) {
    if (line_feed) cell.XF = sheet.Workbook().Styles().SetWrapText(cell.XF, true);
    cell.StringIndex = index;
    cell.Kind = ckString;
}

// A string cell holding the text as it stands.
void store_verbatim(TXLSCellRef& cell, IXLSWorksheet& sheet, std::u16string_view text,
                    std::uint32_t hash) {
    const bool line_feed = text.find(u'\n') != std::u16string_view::npos;
    hold_string(cell, sheet, sheet.Workbook().Strings().AddString(text, hash), line_feed);
}

void store_text(TXLSCellRef& cell, IXLSWorksheet& sheet, const std::u16string& text) {
    TXLSWorkbook& workbook = sheet.Workbook();
    if (text.front() == u'=') {
        if (IXLSCalculator* calculator = workbook.EnsureCalculator()) {
            auto formula =
                calculator->Compile(std::u16string_view(text).substr(1), sheet.SheetId());
            if (formula) {
                sheet.CellStore().SetFormula(cell, std::move(formula));
                return;
            }
        }
        cell.StringIndex = workbook.Strings().AddString(text);
        cell.Kind = ckString;
        return;
    }
    std::u16string_view rest(text);
    if (rest.front() == u'\'') rest.remove_prefix(1);
    store_verbatim(cell, sheet, rest, TXLSStringTable::Hash(rest));
}

// An evaluated result as the cell reports it: nothing and zero both read as the integer 0.
Variant normalised_result(Variant value) {
    if (value.is_empty() || value.is_null()) return Variant(std::int32_t{0});
    const bool numeric = value.is_number() || value.kind() == Variant::Kind::DateTime;
    if (numeric && value.to_double() == 0.0) return Variant(std::int32_t{0});
    return value;
}

// Empties the cell for a new value: its string released, its formula freed. False for a merged
// cell other than its area's top-left one, which takes no value.
bool clear_for_value(TXLSCellRef& cell, IXLSWorksheet& sheet) {
    TXLSCellHeap& store = sheet.CellStore();
    if (is_covered(store, cell)) return false;
    if (cell.Kind == ckString) {
        if (cell.StringIndex > 0) sheet.Workbook().Strings().ReleaseString(cell.StringIndex);
        cell.StringIndex = -1;
    } else if (cell.Kind == ckFormula) {
        store.DropFormula(cell);
    }
    cell.Kind = ckBlank;
    cell.Number = 0;
    return true;
}

}  // namespace

void store_cell_text(TXLSCellRef& cell, IXLSWorksheet& sheet, std::u16string_view text) {
    store_cell_text(cell, sheet, text, TXLSStringTable::Hash(text));
}

void store_cell_text(TXLSCellRef& cell, IXLSWorksheet& sheet, std::u16string_view text,
                     std::uint32_t hash) {
    if (clear_for_value(cell, sheet)) store_verbatim(cell, sheet, text, hash);
}

void store_cell_string(TXLSCellRef& cell, IXLSWorksheet& sheet, int index, bool line_feed) {
    if (!clear_for_value(cell, sheet)) return;
    sheet.Workbook().Strings().AddUse(0, index);
    hold_string(cell, sheet, index, line_feed);
}

void StoreCellValue(TXLSCellRef& cell, IXLSWorksheet& sheet, const Variant& value) {
    if (!clear_for_value(cell, sheet)) return;

    using Kind = Variant::Kind;
    switch (value.kind()) {
        case Kind::Int16:
        case Kind::Int32:
        case Kind::Int64:
        case Kind::Single:
        case Kind::Double:
        case Kind::Currency:
            cell.Kind = ckNumber;
            cell.Number = value.to_double();
            break;
        case Kind::DateTime:
            cell.Kind = ckDate;
            cell.Number = value.to_double();
            break;
        case Kind::Boolean:
            cell.Kind = ckBoolean;
            cell.Number = value.boolean() ? 1 : 0;
            break;
        case Kind::String:
            if (!value.string().empty()) store_text(cell, sheet, value.string());
            break;
        case Kind::Empty:
        case Kind::Null:
        case Kind::Error:  // error values and arrays have no cell form: the cell stays blank
        case Kind::Array:
            break;
    }
}

Variant ReadCellValue(TXLSCellRef& cell, IXLSWorksheet& sheet) {
    if (is_covered(sheet.CellStore(), cell)) return Variant::null();
    switch (cell.Kind) {
        case ckString:
            return Variant(sheet.Workbook().Strings().GetString(cell.StringIndex));
        case ckNumber:
            return Variant(cell.Number);
        case ckDate:
            return Variant::date_time(cell.Number);
        case ckBoolean:
            return Variant(cell.Number > 0);
        case ckFormula: {
            Variant result;
            if (sheet.CellStore().CopyKeptResult(cell, sheet.Workbook().RecalcGeneration(), result))
                return result;
            IXLSCompiledFormula* formula = sheet.CellStore().Formula(cell);
            if (!formula) return Variant::null();
            evaluate_formula(sheet, *formula, static_cast<int>(cell.Row), cell.Col, result);
            return result;
        }
        case ckBlank:
            break;
    }
    return Variant::null();
}

int evaluate_formula(IXLSWorksheet& sheet, IXLSCompiledFormula& formula, int row, int col,
                     Variant& result) {
    using namespace workbook_codes;
    if (formula.Evaluating) {
        result = Variant::null();
        return kCircularReference;
    }
    struct Mark {
        explicit Mark(IXLSCompiledFormula& f) : f_(f) { f_.Evaluating = true; }
        ~Mark() { f_.Evaluating = false; }
        IXLSCompiledFormula& f_;
    } mark(formula);

    TXLSWorkbook& workbook = sheet.Workbook();
    const int generation = workbook.RecalcGeneration();
    if (generation != 0 && generation == formula.KeptGeneration) {
        // An error value kept (from the file, or of a failure) is a failure like the one it
        // records.
        if (formula.KeptResult.kind() == Variant::Kind::Error) {
            result = Variant::null();
            return static_cast<int>(formula.KeptResult.integer());
        }
        result = formula.KeptResult;
        return kOk;
    }
    int code = kFormulaNotEvaluated;
    Variant value;
    if (IXLSCalculator* calculator = workbook.EnsureCalculator()) {
        try {
            code = calculator->Evaluate(formula, sheet.Index(), row, col, value);
        } catch (const std::exception&) {
            code = kFormulaNotEvaluated;
        }
    }
    if (code != kOk) {
        result = Variant::null();
        formula.ClearKeptResult();
        // A failure is kept like a result: every formula that reads this one in the same
        // generation fails at once, instead of working the failure out again (a long circular
        // chain would cost its length for each of its cells).
        if (code != IXLSCalculator::kPutOff && generation != 0) {
            formula.KeptResult = Variant::error(code);
            formula.KeptGeneration = generation;
        }
        return code;
    }
    formula.KeptResult = normalised_result(std::move(value));
    formula.KeptGeneration = generation;
    result = formula.KeptResult;
    return kOk;
}

Variant cell_value(IXLSWorksheet& sheet, int row, int col) {
    return cell_value(sheet, sheet.CellStore().FindCell(row, col));
}

Variant cell_value(IXLSWorksheet& sheet, TXLSCellRef* cell) {
    if (!cell) return Variant::null();
    Variant value = ReadCellValue(*cell, sheet);
    if (value.kind() != Variant::Kind::Double) return value;
    try {
        const int xf =
            cell->XF > 0 ? cell->XF : sheet.DefaultCellXF(static_cast<int>(cell->Row), cell->Col);
        if (!sheet.Workbook().Styles().IsDateFormat(xf)) return value;
        double serial = value.to_double();
        if (serial >= 0 && serial < 60) serial += 1;
        return Variant::date_time(serial);
    } catch (const std::exception&) {
        return Variant::null();
    }
}
