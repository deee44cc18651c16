/*
 * Tests how values written into cells are stored and read back. StoreCellValue chooses a cell kind
 * from the value and, for texts, from the leading character. Reads go through the sheet's Cells()
 * interface, which turns date-formatted numbers into date-times and evaluates formula cells. The
 * fixture's workbook holds the shared state: the string table counts each text's uses, the styles
 * hold cell formats, and the recalculation generation decides whether a formula's kept result is
 * still current. Formula tests install the fake calculator first, because without one no text
 * compiles to a formula.
 */
#include "workbook/cell_value.h"

#include <gtest/gtest.h>

#include "model_fakes.h"
#include "platform/date_time.h"
#include "workbook/cell_formats.h"
#include "workbook/string_table.h"

namespace {

// Each test gets a fresh workbook with one sheet, and both helpers take the same zero-based row
// and column.
struct ValueFixture : ::testing::Test {
    TXLSWorkbook book;
    IXLSWorksheet& sheet = *book.Worksheets().Add();

    // Creates the cell if it is missing, then stores through StoreCellValue, which replaces
    // whatever the cell held. The returned reference lets tests check Kind, Number, StringIndex
    // and XF directly.
    TXLSCellRef& store(int row, int col, const Variant& value) {
        TXLSCellRef* cell = sheet.CellStore().GetOrCreateCell(row, col);
        StoreCellValue(*cell, sheet, value);
        return *cell;
    }
    // Adds 1 to each index because Item counts from 1 while the cell store counts from 0, so
    // value(0, 0) reads the cell that store(0, 0) wrote. A cell that was never made reads null.
    Variant value(int row, int col) { return sheet.Cells()->Item(row + 1, col + 1)->Value(); }
    // A cell format showing dates (built-in number format 14).
    int date_xf() { return book.Styles().SetNumFormat(15, 14); }
};

using CellValues = ValueFixture;

// One case: the text stored, the kind the cell must get, and the text it must read back.
struct TextCase {
    const char16_t* stored;
    CellKind kind;
    const char16_t* reads;
};

}  // namespace

// A leading apostrophe is dropped once and forces a string, so "''x" reads "'x". A lone "'" reads
// as an empty text yet stays a string cell; only a truly empty text makes a blank that reads null.
TEST_F(CellValues, TextsAreStoredByTheirLeadingCharacter) {
    // Without a formula engine nothing compiles, so "=" texts stay strings with the "=".
    const TextCase cases[] = {
        {u"'=A1", ckString, u"=A1"}, {u"''x", ckString, u"'x"},      {u"=1+", ckString, u"=1+"},
        {u"=A1", ckString, u"=A1"},  {u"plain", ckString, u"plain"}, {u"'", ckString, u""},
    };
    for (const TextCase& c : cases) {
        TXLSCellRef& cell = store(0, 0, Variant(c.stored));
        EXPECT_EQ(cell.Kind, c.kind) << std::string(c.stored, c.stored + 3);
        EXPECT_EQ(value(0, 0), Variant(c.reads));
    }
    EXPECT_EQ(store(0, 0, Variant(u"")).Kind, ckBlank);
    EXPECT_TRUE(value(0, 0).is_null());
}

// With the fake calculator, "=7" compiles and reads 7.0. "=1+", which the fake engine rejects,
// falls back to a string holding the whole text. The apostrophe prefix still wins over compiling.
TEST_F(CellValues, FormulaTextsCompileWhenACalculatorIsThere) {
    model_fakes::WithFakeCalculator calculator;
    TXLSCellRef& ok = store(0, 0, Variant(u"=7"));
    EXPECT_EQ(ok.Kind, ckFormula);
    EXPECT_EQ(value(0, 0), Variant(7.0));
    TXLSCellRef& bad = store(1, 0, Variant(u"=1+"));  // does not compile
    EXPECT_EQ(bad.Kind, ckString);
    EXPECT_EQ(value(1, 0), Variant(u"=1+"));
    EXPECT_EQ(store(2, 0, Variant(u"'=7")).Kind, ckString);  // a reader's text stays text
}

// Every numeric variant is stored as a double in Number: int16 3 reads 3.0, 1<<40 gives
// 1099511627776.0, and a currency scaled by 10000 gives 12345 / 10000 = 1.2345. Booleans keep 1 or
// 0 in Number and read back as booleans. Null and error values both leave a blank.
TEST_F(CellValues, ValueKindsMapToCellKinds) {
    EXPECT_EQ(store(0, 0, Variant(std::int16_t{3})).Kind, ckNumber);
    EXPECT_EQ(value(0, 0), Variant(3.0));
    EXPECT_EQ(store(0, 0, Variant(std::int64_t{1} << 40)).Number, 1099511627776.0);
    EXPECT_EQ(store(0, 0, Variant(2.5f)).Number, 2.5);
    EXPECT_EQ(store(0, 0, Variant::currency_scaled(12345)).Number, 1.2345);
    EXPECT_EQ(store(0, 0, Variant::date_time(45000.25)).Kind, ckDate);
    EXPECT_EQ(value(0, 0), Variant::date_time(45000.25));
    EXPECT_EQ(store(0, 0, Variant(true)).Number, 1);
    EXPECT_EQ(value(0, 0), Variant(true));
    EXPECT_EQ(store(0, 0, Variant(false)).Kind, ckBoolean);
    EXPECT_EQ(value(0, 0), Variant(false));
    EXPECT_EQ(store(0, 0, Variant::null()).Kind, ckBlank);
    EXPECT_EQ(store(0, 0, Variant::error(7)).Kind, ckBlank);
    EXPECT_TRUE(value(0, 0).is_null());
    EXPECT_TRUE(value(5, 5).is_null());  // no cell at all
}

// Two cells holding "a" share one string-table entry with use count 2. Overwriting A1 with a
// number drops one use and sets its StringIndex to -1.
TEST_F(CellValues, OverwritingAStringReleasesIt) {
    TXLSStringTable& strings = book.Strings();
    TXLSCellRef& a1 = store(0, 0, Variant(u"a"));
    store(0, 1, Variant(u"a"));
    const int index = a1.StringIndex;
    EXPECT_EQ(strings.UseCountOf(index), 2);
    store(0, 0, Variant(5.0));
    EXPECT_EQ(a1.Kind, ckNumber);
    EXPECT_EQ(a1.StringIndex, -1);
    EXPECT_EQ(strings.UseCountOf(index), 1);
    sheet.CellStore().DeleteCell(0, 1);  // deleting the other holder frees the text
    EXPECT_EQ(strings.UseCountOf(index), 0);
    EXPECT_EQ(strings.UniqueCount(), 0);
}

// A text containing a line feed gets a cell format with WrapText set, and the text itself is kept
// unchanged.
TEST_F(CellValues, ALineFeedSwitchesWrapTextOn) {
    TXLSCellRef& cell = store(0, 0, Variant(u"two\nlines"));
    ASSERT_GT(cell.XF, 20);  // a new cell format, counted from position 21
    EXPECT_TRUE(book.Styles().KeyAt(cell.XF)->WrapText);
    EXPECT_EQ(value(0, 0), Variant(u"two\nlines"));
    EXPECT_EQ(store(1, 0, Variant(u"x\ny")).XF, cell.XF);  // the same format is found again
}

// The same stored number reads as a plain double until the cell gets a date format; after that it
// reads as a date-time. Serial 45000 falls on 15 March 2023.
TEST_F(CellValues, DateFormattedNumbersReadAsDateTimes) {
    store(0, 0, Variant(45000.0));
    EXPECT_EQ(value(0, 0), Variant(45000.0));
    sheet.SetCellXF(0, 0, date_xf());
    EXPECT_EQ(value(0, 0), Variant::date_time(45000.0));
    const CivilDate day = date_part(value(0, 0).to_double());
    EXPECT_EQ((std::array{day.year, day.month, day.day}), (std::array{2023, 3, 15}));
}

// Reading a date-formatted serial: 1 gives 1 January 1900, 59 and 60 both give 28 February, 61
// gives 1 March, and 0.5 gives noon on 31 December 1899.
TEST_F(CellValues, SerialsBelow60MoveOneDayForThe1900Calendar) {
    struct SerialCase {
        double stored;
        CivilDate date;
        int hour;
    };
    const SerialCase cases[] = {
        {1, {1900, 1, 1}, 0},  {59, {1900, 2, 28}, 0},    {60, {1900, 2, 28}, 0},
        {61, {1900, 3, 1}, 0}, {0.5, {1899, 12, 31}, 12},
    };
    const int xf = date_xf();
    for (const SerialCase& c : cases) {
        store(0, 0, Variant(c.stored));
        sheet.SetCellXF(0, 0, xf);
        const Variant v = value(0, 0);
        // ASSERT, not EXPECT: a non-date result ends the test before its double is split into date
        // and time parts.
        ASSERT_EQ(v.kind(), Variant::Kind::DateTime) << c.stored;
        const CivilDate day = date_part(v.to_double());
        EXPECT_EQ((std::array{day.year, day.month, day.day}),
                  (std::array{c.date.year, c.date.month, c.date.day}))
            << c.stored;
        EXPECT_EQ(time_part(v.to_double()).hour, c.hour) << c.stored;
    }
    // Dates stored as dates and integers keep their serials.
    store(0, 0, Variant::date_time(30));
    EXPECT_EQ(value(0, 0), Variant::date_time(30));
}

// Merging A1:B2 keeps A1's text, empties the three covered cells and releases "gone". The covered
// cells still exist and are marked Merged. Only the master reports the area's size, 2 by 2; a
// covered cell reports 0 rows.
TEST_F(CellValues, MergedAreaKeepsOnlyTheTopLeftValue) {
    store(0, 0, Variant(u"top"));
    store(0, 1, Variant(2.0));
    store(1, 1, Variant(u"gone"));
    // Merge answers 1 when the area is made.
    ASSERT_EQ(sheet.Range(u"A1:B2")->Merge(), 1);
    EXPECT_EQ(value(0, 0), Variant(u"top"));
    for (auto [r, c] : {std::pair{0, 1}, {1, 0}, {1, 1}})
        EXPECT_TRUE(value(r, c).is_null());
    EXPECT_EQ(book.Strings().UniqueCount(), 1);  // "gone" was released

    TXLSCellHeap& cells = sheet.CellStore();
    TXLSCellRef* master = cells.FindCell(0, 0);
    TXLSCellRef* covered = cells.FindCell(1, 1);
    EXPECT_TRUE(master->Merged && covered->Merged);
    EXPECT_EQ(cells.MergeMaster(*covered), master);
    EXPECT_EQ(cells.MergeRows(*master), 2);
    EXPECT_EQ(cells.MergeCols(*master), 2);
    EXPECT_EQ(cells.MergeRows(*covered), 0);

    // Covered cells ignore values; the top-left cell takes them.
    sheet.Range(u"B2")->SetValue(Variant(9.0));
    EXPECT_TRUE(value(1, 1).is_null());
    sheet.Range(u"A1")->SetValue(Variant(9.0));
    EXPECT_EQ(value(0, 0), Variant(9.0));
}

// Merging across A1:C2 makes a separate area in each row, so C2's master is A2, an area of 1 row
// by 3 columns. The refused merge leaves the count at the six cells of the first merge.
TEST_F(CellValues, MergeAcrossMakesOneAreaPerRow) {
    ASSERT_EQ(sheet.Range(u"A1:C2")->Merge(true), 1);
    TXLSCellHeap& cells = sheet.CellStore();
    EXPECT_EQ(cells.MergeMaster(*cells.FindCell(1, 2)), cells.FindCell(1, 0));
    EXPECT_EQ(cells.MergeRows(*cells.FindCell(1, 0)), 1);
    EXPECT_EQ(cells.MergeCols(*cells.FindCell(1, 0)), 3);
    // An area no file can sensibly hold is refused before any cell is made.
    EXPECT_EQ(sheet.Range(u"A1:XFD1048576")->Merge(), -1);
    EXPECT_EQ(cells.CellCount(), 6u);
}

// A read keeps the formula's result under the workbook's current generation, and a later read in
// the same generation uses it. Generation 1 makes the cached 5 current. Writing C3 raises the
// generation to 2, so =7 is evaluated again. At generation 0 both reads evaluate, taking the count
// from 2 to 4.
TEST_F(CellValues, FormulaResultsAreKeptForTheirGeneration) {
    model_fakes::WithFakeCalculator calculator;
    store(0, 0, Variant(u"=7"));
    EXPECT_EQ(value(0, 0), Variant(7.0));
    EXPECT_EQ(value(0, 0), Variant(7.0));
    EXPECT_EQ(calculator.evaluations, 1);  // the second read used the kept result

    // A result from the file is current until a value is written anywhere.
    sheet.CellFormula(0, 0)->SetCachedResult(Variant(5.0));
    book.SetRecalcGeneration(1);
    EXPECT_EQ(value(0, 0), Variant(5.0));
    sheet.Range(u"C3")->SetValue(Variant(1.0));
    EXPECT_EQ(book.RecalcGeneration(), 2);
    EXPECT_EQ(value(0, 0), Variant(7.0));
    EXPECT_EQ(calculator.evaluations, 2);

    // Generation 0 keeps nothing: every read evaluates.
    book.SetRecalcGeneration(0);
    value(0, 0);
    value(0, 0);
    EXPECT_EQ(calculator.evaluations, 4);
}

// EMPTY yields an empty Variant and =0 yields 0.0, yet both read as the 32-bit integer 0 rather
// than as a double or null.
TEST_F(CellValues, FormulaResultsOfNothingAndZeroReadAsTheInteger0) {
    model_fakes::WithFakeCalculator calculator;
    store(0, 0, Variant(u"=EMPTY"));
    store(0, 1, Variant(u"=0"));
    EXPECT_EQ(value(0, 0), Variant(std::int32_t{0}));
    EXPECT_EQ(value(0, 1), Variant(std::int32_t{0}));
}

// A2 and A3 refer to each other. A cached error 0x07 comes back from evaluate_formula as that
// code, and the cell reads null.
TEST_F(CellValues, FailingAndCircularFormulasReadAsNull) {
    model_fakes::WithFakeCalculator calculator;
    store(0, 0, Variant(u"=FAIL"));
    IXLSCompiledFormula* failing = sheet.CellFormula(0, 0);
    failing->SetCachedResult(Variant(3.0));
    book.SetRecalcGeneration(2);  // the kept result is out of date
    EXPECT_TRUE(value(0, 0).is_null());
    // The failure is kept for the generation: reading again evaluates nothing.
    EXPECT_EQ(failing->KeptGeneration, 2);
    EXPECT_EQ(failing->KeptResult, Variant::error(workbook_codes::kFormulaNotEvaluated));
    const int evaluations = calculator.evaluations;
    EXPECT_TRUE(value(0, 0).is_null());
    EXPECT_EQ(calculator.evaluations, evaluations);

    store(1, 0, Variant(u"=A3"));  // A2 -> A3 -> A2
    store(2, 0, Variant(u"=A2"));
    EXPECT_TRUE(value(1, 0).is_null());
    Variant result;
    EXPECT_EQ(evaluate_formula(sheet, *sheet.CellFormula(2, 0), 2, 0, result),
              workbook_codes::kCircularReference);
    EXPECT_FALSE(sheet.CellFormula(1, 0)->Evaluating);  // the mark is cleared again

    // An error value kept from a file is that error's failure.
    store(3, 0, Variant(u"=7"));
    sheet.CellFormula(3, 0)->SetCachedResult(Variant::error(0x07));
    book.SetRecalcGeneration(1);
    EXPECT_TRUE(value(3, 0).is_null());
    EXPECT_EQ(evaluate_formula(sheet, *sheet.CellFormula(3, 0), 3, 0, result), 0x07);

    // Without a calculator a formula cell cannot be evaluated.
    ScopedWorkbookFormats none{WorkbookFormats{}};
    TXLSWorkbook other;
    IXLSWorksheet& s = *other.Worksheets().Add();
    s.SetCellFormula(0, 0, std::make_unique<model_fakes::FakeFormula>());
    EXPECT_TRUE(s.Cells()->Item(1, 1)->Value().is_null());
}
