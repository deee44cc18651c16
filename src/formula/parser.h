// The precedence parser of formula texts (TXLSSyntax): turns the tokens of one text into a
// syntax tree. Levels from the lowest: comparisons (grouping to the right), "+" "-" "&",
// "*" "/", "^" (all grouping to the left), postfix "%", and primaries: calls, references and
// names, literals, parentheses and unary signs (which take the next primary only, so -2^2 is
// (-2)^2).
#pragma once

#include <cstddef>
#include <vector>

#include "formula/lexer.h"
#include "formula/syntax_tree.h"
#include "workbook/calculator.h"

class TXLSWorkbook;

// What a compile looks things up in.
struct CompileContext {
    // Its sheets, defined names and external-sheet table (which receives the entries that
    // sheet parts and add-in calls need).
    TXLSWorkbook& workbook;
    // The sheet whose names come first; -1 for none.
    int sheet_id = -1;
    FormulaSyntax syntax;
};

class TXLSSyntax {
public:
    // Deeper trees are refused, so that evaluating one stays within the stack.
    static constexpr int kMaxHeight = 512;
    // The most arguments one call may have (a BIFF call token counts them in a byte).
    static constexpr int kMaxArguments = 255;

    // Parses every token into the tree (emptied first): 1 with its root, or a compile
    // failure code of formula_codes with `error_position` at the token where it failed (the
    // text's length when it ended too early). The parser keeps its working lists from one text
    // to the next.
    int Parse(const TXLSTokens& tokens, SyntaxTreeBuilder& tree, const CompileContext& context,
              std::size_t& error_position, int& root);

private:
    int comparison(int& node);
    int additive(int& node);
    int multiplicative(int& node);
    int power(int& node);
    int percent(int& node);
    int primary(int& node);
    int call(const TXLSToken& name, int& node);
    int reference(const TXLSToken& token, int& node);
    int sheet_reference(const TXLSToken& token, int& node);
    int number(const TXLSToken& token, int& node);
    // A node of the defined name with the number; an unknown name (0) fails.
    int name(int number, std::u16string_view text, int& node);

    // A node over its children (in order), its height checked. Only string literals and names
    // keep a text; calls know their name by their registration, references by their range.
    int make(TXLSSyntaxItem item, std::u16string_view text, const int* children, int count,
             int& node);
    int leaf(const TXLSSyntaxItem& item, std::u16string_view text);

    bool at(TokenKind kind) const {
        return pos_ < tokens_->Count() && tokens_->Item(pos_).kind == kind;
    }

    const TXLSTokens* tokens_ = nullptr;
    SyntaxTreeBuilder* tree_ = nullptr;
    const CompileContext* context_ = nullptr;
    std::vector<int> heights_;
    std::vector<int> arguments_;  // the argument lists of the calls being parsed, stacked
    int pos_ = 0;
    int depth_ = 0;
};
