// Text functions: MID, LEFT, RIGHT, LEN, LOWER, UPPER, PROPER, CONCATENATE, TRIM, SUBSTITUTE,
// FIND, SEARCH, REPLACE, REPT, EXACT, CHAR, CODE, T, VALUE and TEXT.
#include <cmath>

#include "formula/function_support.h"
#include "formula/number_format.h"
#include "platform/code_page.h"
#include "platform/regional_settings.h"
#include "platform/text_case.h"

using namespace formula_codes;

namespace {

// A count or position argument as a whole number that fits the text limit; 15 when negative
// (or below `min`).
int count_arg(Call& call, int i, double min, std::size_t& out) {
    double v = 0;
    const int code = call.whole_number(i, v);
    if (code != kOk) return code;
    // Any code other than kOk from whole_number is passed on unchanged. NaN, and any value below
    // `min`, gives kWrongValue.
    if (std::isnan(v) || v < min) return kWrongValue;
    // Values are capped at 1e9 before the cast, so a huge count cannot overflow size_t. Callers
    // then clamp the result against the text length.
    out = static_cast<std::size_t>(std::min(v, 1e9));
    return kOk;
}

// MID(text, start, length) takes a 1-based start of at least 1 and a length of at least 0. For
// example, MID("abcdef", 3, 2) gives "cd".
int mid_fn(Call& call, Variant& out) {
    std::u16string text;
    std::size_t start = 0;
    std::size_t length = 0;
    int code = expect_count(call, 3, 3);
    if (code == kOk) code = call.text(0, text);
    if (code == kOk) code = count_arg(call, 1, 1, start);
    if (code == kOk) code = count_arg(call, 2, 0, length);
    if (code != kOk) return code;
    // A start past the last character gives empty text, because substr would throw for start - 1
    // beyond the size.
    if (start > text.size()) return text_result({}, out);
    // substr clamps the length to what is left, so MID("abc", 2, 10) gives "bc".
    return text_result(text.substr(start - 1, length), out);
}

// LEFT (Left true) and RIGHT share this body. The count defaults to 1 when omitted and may be 0.
template <bool Left>
int side_fn(Call& call, Variant& out) {
    std::u16string text;
    std::size_t count = 1;
    int code = expect_count(call, 1, 2);
    if (code == kOk) code = call.text(0, text);
    if (code == kOk && call.count() == 2) code = count_arg(call, 1, 0, count);
    if (code != kOk) return code;
    // Clamping to the length keeps the RIGHT offset text.size() - count from wrapping below zero.
    // RIGHT("abc", 5) gives "abc".
    count = std::min(count, text.size());
    return text_result(Left ? text.substr(0, count) : text.substr(text.size() - count), out);
}

// LEN takes exactly one argument. The result is the converted string's size as a double, so empty
// text gives 0.
int len_fn(Call& call, Variant& out) {
    std::u16string text;
    int code = expect_count(call, 1, 1);
    if (code == kOk) code = call.text(0, text);
    if (code != kOk) return code;
    // Bytes of the text in the ANSI code page: a Chinese character counts two.
    const std::string ansi = CodePage::from_utf16(text, regional_settings().ansi_code_page);
    out = Variant(static_cast<double>(ansi.size()));
    return kOk;
}

// Selects at compile time which conversion case_fn applies.
enum class Case { Lower, Upper, Proper };

// Upper converts the whole text at once. Lower and Proper lower it first, and Proper then raises
// every letter not preceded by a letter, so "hello WORLD" becomes "Hello World".
template <Case C>
int case_fn(Call& call, Variant& out) {
    std::u16string text;
    int code = expect_count(call, 1, 1);
    if (code == kOk) code = call.text(0, text);
    if (code != kOk) return code;
    if (C == Case::Upper) return text_result(upper_text(text), out);
    text = lower_text(text);
    if (C == Case::Proper) {
        bool after_letter = false;
        for (char16_t& c : text) {
            const bool letter = is_letter(c);
            if (letter && !after_letter) c = upper_char(c);
            // Any character that is_letter rejects resets the flag, so the next letter starts a
            // new word.
            after_letter = letter;
        }
    }
    return text_result(std::move(text), out);
}

// No argument count is checked, so a call with no arguments yields empty text. Each argument is
// read as text in order, and the first failing conversion code is returned.
int concatenate_fn(Call& call, Variant& out) {
    std::u16string joined;
    for (int i = 0; i < call.count(); ++i) {
        std::u16string part;
        const int code = call.text(i, part);
        if (code != kOk) return code;
        // The check comes before appending, so the joined text never grows past kMaxTextLength. A
        // longer result is kWrongValue.
        if (joined.size() + part.size() > kMaxTextLength) return kWrongValue;
        joined += part;
    }
    return text_result(std::move(joined), out);
}

int trim_fn(Call& call, Variant& out) {
    std::u16string text;
    int code = expect_count(call, 1, 1);
    if (code == kOk) code = call.text(0, text);
    if (code != kOk) return code;
    // Blanks at both ends go; runs of blanks inside become one.
    std::u16string trimmed;
    bool blank = false;
    // Only the space character counts as blank. A blank is remembered only once something has been
    // kept, and it is written just before the next kept character. Leading and trailing blanks
    // therefore vanish: "  a   b  " gives "a b".
    for (char16_t c : text) {
        if (c == u' ') {
            blank = !trimmed.empty();
            continue;
        }
        if (blank) trimmed += u' ';
        blank = false;
        trimmed += c;
    }
    return text_result(std::move(trimmed), out);
}

// SUBSTITUTE(text, old, new[, instance]). The instance stays 0 when omitted, which replaces every
// match. A given instance is at least 1 and replaces only that match.
int substitute_fn(Call& call, Variant& out) {
    std::u16string text;
    std::u16string old_text;
    std::u16string new_text;
    std::size_t instance = 0;
    int code = expect_count(call, 3, 4);
    if (code == kOk) code = call.text(0, text);
    if (code == kOk) code = call.text(1, old_text);
    if (code == kOk) code = call.text(2, new_text);
    if (code == kOk && call.count() == 4) code = count_arg(call, 3, 1, instance);
    if (code != kOk) return code;
    // An empty old_text would match everywhere, so the text is returned unchanged.
    if (old_text.empty()) return text_result(std::move(text), out);
    std::u16string result;
    std::size_t from = 0;
    std::size_t seen = 0;
    // Matches do not overlap, because each search resumes after the current match: in "aaaa", "aa"
    // matches at 0 and 2. Skipped matches stay in the text and are copied later from `from`.
    for (std::size_t at = text.find(old_text); at != std::u16string::npos;
         at = text.find(old_text, at + old_text.size())) {
        ++seen;
        if (instance != 0 && seen != instance) continue;
        result.append(text, from, at - from);
        result += new_text;
        from = at + old_text.size();
        // The check runs after each replacement, so a runaway result stops early with kWrongValue.
        if (result.size() > kMaxTextLength) return kWrongValue;
        // With an instance, the single replacement is now done. For example, SUBSTITUTE("aaa",
        // "a", "b", 2) gives "aba".
        if (instance != 0) break;
    }
    // Copies whatever follows the last replaced match, or the whole text when nothing was
    // replaced.
    result.append(text, from);
    return text_result(std::move(result), out);
}

// FIND (exact) and SEARCH (without regard to case, with wildcards): the 1-based position of
// the first match at or after the start position.
template <bool Search>
int find_fn(Call& call, Variant& out) {
    std::u16string what;
    std::u16string within;
    std::size_t start = 1;
    int code = expect_count(call, 2, 3);
    if (code == kOk) code = call.text(0, what);
    if (code == kOk) code = call.text(1, within);
    // The start is 1-based, at least 1, and defaults to 1.
    if (code == kOk && call.count() == 3) code = count_arg(call, 2, 1, start);
    if (code != kOk) return code;
    // A start one past the end is allowed, and only an empty search text can match there. Any
    // later start is kWrongValue.
    if (start > within.size() + 1) return kWrongValue;
    std::size_t at = std::u16string::npos;
    if (!Search) {
        at = within.find(what, start - 1);
    } else if (!has_wildcards(what)) {
        at = upper_text(within).find(upper_text(what), start - 1);
    } else {
        // With wildcards, each position from start - 1 up to and including the end is tried in
        // turn. The search stops at the first position whose remaining text wildcard_match
        // accepts.
        for (std::size_t i = start - 1; i <= within.size() && at == std::u16string::npos; ++i)
            if (wildcard_match(what, std::u16string_view(within).substr(i), true)) at = i;
    }
    // No match gives kWrongValue. A match returns its 1-based position, so FIND("c", "abcabc", 4)
    // gives 6.
    if (at == std::u16string::npos) return kWrongValue;
    out = Variant(static_cast<double>(at + 1));
    return kOk;
}

// REPLACE(text, start, count, with) takes a start of at least 1 and a count of at least 0.
int replace_fn(Call& call, Variant& out) {
    std::u16string text;
    std::size_t start = 0;
    std::size_t count = 0;
    std::u16string with;
    int code = expect_count(call, 4, 4);
    if (code == kOk) code = call.text(0, text);
    if (code == kOk) code = count_arg(call, 1, 1, start);
    if (code == kOk) code = count_arg(call, 2, 0, count);
    if (code == kOk) code = call.text(3, with);
    if (code != kOk) return code;
    // Both bounds are clamped to the text. A start past the end appends `with`, and an overlong
    // count removes only the rest: REPLACE("abcdef", 2, 3, "X") gives "aXef".
    const std::size_t from = std::min(start - 1, text.size());
    text.replace(from, std::min(count, text.size() - from), with);
    return text_result(std::move(text), out);
}

int rept_fn(Call& call, Variant& out) {
    std::u16string text;
    std::size_t times = 0;
    int code = expect_count(call, 2, 2);
    if (code == kOk) code = call.text(0, text);
    if (code == kOk) code = count_arg(call, 1, 0, times);
    if (code != kOk) return code;
    // Dividing instead of multiplying avoids overflowing text.size() * times. The product must
    // stay within kMaxTextLength, which bounds the reserve below. Empty text passes for any count
    // and yields empty text.
    if (!text.empty() && times > kMaxTextLength / text.size()) return kWrongValue;
    std::u16string repeated;
    repeated.reserve(text.size() * times);
    for (std::size_t i = 0; i < times; ++i)
        repeated += text;
    return text_result(std::move(repeated), out);
}

// Compares the two texts unit by unit, so case matters. The result is a boolean Variant. A
// conversion failure returns its code and leaves out untouched.
int exact_fn(Call& call, Variant& out) {
    std::u16string a;
    std::u16string b;
    int code = expect_count(call, 2, 2);
    if (code == kOk) code = call.text(0, a);
    if (code == kOk) code = call.text(1, b);
    if (code == kOk) out = Variant(a == b);
    return code;
}

int char_fn(Call& call, Variant& out) {
    double n = 0;
    int code = expect_count(call, 1, 1);
    if (code == kOk) code = call.whole_number(0, n);
    if (code != kOk) return code;
    // Only 1 to 255 are accepted. The number becomes one byte, decoded through the regional ANSI
    // code page.
    if (n < 1 || n > 255) return kWrongValue;
    const std::string byte(1, static_cast<char>(static_cast<unsigned char>(n)));
    return text_result(CodePage::to_utf16(byte, regional_settings().ansi_code_page), out);
}

int code_fn(Call& call, Variant& out) {
    std::u16string text;
    int code = expect_count(call, 1, 1);
    if (code == kOk) code = call.text(0, text);
    if (code != kOk) return code;
    // Empty text has no first character, so it gives kWrongValue.
    if (text.empty()) return kWrongValue;
    // The first character's number in the ANSI code page (a double-byte one as lead × 256 +
    // trail).
    const std::string ansi =
        CodePage::from_utf16(text.substr(0, 1), regional_settings().ansi_code_page);
    double value = 0;
    // Bytes are read as unsigned and folded high byte first: a lead of 129 and a trail of 64 give
    // 129 × 256 + 64 = 33088.
    for (char byte : ansi)
        value = value * 256 + static_cast<unsigned char>(byte);
    out = Variant(value);
    return kOk;
}

// Passes a text value through unchanged and turns any other kind into empty text.
int t_fn(Call& call, Variant& out) {
    Variant v;
    int code = expect_count(call, 1, 1);
    if (code == kOk) code = call.value(0, v);
    if (code != kOk) return code;
    out = kind_of(v) == ValueKind::Text ? v : Variant(std::u16string());
    return kOk;
}

// The whole conversion is left to call.value with Wanted::Number, which writes straight into out.
int value_fn(Call& call, Variant& out) {
    int code = expect_count(call, 1, 1);
    if (code == kOk) code = call.value(0, out, Wanted::Number);
    return code;
}

// TEXT(value, format) reads the value as it is, not as text, so format_value can choose number,
// date or text rendering. A failure code is returned without setting out.
int text_fn(Call& call, Variant& out) {
    Variant v;
    std::u16string format;
    int code = expect_count(call, 2, 2);
    if (code == kOk) code = call.value(0, v);
    if (code == kOk) code = call.text(1, format);
    if (code != kOk) return code;
    std::u16string text;
    code = format_value(v, format, text);
    return code == kOk ? text_result(std::move(text), out) : code;
}

// Maps each formula name to its handler. LEFT/RIGHT, the three case functions and FIND/SEARCH are
// template instances of shared bodies.
constexpr FunctionBinding kBindings[] = {
    {"MID", mid_fn},
    {"LEFT", side_fn<true>},
    {"RIGHT", side_fn<false>},
    {"LEN", len_fn},
    {"LOWER", case_fn<Case::Lower>},
    {"UPPER", case_fn<Case::Upper>},
    {"PROPER", case_fn<Case::Proper>},
    {"CONCATENATE", concatenate_fn},
    {"TRIM", trim_fn},
    {"SUBSTITUTE", substitute_fn},
    {"FIND", find_fn<false>},
    {"SEARCH", find_fn<true>},
    {"REPLACE", replace_fn},
    {"REPT", rept_fn},
    {"EXACT", exact_fn},
    {"CHAR", char_fn},
    {"CODE", code_fn},
    {"T", t_fn},
    {"VALUE", value_fn},
    {"TEXT", text_fn},
};

}  // namespace

// Exposes the table as a span over static storage, so callers may keep the span.
std::span<const FunctionBinding> text_functions() {
    return kBindings;
}
