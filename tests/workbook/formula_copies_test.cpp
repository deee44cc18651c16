// Copies of a formula that the cell store makes only when they are asked for (the cells of a
// shared formula): what they read before, what they become, and how long their source lives.
#include <gtest/gtest.h>

#include <memory>
#include <tuple>
#include <utility>

#include "workbook/calculator.h"
#include "workbook/cell_heap.h"
#include "workbook/cell_value.h"
#include "workbook/string_table.h"
#include "workbook/workbook.h"
#include "workbook/workbook_formats.h"

namespace {

// A formula that knows how far it was copied and counts the objects alive.
struct ShiftedFormula : IXLSCompiledFormula {
    ShiftedFormula(int* live, int origin, int row_shift, int col_shift)
        : live_(live), id(origin), rows(row_shift), cols(col_shift) {
        ++*live_;
    }
    ShiftedFormula(const ShiftedFormula& other)
        : IXLSCompiledFormula(other),
          live_(other.live_),
          id(other.id),
          rows(other.rows),
          cols(other.cols) {
        ++*live_;
    }
    ShiftedFormula& operator=(const ShiftedFormula&) = delete;
    ~ShiftedFormula() override { --*live_; }
    std::unique_ptr<IXLSCompiledFormula> Clone() const override {
        return std::make_unique<ShiftedFormula>(*this);
    }

    int* live_;
    int id;  // which formula it was compiled from
    int rows;
    int cols;
};

class ShiftCalculator : public IXLSCalculator {
public:
    ShiftCalculator(int* live, int* copies) : live_(live), copies_(copies) {}
    std::unique_ptr<IXLSCompiledFormula> Compile(std::u16string_view, int) override { return {}; }
    int Evaluate(const IXLSCompiledFormula& formula, int, int, int, Variant& result) override {
        const auto& f = static_cast<const ShiftedFormula&>(formula);
        result = Variant(static_cast<double>(f.id * 1000 + f.rows * 10 + f.cols));
        return 1;
    }
    std::unique_ptr<IXLSCompiledFormula> CopyFormula(const IXLSCompiledFormula& formula,
                                                     int row_offset, int col_offset) override {
        ++*copies_;
        const auto& f = static_cast<const ShiftedFormula&>(formula);
        return std::make_unique<ShiftedFormula>(live_, f.id, f.rows + row_offset,
                                                f.cols + col_offset);
    }

private:
    int* live_;
    int* copies_;
};

// One sheet of a workbook whose calculator is the one above.
struct CopySheet {
    int live = 0;
    int copies_made = 0;
    ScopedWorkbookFormats formats{WorkbookFormats{{}, {}, {}, [this](TXLSWorkbook&) {
                                                      return std::make_unique<ShiftCalculator>(
                                                          &live, &copies_made);
                                                  }}};
    TXLSWorkbook book;
    IXLSWorksheet& sheet = *book.Worksheets().Add();
    TXLSCellHeap& store = sheet.CellStore();

    TXLSCellRef& cell(int row, int col) { return *store.GetOrCreateCell(row, col); }
    void own(int row, int col, int id) {
        store.SetFormula(cell(row, col), std::make_unique<ShiftedFormula>(&live, id, 0, 0));
    }
    // The copy's formula as (id, rows, cols); made now if it was not yet.
    std::tuple<int, int, int> made(int row, int col) {
        const auto* f = dynamic_cast<const ShiftedFormula*>(store.Formula(cell(row, col)));
        return f ? std::tuple{f->id, f->rows, f->cols} : std::tuple{-1, 0, 0};
    }
};

struct FormulaCopies : ::testing::Test, CopySheet {};

}  // namespace

TEST_F(FormulaCopies, KeptResultsAreReadWithoutMakingTheCopy) {
    book.SetRecalcGeneration(1);
    own(0, 3, 7);
    const Variant number(12.5), yes(true);
    ASSERT_TRUE(store.SetFormulaCopy(cell(1, 3), cell(0, 3), 1, 0, &number));
    ASSERT_TRUE(store.SetFormulaCopy(cell(2, 3), cell(0, 3), 2, 0, &yes));
    ASSERT_TRUE(store.SetFormulaCopy(cell(3, 3), cell(0, 3), 3, 0, nullptr));
    EXPECT_EQ(cell(1, 3).Kind, ckFormula);
    EXPECT_EQ(ReadCellValue(cell(1, 3), sheet).to_double(), 12.5);
    EXPECT_TRUE(ReadCellValue(cell(2, 3), sheet).boolean());
    EXPECT_EQ(copies_made, 0);

    // Without a kept result, or once the generation moves on, the copy is made and evaluated.
    EXPECT_EQ(ReadCellValue(cell(3, 3), sheet).to_double(), 7030);
    book.SetRecalcGeneration(2);
    EXPECT_EQ(ReadCellValue(cell(1, 3), sheet).to_double(), 7010);
    EXPECT_EQ(copies_made, 2);
}

TEST_F(FormulaCopies, MadeCopiesAreTheCalculatorsCopyWithTheKeptResult) {
    own(0, 0, 1);
    const Variant kept(4.0), text(std::u16string_view(u"t"));
    ASSERT_TRUE(store.SetFormulaCopy(cell(5, 2), cell(0, 0), 5, 2, &kept));
    EXPECT_EQ(made(5, 2), std::tuple(1, 5, 2));
    const IXLSCompiledFormula* f = store.Formula(cell(5, 2));
    EXPECT_EQ(f->KeptGeneration, 1);
    EXPECT_EQ(f->KeptResult.to_double(), 4.0);

    // A kept text has no compact form: the copy is made at once and keeps it.
    ASSERT_TRUE(store.SetFormulaCopy(cell(6, 0), cell(0, 0), 6, 0, &text));
    EXPECT_EQ(copies_made, 2);
    EXPECT_EQ(store.Formula(cell(6, 0))->KeptResult.string(), u"t");

    // A copy of a copy not made yet copies the first formula from the sum of both offsets.
    ASSERT_TRUE(store.SetFormulaCopy(cell(1, 0), cell(0, 0), 1, 0, nullptr));
    ASSERT_TRUE(store.SetFormulaCopy(cell(3, 1), cell(1, 0), 2, 1, nullptr));
    EXPECT_EQ(made(3, 1), std::tuple(1, 3, 1));

    // No formula at the source: the cell stays what it was.
    StoreCellValue(cell(9, 9), sheet, Variant(3.0));
    EXPECT_FALSE(store.SetFormulaCopy(cell(9, 9), cell(8, 8), 1, 1, nullptr));
    EXPECT_EQ(cell(9, 9).Kind, ckNumber);
    EXPECT_EQ(cell(9, 9).Number, 3.0);
}

// The source's formula outlives its cell's hold on it while copies not made yet need it, and no
// longer: `live` counts every formula object.
TEST(FormulaCopiesSource, LivesUntilItsLastCopyIsMadeOrGone) {
    struct Case {
        const char* what;
        void (*let_go)(CopySheet&);
        int live_after;  // formula objects alive once the source cell let go of it
        std::tuple<int, int, int> source_cell;  // what the source cell holds in the end
        int live_end;                           // formula objects alive once every copy is made
    };
    const Case cases[] = {
        {"deleted", [](CopySheet& t) { t.store.DeleteCell(0, 0); }, 1, {-1, 0, 0}, 2},
        {"replaced", [](CopySheet& t) { t.own(0, 0, 2); }, 2, {2, 0, 0}, 3},
        {"given a value",
         [](CopySheet& t) { StoreCellValue(t.cell(0, 0), t.sheet, Variant(1.0)); },
         1,
         {-1, 0, 0},
         2},
        {"copying itself",
         [](CopySheet& t) { t.store.SetFormulaCopy(t.cell(0, 0), t.cell(0, 0), 0, 0, nullptr); },
         1,
         {1, 0, 0},
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CopySheet t;
        t.own(0, 0, 1);
        ASSERT_TRUE(t.store.SetFormulaCopy(t.cell(1, 0), t.cell(0, 0), 1, 0, nullptr));
        ASSERT_TRUE(t.store.SetFormulaCopy(t.cell(2, 0), t.cell(0, 0), 2, 0, nullptr));
        ASSERT_TRUE(t.store.SetFormulaCopy(t.cell(3, 0), t.cell(0, 0), 3, 0, nullptr));
        c.let_go(t);
        EXPECT_EQ(t.live, c.live_after);
        EXPECT_EQ(t.made(1, 0), std::tuple(1, 1, 0));
        // A copy that goes before it is made no longer holds the source.
        StoreCellValue(t.cell(2, 0), t.sheet, Variant(std::u16string_view(u"x")));
        EXPECT_EQ(t.cell(2, 0).Kind, ckString);
        EXPECT_EQ(t.book.Strings().GetString(t.cell(2, 0).StringIndex), u"x");
        EXPECT_EQ(t.live, c.live_after + 1);
        EXPECT_EQ(t.made(3, 0), std::tuple(1, 3, 0));
        EXPECT_EQ(t.made(0, 0), c.source_cell);
        EXPECT_EQ(t.live, c.live_end);
    }
}
