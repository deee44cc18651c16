// The token bytes of BIFF formulas (BIFF5 and BIFF8) turned into syntax trees and back: cell,
// shared and array formulas of FORMULA, SHRFMLA and ARRAY records, defined names of NAME records,
// and the array constants stored behind the tokens. Bytes come in and go out as spans and
// vectors; the record layer around them is the BIFF reader's and writer's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "formula/compiled_formula.h"

class TXLSWorkbook;

// The first version word of BIFF8 streams; anything below reads as BIFF5.
inline constexpr std::uint16_t kTokenVersionBiff8 = 0x0600;

// How a file numbers what tokens name, for reading: defined names by their NAME record and
// sheets by their BOUNDSHEET record. Empty spans mean the file numbers them as the model does.
struct TokenNumbering {
    // The model's number of the name of the n-th NAME record at [n - 1]; 0 for none.
    std::span<const int> names;
    // The sheet id of the n-th BOUNDSHEET record at [n - 1]; 0 for a sheet the model lacks.
    std::span<const int> sheet_ids;
    // The code page of 8-bit texts (BIFF5 string tokens).
    int code_page = 1252;
};

// What the file being written numbers: the EXTERNSHEET entry written for each entry of the
// workbook's external-sheet table and the NAME record written for each defined name (both
// 1-based, 0 for none written), indexed by the table's number - 1.
struct WrittenNumbering {
    std::vector<int> extern_sheets;
    std::vector<int> names;
};

class TXLSFormulaTokens {
public:
    explicit TXLSFormulaTokens(TXLSWorkbook& workbook) : workbook_(workbook) {}

    // Decoding. Never throws; a failure gives nothing.
    // The 16-bit token byte count at `offset`, the tokens after it, and the array constants in
    // the rest of `blob`.
    std::unique_ptr<TXLSCompiledFormula> DecodeFormula(std::span<const std::uint8_t> blob,
                                                       std::size_t offset, std::uint16_t version,
                                                       const TokenNumbering& numbering = {});
    // `length` token bytes from `offset` and nothing else (NAME records).
    std::unique_ptr<TXLSCompiledFormula> DecodeFormulaTokens(std::span<const std::uint8_t> blob,
                                                             std::size_t offset,
                                                             std::uint16_t version,
                                                             std::size_t length,
                                                             const TokenNumbering& numbering = {});

    // Encoding. The output layout (ffBIFF5 selects BIFF5, anything else BIFF8) and the numbers of
    // the file being written hold until they are set again.
    void SetOutputFormat(int file_format);
    void SetWrittenNumbering(WrittenNumbering numbering) { written_ = std::move(numbering); }
    // The 16-bit token byte count, the tokens, then any array constants; false when the formula
    // cannot be written. `token_class` 0 reference, 1 value, 2 value in array mode; the bases
    // are the 0-based cell the formula belongs to. Never throws.
    bool EncodeFormula(const TXLSCompiledFormula& formula, int token_class, int col_base,
                       int row_base, std::vector<std::uint8_t>& out);
    // The token part of a FORMULA record for the cell at 0-based (row, col).
    bool EncodeCellFormula(const TXLSCompiledFormula& formula, int col, int row,
                           std::vector<std::uint8_t>& out);
    // The ARRAY record body of an array formula's first cell; false for any other formula.
    bool EncodeArrayRecord(const TXLSCompiledFormula& formula, std::vector<std::uint8_t>& out);

private:
    friend class TokenWriter;
    TXLSWorkbook& workbook_;
    bool biff8_out_ = true;
    WrittenNumbering written_;
};
