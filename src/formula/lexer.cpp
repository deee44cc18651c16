/*
 * Tokenize turns a formula text into tokens in one left-to-right pass. Blanks are skipped, and the
 * character at each position picks a string, number, list-separator, operator or word branch.
 * Every branch appends the token's characters to the shared text buffer of the TXLSTokens,
 * recording where they start there, how many there are and where the token began in the source.
 * The decimal and list separators come from the constructor, so one text can lex differently under
 * other regional settings. The first malformed token stops the pass with its code and an error
 * position.
 */
#include "formula/lexer.h"

#include "formula/result_codes.h"

using namespace formula_codes;

namespace {

bool is_digit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

bool is_blank(char16_t c) {
    // These are the blanks skipped between tokens; each also ends a word.
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

// Each of these characters ends a word and has its own branch in Tokenize's switch.
bool is_operator(char16_t c) {
    switch (c) {
        case u'+':
        case u'-':
        case u'*':
        case u'/':
        case u'^':
        case u'&':
        case u'=':
        case u'<':
        case u'>':
        case u'%':
            return true;
        default:
            return false;
    }
}

}  // namespace

bool TXLSLexer::ends_word(char16_t c) const {
    // A "." inside a word belongs to it even when it is the decimal separator: function names
    // such as ERROR.TYPE and sheet names hold one.
    if (c == u'.' && c != list_) return false;
    // Characters such as "$", ":", "!" and letters never end a word, which keeps A$1:B2 or
    // Sheet1!A1 a single word.
    return is_blank(c) || c == u'"' || is_operator(c) || c == u'(' || c == u')' || c == list_ ||
           c == decimal_;
}

int TXLSLexer::Tokenize(std::u16string_view text, TXLSTokens& tokens,
                        std::size_t& error_position) const {
    // Clearing keeps the buffers' capacity. The source length is recorded for SourceSize.
    tokens.Clear();
    tokens.source_size_ = text.size();
    std::vector<TXLSToken>& items = tokens.items_;
    std::u16string& texts = tokens.texts_;
    const std::size_t n = text.size();
    std::size_t i = 0;

    // Records a token whose text is everything appended to texts since text_begin. The offsets are
    // narrowed to 32 bits.
    auto push = [&](TokenKind kind, std::size_t start, std::size_t text_begin) {
        items.push_back({kind, static_cast<std::uint32_t>(text_begin),
                         static_cast<std::uint32_t>(texts.size() - text_begin),
                         static_cast<std::uint32_t>(start)});
    };
    // Copies `length` source characters verbatim as the token text and moves past them.
    auto single = [&](TokenKind kind, std::size_t length) {
        const std::size_t begin = texts.size();
        texts.append(text.substr(i, length));
        push(kind, i, begin);
        i += length;
    };
    // A quoted part from the "'" at i: its text (a doubled quote stands for one) goes to the
    // token text without the quotes. False when the closing quote is missing.
    auto quoted = [&]() {
        // Skips the opening quote. For 'My ''Q''', the token text receives My 'Q'.
        ++i;
        for (;;) {
            if (i >= n) return false;
            if (text[i] == u'\'') {
                if (i + 1 < n && text[i + 1] == u'\'') {
                    texts += u'\'';
                    i += 2;
                    continue;
                }
                ++i;
                return true;
            }
            texts += text[i++];
        }
    };
    // The rest of a word from i; `kind` grows from identifier to reference to sheet reference.
    auto word = [&](std::size_t start, std::size_t begin, TokenKind kind) {
        // The first character is always taken, even one that ends_word would stop on. The loop
        // therefore advances at least once and never pushes an empty word, which would stall the
        // main loop.
        for (bool first = true; i < n; first = false) {
            const char16_t c = text[i];
            if (c == u'\'') {
                if (!quoted()) {
                    // quoted() only fails at the end of the text, so the position reported here is
                    // the text length.
                    error_position = i;
                    return kUnterminatedSheetName;
                }
                // A quoted sheet name always makes the word a sheet reference. Scanning goes on at
                // the character after the closing quote.
                kind = TokenKind::SheetReference;
                continue;
            }
            if (!first && ends_word(c)) break;
            // A "!" makes a sheet reference. A "$" or ":" only raises an identifier to a reference
            // and never lowers a sheet reference. So 'My Sheet'!$B$2 yields the sheet-reference
            // text My Sheet!$B$2.
            if (c == u'!') {
                kind = TokenKind::SheetReference;
            } else if ((c == u'$' || c == u':') && kind == TokenKind::Identifier) {
                kind = TokenKind::Reference;
            }
            texts += c;
            ++i;
        }
        push(kind, start, begin);
        return kOk;
    };

    while (i < n) {
        const char16_t c = text[i];
        if (is_blank(c)) {
            ++i;
            continue;
        }
        const std::size_t start = i;
        const std::size_t begin = texts.size();
        // A string token keeps its inner text with doubled quotes made single. A missing closing
        // quote reports the position of the opening one.
        if (c == u'"') {
            ++i;
            bool closed = false;
            while (i < n) {
                if (text[i] == u'"') {
                    if (i + 1 < n && text[i + 1] == u'"') {
                        texts += u'"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                texts += text[i++];
            }
            if (!closed) {
                error_position = start;
                return kUnterminatedString;
            }
            push(TokenKind::String, start, begin);
            continue;
        }
        // A decimal separator alone can start a number, as in .5 when "." is the separator.
        if (is_digit(c) || c == decimal_) {
            // Digits and decimal separators, then an optional exponent.
            while (i < n && (is_digit(text[i]) || text[i] == decimal_))
                texts += text[i++];
            if (i < n && text[i] == u':') {
                // A row range such as 1:3 is a reference word.
                const int code = word(start, begin, TokenKind::Reference);
                if (code != kOk) return code;
                continue;
            }
            // The exponent letter is stored as "E" in either case, so 2.5e3 gives the text 2.5E3.
            // An exponent with no digits, as in "1e" or "1e+", is kBadNumber at the number's
            // start.
            if (i < n && (text[i] == u'E' || text[i] == u'e')) {
                texts += u'E';
                ++i;
                if (i < n && (text[i] == u'+' || text[i] == u'-')) texts += text[i++];
                if (i >= n || !is_digit(text[i])) {
                    error_position = start;
                    return kBadNumber;
                }
                while (i < n && is_digit(text[i]))
                    texts += text[i++];
            }
            push(TokenKind::Number, start, begin);
            continue;
        }
        // The list separator is tested before the operator switch because it is a regional
        // setting, not a fixed character.
        if (c == list_) {
            single(TokenKind::ListSeparator, 1);
            continue;
        }
        switch (c) {
            case u'%':
                single(TokenKind::Percent, 1);
                continue;
            case u'&':
                single(TokenKind::Ampersand, 1);
                continue;
            case u'(':
                single(TokenKind::OpenParen, 1);
                continue;
            case u')':
                single(TokenKind::CloseParen, 1);
                continue;
            case u'*':
                single(TokenKind::Multiply, 1);
                continue;
            case u'+':
                single(TokenKind::Plus, 1);
                continue;
            case u'-':
                single(TokenKind::Minus, 1);
                continue;
            case u'/':
                single(TokenKind::Divide, 1);
                continue;
            case u'^':
                single(TokenKind::Power, 1);
                continue;
            case u'=':
                single(TokenKind::Equal, 1);
                continue;
            case u'>':
                // Two-character comparisons are matched before their one-character forms.
                if (i + 1 < n && text[i + 1] == u'=') {
                    single(TokenKind::GreaterEqual, 2);
                } else {
                    single(TokenKind::Greater, 1);
                }
                continue;
            case u'<':
                if (i + 1 < n && text[i + 1] == u'=') {
                    single(TokenKind::LessEqual, 2);
                } else if (i + 1 < n && text[i + 1] == u'>') {
                    single(TokenKind::NotEqual, 2);
                } else {
                    single(TokenKind::Less, 1);
                }
                continue;
            default:
                break;
        }
        // A word: "$" starts a reference, "'" a quoted sheet name, anything else an identifier.
        const int code =
            word(start, begin, c == u'$' ? TokenKind::Reference : TokenKind::Identifier);
        // Only an unterminated quoted sheet name can fail here.
        if (code != kOk) return code;
    }
    return kOk;
}
