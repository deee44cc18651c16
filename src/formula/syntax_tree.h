// The syntax tree of a compiled formula: TXLSSyntaxItem nodes with their TXLSRangeItem
// references, held flat in one SyntaxTree (nodes link to their first child and next sibling by
// index, texts live in one pool), so that a tree is made with two allocations and shared by
// every copy of a shared formula.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct FunctionRegistration;

// Token classes of BIFF formulas: what a parameter wants and a function gives.
enum class TokenClass : std::uint8_t { Reference = 0, Value = 1, Array = 2 };

// Node kinds, numbered as the formula tokens know them.
enum class NodeKind : std::int16_t {
    Reference = 1,
    Number = 2,
    String = 3,
    Parentheses = 5,
    Boolean = 6,
    ArrayConstant = 7,
    UnaryMinus = 1000,
    UnaryPlus = 1001,
    Multiply = 1002,
    Divide = 1003,
    Add = 1004,
    Subtract = 1005,
    Concatenate = 1006,
    Equal = 1007,
    NotEqual = 1008,
    Greater = 1009,
    Less = 1010,
    GreaterEqual = 1011,
    LessEqual = 1012,
    Power = 1013,
    Percent = 1014,
    Union = 1015,
    Function = 2000,
    MemoryFunction = 2001,
    Name = 2002,
};

// Forms of a reference: with or without a sheet part, one cell or an area; 9 to 12 are the
// same four pointing at deleted cells.
enum class RangeForm : std::uint8_t {
    Cell = 1,
    SheetCell = 2,
    Area = 3,
    SheetArea = 4,
    DeletedCell = 9,
    DeletedSheetCell = 10,
    DeletedArea = 11,
    DeletedSheetArea = 12,
};

inline bool has_sheet_part(RangeForm form) {
    return form == RangeForm::SheetCell || form == RangeForm::SheetArea ||
           form == RangeForm::DeletedSheetCell || form == RangeForm::DeletedSheetArea;
}
inline bool is_deleted(RangeForm form) {
    return static_cast<int>(form) >= 9;
}

// The cells a reference names: 0-based corners with an absolute flag per part ("$" in the
// text). A relative item (read from the relative token forms) holds the parts that are not
// absolute as offsets from the cell of its formula.
struct TXLSRangeItem {
    std::int32_t first_row = 0;
    std::int32_t first_col = 0;
    std::int32_t last_row = 0;
    std::int32_t last_col = 0;
    bool first_row_absolute = false;
    bool first_col_absolute = false;
    bool last_row_absolute = false;
    bool last_col_absolute = false;
    bool relative = false;
    RangeForm form = RangeForm::Cell;
    // The external-sheet table's entry of a sheet part (and of an external name).
    std::int32_t extern_index = 0;
};

// One node. Children are found through `first_child` and their `next_sibling` links (-1 ends).
struct TXLSSyntaxItem {
    NodeKind kind = NodeKind::Number;
    std::uint16_t child_count = 0;
    std::int32_t first_child = -1;
    std::int32_t next_sibling = -1;
    // A call's function number; a Boolean literal's 1 or 0; a defined name's number, or an
    // external name's number in its book.
    std::int32_t type = 0;
    double number = 0;
    // A call's registration in the function tables.
    const FunctionRegistration* function = nullptr;
    std::uint32_t text_begin = 0;
    std::uint32_t text_size = 0;
    TXLSRangeItem range;
};

// A complete tree: its nodes in one block shared by every copy (copying a tree costs two
// reference counts), and the texts of its string literals and names.
class SyntaxTree {
public:
    SyntaxTree() = default;

    int Root() const { return root_; }
    int Count() const { return count_; }
    bool Empty() const { return count_ == 0 || root_ < 0; }
    const TXLSSyntaxItem& Item(int index) const { return items_[index]; }
    std::u16string_view Text(const TXLSSyntaxItem& item) const {
        if (!texts_) return {};
        return std::u16string_view(*texts_).substr(item.text_begin, item.text_size);
    }
    // The index of the n-th child (from 0) of a node; -1 when there is none.
    int Child(int parent, int n) const;
    // True when both are the same shared tree.
    bool SharesNodesWith(const SyntaxTree& other) const { return items_ == other.items_; }

private:
    friend class SyntaxTreeBuilder;
    std::shared_ptr<const TXLSSyntaxItem[]> items_;
    std::shared_ptr<const std::u16string> texts_;
    int count_ = 0;
    int root_ = -1;
};

// Builds a tree node by node; kept from one compile to the next, so that its buffers are reused.
class SyntaxTreeBuilder {
public:
    // Appends a node (with a text for string literals and names) and returns its index.
    int Add(const TXLSSyntaxItem& item, std::u16string_view text = {});
    // Makes `children` (in order) the children of `parent`.
    void Adopt(int parent, const int* children, int count);
    TXLSSyntaxItem& Item(int index) { return items_[static_cast<std::size_t>(index)]; }
    void Clear();
    // The tree of the nodes added, with `root` as its root.
    SyntaxTree Build(int root) const;

private:
    std::vector<TXLSSyntaxItem> items_;
    std::u16string texts_;
};
