// A workbook with the formula engine registered, and helpers to fill cells and evaluate texts
// on it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "formula/calculator.h"
#include "formula/result_codes.h"
#include "platform/code_page.h"
#include "workbook/cell_value.h"
#include "workbook/sheet_list.h"
#include "workbook/workbook.h"
#include "workbook/workbook_formats.h"
#include "workbook/worksheet.h"
#include "xlsx/xlsx_reader.h"

namespace formula_test {

// The engine (and the .xlsx reader) registered for the fixture's lifetime.
inline WorkbookFormats engine_formats() {
    WorkbookFormats formats;
    formats.xlsx_reader = [] { return make_xlsx_file_reader(); };
    formats.calculator = [](TXLSWorkbook& book) { return make_calculator(book); };
    return formats;
}

class FormulaBook : public ::testing::Test {
protected:
    FormulaBook() : scope_(engine_formats()) {
        sheet_ = book_.Worksheets().Add();
        sheet_->SetName(u"Sheet1");
    }

    IXLSWorksheet& sheet() { return *sheet_; }
    TXLSCalculator& calculator() { return static_cast<TXLSCalculator&>(*book_.EnsureCalculator()); }

    // Stores a value the way a reader does: numbers as doubles, texts verbatim, and a text that
    // begins with "=" as a formula.
    void put(IXLSWorksheet& sheet, int row, int col, const Variant& value) {
        StoreCellValue(*sheet.CellStore().GetOrCreateCell(row, col), sheet, value);
    }
    void put(int row, int col, const Variant& value) { put(*sheet_, row, col, value); }

    // Compiles a text (cells' syntax) on the first sheet and evaluates it for cell A1 through
    // the evaluation entry: its code, with the value in `out`.
    int eval(std::u16string_view text, Variant& out) {
        auto formula = calculator().Compile(text, sheet_->SheetId());
        if (!formula) return compile_failed;
        return evaluate_formula(*sheet_, *formula, 0, 0, out);
    }

    // Adds workbook names (name, formula text) and then compiles them all, so that a name may
    // refer to one added after it.
    void define_names(const std::vector<std::pair<std::u16string, std::u16string>>& names) {
        const int first = book_.Names().Count() + 1;
        for (const auto& [name, text] : names) {
            TXLSDefinedName defined;
            defined.Name = name;
            defined.Text = text;
            book_.Names().Add(std::move(defined));
        }
        for (int i = first; i <= book_.Names().Count(); ++i) {
            TXLSDefinedName& defined = *book_.Names().Item(i);
            defined.Formula = calculator().Compile(defined.Text, defined.SheetId);
            ASSERT_NE(defined.Formula, nullptr) << CodePage::utf16_to_utf8(defined.Text);
        }
    }

    static constexpr int compile_failed = -9999;

    TXLSWorkbook book_;

private:
    ScopedWorkbookFormats scope_;
    IXLSWorksheet* sheet_ = nullptr;
};

}  // namespace formula_test
