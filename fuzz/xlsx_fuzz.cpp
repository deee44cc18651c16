// Fuzz target for the whole .xlsx reader: the input is read as a package into a workbook, and
// every cell the read made is read back the way the converter reads values.
#include <cstddef>
#include <cstdint>
#include <span>

#include "workbook/cell_value.h"
#include "workbook/sheet_list.h"
#include "workbook/workbook.h"
#include "xlsx/byte_stream.h"
#include "xlsx/xlsx_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TXLSWorkbook book;
    MemoryStream stream(std::span(data, size));
    TXLSXReader reader(&book, u"");
    if (reader.Read(stream) != 1) return 0;
    IXLSWorkSheets& sheets = book.Worksheets();
    std::size_t sink = 0;
    for (int i = 1; i <= sheets.Count(); ++i) {
        IXLSWorksheet& sheet = *sheets.Item(i);
        TXLSCellHeap& store = sheet.CellStore();
        if (store.CellCount() == 0) continue;
        for (int row = store.FirstRow(); row <= store.LastRow(); ++row) {
            for (TXLSCellRef* cell = store.FirstCellInRow(row); cell;
                 cell = store.NextCellInRow(*cell)) {
                const Variant value = cell_value(sheet, row, cell->Col);
                sink += static_cast<std::size_t>(value.kind());
            }
            // Sparse sheets: jump to the next row that holds cells.
            const int next = sheet.RowInfo().NextRow(row + 1);
            if (next < 0) break;
            row = next - 1;
        }
    }
    return sink == static_cast<std::size_t>(-1) ? 1 : 0;
}
