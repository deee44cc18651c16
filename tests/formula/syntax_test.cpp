// The formula text syntax: how texts lex and parse into trees (precedence and grouping,
// references, names, literals, calls), why others do not compile, and the text a tree is
// written back as.
#include <gtest/gtest.h>

#include <string>

#include "formula/function_table.h"
#include "formula_fixture.h"
#include "platform/code_page.h"

using namespace formula_codes;
using formula_test::FormulaBook;

namespace {

// The tree as a nested text: "(op child child)" for operators and calls, literals as they are,
// references as "ref[form r1,c1:r2,c2 flags]".
std::string shape(const SyntaxTree& tree, int node) {
    // Walks the tree recursively; a node's children form a list from first_child through
    // next_sibling, ending at a negative index.
    const TXLSSyntaxItem& it = tree.Item(node);
    auto children = [&] {
        std::string out;
        for (int c = it.first_child; c >= 0; c = tree.Item(c).next_sibling)
            out += " " + shape(tree, c);
        return out;
    };
    switch (it.kind) {
        case NodeKind::Number: {
            // std::to_string prints six decimals, so trailing zeros and then a bare point are
            // stripped: 150.000000 gives "150", 0.500000 gives "0.5". A value below 1e-6 would
            // show as 0.
            std::string text = std::to_string(it.number);
            text.erase(text.find_last_not_of('0') + 1);
            if (text.back() == '.') text.pop_back();
            return text;
        }
        case NodeKind::String:
            return "\"" + CodePage::utf16_to_utf8(tree.Text(it)) + "\"";
        case NodeKind::Boolean:
            // A Boolean node keeps its value in the type field.
            return it.type ? "TRUE" : "FALSE";
        case NodeKind::Reference: {
            const TXLSRangeItem& r = it.range;
            auto part = [](int v, bool absolute) {
                return (absolute ? "$" : "") + std::to_string(v);
            };
            // Rows and columns are zero-based and "$" marks an absolute part: $B$2 gives
            // ref1[$1,$1:$1,$1]. The x part is added only when extern_index is nonzero.
            return "ref" + std::to_string(static_cast<int>(r.form)) + "[" +
                   part(r.first_row, r.first_row_absolute) + "," +
                   part(r.first_col, r.first_col_absolute) + ":" +
                   part(r.last_row, r.last_row_absolute) + "," +
                   part(r.last_col, r.last_col_absolute) +
                   (r.extern_index ? " x" + std::to_string(r.extern_index) : "") + "]";
        }
        case NodeKind::Name:
            // The type field holds the name's number, for example name1 for Rate, which the
            // fixture adds first.
            return "name" + std::to_string(it.type) +
                   (it.range.extern_index ? "x" + std::to_string(it.range.extern_index) : "");
        case NodeKind::Function:
            // Shows the registration's name and the number held in type: SUM#4, or IFERROR#-1 for
            // a function without a number.
            return "(" + std::string(it.function->name) + "#" + std::to_string(it.type) +
                   children() + ")";
        case NodeKind::Parentheses:
            return "(()" + children() + ")";
        case NodeKind::UnaryMinus:
            return "(neg" + children() + ")";
        case NodeKind::UnaryPlus:
            return "(pos" + children() + ")";
        case NodeKind::Percent:
            return "(%" + children() + ")";
        default: {
            static const char* ops[] = {"*",  "/", "+", "-",  "&",  "=",
                                        "<>", ">", "<", ">=", "<=", "^"};
            // The ops table must follow NodeKind's order starting at Multiply; every kind not
            // handled above is assumed to be one of these twelve.
            const int index = static_cast<int>(it.kind) - static_cast<int>(NodeKind::Multiply);
            return std::string("(") + ops[index] + children() + ")";
        }
    }
}

// A failure is written as its decimal code, such as "-204".
struct SyntaxCase {
    const char16_t* text;
    const char* shape;  // the tree, or the failure code as text
};

class FormulaTexts : public FormulaBook {
protected:
    // With Sheet1 from FormulaBook there are three sheets. Rate is workbook-wide and Local belongs
    // to My Sheet; both are added without being compiled, which is enough for texts to resolve
    // them.
    FormulaTexts() {
        other_ = book_.Worksheets().Add();
        other_->SetName(u"My Sheet");
        book_.Worksheets().Add()->SetName(u"Sheet3");
        TXLSDefinedName rate;
        rate.Name = u"Rate";
        rate.Text = u"0.5";
        book_.Names().Add(std::move(rate));
        TXLSDefinedName local;
        local.Name = u"Local";
        local.SheetId = other_->SheetId();
        local.Text = u"1";
        book_.Names().Add(std::move(local));
    }

    // Returns either the tree's shape or the failure code as text, so one string comparison covers
    // both outcomes; the failure position goes unused.
    std::string compiled(std::u16string_view text, const FormulaSyntax& syntax) {
        int code = kOk;
        std::size_t position = 0;
        auto formula =
            calculator().Formula().Compile(text, sheet().SheetId(), syntax, code, position);
        if (!formula) return std::to_string(code);
        return shape(formula->tree, formula->tree.Root());
    }

    IXLSWorksheet* other_ = nullptr;
};

}  // namespace

TEST_F(FormulaTexts, TextsCompileIntoTheirTrees) {
    // B:B spans rows 0 to 1048575 with absolute rows, and 2:2 spans columns 0 to 16383 with
    // absolute columns. Sheet names match regardless of case (sheet3), and EDATE gets a name node
    // as its first child, ahead of its arguments.
    const SyntaxCase cases[] = {
        // Precedence and grouping.
        {u"1+2*3", "(+ 1 (* 2 3))"},
        {u"\"a\"&1+2", "(+ (& \"a\" 1) 2)"},
        {u"2^3^2", "(^ (^ 2 3) 2)"},
        {u"-2^2", "(^ (neg 2) 2)"},
        {u"50%", "(% 50)"},
        {u"1=1=TRUE", "(= 1 (= 1 TRUE))"},
        {u"(1+2)*3", "(* (() (+ 1 2)) 3)"},
        {u"--1", "(neg (neg 1))"},
        {u" 1 <> 2 ", "(<> 1 2)"},
        {u"1<=2", "(<= 1 2)"},
        // Literals.
        {u"true", "TRUE"},
        {u"False", "FALSE"},
        {u"\"\"\"hi\"\"\"", "\"\"hi\"\""},
        {u"1.5E+2", "150"},
        {u".5", "0.5"},
        // References: cells, areas, whole columns and rows, sheet parts.
        {u"B2", "ref1[1,1:1,1]"},
        {u"$B$2", "ref1[$1,$1:$1,$1]"},
        {u"B$2", "ref1[$1,1:$1,1]"},
        {u"a1:c3", "ref3[0,0:2,2]"},
        {u"B:B", "ref3[$0,1:$1048575,1]"},
        {u"2:2", "ref3[1,$0:1,$16383]"},
        {u"'My Sheet'!A1:B3", "ref4[0,0:2,1 x1]"},
        {u"'My Sheet':Sheet3!A1", "ref2[0,0:0,0 x2]"},
        {u"sheet3!$A1", "ref2[0,$0:0,$0 x3]"},
        // Names and calls.
        {u"rate*2", "(* name1 2)"},
        {u"'My Sheet'!Local", "name2"},
        {u"SUM(A1;A2)", "(SUM#4 ref1[0,0:0,0] ref1[1,0:1,0])"},
        {u"pi()", "(PI#19)"},
        {u"EDATE(A1;1)", "(EDATE#255 name1x4 ref1[0,0:0,0] 1)"},
        {u"ERROR.TYPE(A1)", "(ERROR.TYPE#261 ref1[0,0:0,0])"},
        {u"IFERROR(1;2)", "(IFERROR#-1 1 2)"},
        // Failures.
        {u"A1:2", "-204"},
        {u"FOO(1)", "-203"},
        {u"Nope", "-204"},
        {u"Other!A1", "-209"},
        {u"[1]Sheet1!A1", "-209"},
        {u"SUM(A1,A2)", "-204"},
        {u"\"abc", "-200"},
        {u"'My Sheet!A1", "-201"},
        {u"1E", "-202"},
        {u"1E+", "-202"},
        {u"1.2.3", "-202"},
        {u"(1", "-205"},
        {u"SUM(1;2", "-205"},
        {u"1 2", "-207"},
        {u"SUM(1;)", "-206"},
        {u"1+", "-206"},
        {u"", "-206"},
        {u"XFE1", "-204"},
        {u"A1048577", "-204"},
    };
    // Cells syntax separates arguments with ';', which is why SUM(A1,A2) fails with -204.
    for (const SyntaxCase& c : cases)
        EXPECT_EQ(compiled(c.text, FormulaSyntax::Cells()), c.shape)
            << CodePage::utf16_to_utf8(c.text);
}

TEST_F(FormulaTexts, FileFormulasUseCommasAndTheNewerFunctionPrefix) {
    // File syntax separates with commas and accepts the _xlfn. prefix; Cells syntax takes the
    // prefix as an unknown function (-203).
    const FormulaSyntax file = FormulaSyntax::XlsxFile();
    EXPECT_EQ(compiled(u"SUM(A1,A2)", file), "(SUM#4 ref1[0,0:0,0] ref1[1,0:1,0])");
    EXPECT_EQ(compiled(u"_xlfn.IFERROR(1,2)", file), "(IFERROR#-1 1 2)");
    EXPECT_EQ(compiled(u"_xlfn.IFERROR(1;2)", FormulaSyntax::Cells()), "-203");
    // The separators come back once a reader is done with them.
    book_.EnsureCalculator()->Syntax = FormulaSyntax::Cells();
    {
        // The scope switches the calculator to file syntax; once it ends, the comma call fails
        // again, which shows the Cells syntax came back.
        ScopedFormulaSyntax scope(book_.EnsureCalculator(), file);
        EXPECT_NE(book_.EnsureCalculator()->Compile(u"SUM(1,2)", sheet().SheetId()), nullptr);
    }
    EXPECT_EQ(book_.EnsureCalculator()->Compile(u"SUM(1,2)", sheet().SheetId()), nullptr);
}

TEST_F(FormulaTexts, TreesTooDeepOrCallsTooWideAreRefused) {
    // 600 nested parentheses exceed the depth limit and give -208.
    EXPECT_EQ(compiled(std::u16string(600, u'(') + u"1" + std::u16string(600, u')'),
                       FormulaSyntax::Cells()),
              "-208");
    std::u16string chain = u"1";
    for (int i = 0; i < 600; ++i)
        chain += u"+1";
    // A chain of 600 additions is refused with the same code as the parentheses.
    EXPECT_EQ(compiled(chain, FormulaSyntax::Cells()), "-208");
    // SUM with 256 arguments: the first 1 plus 255 more.
    std::u16string wide = u"SUM(1";
    for (int i = 0; i < 255; ++i)
        wide += u";1";
    EXPECT_EQ(compiled(wide + u")", FormulaSyntax::Cells()), "-208");
}

struct RenderCase {
    const char16_t* text;
    const char16_t* rendered;
};

TEST_F(FormulaTexts, TreesAreWrittenBackAsText) {
    // Writing back normalises the text: names and references in upper case, spaces dropped, every
    // sheet name quoted, and no plus sign in an exponent.
    const RenderCase cases[] = {
        {u"sum( a1:b2 ; $C$3 )", u"SUM(A1:B2;$C$3)"},
        {u"'My Sheet'!A1:B3+Sheet3!b$2", u"'My Sheet'!A1:B3+'Sheet3'!B$2"},
        {u"'My Sheet':Sheet3!A1", u"'My Sheet':'Sheet3'!A1"},
        {u"B:$D", u"B:$D"},
        {u"$2:3", u"$2:3"},
        {u"\"a\"\"b\"&TRUE", u"\"a\"\"b\"&TRUE"},
        {u"-2^2%", u"-2^2%"},
        {u"(1+2)*0.25", u"(1+2)*0.25"},
        {u"EDATE(A1;1)", u"EDATE(A1;1)"},
        {u"Rate*'My Sheet'!Local", u"Rate*'My Sheet'!Local"},
        {u"1E+20", u"1E20"},
    };
    for (const RenderCase& c : cases) {
        auto formula =
            calculator().Formula().Compile(c.text, sheet().SheetId(), FormulaSyntax::Cells());
        ASSERT_NE(formula, nullptr) << CodePage::utf16_to_utf8(c.text);
        std::u16string out;
        // The cell at row 0, column 0 is the base the references are written from.
        EXPECT_EQ(calculator().Formula().RenderText(*formula, 0, 0, FormulaSyntax::Cells(), out),
                  kOk);
        EXPECT_EQ(CodePage::utf16_to_utf8(out), CodePage::utf16_to_utf8(c.rendered));
    }
}

TEST_F(FormulaTexts, CopiesMoveWhatHasNoDollarAndFallOffTheSheetAsRefErrors) {
    auto formula = calculator().Formula().Compile(u"A1+$B$2+B$3+$C4+SUM(A:A)", sheet().SheetId(),
                                                  FormulaSyntax::XlsxFile());
    ASSERT_NE(formula, nullptr);
    // Shifts by one row and two columns: A1 becomes C2, B$3 becomes D$3, $C4 becomes $C5, and A:A
    // becomes C:C, while $B$2 stays put.
    auto copy = calculator().CopyFormula(*formula, 1, 2);
    std::u16string out;
    // Rendered from the copy's own cell at row 1, column 2.
    ASSERT_EQ(calculator().Formula().RenderText(static_cast<TXLSCompiledFormula&>(*copy), 1, 2,
                                                FormulaSyntax::XlsxFile(), out),
              kOk);
    EXPECT_EQ(CodePage::utf16_to_utf8(out), "C2+$B$2+D$3+$C5+SUM(C:C)");
    // The copy shares the tree.
    EXPECT_TRUE(static_cast<TXLSCompiledFormula&>(*copy).tree.SharesNodesWith(formula->tree));
    // Moving up one row pushes A1 above row 0, so it renders as #REF!; $C4 becomes $C3, while
    // absolute rows and the whole column stay put.
    auto above = calculator().CopyFormula(*formula, -1, 0);
    ASSERT_EQ(calculator().Formula().RenderText(static_cast<TXLSCompiledFormula&>(*above), 0, 0,
                                                FormulaSyntax::XlsxFile(), out),
              kOk);
    EXPECT_EQ(CodePage::utf16_to_utf8(out), "#REF!+$B$2+B$3+$C3+SUM(A:A)");
}
