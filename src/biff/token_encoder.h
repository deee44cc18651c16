// The formula engine's token codec behind the BIFF writer's encoder interface.
#pragma once

#include <memory>

#include "biff/formula_encoder.h"

class TXLSFormulaTokens;

// Encodes nothing until SetWrittenNumbers has made tokens_. Each call to it replaces the tokens
// object, and a later SetOutputFormat reaches the current one.
class FormulaTokenEncoder final : public BiffFormulaEncoder {
public:
    FormulaTokenEncoder();
    ~FormulaTokenEncoder() override;

    void SetOutputFormat(int file_format) override;
    void SetWrittenNumbers(TXLSWorkbook& workbook, std::vector<int> extern_sheets,
                           std::vector<int> names) override;
    bool EncodeCellFormula(const IXLSCompiledFormula& formula, int col, int row,
                           std::vector<std::uint8_t>& bytes) override;
    bool EncodeArrayRecord(const IXLSCompiledFormula& formula,
                           std::vector<std::uint8_t>& body) override;
    bool EncodeNameFormula(const IXLSCompiledFormula& formula,
                           std::vector<std::uint8_t>& tokens) override;

private:
    // Kept apart from tokens_ so a format set before SetWrittenNumbers still applies to the object
    // it makes.
    int file_format_ = 0;
    // Made for the workbook being written (SetWrittenNumbers).
    std::unique_ptr<TXLSFormulaTokens> tokens_;
};
