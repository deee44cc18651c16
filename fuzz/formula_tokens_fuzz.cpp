// Fuzz target for the BIFF formula token codec: the first byte picks the layout (bit 0: BIFF5)
// and whether array constants may follow the tokens (bit 1: a NAME record's bare tokens); the
// rest is the record's bytes. A formula that decodes is rendered, evaluated and encoded in both
// layouts, and what encodes must decode again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "formula/biff_tokens.h"
#include "formula_fuzz_book.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    TXLSWorkbook& book = formula_fuzz_book();
    auto& calculator = static_cast<TXLSCalculator&>(*book.EnsureCalculator());
    const bool biff5 = (data[0] & 0x01) != 0;
    const bool bare = (data[0] & 0x02) != 0;
    const std::span<const std::uint8_t> blob(data + 1, size - 1);
    const std::uint16_t version = biff5 ? 0x0500 : 0x0600;

    TXLSFormulaTokens tokens(book);
    std::unique_ptr<TXLSCompiledFormula> formula =
        bare ? tokens.DecodeFormulaTokens(blob, 0, version, blob.size())
             : tokens.DecodeFormula(blob, 0, version);
    if (!formula) return 0;

    std::u16string text;
    (void)calculator.Formula().RenderText(*formula, 3, 2, FormulaSyntax::Cells(), text);
    Variant value;
    (void)calculator.Evaluate(*formula, 1, 3, 2, value);

    for (int format : {ffBIFF8, ffBIFF5}) {
        tokens.SetOutputFormat(format);
        std::vector<std::uint8_t> out;
        if (!tokens.EncodeCellFormula(*formula, 2, 3, out)) continue;
        const std::uint16_t written = format == ffBIFF5 ? 0x0500 : 0x0600;
        if (!tokens.DecodeFormula(out, 0, written)) std::abort();
    }
    return 0;
}
