// The sheet the conversion benchmarks work on, shaped like the shared benchmark inputs: a heading
// row, then whole and decimal numbers, codes, texts with blanks, Chinese texts, dates and a column
// with gaps, filled the way a reader fills the model.
#pragma once

#include <cstdint>
#include <string>

#include "workbook/cell_formats.h"
#include "workbook/cell_heap.h"
#include "workbook/cell_value.h"
#include "workbook/sheet_list.h"
#include "workbook/workbook.h"
#include "workbook/worksheet.h"

inline constexpr int kShapedSheetColumns = 10;

// Adds sheet "Data" with the heading row and `rows` rows of data below it.
inline void fill_shaped_sheet(TXLSWorkbook& book, int rows) {
    IXLSWorksheet* sheet = book.Worksheets().Add();
    sheet->SetName(u"Data");
    const int date_xf = book.Styles().SetNumFormat(15, 14);
    const char16_t* names[kShapedSheetColumns] = {u"ID",   u"QTY",  u"SCORE", u"PRICE", u"AMOUNT",
                                                  u"CODE", u"NAME", u"CITY",  u"HIRED", u"BONUS"};
    const std::u16string cities[] = {u"北京", u"上海市", u"广州", u"深圳市南山区", u"杭州"};
    const std::u16string words[] = {u"alpha", u"bravo", u"charlie delta", u"echo", u"foxtrot"};
    TXLSCellHeap& store = sheet->CellStore();
    for (int c = 0; c < kShapedSheetColumns; ++c)
        store_cell_text(*store.GetOrCreateCell(0, c), *sheet, names[c]);
    std::uint32_t x = 12345;
    auto next = [&] { return x = x * 1103515245u + 12345u; };
    for (int r = 1; r <= rows; ++r) {
        auto put = [&](int c, const Variant& v) {
            StoreCellValue(*store.GetOrCreateCell(r, c), *sheet, v);
        };
        put(0, Variant(static_cast<double>(r)));
        put(1, Variant(static_cast<double>(next() % 100000)));
        put(2, Variant(static_cast<double>(static_cast<int>(next() % 10001) - 5000)));
        put(3, Variant(static_cast<double>(next() % 10000000) / 100.0));
        put(4, Variant(static_cast<double>(static_cast<int>(next() % 10000001) - 5000000) / 100.0));
        store_cell_text(*store.GetOrCreateCell(r, 5), *sheet,
                        u"A" + std::u16string(6, u'0' + static_cast<char16_t>(r % 10)));
        store_cell_text(*store.GetOrCreateCell(r, 6), *sheet,
                        words[next() % 5] + u" " + words[next() % 5] + u" " +
                            std::u16string(1, u'a' + static_cast<char16_t>(r % 26)));
        store_cell_text(*store.GetOrCreateCell(r, 7), *sheet, cities[next() % 5]);
        put(8, Variant(static_cast<double>(32874 + next() % 14975)));
        sheet->SetCellXF(r, 8, date_xf);
        if (r % 10 != 0) put(9, Variant(static_cast<double>(next() % 10000)));
    }
}
