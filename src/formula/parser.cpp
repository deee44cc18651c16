/*
 * Turns one formula's tokens into a syntax tree by recursive descent. Parse resets the state, then
 * comparison calls additive, multiplicative, power, percent and primary in turn; each level loops
 * over its own operators and builds nodes through make and leaf. Every node's height is kept in
 * heights_, indexed by node number, so make can refuse trees deeper than kMaxHeight, while depth_
 * bounds the recursion itself. Calls stack their argument node numbers on the shared arguments_
 * list and pop them when done. On failure a sub-parser steps pos_ back onto the token it rejected,
 * and Parse reports that token as the error position.
 */
#include "formula/parser.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "formula/function_table.h"
#include "formula/reference_text.h"
#include "formula/result_codes.h"
#include "platform/text_case.h"
#include "workbook/sheet_list.h"
#include "workbook/workbook.h"

using namespace formula_codes;

namespace {

// Stripped from a function name only when file_prefixes is set and some name follows it; the bare
// prefix alone is looked up as written.
constexpr std::u16string_view kFilePrefix = u"_XLFN.";

bool equal_ignoring_case(std::u16string_view a, std::u16string_view b) {
    // Texts of different lengths never match; otherwise each pair of characters must be equal, or
    // equal after upper_char.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i] && upper_char(a[i]) != upper_char(b[i])) return false;
    return true;
}

// The sheet a formula names: the exact name first, else one that differs only in letter case.
IXLSWorksheet* find_sheet(IXLSWorkSheets& sheets, std::u16string_view name) {
    // Only a result above 0 counts as found; the fallback walks the 1-based positions 1 to Count
    // and takes the first case-insensitive match.
    const int exact = sheets.IndexOfName(name);
    if (exact > 0) return sheets.Item(exact);
    for (int i = 1; i <= sheets.Count(); ++i)
        if (equal_ignoring_case(sheets.Item(i)->Name(), name)) return sheets.Item(i);
    return nullptr;
}

TXLSSyntaxItem item_of(NodeKind kind) {
    TXLSSyntaxItem item;
    item.kind = kind;
    return item;
}

NodeKind comparison_kind(TokenKind kind) {
    switch (kind) {
        case TokenKind::Equal:
            return NodeKind::Equal;
        case TokenKind::NotEqual:
            return NodeKind::NotEqual;
        case TokenKind::Greater:
            return NodeKind::Greater;
        case TokenKind::Less:
            return NodeKind::Less;
        case TokenKind::GreaterEqual:
            return NodeKind::GreaterEqual;
        // Only reached after is_comparison has passed, so the one kind left here is LessEqual.
        default:
            return NodeKind::LessEqual;
    }
}

bool is_comparison(TokenKind kind) {
    return kind == TokenKind::Equal || kind == TokenKind::NotEqual || kind == TokenKind::Greater ||
           kind == TokenKind::Less || kind == TokenKind::GreaterEqual ||
           kind == TokenKind::LessEqual;
}

// The registration's name as a node text.
std::u16string_view wide_name(std::string_view name, std::array<char16_t, 32>& buffer) {
    // Names longer than 32 characters are cut to 32; the returned view points into buffer, which
    // must outlive it.
    const std::size_t n = std::min(name.size(), buffer.size());
    for (std::size_t i = 0; i < n; ++i)
        buffer[i] = static_cast<char16_t>(name[i]);
    return std::u16string_view(buffer.data(), n);
}

}  // namespace

int TXLSSyntax::Parse(const TXLSTokens& tokens, SyntaxTreeBuilder& tree,
                      const CompileContext& context, std::size_t& error_position, int& root) {
    tokens_ = &tokens;
    tree_ = &tree;
    context_ = &context;
    // The tree and heights_ are cleared together so that heights_ stays numbered like the nodes.
    tree_->Clear();
    heights_.clear();
    arguments_.clear();
    pos_ = 0;
    depth_ = 0;
    root = -1;
    int code = comparison(root);
    // A complete expression followed by more tokens, such as "1 2", fails here with pos_ on the
    // first unused token.
    if (code == kOk && pos_ < tokens_->Count()) code = kTokensLeftOver;
    if (code != kOk) {
        // Where the failing token starts; the end of the text when the tokens ran out.
        error_position =
            pos_ < tokens_->Count() ? tokens_->Item(pos_).position : tokens_->SourceSize();
        return code;
    }
    return kOk;
}

int TXLSSyntax::leaf(const TXLSSyntaxItem& item, std::u16string_view text) {
    const int node = tree_->Add(item, text);
    // make reads a child's height at heights_[node], so each node added must push exactly one
    // height, in the order the tree numbers them.
    heights_.push_back(1);
    return node;
}

int TXLSSyntax::make(TXLSSyntaxItem item, std::u16string_view text, const int* children, int count,
                     int& node) {
    int height = 0;
    for (int i = 0; i < count; ++i)
        height = std::max(height, heights_[static_cast<std::size_t>(children[i])]);
    // Example: two leaves of height 1 give a node of height 2. A node that would reach 513 fails
    // with kTooComplex, and node is left unset.
    if (height + 1 > kMaxHeight) return kTooComplex;
    node = tree_->Add(item, text);
    tree_->Adopt(node, children, count);
    heights_.push_back(height + 1);
    return kOk;
}

int TXLSSyntax::comparison(int& node) {
    // Comparisons recurse on their right side, so depth_ is counted here as well as in primary;
    // "1<2=3" parses as 1<(2=3).
    if (++depth_ > kMaxHeight) return kTooComplex;
    int left = -1;
    int code = additive(left);
    if (code == kOk && pos_ < tokens_->Count() && is_comparison(tokens_->Item(pos_).kind)) {
        const NodeKind kind = comparison_kind(tokens_->Item(pos_++).kind);
        int right = -1;
        code = comparison(right);
        if (code == kOk) {
            const int children[] = {left, right};
            code = make(item_of(kind), {}, children, 2, left);
        }
    }
    --depth_;
    node = left;
    return code;
}

int TXLSSyntax::additive(int& node) {
    int code = multiplicative(node);
    // Grouping to the left comes from the loop: "1-2+3" builds Subtract(1,2) first, then adds 3 to
    // it. "&" shares this level with "+" and "-".
    while (code == kOk &&
           (at(TokenKind::Plus) || at(TokenKind::Minus) || at(TokenKind::Ampersand))) {
        const TokenKind op = tokens_->Item(pos_++).kind;
        int right = -1;
        code = multiplicative(right);
        if (code != kOk) break;
        const NodeKind kind = op == TokenKind::Plus    ? NodeKind::Add
                              : op == TokenKind::Minus ? NodeKind::Subtract
                                                       : NodeKind::Concatenate;
        const int children[] = {node, right};
        code = make(item_of(kind), {}, children, 2, node);
    }
    return code;
}

int TXLSSyntax::multiplicative(int& node) {
    int code = power(node);
    while (code == kOk && (at(TokenKind::Multiply) || at(TokenKind::Divide))) {
        const bool multiply = tokens_->Item(pos_++).kind == TokenKind::Multiply;
        int right = -1;
        code = power(right);
        if (code != kOk) break;
        const int children[] = {node, right};
        code =
            make(item_of(multiply ? NodeKind::Multiply : NodeKind::Divide), {}, children, 2, node);
    }
    return code;
}

int TXLSSyntax::power(int& node) {
    int code = percent(node);
    // "^" also groups to the left: "2^3^2" is (2^3)^2, which is 64.
    while (code == kOk && at(TokenKind::Power)) {
        ++pos_;
        int right = -1;
        code = percent(right);
        if (code != kOk) break;
        const int children[] = {node, right};
        code = make(item_of(NodeKind::Power), {}, children, 2, node);
    }
    return code;
}

int TXLSSyntax::percent(int& node) {
    int code = primary(node);
    // Each trailing "%" wraps the node again, so "5%%" puts two Percent nodes over the number.
    while (code == kOk && at(TokenKind::Percent)) {
        ++pos_;
        const int child = node;
        code = make(item_of(NodeKind::Percent), {}, &child, 1, node);
    }
    return code;
}

int TXLSSyntax::primary(int& node) {
    if (pos_ >= tokens_->Count()) return kUnexpectedToken;
    // Running out of tokens fails before anything is consumed, so Parse reports the text's end.
    // depth_ counts here because unary signs and parentheses recurse back into primary and
    // comparison.
    if (++depth_ > kMaxHeight) return kTooComplex;
    const TXLSToken& token = tokens_->Item(pos_++);
    int code = kOk;
    switch (token.kind) {
        case TokenKind::Identifier:
            // An identifier directly followed by "(" is a call; otherwise it is TRUE, FALSE, a
            // cell reference or a defined name.
            code = at(TokenKind::OpenParen) ? call(token, node) : reference(token, node);
            break;
        case TokenKind::Reference:
            code = reference(token, node);
            break;
        case TokenKind::SheetReference:
            code = sheet_reference(token, node);
            break;
        case TokenKind::Number:
            code = number(token, node);
            break;
        case TokenKind::String:
            node = leaf(item_of(NodeKind::String), tokens_->Text(token));
            break;
        case TokenKind::OpenParen: {
            int inner = -1;
            code = comparison(inner);
            // The inner expression must end exactly at ")". The Parentheses node is kept in the
            // tree rather than dropped.
            if (code == kOk && !at(TokenKind::CloseParen)) code = kMissingParenthesis;
            if (code == kOk) {
                ++pos_;
                code = make(item_of(NodeKind::Parentheses), {}, &inner, 1, node);
            }
            break;
        }
        case TokenKind::Plus:
        case TokenKind::Minus: {
            int operand = -1;
            // The sign takes only the next primary, so "-2^2" is (-2)^2 = 4, and "-5%" applies the
            // percent to -5.
            code = primary(operand);
            if (code == kOk) {
                const NodeKind kind =
                    token.kind == TokenKind::Minus ? NodeKind::UnaryMinus : NodeKind::UnaryPlus;
                code = make(item_of(kind), {}, &operand, 1, node);
            }
            break;
        }
        default:
            // Steps back so that pos_, and with it the reported error position, stays on the
            // rejected token, such as the ")" of "()".
            --pos_;
            code = kUnexpectedToken;
            break;
    }
    --depth_;
    return code;
}

int TXLSSyntax::call(const TXLSToken& name_token, int& node) {
    std::u16string_view name = tokens_->Text(name_token);
    if (context_->syntax.file_prefixes && name.size() > kFilePrefix.size() &&
        equal_ignoring_case(name.substr(0, kFilePrefix.size()), kFilePrefix))
        name.remove_prefix(kFilePrefix.size());
    const THashFunc& functions = THashFunc::Instance();
    const FunctionRegistration* registration = functions.Find(name);
    // Built-in functions come first; add-ins are looked up only when no built-in has the name.
    const FunctionRegistration* add_in = registration ? nullptr : functions.FindAddIn(name);
    if (!registration && !add_in) {
        // At entry pos_ is on the "(", so this steps back onto the name token for the error
        // position.
        --pos_;
        return kUnknownFunction;
    }
    ++pos_;  // "("
    // first marks where this call's entries begin on the shared stack. Nested calls push above it
    // and cut back to their own mark before returning, so the entries from first onward belong to
    // this call alone.
    const std::size_t first = arguments_.size();
    int code = kOk;
    if (add_in) {
        // An add-in is called through an external name of the add-in book, which leads the
        // arguments.
        TXLSExternSheet& extern_sheets = context_->workbook.ExternSheets();
        TXLSSyntaxItem item = item_of(NodeKind::Name);
        item.range.extern_index = extern_sheets.AddInEntry();
        std::array<char16_t, 32> buffer{};
        const std::u16string_view text = wide_name(add_in->name, buffer);
        // item.type holds the number that AddExternalName returns for the add-in's name in that
        // entry.
        item.type = extern_sheets.AddExternalName(item.range.extern_index, text);
        arguments_.push_back(leaf(item, text));
    }
    if (at(TokenKind::CloseParen)) {
        ++pos_;
    } else {
        for (;;) {
            int argument = -1;
            // An empty argument, as in "F(1,,2)", reaches primary at the separator and fails
            // there.
            code = comparison(argument);
            if (code != kOk) break;
            arguments_.push_back(argument);
            // An add-in's leading Name node counts as well, so an add-in call keeps 254 arguments
            // of its own; the 256th entry fails.
            if (arguments_.size() - first > static_cast<std::size_t>(kMaxArguments)) {
                code = kTooComplex;
                break;
            }
            if (at(TokenKind::ListSeparator)) {
                ++pos_;
                continue;
            }
            if (at(TokenKind::CloseParen)) {
                ++pos_;
            } else {
                code = kMissingParenthesis;
            }
            break;
        }
    }
    if (code == kOk) {
        const FunctionRegistration& f = registration ? *registration : *add_in;
        TXLSSyntaxItem item = item_of(NodeKind::Function);
        item.type = f.number;
        item.function = &f;
        // The pointer into arguments_ is taken only after every nested call has finished pushing,
        // and make adds nothing to arguments_, so the pointer stays valid.
        code = make(item, {}, arguments_.data() + first,
                    static_cast<int>(arguments_.size() - first), node);
    }
    // Runs on failure too, so a failed call leaves arguments_ as it found it.
    arguments_.resize(first);
    return code;
}

int TXLSSyntax::number(const TXLSToken& token, int& node) {
    const std::u16string_view text = tokens_->Text(token);
    std::array<char, 64> buffer{};
    // Texts longer than 64 characters fail without parsing, and pos_ steps back onto the number
    // token.
    if (text.size() > buffer.size()) {
        --pos_;
        return kBadNumber;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        // The locale's decimal separator becomes "." for from_chars: with "," as the separator,
        // "1,5" reads as 1.5.
        buffer[i] = c == context_->syntax.decimal_separator ? '.' : static_cast<char>(c);
    }
    double value = 0;
    const char* end = buffer.data() + text.size();
    const auto [stop, error] = std::from_chars(buffer.data(), end, value);
    // from_chars must use the whole text; leftover characters or an out-of-range value fail as
    // kBadNumber.
    if (error != std::errc() || stop != end) {
        --pos_;
        return kBadNumber;
    }
    TXLSSyntaxItem item = item_of(NodeKind::Number);
    item.number = value;
    node = leaf(item, {});
    return kOk;
}

int TXLSSyntax::reference(const TXLSToken& token, int& node) {
    const std::u16string_view text = tokens_->Text(token);
    // TRUE and FALSE count only as bare identifiers, in any letter case. Their lengths tell them
    // apart, so "true" gives type 1 and "False" gives type 0.
    if (token.kind == TokenKind::Identifier &&
        (equal_ignoring_case(text, u"TRUE") || equal_ignoring_case(text, u"FALSE"))) {
        TXLSSyntaxItem item = item_of(NodeKind::Boolean);
        item.type = text.size() == 4 ? 1 : 0;
        node = leaf(item, {});
        return kOk;
    }
    TXLSSyntaxItem item = item_of(NodeKind::Reference);
    // Texts such as "A1" or "B:D" become a range. Anything else is looked up as a defined name
    // with the compiling sheet's id.
    if (parse_reference(text, item.range)) {
        node = leaf(item, {});
        return kOk;
    }
    return name(context_->workbook.Names().Find(text, context_->sheet_id), text, node);
}

int TXLSSyntax::name(int number, std::u16string_view text, int& node) {
    if (number <= 0) {
        --pos_;
        return kUnknownName;
    }
    TXLSSyntaxItem item = item_of(NodeKind::Name);
    item.type = number;
    node = leaf(item, text);
    return kOk;
}

int TXLSSyntax::sheet_reference(const TXLSToken& token, int& node) {
    const std::u16string_view text = tokens_->Text(token);
    // Splits at the last "!": the text before it names one sheet or "First:Last", and the rest is
    // a reference or a name.
    const std::size_t bang = text.rfind(u'!');
    const std::u16string_view sheets_text = text.substr(0, bang);
    const std::u16string_view rest = text.substr(bang + 1);
    const std::size_t colon = sheets_text.find(u':');
    IXLSWorkSheets& sheets = context_->workbook.Worksheets();
    IXLSWorksheet* first = find_sheet(sheets, sheets_text.substr(0, colon));
    IXLSWorksheet* last = colon == std::u16string_view::npos
                              ? first
                              : find_sheet(sheets, sheets_text.substr(colon + 1));
    if (!first || !last) {
        --pos_;
        return kUnknownSheet;
    }
    TXLSSyntaxItem item = item_of(NodeKind::Reference);
    if (parse_reference(rest, item.range)) {
        // The parsed form is widened to its sheet variant: a single cell becomes SheetCell and an
        // area becomes SheetArea.
        item.range.form =
            item.range.form == RangeForm::Cell ? RangeForm::SheetCell : RangeForm::SheetArea;
        item.range.extern_index =
            context_->workbook.ExternSheets().SelfEntry(first->SheetId(), last->SheetId());
        node = leaf(item, {});
        return kOk;
    }
    // Sheet!Name: a name of that one sheet.
    return name(first == last ? context_->workbook.Names().FindInScope(rest, first->SheetId()) : 0,
                text, node);
}
