// The small fixed workbook the formula fuzz targets compile and evaluate against: two sheets of
// numbers, texts, Booleans, dates and formulas (a circular pair among them), and defined names.
#pragma once

#include <memory>

#include "formula/calculator.h"
#include "workbook/cell_value.h"
#include "workbook/sheet_list.h"
#include "workbook/workbook.h"
#include "workbook/workbook_formats.h"
#include "workbook/worksheet.h"

// Both sheets get the same cells: rows 0 to 5 hold a number, a text, a Boolean and a date in A to
// D, e.g. row 2 gives 1.0, the second text, false and 45002; E1 to E5 hold formulas.
inline void fill_formula_fuzz_book(TXLSWorkbook& book) {
    const char16_t* names[] = {u"Sheet1", u"My Sheet"};
    for (const char16_t* name : names) {
        IXLSWorksheet* sheet = book.Worksheets().Add();
        sheet->SetName(name);
        auto put = [&](int row, int col, const Variant& v) {
            StoreCellValue(*sheet->CellStore().GetOrCreateCell(row, col), *sheet, v);
        };
        for (int r = 0; r < 6; ++r) {
            put(r, 0, Variant(r * 1.5 - 2));
            put(r, 1, Variant(r % 2 ? u"'abc" : u"'中文 Text"));
            put(r, 2, Variant(r % 3 == 0));
            put(r, 3, Variant::date_time(45000 + r));
        }
        put(0, 4, Variant(u"=A1+A2*2"));
        put(1, 4, Variant(u"=SUM(A1:A6)/0"));
        put(2, 4, Variant(u"=E4+1"));  // E3 and E4 refer to each other
        put(3, 4, Variant(u"=E3+1"));
        put(4, 4, Variant(u"=VLOOKUP(1;A1:D6;2)"));
    }
    // Values names a fixed range of the first sheet, Self names itself.
    TXLSDefinedName range;
    range.Name = u"Values";
    range.Text = u"Sheet1!$A$1:$A$6";
    TXLSDefinedName self;
    self.Name = u"Self";
    self.Text = u"Self*2";
    book.Names().Add(std::move(range));
    book.Names().Add(std::move(self));
    IXLSCalculator* calculator = book.EnsureCalculator();
    // Names are compiled only after both are added, with sheet id -1; indices start at 1.
    for (int i = 1; i <= book.Names().Count(); ++i) {
        TXLSDefinedName& name = *book.Names().Item(i);
        name.Formula = calculator->Compile(name.Text, -1);
    }
}

// The calculator factory is set on every call, before the static book is built on the first one.
inline TXLSWorkbook& formula_fuzz_book() {
    workbook_formats().calculator = [](TXLSWorkbook& b) { return make_calculator(b); };
    static TXLSWorkbook book;
    // The comma expression fills the book once, on the first call only.
    static const bool filled = (fill_formula_fuzz_book(book), true);
    (void)filled;
    return book;
}
