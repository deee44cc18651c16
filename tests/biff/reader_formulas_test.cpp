// Formula cells, shared and array formulas and defined names read into the model with the
// formula engine registered.
#include <gtest/gtest.h>

#include <sstream>

#include "biff/biff_file_writer.h"
#include "biff/token_encoder.h"
#include "biff/xls_reader.h"
#include "formula/calculator.h"
#include "workbook/cell_value.h"
#include "workbook/defined_names.h"
#include "workbook/sheet_list.h"
#include "workbook/workbook.h"
#include "workbook/workbook_formats.h"
#include "workbook/worksheet.h"
#include "workbook_fixtures.h"

using namespace fixtures;

namespace {

WorkbookFormats with_engine() {
    WorkbookFormats formats;
    formats.calculator = [](TXLSWorkbook& book) { return make_calculator(book); };
    formats.biff_reader = [] { return std::make_unique<TXLSBiffFileReader>(); };
    return formats;
}

// A user NAME of the whole workbook with BIFF8 8-bit text and the given tokens.
Bytes user_name(const std::string& name, const Bytes& tokens, std::uint16_t options = 0) {
    Body b;
    b.u16(options).u8(0).u8(static_cast<std::uint8_t>(name.size()));
    b.u16(static_cast<std::uint16_t>(tokens.size())).u16(0).u16(0).u8(0).u8(0).u8(0).u8(0);
    b.u8(0).text(name);
    for (std::uint8_t t : tokens)
        b.u8(t);
    return b;
}

class ReaderFormulas : public ::testing::Test {
protected:
    ReaderFormulas() : scope_(with_engine()) {
        StreamBuilder s(kBiff8);
        s.bof(kGlobals).style_xf();
        s.bound_sheet("S");
        s.add(0x0018, user_name("Two", {0x1E, 0x02, 0x00}));
        s.eof().bof(kWorksheet);
        s.number(0, 0, 0, 1).number(0, 1, 0, 2);
        // C1 = A1+B1.
        s.formula_tokens(0, 2, 0, number_result(3),
                         {0x44, 0, 0, 0, 0xC0, 0x44, 0, 0, 1, 0xC0, 0x03});
        // D1:D3 share =A<row>: the first cell, SHRFMLA with a RefN three columns left, the rest.
        s.formula_tokens(0, 3, 0, number_result(1), {0x01, 0, 0, 3, 0});
        s.add(0x04BC,
              Body().u16(0).u16(2).u8(3).u8(3).u8(0).u8(3).u16(5).u8(0x4C).u16(0).u16(0xC0FD));
        s.formula_tokens(1, 3, 0, number_result(20), {0x01, 0, 0, 3, 0});
        s.formula_tokens(2, 3, 0, number_result(30), {0x01, 0, 0, 3, 0});
        // E1:E2 are one array formula {=5}.
        s.formula_tokens(0, 4, 0, number_result(5), {0x01, 0, 0, 4, 0});
        s.add(0x0221, Body().u16(0).u16(1).u8(4).u8(4).u16(2).u32(0).u16(3).u8(0x1E).u16(5));
        s.formula_tokens(1, 4, 0, number_result(5), {0x01, 0, 0, 4, 0});
        // F1 ="ab" with its text in STRING; G1 holds a missing argument; H1 =Two.
        s.formula_tokens(0, 5, 0, special_result(0), {0x17, 2, 0, 'a', 'b'});
        s.string("ab");
        s.formula_tokens(0, 6, 0, number_result(9), {0x16});
        s.formula_tokens(0, 7, 0, number_result(2), {0x23, 1, 0, 0, 0});
        s.eof();
        TXLSReader reader(book_, u"");
        read_ = reader.read_bytes(s.bytes());
    }

    IXLSWorksheet& sheet() { return *book_.Worksheets().Item(1); }
    const TXLSCompiledFormula* formula(int row, int col) {
        return dynamic_cast<const TXLSCompiledFormula*>(sheet().CellFormula(row, col));
    }
    std::u16string text(int row, int col) {
        const TXLSCompiledFormula* f = formula(row, col);
        if (!f) return u"<no formula>";
        auto& calculator = static_cast<TXLSCalculator&>(*book_.EnsureCalculator());
        std::u16string out;
        if (calculator.Formula().RenderText(*f, row, col, FormulaSyntax::Cells(), out) != 1)
            return u"<no text>";
        return out;
    }

    ScopedWorkbookFormats scope_;
    TXLSWorkbook book_;
    int read_ = 0;
};

TEST_F(ReaderFormulas, FormulaCellsKeepTheirStoredResultsAsFormulas) {
    ASSERT_EQ(read_, 1);
    struct Case {
        int row, col;
        std::u16string text;
        Variant value;
    };
    const Case cases[] = {
        {0, 2, u"A1+B1", Variant(3.0)},    {0, 3, u"A1", Variant(1.0)},
        {1, 3, u"A2", Variant(20.0)},      {2, 3, u"A3", Variant(30.0)},
        {0, 5, u"\"ab\"", Variant(u"ab")}, {0, 7, u"Two", Variant(2.0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row * 100 + c.col);
        EXPECT_EQ(text(c.row, c.col), c.text);
        const TXLSCompiledFormula* f = formula(c.row, c.col);
        ASSERT_TRUE(f);
        EXPECT_EQ(f->KeptGeneration, 1);
        EXPECT_TRUE(f->KeptResult == c.value);
        EXPECT_TRUE(cell_value(sheet(), c.row, c.col) == c.value);
    }
    // The cells of a shared formula share the first cell's tree.
    EXPECT_TRUE(formula(2, 3)->tree.SharesNodesWith(formula(0, 3)->tree));
}

TEST_F(ReaderFormulas, ArrayFormulasLinkTheirCellsToTheFirst) {
    const TXLSCompiledFormula* master = formula(0, 4);
    const TXLSCompiledFormula* member = formula(1, 4);
    ASSERT_TRUE(master && member);
    ASSERT_TRUE(master->array_link && member->array_link);
    EXPECT_TRUE(master->array_link->master);
    EXPECT_EQ(master->array_link->range, (CellRect{0, 4, 1, 4}));
    EXPECT_FALSE(member->array_link->master);
    EXPECT_EQ(member->array_link->anchor_row, 0);
    EXPECT_EQ(member->array_link->anchor_col, 4);
    EXPECT_TRUE(cell_value(sheet(), 1, 4) == Variant(5.0));
}

TEST_F(ReaderFormulas, UndecodableTokensKeepTheStoredResultAsAValue) {
    EXPECT_FALSE(formula(0, 6));
    EXPECT_TRUE(cell_value(sheet(), 0, 6) == Variant(9.0));
}

TEST_F(ReaderFormulas, UserNamesReachTheModel) {
    ASSERT_EQ(book_.Names().Count(), 1);
    const TXLSDefinedName* name = book_.Names().Item(1);
    EXPECT_EQ(name->Name, u"Two");
    EXPECT_EQ(name->SheetId, -1);
    EXPECT_EQ(name->Text, u"2");
    ASSERT_TRUE(name->Formula);
}

TEST_F(ReaderFormulas, WrittenFormulasAndNamesReadBackAsFormulas) {
    // Also a sheet reference and an add-in call, which need EXTERNSHEET and the add-in SUPBOOK.
    StoreCellValue(*sheet().CellStore().GetOrCreateCell(0, 8), sheet(),
                   Variant(u"=S!A1+EDATE(1;2)"));
    ASSERT_TRUE(formula(0, 8));
    BiffFileWriter writer(std::make_unique<FormulaTokenEncoder>());
    std::stringstream file;
    ASSERT_EQ(writer.WriteStream(book_, file, ffBIFF8), 1);

    TXLSWorkbook copy;
    ASSERT_EQ(copy.Open(file), 1);
    IXLSWorksheet& s = *copy.Worksheets().Item(1);
    auto& calculator = static_cast<TXLSCalculator&>(*copy.EnsureCalculator());
    const std::pair<int, int> cells[] = {{0, 2}, {0, 3}, {2, 3}, {0, 5}, {0, 7}, {0, 8}};
    for (auto [row, col] : cells) {
        SCOPED_TRACE(row * 100 + col);
        const auto* f = dynamic_cast<const TXLSCompiledFormula*>(s.CellFormula(row, col));
        ASSERT_TRUE(f);
        std::u16string out;
        ASSERT_EQ(calculator.Formula().RenderText(*f, row, col, FormulaSyntax::Cells(), out), 1);
        EXPECT_EQ(out, text(row, col));
        // The add-in is not evaluated: that formula has no value to carry.
        if (col != 8) {
            EXPECT_TRUE(cell_value(s, row, col) == cell_value(sheet(), row, col));
        }
    }
    const auto* member = dynamic_cast<const TXLSCompiledFormula*>(s.CellFormula(1, 4));
    ASSERT_TRUE(member && member->array_link);
    EXPECT_FALSE(member->array_link->master);
    ASSERT_EQ(copy.Names().Count(), 1);
    EXPECT_EQ(copy.Names().Item(1)->Name, u"Two");
    EXPECT_EQ(copy.Names().Item(1)->Text, u"2");
    // The cell whose tokens did not decode stays a value.
    EXPECT_FALSE(s.CellFormula(0, 6));
    EXPECT_TRUE(cell_value(s, 0, 6) == Variant(9.0));
}

// Names a file gives no formula (procedures of the macro code, names left empty) and built-in
// names other than print areas and titles stay, with their option bits, and go back out as they
// came: a built-in one as its one-character code.
TEST(ReaderNames, KeepTheirOptionsAndFormulaThroughAWrite) {
    ScopedWorkbookFormats scope(with_engine());
    struct Case {
        std::string in_record;  // the name as the NAME record stores it
        std::u16string name;    // as the model keeps it
        std::uint16_t options;  // as the NAME record has them
        Bytes tokens;
        bool hidden;
        std::uint16_t kept;
        std::u16string text;  // of the formula; empty for none
    };
    const Case cases[] = {
        {"su", u"su", 0x0000, {}, false, 0x0000, u""},
        {"Macro_Procedure", u"Macro_Procedure", 0x000C, {}, false, 0x000C, u""},
        {"Hidden_Function", u"Hidden_Function", 0x038B, {}, true, 0x038A, u""},
        {"\x0D", u"_FilterDatabase", 0x0021, {0x1E, 0x05, 0x00}, true, 0x0020, u"5"},
        {"\x01", u"Auto_Open", 0x0020, {}, false, 0x0020, u""},
        {"Two", u"Two", 0x0000, {0x1E, 0x02, 0x00}, false, 0x0000, u"2"},
    };
    StreamBuilder s(kBiff8);
    s.bof(kGlobals).style_xf();
    s.bound_sheet("S");
    for (const Case& c : cases)
        s.add(0x0018, user_name(c.in_record, c.tokens, c.options));
    s.eof().bof(kWorksheet).number(0, 0, 0, 1).eof();
    TXLSWorkbook book;
    TXLSReader reader(book, u"");
    ASSERT_EQ(reader.read_bytes(s.bytes()), 1);

    BiffFileWriter writer(std::make_unique<FormulaTokenEncoder>());
    std::stringstream file;
    ASSERT_EQ(writer.WriteStream(book, file, ffBIFF8), 1);
    TXLSWorkbook copy;
    ASSERT_EQ(copy.Open(file), 1);
    for (TXLSWorkbook* b : {&book, &copy}) {
        ASSERT_EQ(b->Names().Count(), static_cast<int>(std::size(cases)));
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            const Case& c = cases[i];
            SCOPED_TRACE(i);
            const TXLSDefinedName* name = b->Names().Item(static_cast<int>(i) + 1);
            EXPECT_EQ(name->Name, c.name);
            EXPECT_EQ(name->Empty, c.tokens.empty());
            EXPECT_EQ(name->Formula != nullptr, !c.tokens.empty());
            EXPECT_EQ(name->Text, c.text);
            EXPECT_EQ(name->Hidden, c.hidden);
            EXPECT_EQ(name->Options, c.kept);
        }
    }
}

}  // namespace
