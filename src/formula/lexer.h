// The lexer of formula texts (TXLSLexer): splits a text into TXLSToken items of a TXLSTokens
// list. Token texts are copied into the list's one text buffer, which keeps its capacity from
// one text to the next, so that lexing many formulas allocates almost nothing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum class TokenKind : std::uint8_t {
    Identifier = 1,
    Number = 2,
    String = 3,  // the text between the quotes, doubled quotes made single
    OpenParen = 4,
    CloseParen = 5,
    ListSeparator = 6,
    Plus = 7,
    Minus = 8,
    Multiply = 9,
    Divide = 10,
    Reference = 11,  // a word holding "$" or ":"
    Ampersand = 12,
    Equal = 13,
    NotEqual = 14,
    Greater = 15,
    Less = 16,
    GreaterEqual = 17,
    LessEqual = 18,
    Power = 19,
    Percent = 20,
    SheetReference = 21,  // a word holding "!" (quoted sheet names without their quotes)
};

struct TXLSToken {
    TokenKind kind = TokenKind::Identifier;
    std::uint32_t text_begin = 0;
    std::uint32_t text_size = 0;
    std::uint32_t position = 0;  // where the token starts in the formula text
};

class TXLSTokens {
public:
    void Clear() {
        items_.clear();
        texts_.clear();
        source_size_ = 0;
    }
    // The length of the text the tokens came from.
    std::size_t SourceSize() const { return source_size_; }
    int Count() const { return static_cast<int>(items_.size()); }
    const TXLSToken& Item(int index) const { return items_[static_cast<std::size_t>(index)]; }
    std::u16string_view Text(const TXLSToken& token) const {
        return std::u16string_view(texts_).substr(token.text_begin, token.text_size);
    }

private:
    friend class TXLSLexer;
    std::vector<TXLSToken> items_;
    std::u16string texts_;
    std::size_t source_size_ = 0;
};

class TXLSLexer {
public:
    TXLSLexer(char16_t decimal_separator, char16_t list_separator)
        : decimal_(decimal_separator), list_(list_separator) {}

    // Splits `text` into `tokens` (emptied first): 1, or the compile failure code of
    // formula_codes (an unterminated string or quoted sheet name, a number without its exponent
    // digits) with `error_position` set to where the bad token starts. Never throws except on
    // exhausted memory.
    int Tokenize(std::u16string_view text, TXLSTokens& tokens, std::size_t& error_position) const;

private:
    bool ends_word(char16_t c) const;

    char16_t decimal_;
    char16_t list_;
};
