// BIFF formula tokens in both directions, byte for byte.
#include <cstdint>
#include <string>
#include <vector>

#include "formula/biff_tokens.h"
#include "formula_fixture.h"
#include "workbook/defined_names.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using formula_test::FormulaBook;

constexpr std::uint16_t kBiff8 = 0x0600;
constexpr std::uint16_t kBiff5 = 0x0500;

std::string hex(const Bytes& bytes) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (std::uint8_t b : bytes) {
        if (!out.empty()) out += ' ';
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

Bytes bytes(std::string_view text) {
    Bytes out;
    for (std::size_t i = 0; i + 1 < text.size() + 1; i += 3)
        out.push_back(
            static_cast<std::uint8_t>(std::stoi(std::string(text.substr(i, 2)), nullptr, 16)));
    return out;
}

// Token bytes with their 16-bit count in front, as FORMULA records keep them.
Bytes counted(const Bytes& tokens) {
    Bytes out{static_cast<std::uint8_t>(tokens.size()),
              static_cast<std::uint8_t>(tokens.size() >> 8)};
    out.insert(out.end(), tokens.begin(), tokens.end());
    return out;
}

class BiffTokens : public FormulaBook {
protected:
    BiffTokens() : tokens_(book_) {}

    std::string encode_cell(std::u16string_view text, int row, int col, int format = ffBIFF8) {
        auto formula = calculator().Compile(text, sheet().SheetId());
        if (!formula) return "no compile";
        tokens_.SetOutputFormat(format);
        Bytes out;
        if (!tokens_.EncodeCellFormula(static_cast<TXLSCompiledFormula&>(*formula), col, row, out))
            return "no encoding";
        return hex(out);
    }

    std::u16string text_of(const TXLSCompiledFormula& formula, int row, int col) {
        std::u16string out;
        if (calculator().Formula().RenderText(formula, row, col, FormulaSyntax::Cells(), out) != 1)
            return u"<no text>";
        return out;
    }

    TXLSFormulaTokens tokens_;
};

TEST_F(BiffTokens, CellFormulasEncodeByteForByte) {
    struct Case {
        std::u16string_view text;
        int row, col, format;
        std::string expected;
    };
    const Case cases[] = {
        {u"SUM(A1:A3)", 0, 5, ffBIFF8, "0D 00 25 00 00 02 00 00 C0 00 C0 42 01 04 00"},
        {u"A1+1", 0, 5, ffBIFF8, "0F 00 44 00 00 00 C0 1F 00 00 00 00 00 00 F0 3F 03"},
        {u"IF(A1>0;B1;C1)", 0, 5, ffBIFF8,
         "1D 00 44 00 00 00 C0 1F 00 00 00 00 00 00 00 00 0D 24 00 00 01 C0 24 00 00 02 C0 42 03 "
         "01 00"},
        // Absolute parts carry no flags; a fixed-count function writes no count.
        {u"ABS($B$2)", 0, 0, ffBIFF8, "08 00 44 01 00 01 00 41 18 00"},
        // Strings: BIFF8 UTF-16 with the option byte, BIFF5 8-bit.
        {u"\"ab\"", 0, 0, ffBIFF8, "07 00 17 02 01 61 00 62 00"},
        {u"\"ab\"", 0, 0, ffBIFF5, "04 00 17 02 61 62"},
        // BIFF5 keeps the flags in the row word and the column in one byte.
        {u"B2", 0, 0, ffBIFF5, "04 00 44 01 C0 01"},
        // Row 20000 does not exist in BIFF5: a deleted reference, every position 0.
        {u"A20000", 0, 0, ffBIFF5, "04 00 4A 00 00 00"},
        // The last corner of an area is cut to the sheet's edge instead.
        {u"SUM(A1:A20000)", 0, 0, ffBIFF5, "0B 00 25 00 C0 FF FF 00 00 42 01 04 00"},
        {u"A20000", 0, 0, ffBIFF8, "05 00 44 1F 4E 00 C0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(encode_cell(c.text, c.row, c.col, c.format), c.expected)
            << std::string(c.text.begin(), c.text.end());
}

TEST_F(BiffTokens, FormulasThatCannotBeWrittenFail) {
    // A fixed count must match; a string token holds at most 255 characters.
    EXPECT_EQ(encode_cell(u"\"" + std::u16string(256, u'x') + u"\"", 0, 0), "no encoding");
    auto formula = calculator().Compile(u"SUM(A1:A3)", sheet().SheetId());
    ASSERT_TRUE(formula);
    auto& f = static_cast<TXLSCompiledFormula&>(*formula);
    Bytes out;
    EXPECT_FALSE(tokens_.EncodeArrayRecord(f, out)) << "not the first cell of an array";
    EXPECT_TRUE(out.empty());
}

TEST_F(BiffTokens, DecodesTheTokenTable) {
    struct Case {
        std::string tokens;
        std::uint16_t version;
        std::u16string expected;  // rendered for A1, or empty when decoding must fail
    };
    const Case cases[] = {
        // An area and the SUM attribute.
        {"25 00 00 02 00 00 C0 00 C0 19 10 00 00", kBiff8, u"SUM(A1:A3)"},
        {"1E FF FF", kBiff8, u"65535"},
        // Jump tables of CHOOSE are skipped with their attribute; IF's attributes are skipped.
        {"1E 01 00 19 02 04 00 1E 02 00 19 08 03 00 1E 03 00 42 03 01 00", kBiff8, u"IF(1;2;3)"},
        {"1E 02 00 19 04 01 00 06 00 0A 00 1E 07 00 1E 08 00 42 03 64 00", kBiff8,
         u"CHOOSE(2;7;8)"},
        {"44 01 00 01 80 24 02 00 00 40 05", kBiff8, u"$B2*A$3"},
        {"17 03 00 61 62 63", kBiff8, u"\"abc\""},
        {"17 02 61 62", kBiff5, u"\"ab\""},
        {"44 01 40 01 1D 01 0B", kBiff5, u"B$2=TRUE"},
        // A memory function around a union of two areas.
        {"29 13 00 25 00 00 01 00 00 C0 00 C0 25 00 00 01 00 01 C0 01 C0 10", kBiff8, u""},
        {"16", kBiff8, u""},                 // missing argument
        {"1C 07", kBiff8, u""},              // error constant
        {"1E 01 00 1E 02 00", kBiff8, u""},  // two nodes left
        {"03", kBiff8, u""},                 // an operator without operands
        {"1F 00 00", kBiff8, u""},           // cut short
        {"21 FF 00", kBiff8, u""},           // an unknown function number
        {"21 04 00", kBiff8, u""},           // SUM has no fixed count
        {"01 00 00 00 00", kBiff8, u""},     // a shared or array formula's link
    };
    for (const Case& c : cases) {
        const Bytes blob = counted(bytes(c.tokens));
        auto formula = tokens_.DecodeFormula(blob, 0, c.version);
        if (c.tokens.starts_with("29")) {
            ASSERT_TRUE(formula) << c.tokens;
            const SyntaxTree& tree = formula->tree;
            EXPECT_EQ(tree.Item(tree.Root()).kind, NodeKind::MemoryFunction);
            EXPECT_EQ(tree.Item(tree.Child(tree.Root(), 0)).kind, NodeKind::Union);
            continue;
        }
        if (c.expected.empty()) {
            EXPECT_FALSE(formula) << c.tokens;
            continue;
        }
        ASSERT_TRUE(formula) << c.tokens;
        EXPECT_EQ(text_of(*formula, 0, 0), c.expected) << c.tokens;
    }
}

TEST_F(BiffTokens, TreesHigherThanTheCompilerBuildsAreRefused) {
    auto nested = [](int minus_signs) {
        Bytes tokens{0x1E, 0x01, 0x00};
        tokens.insert(tokens.end(), static_cast<std::size_t>(minus_signs), 0x13);
        return counted(tokens);
    };
    EXPECT_TRUE(tokens_.DecodeFormula(nested(500), 0, kBiff8));
    EXPECT_FALSE(tokens_.DecodeFormula(nested(600), 0, kBiff8));
}

TEST_F(BiffTokens, IntegersAreWrittenBackAsNumbers) {
    auto formula = tokens_.DecodeFormula(counted(bytes("1E FF FF")), 0, kBiff8);
    ASSERT_TRUE(formula);
    Bytes out;
    ASSERT_TRUE(tokens_.EncodeCellFormula(*formula, 0, 0, out));
    EXPECT_EQ(hex(out), "09 00 1F 00 00 00 00 E0 FF EF 40");
}

TEST_F(BiffTokens, RelativeReferencesOfSharedFormulasResolveAgainstTheirCell) {
    // RefN one row above, same column; then an AreaN of BIFF5 two rows up to the cell's row.
    auto formula = tokens_.DecodeFormula(counted(bytes("4C FF FF 00 C0")), 0, kBiff8);
    ASSERT_TRUE(formula);
    // A cell on row 6 (index 5) in column C.
    EXPECT_EQ(text_of(*formula, 5, 2), u"C5");
    Bytes out;
    ASSERT_TRUE(tokens_.EncodeCellFormula(*formula, 2, 5, out));
    EXPECT_EQ(hex(out), "05 00 44 04 00 02 C0");

    auto biff5 =
        tokens_.DecodeFormula(counted(bytes("2D FE FF 00 C0 00 00 42 01 04 00")), 0, kBiff5);
    ASSERT_TRUE(biff5);
    EXPECT_EQ(text_of(*biff5, 9, 0), u"SUM(A8:A10)");

    // A copy for another cell of the shared formula keeps the tree and resolves there.
    auto copy = calculator().CopyFormula(*formula, 0, 0);
    ASSERT_TRUE(copy);
    EXPECT_EQ(text_of(static_cast<TXLSCompiledFormula&>(*copy), 9, 1), u"B9");
}

TEST_F(BiffTokens, ArrayConstantsTravelBehindTheTokens) {
    // {1,2} in BIFF8: 2 columns and 1 row stored as 1 and 0.
    const Bytes blob = bytes(
        "08 00 40 00 00 00 00 00 00 00 01 00 00 01 00 00 00 00 00 00 F0 3F 02 01 00 01 62 00");
    auto formula = tokens_.DecodeFormula(blob, 0, kBiff8);
    ASSERT_TRUE(formula);
    ASSERT_TRUE(formula->arrays);
    ASSERT_EQ(formula->arrays->size(), 1U);
    const TXLSFormulatArray& a = formula->arrays->front();
    EXPECT_EQ(a.cols, 2);
    EXPECT_EQ(a.rows, 1);
    EXPECT_EQ(a.items[0].value.to_double(), 1.0);
    EXPECT_EQ(a.items[1].value.string(), u"b");
    Bytes out;
    ASSERT_TRUE(tokens_.EncodeCellFormula(*formula, 0, 0, out));
    EXPECT_EQ(out, blob);

    // An array cut short leaves the tokens without constants; such a formula is not written.
    Bytes cut(blob.begin(), blob.end() - 3);
    auto damaged = tokens_.DecodeFormula(cut, 0, kBiff8);
    ASSERT_TRUE(damaged);
    EXPECT_FALSE(damaged->arrays);
    EXPECT_FALSE(tokens_.EncodeCellFormula(*damaged, 0, 0, out));
}

TEST_F(BiffTokens, ArrayFormulasForceArrayClass) {
    auto formula =
        calculator().CompileArray(u"SUM(A1:A2*B1:B2)", sheet().SheetId(), CellRect{0, 3, 0, 3});
    ASSERT_TRUE(formula);
    auto& f = static_cast<TXLSCompiledFormula&>(*formula);
    Bytes cell, array;
    ASSERT_TRUE(tokens_.EncodeCellFormula(f, 3, 0, cell));
    EXPECT_EQ(hex(cell), "05 00 01 00 00 03 00");
    ASSERT_TRUE(tokens_.EncodeArrayRecord(f, array));
    // Range, option word 2, 32-bit 0; then SUM's reference-class arguments turn array class.
    EXPECT_EQ(hex(array),
              "00 00 00 00 03 03 02 00 00 00 00 00 17 00 65 00 00 01 00 00 C0 00 C0 65 00 00 01 "
              "00 01 C0 01 C0 05 42 01 04 00");
}

TEST_F(BiffTokens, NamesAndSheetReferencesUseTheWrittenNumbers) {
    IXLSWorksheet* second = book_.Worksheets().Add();
    second->SetName(u"Data");
    TXLSDefinedName name;
    name.Name = u"Total";
    name.Formula = calculator().Compile(u"Data!$A$1", sheet().SheetId());
    ASSERT_TRUE(name.Formula);
    book_.Names().Add(std::move(name));

    auto formula = calculator().Compile(u"Total+Data!B2", sheet().SheetId());
    ASSERT_TRUE(formula);
    auto& f = static_cast<TXLSCompiledFormula&>(*formula);
    const int entry = book_.ExternSheets().Count();
    ASSERT_GE(entry, 1);
    WrittenNumbering numbering;
    numbering.extern_sheets.assign(static_cast<std::size_t>(entry), 3);
    numbering.names = {2};
    tokens_.SetWrittenNumbering(numbering);
    Bytes out;
    ASSERT_TRUE(tokens_.EncodeCellFormula(f, 0, 0, out));
    EXPECT_EQ(hex(out), "0D 00 43 02 00 00 00 5A 02 00 01 00 01 C0 03");

    // BIFF5: the negated sheet number, 8 zero bytes, the sheet range, then the cell.
    tokens_.SetOutputFormat(ffBIFF5);
    ASSERT_TRUE(tokens_.EncodeCellFormula(f, 0, 0, out));
    EXPECT_EQ(hex(out),
              "22 00 43 02 00 00 00 00 00 00 00 00 00 00 00 00 00 5A FE FF 00 00 00 00 00 00 00 "
              "00 01 00 01 00 01 C0 01 03");

    // Without a written EXTERNSHEET entry a BIFF8 sheet reference cannot be written.
    tokens_.SetOutputFormat(ffBIFF8);
    tokens_.SetWrittenNumbering({});
    EXPECT_FALSE(tokens_.EncodeCellFormula(f, 0, 0, out));
}

TEST_F(BiffTokens, SheetReferencesDecodeThroughTheExternalSheetTable) {
    IXLSWorksheet* second = book_.Worksheets().Add();
    second->SetName(u"Data");
    // BIFF5: reference index -2, 8 reserved bytes, sheets 1 to 1.
    auto biff5 = tokens_.DecodeFormula(
        counted(bytes("3A FE FF 00 00 00 00 00 00 00 00 01 00 01 00 01 C0 01")), 0, kBiff5);
    ASSERT_TRUE(biff5);
    EXPECT_EQ(text_of(*biff5, 0, 0), u"'Data'!B2");
    // BIFF8: an XTI index the table lacks fails the token.
    EXPECT_FALSE(tokens_.DecodeFormula(counted(bytes("3A 07 00 01 00 01 C0")), 0, kBiff8));
    const int entry = book_.ExternSheets().SelfEntry(second->SheetId(), second->SheetId());
    const std::uint8_t xti = static_cast<std::uint8_t>(entry - 1);
    Bytes tokens = bytes("3A 00 00 01 00 01 C0");
    tokens[1] = xti;
    auto biff8 = tokens_.DecodeFormula(counted(tokens), 0, kBiff8);
    ASSERT_TRUE(biff8);
    EXPECT_EQ(text_of(*biff8, 0, 0), u"'Data'!B2");
}

}  // namespace
