// The value rules of the cell store: the one setter every value goes through (StoreCellValue),
// the getter (ReadCellValue), the evaluation entry of formula cells with the RecalcGeneration
// rule, and the value of a one-cell range with the date rule.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/variant.h"
#include "workbook/calculator.h"
#include "workbook/cell_heap.h"

class IXLSWorksheet;

// Stores a value into a cell of the sheet. A merged cell other than its area's top-left cell
// ignores it. The cell's earlier string is released and its formula freed; then: empty and Null
// give a blank cell; numbers of every width (and currency) a number; a date-time a date; a
// Boolean 1 or 0; a text that begins with "=" a formula when the calculator compiles the rest,
// else a string holding the whole text; any other non-empty text a string without one leading
// "'" (a line feed in it switches the cell's wrap-text format on). The empty text, error values
// and arrays give a blank cell.
void StoreCellValue(TXLSCellRef& cell, IXLSWorksheet& sheet, const Variant& value);

// Stores a text as it stands, the same as StoreCellValue with "'" followed by the text (the way
// readers hand texts over), without building the variant: a string cell, whatever the text
// begins with; a line feed in it switches the cell's wrap-text format on.
void store_cell_text(TXLSCellRef& cell, IXLSWorksheet& sheet, std::u16string_view text);
// The same for a caller that has worked out TXLSStringTable::Hash(text) already.
void store_cell_text(TXLSCellRef& cell, IXLSWorksheet& sheet, std::u16string_view text,
                     std::uint32_t hash);
// The same for a text the workbook's string table holds already at `index` (a used entry): the
// cell takes one more use of it; `line_feed` tells that the text holds a line feed.
void store_cell_string(TXLSCellRef& cell, IXLSWorksheet& sheet, int index, bool line_feed);

// The cell's value: Null for a blank cell and for a merged cell other than its area's top-left
// one; the text of a string; a double for a number; a date-time for a date; a Boolean; the
// result of a formula (evaluate_formula), Null when it fails.
Variant ReadCellValue(TXLSCellRef& cell, IXLSWorksheet& sheet);

// The evaluation entry of a formula at 0-based (row, col) of the sheet: -101 when the formula is
// already being evaluated; the kept result when the workbook's RecalcGeneration is not 0 and
// equals the kept generation (a kept error value, from a file or a failure, is its code with
// Null); otherwise the calculator evaluates it (-100 without a calculator), an empty result and a
// number equal to 0 become the integer 0, and the result is kept with the current generation. A
// failure is kept the same way, as an error value, and `result` is Null; a formula the calculator
// put off (IXLSCalculator::kPutOff) keeps nothing.
int evaluate_formula(IXLSWorksheet& sheet, IXLSCompiledFormula& formula, int row, int col,
                     Variant& result);

// What a one-cell range at 0-based (row, col) reads: Null without a cell; otherwise
// ReadCellValue, where a double whose cell format is a date format becomes a date-time (serials
// S with 0 <= S < 60 move one day on, because the 1900 date system of the files counts a day
// 29 February 1900).
Variant cell_value(IXLSWorksheet& sheet, int row, int col);
// The same for the cell FindCell gives for the position (nullptr reads as Null), for callers
// that found the cells of a block before reading them.
Variant cell_value(IXLSWorksheet& sheet, TXLSCellRef* cell);
