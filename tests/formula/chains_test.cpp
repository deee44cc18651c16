// Chains of formula cells and defined names: followed to any length without deep recursion (a
// recursing evaluation would overflow the stack here), each name worked out once however often
// it is named, and circular chains — on one sheet, across sheets, through names — all failing as
// circular references, noted where they close.
#include <gtest/gtest.h>
#include <pthread.h>

#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "formula_fixture.h"

using namespace formula_codes;
using formula_test::FormulaBook;

namespace {

std::u16string u16(const std::string& text) {
    return CodePage::utf8_to_utf16(text);
}

// Runs `work` on a thread with a small stack, which an evaluation recursing through a chain
// would overflow at once.
void on_small_stack(const std::function<void()>& work) {
    pthread_attr_t attr;
    ASSERT_EQ(pthread_attr_init(&attr), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attr, 512 * 1024), 0);
    pthread_t thread;
    auto run = [](void* w) -> void* {
        (*static_cast<const std::function<void()>*>(w))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attr, run, const_cast<std::function<void()>*>(&work)), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
}

class Chains : public FormulaBook {
protected:
    Chains() {
        second_ = book_.Worksheets().Add();
        second_->SetName(u"Sheet2");
    }

    // A formula text into a cell of the first (1) or second (2) sheet, 0-based.
    void formula(int sheet, int row, int col, const std::string& text) {
        put(sheet == 1 ? this->sheet() : *second_, row, col, Variant(u16("=" + text)));
    }

    // The notes so far, as "cell S!R,C" and "name N".
    std::vector<std::string> notes() {
        std::vector<std::string> out;
        for (const EvaluationNote& n : calculator().Notes().Kept()) {
            if (n.kind == EvaluationNote::Kind::CircularName) {
                out.push_back("name " + CodePage::utf16_to_utf8(book_.Names().Item(n.name)->Name));
            } else {
                out.push_back("cell " + std::to_string(n.cell.sheet_index) + "!" +
                              std::to_string(n.cell.row) + "," + std::to_string(n.cell.col));
            }
        }
        return out;
    }

    IXLSWorksheet* second_ = nullptr;
};

}  // namespace

TEST_F(Chains, CellAndNameChainsOfAnyLengthAreFollowed) {
    // G1 = 1 and G2 = G1+1, ... down to G6000; names Step_1 = Step_2+1, ... Step_20000 = 1;
    // Alias_1 = Alias_2, ... Alias_20000 = Sheet1!$G$1:$G$3, a range named through them all.
    constexpr int kCells = 6000;
    constexpr int kNames = 20000;
    put(0, 6, Variant(1.0));
    for (int r = 1; r < kCells; ++r)
        formula(1, r, 6, "G" + std::to_string(r) + "+1");
    std::vector<std::pair<std::u16string, std::u16string>> names;
    for (int i = 1; i <= kNames; ++i) {
        const std::string n = std::to_string(i);
        const std::string next = std::to_string(i + 1);
        names.emplace_back(u16("Step_" + n), i < kNames ? u16("Step_" + next + "+1") : u"1");
        names.emplace_back(u16("Alias_" + n),
                           i < kNames ? u16("Alias_" + next) : u"Sheet1!$G$1:$G$3");
    }
    // Twice_k = Twice_(k+1) + Twice_(k+1): 2^100 when each is worked out once, 2^100 steps if not.
    for (int k = 1; k <= 100; ++k)
        names.emplace_back(
            u16("Twice_" + std::to_string(k)),
            k < 100 ? u16("Twice_" + std::to_string(k + 1) + "+Twice_" + std::to_string(k + 1))
                    : u"2");
    names.emplace_back(u"Twice", u"Twice_1+Twice_1");
    define_names(names);
    // Cells and names in turn: H_r = Through_r, Through_r = H_(r+1)+1 for 3000 rows.
    constexpr int kMixed = 3000;
    std::vector<std::pair<std::u16string, std::u16string>> through;
    for (int r = 0; r < kMixed; ++r)
        through.emplace_back(
            u16("Through_" + std::to_string(r)),
            r + 1 < kMixed ? u16("Sheet1!$H$" + std::to_string(r + 2) + "+1") : u"1");
    define_names(through);
    for (int r = 0; r < kMixed; ++r)
        formula(1, r, 7, "Through_" + std::to_string(r));

    struct Case {
        const char16_t* text;
        double value;
    };
    const Case cases[] = {
        {u"G6000", kCells},
        {u"Step_1", kNames},
        {u"SUM(Alias_1)", 6},
        {u"ROWS(Alias_1)", 3},
        {u"INDEX(Alias_1;2)", 2},
        {u"H1", kMixed},
        {u"Twice", std::ldexp(1.0, 101)},
    };
    on_small_stack([&] {
        for (const Case& c : cases) {
            Variant v;
            EXPECT_EQ(eval(c.text, v), kOk) << CodePage::utf16_to_utf8(c.text);
            EXPECT_EQ(v, Variant(c.value)) << CodePage::utf16_to_utf8(c.text);
        }
    });
    EXPECT_TRUE(notes().empty());
    // Cells naming every link of the chain of names: the chain is worked out once, not once
    // for each of them.
    for (int r = 0; r < kNames; ++r)
        formula(1, r, 12, "Step_" + std::to_string(r + 1));
    const long long worked_out = calculator().NamesWorkedOut();
    on_small_stack([&] {
        for (int r = kNames - 1; r >= 0; r -= 7)
            EXPECT_EQ(cell_value(sheet(), r, 12), Variant(static_cast<double>(kNames - r)));
    });
    EXPECT_LE(calculator().NamesWorkedOut() - worked_out, 2 * kNames);
    // A generation of 0 keeps no results, so a chain deeper than one pass cannot be followed:
    // the evaluation gives up at once instead of going round for ever.
    book_.SetRecalcGeneration(0);
    Variant v;
    EXPECT_EQ(eval(u"G6000", v), kNestedTooDeeply);
    EXPECT_EQ(notes(), std::vector<std::string>{"cell 1!0,0"});
}

TEST_F(Chains, CircularReferencesFailAlikeWhereverTheyRun) {
    define_names({{u"Loop_a", u"Loop_b+1"}, {u"Loop_b", u"Loop_a+1"}});
    formula(1, 9, 0, "B10+1");  // A10 and B10 on one sheet
    formula(1, 9, 1, "A10+1");
    formula(1, 10, 0, "Sheet2!A11+1");  // Sheet1!A11 and Sheet2!A11
    formula(2, 10, 0, "Sheet1!A11+1");
    formula(1, 11, 0, "A12*2");  // A12 reads itself
    formula(1, 12, 0, "Loop_a");
    formula(1, 13, 0, "C10*2");  // no loop: C10 and D10 read E10 twice
    formula(1, 9, 2, "E10+E10");
    formula(1, 9, 3, "SUM(E10;E10)");
    put(9, 4, Variant(4.0));
    // A loop of 4000 cells between the sheets: Sheet1!J_r = Sheet2!J_r + 1,
    // Sheet2!J_r = Sheet1!J_(r+1) + 1, and the last back to Sheet1!J1.
    constexpr int kLoop = 2000;
    for (int r = 0; r < kLoop; ++r) {
        formula(1, r, 9, "Sheet2!J" + std::to_string(r + 1) + "+1");
        formula(2, r, 9, "Sheet1!J" + std::to_string(r + 1 < kLoop ? r + 2 : 1) + "+1");
    }
    struct Case {
        const char16_t* text;
        int code;
        std::vector<std::string> noted;  // what this evaluation adds to the notes
    };
    // Where the long loop closes depends on where its evaluation was put off: "some cell".
    const std::vector<std::string> some_cell{"some cell"};
    const Case cases[] = {
        {u"A10", kCircularReference, {"cell 1!9,0"}},
        {u"B10", kCircularReference, {}},  // its failure is known now
        {u"Sheet2!A11", kCircularReference, {"cell 2!10,0"}},
        {u"Sheet1!A11", kCircularReference, {}},
        {u"A12", kCircularReference, {"cell 1!11,0"}},
        {u"A13", kCircularReference, {"name Loop_a"}},
        {u"Loop_b", kCircularReference, {}},  // found failing with Loop_a
        {u"Sheet2!J700", kCircularReference, some_cell},
        {u"Sheet1!J5", kCircularReference, {}},
        {u"C10+D10+A14", kOk, {}},
    };
    on_small_stack([&] {
        for (const Case& c : cases) {
            SCOPED_TRACE(CodePage::utf16_to_utf8(c.text));
            calculator().ClearNotes();
            Variant v;
            EXPECT_EQ(eval(c.text, v), c.code);
            std::vector<std::string> noted = notes();
            if (c.noted == some_cell && noted.size() == 1 && noted[0].starts_with("cell "))
                noted = some_cell;
            EXPECT_EQ(noted, c.noted);
        }
    });
    Variant v;
    eval(u"C10+D10+A14", v);
    EXPECT_EQ(v, Variant(32.0));
    // Every cell of a circular chain reads as nothing; none is left marked as being evaluated.
    EXPECT_TRUE(cell_value(sheet(), 9, 1).is_null());
    EXPECT_TRUE(cell_value(*second_, kLoop - 1, 9).is_null());
    EXPECT_FALSE(second_->CellFormula(0, 9)->Evaluating);
}
