// Fuzz target for the workbook reader on whole files: opens the input as a compound file or a bare
// BIFF stream, reads it into a workbook (password "abc" after the default one), then reads back
// every cell value and the used range of every sheet, as the converter would.
#include <cstddef>
#include <cstdint>
#include <span>

#include "biff/xls_reader.h"
#include "workbook/cell_value.h"
#include "workbook/range.h"
#include "workbook/sheet_list.h"
#include "workbook/workbook.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TXLSWorkbook book;
    TXLSReader reader(book, u"abc");
    reader.read_bytes(std::span(data, size));
    IXLSWorkSheets& sheets = book.Worksheets();
    for (int i = 1; i <= sheets.Count(); ++i) {
        IXLSWorksheet& sheet = *sheets.Item(i);
        sheet.UsedRange()->Address();
        TXLSCellHeap& store = sheet.CellStore();
        if (store.CellCount() == 0) continue;
        for (int row = store.FirstRow(); row <= store.LastRow(); ++row)
            for (TXLSCellRef* c = store.FirstCellInRow(row); c; c = store.NextCellInRow(*c))
                cell_value(sheet, row, c->Col);
    }
    return 0;
}
