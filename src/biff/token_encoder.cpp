/*
 * Routes the BIFF writer's formula encoding to a TXLSFormulaTokens made per workbook.
 * SetWrittenNumbers must run before any encoding: until then, and for a formula that is not a
 * TXLSCompiledFormula, each Encode call returns false. The output format is kept here so it also
 * reaches a tokens object made after it was set.
 */
#include "biff/token_encoder.h"

#include "formula/biff_tokens.h"
#include "formula/compiled_formula.h"

FormulaTokenEncoder::FormulaTokenEncoder() = default;
FormulaTokenEncoder::~FormulaTokenEncoder() = default;

void FormulaTokenEncoder::SetOutputFormat(int file_format) {
    file_format_ = file_format;
    if (tokens_) tokens_->SetOutputFormat(file_format);
}

void FormulaTokenEncoder::SetWrittenNumbers(TXLSWorkbook& workbook, std::vector<int> extern_sheets,
                                            std::vector<int> names) {
    tokens_ = std::make_unique<TXLSFormulaTokens>(workbook);
    tokens_->SetOutputFormat(file_format_);
    tokens_->SetWrittenNumbering({std::move(extern_sheets), std::move(names)});
}

bool FormulaTokenEncoder::EncodeCellFormula(const IXLSCompiledFormula& formula, int col, int row,
                                            std::vector<std::uint8_t>& bytes) {
    const auto* f = dynamic_cast<const TXLSCompiledFormula*>(&formula);
    return tokens_ && f && tokens_->EncodeCellFormula(*f, col, row, bytes);
}

bool FormulaTokenEncoder::EncodeArrayRecord(const IXLSCompiledFormula& formula,
                                            std::vector<std::uint8_t>& body) {
    const auto* f = dynamic_cast<const TXLSCompiledFormula*>(&formula);
    return tokens_ && f && tokens_->EncodeArrayRecord(*f, body);
}

bool FormulaTokenEncoder::EncodeNameFormula(const IXLSCompiledFormula& formula,
                                            std::vector<std::uint8_t>& tokens) {
    const auto* f = dynamic_cast<const TXLSCompiledFormula*>(&formula);
    if (!tokens_ || !f || !tokens_->EncodeFormula(*f, 0, 0, 0, tokens)) return false;
    // A name's formula has no array constants: the tokens are all its count announces.
    const std::size_t count = tokens[0] | (tokens[1] << 8);
    if (tokens.size() != count + 2) return false;
    tokens.erase(tokens.begin(), tokens.begin() + 2);
    return true;
}
