// Formula evaluation: the value rules and operators, the comparison rule, references and
// names, the functions' argument rules and failure codes, rounding with tolerance, and the
// evaluation entry with its generation rule (chains and circular ones: chains_test.cpp).
#include <gtest/gtest.h>

#include <cmath>

#include "formula_fixture.h"
#include "platform/code_page.h"
#include "workbook/range.h"

using namespace formula_codes;
using formula_test::FormulaBook;

namespace {

struct EvalCase {
    const char16_t* text;
    Variant value;   // when the code is 1
    int code = kOk;  // otherwise: the value reads as Null
};

EvalCase fails(const char16_t* text, int code) {
    return {text, Variant::null(), code};
}

class Evaluation : public FormulaBook {
protected:
    Evaluation() {
        // B1:B5 1, 2, 3, "x", TRUE; C1:C3 fruit; D1:D3 10, 20, 30; E1 =1/0; Sheet2!A1 5.
        for (int r = 0; r < 3; ++r) {
            put(r, 1, Variant(r + 1.0));
            put(r, 3, Variant(10.0 * (r + 1)));
        }
        put(3, 1, Variant(u"'x"));
        put(4, 1, Variant(true));
        put(0, 2, Variant(u"apple"));
        put(1, 2, Variant(u"banana"));
        put(2, 2, Variant(u"cherry"));
        put(0, 4, Variant(u"=1/0"));
        IXLSWorksheet* second = book_.Worksheets().Add();
        second->SetName(u"Sheet2");
        put(*second, 0, 0, Variant(5.0));
        put(*second, 0, 1, Variant(100.0));
    }

    void expect(const EvalCase& c) {
        const std::string text = CodePage::utf16_to_utf8(c.text);
        Variant got;
        const int code = eval(c.text, got);
        EXPECT_EQ(code, c.code) << text;
        if (code != kOk) {
            EXPECT_TRUE(got.is_null()) << text;
            return;
        }
        if (c.value.kind() == Variant::Kind::Double) {
            EXPECT_EQ(got.kind(), Variant::Kind::Double) << text;
            EXPECT_NEAR(got.to_double(), c.value.to_double(), 1e-12) << text;
        } else {
            EXPECT_TRUE(got == c.value) << text << ": kind " << static_cast<int>(got.kind()) << " "
                                        << CodePage::utf16_to_utf8(got.string()) << got.to_double();
        }
    }
};

}  // namespace

TEST_F(Evaluation, OperatorsConversionsAndComparisons) {
    const EvalCase cases[] = {
        fails(u"1/0", kDivisionByZero),
        {u"A1+1", Variant(1.0)},  // A1 is empty
        {u"\"5\"+1", Variant(6.0)},
        fails(u"\"x\"+1", kWrongValue),
        fails(u"\"a\"&1+2", kWrongValue),  // ("a"&1)+2
        {u"\"a\"&1&TRUE", Variant(u"a1TRUE")},
        {u"2^3^2", Variant(64.0)},
        {u"-2^2", Variant(4.0)},
        {u"50%", Variant(0.5)},
        {u"+A1", Variant(std::int32_t{0})},
        {u"\"a\"=\"A\"", Variant(true)},
        {u"1<\"1\"", Variant(true)},  // numbers order before texts
        {u"TRUE>\"Z\"", Variant(true)},
        {u"A1=\"\"", Variant(true)},
        {u"A1=0", Variant(true)},
        {u"1=1=TRUE", Variant(false)},  // 1=(1=TRUE)
        {u"0.1+0.2=0.3", Variant(true)},
        // Results that are 0 or nothing read as the integer 0.
        {u"0.3-0.1-0.2", Variant(std::int32_t{0})},
        {u"1-1", Variant(std::int32_t{0})},
        {u"A1", Variant(std::int32_t{0})},
        {u"1E308*10", Variant::null(), kNumberFault},
    };
    for (const EvalCase& c : cases)
        expect(c);
}

TEST_F(Evaluation, ReferencesNamesAndFailuresOfReferencedCells) {
    TXLSDefinedName rate;
    rate.Name = u"Rate";
    rate.Text = u"Sheet1!$D$1";
    TXLSDefinedName loop;
    loop.Name = u"Loop";
    loop.Text = u"Loop+1";
    book_.Names().Add(std::move(rate));
    book_.Names().Add(std::move(loop));
    for (int i = 1; i <= book_.Names().Count(); ++i) {
        TXLSDefinedName& name = *book_.Names().Item(i);
        name.Formula = calculator().Compile(name.Text, name.SheetId);
    }
    const EvalCase cases[] = {
        {u"Sheet2!A1*2", Variant(10.0)},
        {u"SUM(Sheet1:Sheet2!D1)", Variant(10.0)},
        {u"SUM(Sheet1:Sheet2!A1:B1)", Variant(106.0)},
        {u"Sheet2!A1:A3", Variant(5.0)},  // the cell in the formula's row
        fails(u"D1:E2", kWrongValue),     // no single cell to take
        {u"SUM(B:B)", Variant(6.0)},
        {u"Rate*2", Variant(20.0)},
        fails(u"Loop", kCircularReference),
        // A failing cell fails what reads it; the IS functions and IFERROR look at the failure.
        fails(u"E1+1", kDivisionByZero),
        fails(u"SUM(D1:E1)", kDivisionByZero),
        {u"IFERROR(E1;\"none\")", Variant(u"none")},
        fails(u"IFERROR()", kWrongValue),
        {u"ISERROR(E1)", Variant(true)},
        {u"ISNA(E1)", Variant(false)},
        {u"ISNA(NA())", Variant(true)},
        fails(u"ISERROR(EDATE(B1;1))", kNotEvaluated),
        // Add-in calls and functions the engine does not evaluate.
        fails(u"EDATE(B1;1)", kNotEvaluated),
        fails(u"OFFSET(B1;1;0)", kNotEvaluated),
    };
    for (const EvalCase& c : cases)
        expect(c);
}

TEST_F(Evaluation, FunctionArgumentRulesAndResults) {
    const EvalCase cases[] = {
        // Aggregates: ranges give their numbers; texts and Booleans count for COUNTA only.
        {u"COUNT(B1:B5;TRUE;\"2\")", Variant(3.0)},
        {u"COUNTA(B1:C5)", Variant(8.0)},
        {u"AVERAGE(B1:B5)", Variant(2.0)},
        {u"MIN(C1:C3)", Variant(std::int32_t{0})},
        {u"MAX(B1:B3;7)", Variant(7.0)},
        {u"PRODUCT(B1:B3;2)", Variant(12.0)},
        {u"MEDIAN(D1:D3;1)", Variant(15.0)},
        fails(u"MEDIAN(C1:C3)", kNumberFault),
        // IF, AND, OR.
        fails(u"IF(1)", kWrongValue),
        {u"IF(0;1)", Variant(false)},
        {u"IF(\"true\";1;2)", Variant(1.0)},
        {u"AND(1;\"TRUE\")", Variant(true)},
        {u"OR(B1:B4)", Variant(true)},
        fails(u"AND(C1:C3)", kWrongValue),
        // Rounding with tolerance; INT rounds down.
        {u"ROUND(2.675;2)", Variant(2.68)},
        {u"TRUNC(0.7*3;1)", Variant(2.1)},
        {u"ROUND(-2.5;0)", Variant(-3.0)},
        {u"ROUND(1234.5;-2)", Variant(1200.0)},
        {u"ROUNDUP(-2.1;0)", Variant(-3.0)},
        {u"ROUNDDOWN(-2.9;0)", Variant(-2.0)},
        {u"TRUNC(-7.5)", Variant(-7.0)},
        {u"INT(-7.5)", Variant(-8.0)},
        {u"INT(2.9999999999999996)", Variant(3.0)},
        {u"FLOOR(-2.5;-2)", Variant(-2.0)},
        {u"CEILING(-2.5;-2)", Variant(-4.0)},
        fails(u"CEILING(2.5;-1)", kWrongValue),
        fails(u"FLOOR(5;0)", kDivisionByZero),
        // MOD takes the divisor's sign; WEEKDAY counts from Sunday without a type.
        {u"MOD(-7;3)", Variant(2.0)},
        {u"MOD(7;-3)", Variant(-2.0)},
        fails(u"MOD(5;0)", kDivisionByZero),
        {u"WEEKDAY(45000)", Variant(4.0)},
        {u"WEEKDAY(45000;2)", Variant(3.0)},
        {u"WEEKDAY(45000;3)", Variant(2.0)},
        fails(u"WEEKDAY(45000;4)", kWrongValue),
        // Dates carry months and days over; texts count ANSI bytes.
        {u"DATE(2023;13;1)", Variant::date_time(45292)},
        {u"DATE(2023;3;0)", Variant::date_time(44985)},
        {u"DATE(99;1;1)", Variant::date_time(36161)},
        {u"LEN(\"中文ab\")", Variant(6.0)},
        {u"MID(\"abcdef\";2;3)", Variant(u"bcd")},
        fails(u"MID(\"abc\";0;1)", kWrongValue),
        {u"RIGHT(\"abc\")", Variant(u"c")},
        {u"PROPER(\"hELLO wORLD-x\")", Variant(u"Hello World-X")},
        fails(u"LOG(-1)", kWrongValue),
        fails(u"SQRT(-1)", kNumberFault),
        {u"POWER(0;-1)", Variant(std::int32_t{0})},
        fails(u"NORMSINV(0)", kNumberFault),
        // Positions and sizes of references.
        {u"ROW()", Variant(1.0)},
        {u"COLUMN(C5:D9)", Variant(3.0)},
        {u"ROWS(B1:B5)*COLUMNS(B1:D1)", Variant(15.0)},
        fails(u"ROWS(1)", kNotEvaluated),
        // Lookups: nothing found is #N/A.
        {u"VLOOKUP(\"BANANA\";C1:D3;2;FALSE)", Variant(20.0)},
        {u"VLOOKUP(\"b*\";C1:D3;2;FALSE)", Variant(20.0)},
        fails(u"VLOOKUP(\"kiwi\";C1:D3;2;FALSE)", kNotAvailable),
        {u"VLOOKUP(25;D1:D3;1)", Variant(20.0)},
        fails(u"VLOOKUP(5;D1:D3;1)", kNotAvailable),
        fails(u"VLOOKUP(25;D1:D3;2)", kWrongValue),
        {u"HLOOKUP(2;B1:D3;3)", Variant(3.0)},
        {u"MATCH(30;D1:D3;0)", Variant(3.0)},
        {u"LOOKUP(2.5;B1:B3;D1:D3)", Variant(20.0)},
        {u"INDEX(C1:D3;2;2)", Variant(20.0)},
        fails(u"INDEX(C1:D3;4;1)", kDeletedReference),
        {u"CHOOSE(2;\"a\";\"b\")", Variant(u"b")},
        // Criteria.
        {u"SUMIF(C1:C3;\"b*\";D1:D3)", Variant(20.0)},
        {u"SUMIF(D1:D3;\">15\")", Variant(50.0)},
        {u"COUNTIF(D1:D3;\">=20\")", Variant(2.0)},
        {u"COUNTIF(C1:C3;\"<>banana\")", Variant(2.0)},
        fails(u"COUNTIF(B1:B3;3;1)", kNotAvailable),
        {u"COUNTIFS(D1:D3;\">10\";C1:C3;\"*e*\")", Variant(1.0)},
        {u"SUMIFS(D1:D3;B1:B3;\"<3\")", Variant(30.0)},
        fails(u"AVERAGEIF(D1:D3;\">99\")", kDivisionByZero),
        // Arrays, present values, text formats.
        {u"SUMPRODUCT((B1:B3>1)*D1:D3)", Variant(50.0)},
        {u"SUMPRODUCT(B1:B3;D1:D3)", Variant(140.0)},
        fails(u"SUMPRODUCT(B1:B3;D1:D2)", kWrongValue),
        {u"NPV(0.1;100;100)", Variant(100 / 1.1 + 100 / 1.21)},
        {u"TEXT(0.5;\"0%\")", Variant(u"50%")},
        {u"TEXT(45000.75;\"yyyy-mm-dd hh:mm\")", Variant(u"2023-03-15 18:00")},
        {u"TEXT(-1234.567;\"#,##0.00\")", Variant(u"-1,234.57")},
    };
    for (const EvalCase& c : cases)
        expect(c);
}

TEST_F(Evaluation, RangeFunctionsReadOnlyTheCellsASheetStores) {
    // Two cells in opposite corners of a sheet: ranges over the whole sheet cost two cells.
    IXLSWorksheet* corners = book_.Worksheets().Add();
    corners->SetName(u"Corners");
    put(*corners, 0, 0, Variant(5.0));
    put(*corners, MaxRow, MaxCol, Variant(7.0));
    const double area = 1048576.0 * 16384.0;
    const EvalCase cases[] = {
        {u"SUM(Corners!A:XFD)", Variant(12.0)},
        {u"COUNTA(Corners!A:XFD)+COUNT(Corners!A:XFD)", Variant(4.0)},
        {u"AVERAGE(Corners!A:XFD)*MAX(Corners!A:XFD)*MIN(Corners!A:XFD)", Variant(210.0)},
        {u"SUMIF(Corners!A:XFD;\">0\")", Variant(12.0)},
        {u"AVERAGEIF(Corners!A:XFD;\">0\")", Variant(6.0)},
        {u"COUNTIF(Corners!A:XFD;\">6\")", Variant(1.0)},
        {u"COUNTIF(Corners!A:XFD;\"\")", Variant(area - 2)},
        {u"COUNTIFS(Corners!A:XFD;\"<7\";Corners!A:XFD;\"<>\")", Variant(1.0)},
        {u"SUMIFS(Corners!A:XFD;Corners!A:XFD;\">0\";Corners!A:XFD;\"<7\")", Variant(5.0)},
        {u"COUNTBLANK(Corners!A:XFD)", Variant(area - 2)},
        {u"SUMPRODUCT(Corners!A:XFD;Corners!A:XFD)", Variant(74.0)},
        {u"MATCH(7;Corners!XFD:XFD;0)", Variant(1048576.0)},
        {u"MATCH(7;Corners!1048576:1048576;0)", Variant(16384.0)},
        {u"VLOOKUP(5;Corners!A:XFD;16384;FALSE)", Variant(std::int32_t{0})},
        {u"HLOOKUP(5;Corners!A:XFD;1;FALSE)", Variant(5.0)},
        {u"LOOKUP(7;Corners!XFD:XFD)", Variant(7.0)},
        // An array the size of the range is refused before a cell is read.
        fails(u"SUMPRODUCT((Corners!A:XFD>0)*1)", kNotEvaluated),
    };
    for (const EvalCase& c : cases) {
        const long long before = calculator().CellsRead();
        expect(c);
        EXPECT_LE(calculator().CellsRead() - before, 6) << CodePage::utf16_to_utf8(c.text);
    }
    // An empty criterion or lookup value meets the empty places between the cells too.
    const EvalCase gaps[] = {
        {u"MATCH(0;Corners!A:A;0)", Variant(2.0)},
        {u"COUNTIFS(Corners!A1:A3;\"\";Corners!B1:B3;\"\")", Variant(2.0)},
    };
    for (const EvalCase& c : gaps)
        expect(c);
}

TEST_F(Evaluation, KeptResultsHoldUntilAWriteAndFormulasThenEvaluateAfresh) {
    put(9, 0, Variant(2.0));
    put(0, 7, Variant(u"=A10*2"));
    EXPECT_EQ(cell_value(sheet(), 0, 7), Variant(4.0));
    // A value stored without a range write leaves the kept result current.
    put(9, 0, Variant(3.0));
    EXPECT_EQ(cell_value(sheet(), 0, 7), Variant(4.0));
    sheet().Range(u"A10")->SetValue(Variant(5.0));
    EXPECT_EQ(cell_value(sheet(), 0, 7), Variant(10.0));
    // A text that does not compile stays a text.
    put(1, 7, Variant(u"=1+"));
    EXPECT_EQ(cell_value(sheet(), 1, 7), Variant(u"=1+"));
    // A formula reading its own cell is a circular reference.
    put(2, 7, Variant(u"=H3+1"));
    EXPECT_TRUE(cell_value(sheet(), 2, 7).is_null());
    // A formula that fails reads as Null.
    EXPECT_TRUE(cell_value(sheet(), 0, 4).is_null());
    // The workbook evaluates a text on its active sheet, with or without "=".
    EXPECT_EQ(book_.Evaluate(u"=SUM(B1:B3)*2"), Variant(12.0));
    EXPECT_EQ(book_.Evaluate(u"ROW()"), Variant(1.0));
    EXPECT_TRUE(book_.Evaluate(u"=1/0").is_null());
    EXPECT_TRUE(book_.Evaluate(u"=1+").is_null());
}

TEST_F(Evaluation, SharedFormulaCopiesAndArrayFormulasEvaluateForTheirCells) {
    auto master = calculator().Compile(u"B1*D1", sheet().SheetId());
    ASSERT_NE(master, nullptr);
    for (int r = 1; r < 3; ++r)
        sheet().SetCellFormula(r, 8, calculator().CopyFormula(*master, r, 0));
    sheet().SetCellFormula(0, 8, std::move(master));
    EXPECT_EQ(cell_value(sheet(), 1, 8), Variant(40.0));
    EXPECT_EQ(cell_value(sheet(), 2, 8), Variant(90.0));

    // {=B1:B3*10} over J1:J3, and {=SUM(B1:B3*D1:D3)} in one cell.
    const CellRect range{0, 9, 2, 9};
    sheet().SetCellFormula(0, 9, calculator().CompileArray(u"B1:B3*10", sheet().SheetId(), range));
    for (int r = 1; r < 3; ++r)
        sheet().SetCellFormula(r, 9, calculator().ArrayMember(0, 9));
    EXPECT_EQ(cell_value(sheet(), 0, 9), Variant(10.0));
    EXPECT_EQ(cell_value(sheet(), 2, 9), Variant(30.0));
    sheet().SetCellFormula(
        0, 10, calculator().CompileArray(u"SUM(B1:B3*D1:D3)", sheet().SheetId(), {0, 10, 0, 10}));
    EXPECT_EQ(cell_value(sheet(), 0, 10), Variant(140.0));
}
