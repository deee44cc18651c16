// Formulas of .xlsx packages with the engine: normal, shared and array formulas compile (in the
// package's syntax), keep the file's values for generation 1 and evaluate when they have none
// or after a write; the workbook's defined names are read and evaluate.
#include <gtest/gtest.h>

#include "formula_fixture.h"
#include "workbook/range.h"
#include "xlsx/byte_stream.h"
#include "xlsx/package_builder.h"
#include "xlsx/result_codes.h"

using formula_test::engine_formats;

namespace {

std::string c(const std::string& ref, const std::string& inner) {
    return "<c r=\"" + ref + "\">" + inner + "</c>";
}

int read(TXLSWorkbook& book, const std::vector<std::uint8_t>& package) {
    MemoryStream stream(package);
    TXLSXReader reader(&book, u"");
    return reader.Read(stream);
}

Variant value_at(TXLSWorkbook& book, int row, int col, int sheet = 1) {
    return cell_value(*book.Worksheets().Item(sheet), row, col);
}

class XlsxFormulas : public ::testing::Test {
protected:
    XlsxFormulas() : scope_(engine_formats()) {}
    ScopedWorkbookFormats scope_;
    TXLSWorkbook book_;
};

}  // namespace

TEST_F(XlsxFormulas, FormulasWithoutValuesEvaluateAndCachedOnesHoldUntilAWrite) {
    // A1:A3 1, 2, 3; B1:B3 one shared formula without values; C1 a cached value that differs
    // from what the formula gives; D1 a newer function with its prefix.
    const std::string rows = "<row r=\"1\">" + c("A1", "<v>1</v>") +
                             c("B1", "<f t=\"shared\" ref=\"B1:B3\" si=\"0\">A1*10</f>") +
                             c("C1", "<f>SUM(A1:A3,1)</f><v>99</v>") +
                             c("D1", "<f>_xlfn.IFERROR(1/0,\"z\")</f>") + "</row><row r=\"2\">" +
                             c("A2", "<v>2</v>") + c("B2", "<f t=\"shared\" si=\"0\"/>") +
                             "</row><row r=\"3\">" + c("A3", "<v>3</v>") +
                             c("B3", "<f t=\"shared\" si=\"0\"/>") + "</row>";
    ASSERT_EQ(read(book_, make_package({{"Data", worksheet(rows)}})), xlsx_codes::kOk);
    book_.SetRecalcGeneration(1);
    EXPECT_EQ(value_at(book_, 2, 1), Variant(30.0));
    EXPECT_EQ(value_at(book_, 0, 2), Variant(99.0));
    EXPECT_EQ(value_at(book_, 0, 3), Variant(u"z"));
    // The compiler is back at the syntax of texts stored into cells.
    EXPECT_EQ(book_.EnsureCalculator()->Syntax.list_separator, u';');
    book_.Worksheets().Item(1)->Range(u"A1")->SetValue(Variant(5.0));
    EXPECT_EQ(value_at(book_, 0, 2), Variant(11.0));
    EXPECT_EQ(value_at(book_, 0, 1), Variant(50.0));
}

TEST_F(XlsxFormulas, ArrayFormulasGiveEachCellOfTheirRangeItsElement) {
    const std::string rows = "<row r=\"1\">" + c("A1", "<v>1</v>") +
                             c("B1", "<f t=\"array\" ref=\"B1:B2\">A1:A2*2</f><v>2</v>") +
                             c("C1", "<f t=\"array\" ref=\"C1\">SUM(A1:A2*A1:A2)</f>") +
                             "</row><row r=\"2\">" + c("A2", "<v>2</v>") + c("B2", "<v>4</v>") +
                             "</row>";
    ASSERT_EQ(read(book_, make_package({{"Data", worksheet(rows)}})), xlsx_codes::kOk);
    book_.SetRecalcGeneration(1);
    EXPECT_EQ(value_at(book_, 1, 1), Variant(4.0));
    EXPECT_EQ(value_at(book_, 0, 2), Variant(5.0));
    book_.Worksheets().Item(1)->Range(u"A2")->SetValue(Variant(7.0));
    EXPECT_EQ(value_at(book_, 1, 1), Variant(14.0));
    EXPECT_EQ(value_at(book_, 0, 2), Variant(50.0));
}

TEST_F(XlsxFormulas, DefinedNamesAreReadAndEvaluate) {
    const std::string names =
        "<definedNames>"
        "<definedName name=\"Rate\">Data!$A$1</definedName>"
        "<definedName name=\"Twice\" hidden=\"1\">Rate*2</definedName>"
        "<definedName name=\"Local\" localSheetId=\"1\">7</definedName>"
        "<definedName name=\"_xlnm.Print_Area\" localSheetId=\"0\">Data!$A$1:$B$2</definedName>"
        "<definedName name=\"_xlnm._FilterDatabase\" localSheetId=\"0\">Data!$A$1</definedName>"
        "<definedName name=\"Macro\" function=\"1\">Other!$A$1</definedName>"
        "<definedName name=\"Elsewhere\">[1]Sheet1!$A$1</definedName>"
        "</definedNames>";
    const std::string data = "<row r=\"1\">" + c("A1", "<v>4</v>") + c("B1", "<f>twice+1</f>") +
                             c("C1", "<f>Elsewhere</f><v>3</v>") + "</row>";
    const std::string other = "<row r=\"1\">" + c("A1", "<f>Local*Rate</f>") + "</row>";
    ASSERT_EQ(read(book_, make_package({{"Data", worksheet(data)}, {"Other", worksheet(other)}}, {},
                                       "", names)),
              xlsx_codes::kOk);
    const TXLSNames& defined = book_.Names();
    ASSERT_EQ(defined.Count(), 4);
    EXPECT_TRUE(defined.Item(2)->Hidden);
    EXPECT_EQ(defined.Item(3)->SheetId, book_.Worksheets().Item(2)->SheetId());
    EXPECT_EQ(defined.Item(4)->Formula, nullptr);  // a name of another workbook
    EXPECT_TRUE(book_.Worksheets().Item(1)->PageSetup().print_area.has_value());
    book_.SetRecalcGeneration(1);
    EXPECT_EQ(value_at(book_, 0, 1), Variant(9.0));
    EXPECT_EQ(value_at(book_, 0, 0, 2), Variant(28.0));
    EXPECT_EQ(value_at(book_, 0, 2), Variant(3.0));  // kept from the file
    book_.Worksheets().Item(1)->Range(u"D1")->SetValue(Variant(1.0));
    EXPECT_TRUE(value_at(book_, 0, 2).is_null());  // #NAME? once it has to be evaluated
}
