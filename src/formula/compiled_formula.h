// TXLSCompiledFormula, what a formula cell owns: a syntax tree shared with every copy of a
// shared formula, where the copy lies from the cell the tree was compiled for, and the link of
// an array formula's cells to the array's first cell.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "formula/syntax_tree.h"
#include "workbook/calculator.h"
#include "workbook/workbook_types.h"

// The link of the cells of an array formula (TXLSArrayFormula): the first cell (the master)
// holds the formula and the array's range; every other cell of the range holds a compiled
// formula without a tree that links to the master's position.
struct TXLSArrayFormula {
    bool master = false;
    int anchor_row = 0;
    int anchor_col = 0;
    CellRect range;  // the master's only
};

// One value of an array constant (TXLSFormulatArrayItem): its kind byte as the tokens store it
// (0 empty, 1 number, 2 text, 4 Boolean, 16 error code) and the value.
struct TXLSFormulatArrayItem {
    std::uint8_t kind = 0;
    Variant value;
};

// An array constant of a formula read from tokens (TXLSFormulatArray): columns x rows values
// stored row by row.
struct TXLSFormulatArray {
    int cols = 0;
    int rows = 0;
    std::vector<TXLSFormulatArrayItem> items;
};

// The array constants of one formula in the order of their tokens (TXLSFormulatArrays).
using TXLSFormulatArrays = std::vector<TXLSFormulatArray>;

class TXLSCompiledFormula final : public IXLSCompiledFormula {
public:
    // Copies the formula with its kept result.
    std::unique_ptr<IXLSCompiledFormula> Clone() const override {
        return std::make_unique<TXLSCompiledFormula>(*this);
    }

    // True when there is a tree to evaluate.
    bool IsValid() const { return !tree.Empty(); }

    // Empty for a member of an array formula; its nodes are shared with every copy.
    SyntaxTree tree;
    // Rows and columns the parts of references without "$" move by: a copy of a shared formula
    // lies that far from the cell the tree was compiled for.
    int row_shift = 0;
    int col_shift = 0;
    std::optional<TXLSArrayFormula> array_link;
    // The array constants the tree's array constant nodes stand for, in token order; shared
    // with every copy. Nothing when the formula has none.
    std::shared_ptr<const TXLSFormulatArrays> arrays;
};
