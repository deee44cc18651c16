/*
 * Trims spaces, then copies the sign, the digits and the one allowed separator into a string in
 * the form from_chars reads, and lets from_chars convert it. Any character left over rejects the
 * whole text. The two overloads without a separator use the regional one; the UTF-16 overload
 * first narrows the text to ASCII.
 */
#include "platform/number_text.h"

#include <charconv>
#include <string>

#include "platform/regional_settings.h"

namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

// Example with ',': "  -1,5e3 " trims to "-1,5e3", becomes "-1.5e3" and gives -1500; a leading '+'
// is dropped because from_chars does not accept it.
std::optional<double> parse_number(std::string_view text, char decimal_separator) {
    std::size_t b = 0, e = text.size();
    // Only the space character is trimmed; a tab is left and then rejects the text.
    while (b < e && text[b] == ' ')
        ++b;
    while (e > b && text[e - 1] == ' ')
        --e;
    // Normalise into the form from_chars reads: sign, digits, ".", exponent.
    std::string s;
    s.reserve(e - b);
    std::size_t i = b;
    if (i < e && (text[i] == '+' || text[i] == '-')) {
        if (text[i] == '-') s += '-';
        ++i;
    }
    int mantissa_digits = 0;
    bool seen_separator = false;
    // A second separator ends the loop, and the leftover check then rejects "1.2.3".
    for (; i < e; ++i) {
        char c = text[i];
        if (is_digit(c)) {
            s += c;
            ++mantissa_digits;
        } else if (c == decimal_separator && !seen_separator) {
            s += '.';
            seen_separator = true;
        } else {
            break;
        }
    }
    // A bare sign, a lone separator or the empty text has no digits and is no number.
    if (mantissa_digits == 0) return std::nullopt;
    if (i < e && (text[i] == 'E' || text[i] == 'e')) {
        s += 'e';
        ++i;
        if (i < e && (text[i] == '+' || text[i] == '-')) s += text[i++];
        int exponent_digits = 0;
        for (; i < e && is_digit(text[i]); ++i, ++exponent_digits)
            s += text[i];
        // "1e" and "1e+" are rejected rather than read as 1.
        if (exponent_digits == 0) return std::nullopt;
    }
    if (i != e) return std::nullopt;
    double value = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    // An out-of-range value such as "1e400" makes from_chars report an error, so it is no number.
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return value;
}

std::optional<double> parse_number(std::string_view text) {
    return parse_number(text, regional_settings().decimal_separator);
}

std::optional<double> parse_number(std::u16string_view text) {
    std::string ascii;
    ascii.reserve(text.size());
    for (char16_t c : text) {
        if (c >= 0x80) return std::nullopt;  // no digit, sign or separator lies outside ASCII
        ascii += static_cast<char>(c);
    }
    return parse_number(ascii);
}
