// What the BIFF writer needs of the formula engine's token codec: the token bytes of a cell's
// formula, of a defined name, and the body of the ARRAY record behind an array formula's first
// cell. Without an encoder the writer keeps formula cells as their values and writes no names.
#pragma once

#include <cstdint>
#include <vector>

class IXLSCompiledFormula;
class TXLSWorkbook;

class BiffFormulaEncoder {
public:
    virtual ~BiffFormulaEncoder() = default;

    // The file format the tokens are for: ffBIFF5 selects the BIFF5 layout, any other code BIFF8.
    virtual void SetOutputFormat(int file_format) = 0;
    // The workbook being written and what the file numbers, before any formula is encoded: the
    // EXTERNSHEET entry written for each entry of the workbook's external-sheet table and the
    // NAME record written for each defined name (1-based, 0 for none; indexed by number - 1).
    virtual void SetWrittenNumbers(TXLSWorkbook& workbook, std::vector<int> extern_sheets,
                                   std::vector<int> names) {
        (void)workbook;
        (void)extern_sheets;
        (void)names;
    }
    // The formula of the cell at 0-based (row, col) as the FORMULA record's token part: the
    // 16-bit token byte count, the tokens and any array constants after them. False (and
    // nothing usable in `bytes`) when the formula cannot be encoded. Never throws.
    virtual bool EncodeCellFormula(const IXLSCompiledFormula& formula, int col, int row,
                                   std::vector<std::uint8_t>& bytes) = 0;
    // True with the ARRAY record's body when the formula is the first cell of an array formula;
    // false for every other formula and when the body cannot be built. Never throws.
    virtual bool EncodeArrayRecord(const IXLSCompiledFormula& formula,
                                   std::vector<std::uint8_t>& body) = 0;
    // The token bytes of a defined name's formula, without their count; false when they cannot
    // be written. Never throws.
    virtual bool EncodeNameFormula(const IXLSCompiledFormula& formula,
                                   std::vector<std::uint8_t>& tokens) {
        (void)formula;
        (void)tokens;
        return false;
    }
};
