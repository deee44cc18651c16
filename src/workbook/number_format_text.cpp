#include "workbook/number_format_text.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/regional_settings.h"

namespace {

char16_t lower(char16_t c) {
    return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
}

// The sections of a format, split at ";" outside quotes, brackets and escapes.
std::vector<std::u16string_view> sections_of(std::u16string_view format) {
    std::vector<std::u16string_view> sections;
    std::size_t start = 0;
    bool quoted = false;
    bool bracket = false;
    for (std::size_t i = 0; i < format.size(); ++i) {
        const char16_t c = format[i];
        if (quoted) {
            quoted = c != u'"';
        } else if (bracket) {
            bracket = c != u']';
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u'[') {
            bracket = true;
        } else if (c == u'\\' || c == u'_' || c == u'*') {
            ++i;
        } else if (c == u';') {
            sections.push_back(format.substr(start, i - start));
            start = i + 1;
        }
    }
    sections.push_back(format.substr(start));
    return sections;
}

// One section read for writing a number: the literal texts around the number and what the
// number's digits look like.
struct Pattern {
    std::u16string before;      // literals before the first digit place
    std::u16string after;       // literals after the number (and within it, kept in order)
    std::u16string int_places;  // the integer digit places, "0", "#" or "?" each
    std::u16string dec_places;  // the decimal digit places
    bool point = false;
    bool grouping = false;
    int scale_thousands = 0;
    int percent = 0;
    bool exponent = false;
    bool exponent_plus = false;  // E+ shows the sign of positive exponents too
    int exponent_digits = 0;
    bool digits = false;  // whether the section writes the number at all
};

// More digit places than a double holds digits for are not written: a format from a damaged file
// could ask for thousands.
constexpr std::size_t kMaxDecimalPlaces = 30;
constexpr std::size_t kMaxIntegerPlaces = 64;

bool is_place(char16_t c) {
    return c == u'0' || c == u'#' || c == u'?';
}

// Reads the section; nothing when it holds something this writer leaves to the general form.
std::optional<Pattern> read_pattern(std::u16string_view f) {
    Pattern p;
    bool digits_seen = false;
    bool digits_ended = false;
    const auto literal = [&](std::u16string_view text) {
        if (!digits_seen)
            p.before.append(text);
        else
            p.after.append(text);
    };
    for (std::size_t i = 0; i < f.size(); ++i) {
        const char16_t c = f[i];
        if (c == u'"') {
            const std::size_t end = f.find(u'"', i + 1);
            const std::size_t stop = end == std::u16string_view::npos ? f.size() : end;
            literal(f.substr(i + 1, stop - i - 1));
            i = stop;
        } else if (c == u'\\' || c == u'_' || c == u'*') {
            if (i + 1 < f.size()) {
                if (c == u'\\') literal(f.substr(i + 1, 1));
                if (c == u'_') literal(u" ");
            }
            ++i;
        } else if (c == u'[') {
            const std::size_t end = f.find(u']', i + 1);
            const std::size_t stop = end == std::u16string_view::npos ? f.size() : end;
            const std::u16string_view inside = f.substr(i + 1, stop - i - 1);
            if (!inside.empty() && inside[0] == u'$') {
                const std::size_t dash = inside.find(u'-');
                literal(inside.substr(
                    1, dash == std::u16string_view::npos ? inside.size() - 1 : dash - 1));
            } else if (!inside.empty() &&
                       (inside[0] == u'<' || inside[0] == u'>' || inside[0] == u'=')) {
                return std::nullopt;  // conditions choose sections by other rules
            }
            i = stop;
        } else if (is_place(c) && !digits_ended) {
            digits_seen = true;
            if (p.exponent)
                ++p.exponent_digits;
            else if (p.point)
                p.dec_places += c;
            else
                p.int_places += c;
        } else if (c == u'.' && !p.point && !p.exponent && !digits_ended &&
                   (digits_seen || (i + 1 < f.size() && is_place(f[i + 1])))) {
            digits_seen = true;
            p.point = true;
        } else if (c == u',' && digits_seen && !p.point && !p.exponent && !digits_ended) {
            // Between digit places it groups thousands; after the last one it scales.
            std::size_t next = i + 1;
            while (next < f.size() && f[next] == u',')
                ++next;
            if (next < f.size() && is_place(f[next])) {
                p.grouping = true;
            } else {
                p.scale_thousands += static_cast<int>(next - i);
                digits_ended = true;
            }
            i = next - 1;
        } else if (lower(c) == u'e' && digits_seen && !p.exponent && i + 1 < f.size() &&
                   (f[i + 1] == u'+' || f[i + 1] == u'-')) {
            p.exponent = true;
            p.exponent_plus = f[i + 1] == u'+';
            ++i;
        } else if (c == u'%') {
            ++p.percent;
            literal(u"%");
            if (digits_seen) digits_ended = true;
        } else if (c == u'/' || c == u'@' || lower(c) == u'g') {
            // Fractions, text places and a General inside a section are the general form's.
            return std::nullopt;
        } else {
            literal(f.substr(i, 1));
            if (digits_seen) digits_ended = true;
        }
    }
    if (p.dec_places.size() > kMaxDecimalPlaces || p.int_places.size() > kMaxIntegerPlaces ||
        p.exponent_digits > static_cast<int>(kMaxIntegerPlaces))
        return std::nullopt;
    p.digits = digits_seen;
    if (!digits_seen) p.point = false;
    return p;
}

// The non-negative number as "integer.decimals" with `decimals` places: first to the 15
// significant digits a spreadsheet keeps, then rounded there with halves away from zero, as
// spreadsheets show 2.675 as 2.68 and 2.5 as 3 where the binary value alone would not.
std::string fixed_text(double value, int decimals) {
    char scientific[32];
    std::snprintf(scientific, sizeof scientific, "%.14e", value);  // d.dddddddddddddde+xx
    std::string digits;
    for (const char* c = scientific; *c != '\0' && *c != 'e'; ++c)
        if (*c >= '0' && *c <= '9') digits += *c;
    const char* e = std::strchr(scientific, 'e');
    const int exponent = e == nullptr ? 0 : std::atoi(e + 1);
    // digits[0] stands for 10^exponent; `units` is how many digits stand before the point.
    int units = exponent + 1;
    const int kept = units + decimals;
    std::string shown;
    if (kept >= 0) {
        shown = digits.substr(0, static_cast<std::size_t>(std::min<int>(kept, 15)));
        shown.resize(static_cast<std::size_t>(kept), '0');
        if (kept < 15 && digits[static_cast<std::size_t>(kept)] >= '5') {
            std::size_t i = shown.size();
            while (i > 0 && shown[i - 1] == '9')
                shown[--i] = '0';
            if (i == 0) {
                shown.insert(shown.begin(), '1');
                ++units;
            } else {
                ++shown[i - 1];
            }
        }
    }
    // Leading zeros for a number below one, then the point.
    if (units <= 0) {
        shown.insert(0, static_cast<std::size_t>(1 - units), '0');
        units = 1;
    }
    shown.resize(static_cast<std::size_t>(units + decimals), '0');
    std::string text = shown.substr(0, static_cast<std::size_t>(units));
    if (decimals > 0) text += "." + shown.substr(static_cast<std::size_t>(units));
    return text;
}

std::u16string ascii(const std::string& text) {
    return std::u16string(text.begin(), text.end());
}

// The integer digits written into their places: "0" places give zeros, "?" places blanks,
// thousands grouped when asked.
std::u16string integer_text(std::string digits, const Pattern& p) {
    if (digits == "0") digits.clear();  // a zero integer part shows only where a "0" place is
    std::u16string text = ascii(digits);
    const std::size_t places = p.int_places.size();
    for (std::size_t k = text.size(); k < places; ++k) {
        const char16_t place = p.int_places[places - 1 - k];
        if (place == u'0') text.insert(text.begin(), u'0');
        if (place == u'?') text.insert(text.begin(), u' ');
    }
    if (!p.grouping) return text;
    std::u16string grouped;
    int count = 0;
    for (std::size_t i = text.size(); i-- > 0;) {
        if (count > 0 && count % 3 == 0 && text[i] >= u'0' && text[i] <= u'9')
            grouped.insert(grouped.begin(), u',');
        grouped.insert(grouped.begin(), text[i]);
        ++count;
    }
    return grouped;
}

// The decimal digits for their places: trailing zeros of "#" places dropped, of "?" places
// blanked.
std::u16string decimal_text(const std::string& digits, const Pattern& p) {
    std::u16string text = ascii(digits);
    for (std::size_t k = text.size(); k-- > 0;) {
        if (text[k] != u'0' || p.dec_places[k] == u'0') break;
        if (p.dec_places[k] == u'#')
            text.pop_back();
        else
            text[k] = u' ';
    }
    return text;
}

std::u16string write(const Pattern& p, double value, bool negative) {
    if (!p.digits) return p.before;  // a section of text alone
    const int decimals = static_cast<int>(p.dec_places.size());
    int exponent = 0;
    if (p.exponent && value != 0) {
        exponent = static_cast<int>(std::floor(std::log10(value)));
        value /= std::pow(10.0, exponent);
        // Rounding may carry the mantissa to 10.
        const std::string mantissa = fixed_text(value, decimals);
        if (mantissa.find('.') == std::string::npos ? mantissa.size() > 1
                                                    : mantissa.find('.') > 1) {
            value /= 10;
            ++exponent;
        }
    }
    const std::string fixed = fixed_text(value, decimals);
    const std::size_t dot = fixed.find('.');
    const std::string int_digits = fixed.substr(0, dot);
    const std::string dec_digits = dot == std::string::npos ? std::string() : fixed.substr(dot + 1);
    bool shows_nonzero = false;
    for (char d : fixed)
        shows_nonzero = shows_nonzero || (d >= '1' && d <= '9');

    std::u16string out;
    if (negative && shows_nonzero) out += u'-';
    out += p.before;
    out += integer_text(int_digits, p);
    const std::u16string decimals_shown = decimal_text(dec_digits, p);
    if (p.point) {
        out += static_cast<char16_t>(regional_settings().decimal_separator);
        out += decimals_shown;
    }
    if (p.exponent) {
        out += u'E';
        if (exponent < 0)
            out += u'-';
        else if (p.exponent_plus)
            out += u'+';
        std::string digits = std::to_string(std::abs(exponent));
        while (static_cast<int>(digits.size()) < p.exponent_digits)
            digits.insert(digits.begin(), '0');
        out += ascii(digits);
    }
    out += p.after;
    return out;
}

}  // namespace

std::optional<std::u16string> format_number(std::u16string_view format, double value) {
    if (!std::isfinite(value)) return std::nullopt;
    const std::vector<std::u16string_view> sections = sections_of(format);
    std::u16string_view section = sections[0];
    bool negative = value < 0;
    if (value < 0 && sections.size() >= 2 && !sections[1].empty()) {
        section = sections[1];
        negative = false;  // the section writes its own sign, if any
    } else if (value < 0 && sections.size() >= 2) {
        return std::u16string();  // an empty section hides the value
    } else if (value == 0 && sections.size() >= 3) {
        section = sections[2];
    }
    if (section.empty()) return std::u16string();
    const std::optional<Pattern> pattern = read_pattern(section);
    if (!pattern) return std::nullopt;
    double shown = std::fabs(value);
    for (int i = 0; i < pattern->percent; ++i)
        shown *= 100;
    for (int i = 0; i < pattern->scale_thousands; ++i)
        shown /= 1000;
    return write(*pattern, shown, negative);
}
