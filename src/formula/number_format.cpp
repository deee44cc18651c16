/*
 * format_value renders a value as text under a spreadsheet-style number format. The format is
 * split at ";" into sections (positive, negative, zero, text), one section is chosen by the
 * value's kind and sign, and pieces_of cuts it into literal and code pieces. A section holding
 * General, or no pieces, prints the plain number text. A section with date or time codes goes to
 * format_date, which reads the number as a day serial. The rest go to format_plain, which lays the
 * rounded digits onto the 0, # and ? placeholders.
 */
#include "formula/number_format.h"

#include <array>
#include <cmath>
#include <vector>

#include "formula/result_codes.h"
#include "formula/values.h"
#include "platform/date_time.h"
#include "platform/text_case.h"
#include "platform/variant_text.h"

using namespace formula_codes;

namespace {

// Month names are indexed by month - 1; the abbreviations are their first three letters.
constexpr std::array<std::u16string_view, 12> kMonths = {
    u"January", u"February", u"March",     u"April",   u"May",      u"June",
    u"July",    u"August",   u"September", u"October", u"November", u"December"};
// Day names start with Sunday at index 0, matching the weekday formula in format_date.
constexpr std::array<std::u16string_view, 7> kDays = {
    u"Sunday", u"Monday", u"Tuesday", u"Wednesday", u"Thursday", u"Friday", u"Saturday"};

// Lowers ASCII letters only, which is enough for the format codes compared here.
char16_t lower(char16_t c) {
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

// The sections of a format, split at ";" outside quotes, escapes and brackets.
std::vector<std::u16string_view> sections_of(std::u16string_view format) {
    // "0;(0);"-"" yields three sections, while an empty format still yields one empty section. A
    // ";" inside quotes or brackets does not split.
    std::vector<std::u16string_view> sections;
    std::size_t start = 0;
    bool quoted = false;
    int bracket = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        const char16_t c = format[i];
        if (quoted) {
            if (c == u'"') quoted = false;
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u'\\') {
            // A backslash escapes the next character, so "\;" stays inside its section.
            ++i;
        } else if (c == u'[') {
            ++bracket;
        } else if (c == u']') {
            // A stray "]" cannot drive the depth below zero.
            bracket = std::max(0, bracket - 1);
        } else if (c == u';' && bracket == 0) {
            sections.push_back(format.substr(start, i - start));
            start = i + 1;
        }
    }
    // The text after the last separator is always the final section.
    sections.push_back(format.substr(start));
    return sections;
}

// One piece of a section: a literal text, or a code (placeholder, date part, ...).
struct Piece {
    // True when text is printed as it is. False when text is a code such as "0", "mmm" or "[h]".
    bool literal = false;
    std::u16string text;
};

// Splits a section into literal texts and codes; `date` tells whether it holds date codes.
std::vector<Piece> pieces_of(std::u16string_view section, bool& date, bool& general) {
    // `general` reports a General code. Codes are kept separate, but adjacent literal texts are
    // merged into one piece.
    std::vector<Piece> pieces;
    date = false;
    general = false;
    auto literal = [&](std::u16string_view text) {
        if (!pieces.empty() && pieces.back().literal) {
            pieces.back().text += text;
        } else {
            pieces.push_back({true, std::u16string(text)});
        }
    };
    for (std::size_t i = 0; i < section.size(); ++i) {
        const char16_t c = section[i];
        const char16_t lc = lower(c);
        if (c == u'"') {
            // Quoted text becomes literal. An unclosed quote takes the rest of the section.
            const std::size_t end = section.find(u'"', i + 1);
            literal(section.substr(
                i + 1, (end == std::u16string_view::npos ? section.size() : end) - i - 1));
            i = end == std::u16string_view::npos ? section.size() : end;
        } else if (c == u'\\') {
            if (i + 1 < section.size()) literal(section.substr(++i, 1));
        } else if (c == u'_') {
            // Space as wide as the next character.
            if (i + 1 < section.size()) ++i;
            literal(u" ");
        } else if (c == u'*') {
            if (i + 1 < section.size()) ++i;  // fill character: not repeated in a text
        } else if (c == u'[') {
            // Only elapsed-time brackets such as [h], [mm] or [ss] are kept, lowercased. Other
            // bracketed text is dropped.
            const std::size_t end = section.find(u']', i);
            const std::u16string_view inner = section.substr(
                i + 1, (end == std::u16string_view::npos ? section.size() : end) - i - 1);
            if (!inner.empty() &&
                (lower(inner[0]) == u'h' || lower(inner[0]) == u'm' || lower(inner[0]) == u's')) {
                pieces.push_back({false, u"[" + lower_text(inner) + u"]"});
                date = true;
            }
            i = end == std::u16string_view::npos ? section.size() : end;
        } else if (lower_text(section.substr(i, 7)) == u"general") {
            pieces.push_back({false, u"General"});
            general = true;
            i += 6;
        } else if (lower_text(section.substr(i, 5)) == u"am/pm") {
            pieces.push_back({false, u"AM/PM"});
            date = true;
            i += 4;
        } else if (lower_text(section.substr(i, 3)) == u"a/p") {
            pieces.push_back({false, u"A/P"});
            date = true;
            i += 2;
        } else if (lc == u'y' || lc == u'm' || lc == u'd' || lc == u'h' || lc == u's') {
            std::size_t end = i;
            while (end < section.size() && lower(section[end]) == lc)
                ++end;
            pieces.push_back({false, std::u16string(end - i, lc)});
            date = true;
            i = end - 1;
        } else if (c == u'0' || c == u'#' || c == u'?' || c == u'.' || c == u',' || c == u'%' ||
                   c == u'@') {
            // Number placeholders, the point, comma, percent and text mark are one-character
            // codes.
            pieces.push_back({false, std::u16string(1, c)});
        } else if ((c == u'E' || c == u'e') && i + 1 < section.size() &&
                   (section[i + 1] == u'+' || section[i + 1] == u'-')) {
            pieces.push_back({false, std::u16string{u'E', section[i + 1]}});
            ++i;
        } else {
            // Everything else, such as ":", "/" or "-", is literal text.
            literal(section.substr(i, 1));
        }
    }
    return pieces;
}

// Left-pads with zeros up to width but never cuts: (5, 2) gives "05" and (2024, 2) gives "2024".
void append_number(std::u16string& out, long long value, std::size_t width) {
    const std::string digits = std::to_string(value);
    for (std::size_t i = digits.size(); i < width; ++i)
        out += u'0';
    out.append(digits.begin(), digits.end());
}

int format_date(double serial, const std::vector<Piece>& pieces, std::u16string& out) {
    // Serials from 0 up to but not including 2958466 are allowed. NaN also fails this test.
    if (!(serial >= 0 && serial < 2958466.0)) return kWrongValue;
    // Fractions of a second shown decide how far the time is rounded.
    int fraction_digits = 0;
    // For "ss.00", the two "0" pieces after "." give two fraction digits.
    for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
        if (!pieces[i].literal && pieces[i].text[0] == u's' && pieces[i + 1].text == u".") {
            for (std::size_t k = i + 2; k < pieces.size() && pieces[k].text == u"0"; ++k)
                ++fraction_digits;
        }
    }
    const double units = std::pow(10.0, fraction_digits);
    // Rounding to whole seconds, or to the shown fractions, happens before the split. A time that
    // rounds up to 86400 seconds therefore rolls into the next day instead of showing 60 seconds.
    const double total = std::round(serial * 86400.0 * units) / units;  // seconds
    // Serial 1.75 gives day 1 and 64800 seconds, which is 18:00:00.
    const double day = std::floor(total / 86400.0);
    const double seconds = total - day * 86400.0;
    const CivilDate date = date_part(day);
    const auto whole_seconds = static_cast<long long>(std::floor(seconds));
    const int hour = static_cast<int>(whole_seconds / 3600);
    const int minute = static_cast<int>(whole_seconds / 60 % 60);
    const int second = static_cast<int>(whole_seconds % 60);
    // Any AM/PM or A/P code switches every hour code to the 12-hour clock.
    bool twelve_hours = false;
    for (const Piece& p : pieces)
        if (!p.literal && (p.text == u"AM/PM" || p.text == u"A/P")) twelve_hours = true;
    // "m" means minutes right after an hour or right before a second.
    auto is_minute = [&](std::size_t i) {
        // The backward walk skips literals to the nearest code, and any code other than an hour
        // ends it. The nearest following code then decides. So "h:mm" and "mm:ss" show minutes,
        // while "yy-mm-dd" shows months.
        for (std::size_t k = i; k-- > 0;) {
            if (pieces[k].literal) continue;
            if (pieces[k].text[0] == u'h' || pieces[k].text.starts_with(u"[h")) return true;
            break;
        }
        for (std::size_t k = i + 1; k < pieces.size(); ++k) {
            if (pieces[k].literal) continue;
            return pieces[k].text[0] == u's' || pieces[k].text.starts_with(u"[s");
        }
        return false;
    };
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const Piece& p = pieces[i];
        if (p.literal) {
            out += p.text;
            continue;
        }
        const std::u16string& t = p.text;
        const std::size_t n = t.size();
        if (t[0] == u'y') {
            // Up to two y's print the last two year digits; three or more print the full year.
            if (n <= 2) {
                append_number(out, date.year % 100, 2);
            } else {
                append_number(out, date.year, 4);
            }
        } else if (t[0] == u'm' && n <= 2 && is_minute(i)) {
            append_number(out, minute, n);
        } else if (t[0] == u'm') {
            if (n <= 2) {
                append_number(out, date.month, n);
            } else {
                const std::u16string_view name = kMonths[static_cast<std::size_t>(date.month - 1)];
                // Three m's give the abbreviation, four the full name, and five or more the first
                // letter.
                out += n == 3 ? name.substr(0, 3) : n == 4 ? name : name.substr(0, 1);
            }
        } else if (t[0] == u'd') {
            if (n <= 2) {
                append_number(out, date.day, n);
            } else {
                // Day 1 maps to index 0 (Sunday) and day 7 to index 6. Three d's abbreviate; four
                // or more give the full name.
                const auto weekday = static_cast<std::size_t>(
                    ((static_cast<long long>(day) % 7) + 13) % 7);  // day 0 was a Saturday
                const std::u16string_view name = kDays[weekday];
                out += n == 3 ? name.substr(0, 3) : name;
            }
        } else if (t[0] == u'h') {
            int h = hour;
            // On the 12-hour clock, hour 0 reads 12 and hour 13 reads 1. Padding is at most two
            // digits.
            if (twelve_hours) h = hour % 12 == 0 ? 12 : hour % 12;
            append_number(out, h, std::min<std::size_t>(n, 2));
        } else if (t[0] == u's') {
            append_number(out, second, std::min<std::size_t>(n, 2));
            // The fraction is written only when a seconds code is directly followed by ".". The
            // "." and the fraction "0" pieces are then skipped so they are not printed again. For
            // 12.35 s under "ss.00" this writes 12.35.
            if (fraction_digits > 0 && i + 1 < pieces.size() && pieces[i + 1].text == u".") {
                out += u'.';
                const auto fraction =
                    static_cast<long long>(std::llround((seconds - std::floor(seconds)) * units));
                append_number(out, fraction, static_cast<std::size_t>(fraction_digits));
                i += 1 + static_cast<std::size_t>(fraction_digits);
            }
        } else if (t == u"AM/PM") {
            // AM/PM reads the 24-hour value, so noon and later are PM.
            out += hour < 12 ? u"AM" : u"PM";
        } else if (t == u"A/P") {
            out += hour < 12 ? u"A" : u"P";
        } else if (t.starts_with(u"[")) {
            // Elapsed codes count from the serial's start, so 1.5 days under [h] shows 36. The
            // zero-padding width is the code's letter count.
            const double elapsed = t[1] == u'h'   ? std::floor(total / 3600)
                                   : t[1] == u'm' ? std::floor(total / 60)
                                                  : std::floor(total);
            append_number(out, static_cast<long long>(elapsed), t.size() - 2);
        } else {
            // Other codes, such as number placeholders mixed into a date section, print as their
            // own text.
            out += t;
        }
    }
    return kOk;
}

// Inserts a comma before every group of three digits, counted from the right: "1234567" becomes
// "1,234,567".
void group_thousands(std::u16string& digits) {
    std::u16string grouped;
    const std::size_t n = digits.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0) grouped += u',';
        grouped += digits[i];
    }
    digits = std::move(grouped);
}

// Lays the absolute value of x, scaled and rounded to the fraction placeholders, onto the
// placeholders in two passes. The first pass counts placeholders and reads the comma, percent and
// exponent settings; the second writes digits and literals in order. When signed_section is false,
// the minus sign is left out.
int format_plain(double x, const std::vector<Piece>& pieces, bool signed_section,
                 std::u16string& out) {
    // The placeholders on each side of the point, the scaling and the exponent.
    int integer_places = 0;
    int fraction_places = 0;
    int percents = 0;
    int scaling = 0;
    bool point = false;
    bool thousands = false;
    bool exponent = false;
    std::size_t exponent_digits = 0;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const Piece& p = pieces[i];
        if (p.literal) continue;
        const char16_t c = p.text[0];
        // Only "0" and "#" directly after E count as exponent digits. The counting pass stops
        // there, so placeholders after E add nothing to the integer or fraction counts.
        if (c == u'E') {
            exponent = true;
            for (std::size_t k = i + 1; k < pieces.size() && !pieces[k].literal &&
                                        (pieces[k].text == u"0" || pieces[k].text == u"#");
                 ++k)
                ++exponent_digits;
            break;
        }
        if (c == u'0' || c == u'#' || c == u'?') {
            (point ? fraction_places : integer_places)++;
        } else if (c == u'.') {
            point = true;
        } else if (c == u'%') {
            ++percents;
        } else if (c == u',' && !point) {
            // A comma between placeholders groups thousands; after the last one it scales.
            bool placeholder_follows = false;
            for (std::size_t k = i + 1; k < pieces.size(); ++k) {
                if (pieces[k].literal) continue;
                const char16_t n = pieces[k].text[0];
                if (n == u'0' || n == u'#' || n == u'?') placeholder_follows = true;
                if (n != u',') break;
            }
            // "#,##0" groups thousands, while "0,," has no placeholder after its commas and
            // divides by 1000 twice. A comma before any integer placeholder does neither.
            if (placeholder_follows && integer_places > 0) {
                thousands = true;
            } else if (integer_places > 0) {
                ++scaling;
            }
        }
    }
    double v = std::fabs(x);
    // Each % multiplies by 100. The sign is handled separately, so only the absolute value is
    // scaled.
    for (int i = 0; i < percents; ++i)
        v *= 100;
    for (int i = 0; i < scaling; ++i)
        v /= 1000;
    // Overflow from scaling, or an infinite input, gives kNumberFault.
    if (!std::isfinite(v)) return kNumberFault;
    int exponent_value = 0;
    // The exponent leaves as many integer digits as there are integer placeholders, at least one.
    // 12345 under "0.00E+00" gives exponent 4 and mantissa 1.2345.
    if (exponent && v != 0) {
        const int step = std::max(integer_places, 1);
        exponent_value = static_cast<int>(std::floor(std::log10(v))) - (step - 1);
        v /= std::pow(10.0, exponent_value);
        double rounded = 0;
        round_to_digits(v, fraction_places, RoundMode::HalfAwayFromZero, rounded);
        // If rounding carries into one more digit, as 9.996 rounding to 10.00, the exponent grows
        // by one and the mantissa shrinks tenfold before the final rounding.
        if (rounded >= std::pow(10.0, step)) {
            exponent_value += 1;
            v /= 10;
        }
    }
    double rounded = 0;
    // A failing round_to_digits ends the call with kWrongValue.
    if (round_to_digits(v, fraction_places, RoundMode::HalfAwayFromZero, rounded) != kOk)
        return kWrongValue;
    // The digits of the integer and fraction parts.
    std::u16string integer_digits;
    std::u16string fraction_digits;
    {
        // The rounded value is printed with exactly fraction_places decimals and split at the
        // point into digit strings. Output that fails, or does not fit the buffer, gives
        // kWrongValue.
        char buffer[400];
        const int n = std::snprintf(buffer, sizeof buffer, "%.*f", fraction_places, rounded);
        if (n <= 0 || n >= static_cast<int>(sizeof buffer)) return kWrongValue;
        std::string_view digits(buffer, static_cast<std::size_t>(n));
        const std::size_t dot = digits.find('.');
        for (char ch : digits.substr(0, dot))
            integer_digits += static_cast<char16_t>(ch);
        if (dot != std::string_view::npos)
            for (char ch : digits.substr(dot + 1))
                fraction_digits += static_cast<char16_t>(ch);
    }
    // A lone zero integer part is dropped, so "#.00" shows .50 for 0.5 while "0" placeholders
    // still supply their zeros.
    if (integer_digits == u"0") integer_digits.clear();
    // Grouping puts the commas into the digit string itself, so the placeholder pass below copies
    // them along with the digits.
    if (thousands) group_thousands(integer_digits);
    // Only a signed section prints "-", and not when the value rounds to zero: -0.004 under "0.00"
    // gives 0.00. With an exponent, the sign is kept.
    const bool negative = signed_section && x < 0 && (rounded != 0 || exponent);
    if (negative) out += u'-';
    int integer_seen = 0;
    int fraction_seen = 0;
    point = false;
    bool in_exponent = false;
    std::size_t exponent_seen = 0;
    std::u16string exponent_text;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const Piece& p = pieces[i];
        if (p.literal) {
            out += p.text;
            continue;
        }
        const char16_t c = p.text[0];
        if (c == u'E') {
            in_exponent = true;
            out += u'E';
            // A negative exponent always shows "-"; "+" appears only for E+.
            if (exponent_value < 0) {
                out += u'-';
            } else if (p.text[1] == u'+') {
                out += u'+';
            }
            const std::string digits = std::to_string(std::abs(exponent_value));
            exponent_text.assign(digits.begin(), digits.end());
            continue;
        }
        if (in_exponent) {
            if (c == u'0' || c == u'#') {
                ++exponent_seen;
                // The exponent digits are written once, at the last exponent placeholder,
                // zero-padded to that count: exponent 4 under "00" gives 04.
                if (exponent_seen == exponent_digits) {
                    for (std::size_t k = exponent_text.size(); k < exponent_digits; ++k)
                        out += u'0';
                    out += exponent_text;
                }
            }
            continue;
        }
        if (c == u'.') {
            point = true;
            out += u'.';
            continue;
        }
        // Commas already live in the digit string and "@" means nothing for numbers, so only % is
        // printed.
        if (c == u'%' || c == u',' || c == u'@') {
            if (c == u'%') out += u'%';
            continue;
        }
        if (!point) {
            // The first integer placeholder takes every digit beyond the placeholders' count.
            const int from_end = integer_places - integer_seen;
            ++integer_seen;
            const auto length = static_cast<int>(integer_digits.size());
            // The first integer placeholder takes every surplus digit. For 1234567 grouped as
            // "1,234,567" under "#,##0", it writes "1,234," here, and the next three placeholders
            // write 5, 6 and 7.
            if (integer_seen == 1 && length > integer_places) {
                out +=
                    integer_digits.substr(0, static_cast<std::size_t>(length - integer_places + 1));
                continue;
            }
            const int index = length - from_end;
            if (index >= 0) {
                out += integer_digits[static_cast<std::size_t>(index)];
            } else if (c == u'0') {
                out += u'0';
            } else if (c == u'?') {
                out += u' ';
            }
        } else {
            const auto index = static_cast<std::size_t>(fraction_seen++);
            const char16_t digit = index < fraction_digits.size() ? fraction_digits[index] : u'0';
            // "#" and "?" leave out zeros that nothing but zeros follow.
            bool rest_zero = true;
            for (std::size_t k = index; k < fraction_digits.size(); ++k)
                if (fraction_digits[k] != u'0') rest_zero = false;
            // 1.5 under "0.0#" has fraction digits "50". The "0" writes 5 and the "#" drops the
            // trailing 0, giving 1.5.
            if (c == u'0' || !rest_zero) {
                out += digit;
            } else if (c == u'?') {
                out += u' ';
            }
        }
    }
    return kOk;
}

}  // namespace

int format_value(const Variant& value, std::u16string_view format, std::u16string& out) {
    out.clear();
    const std::vector<std::u16string_view> sections = sections_of(format);
    const ValueKind kind = kind_of(value);
    // Text and booleans ignore number codes. With fewer than four sections they print unchanged,
    // booleans as TRUE or FALSE.
    if (kind == ValueKind::Text || kind == ValueKind::Boolean) {
        const std::u16string text =
            kind == ValueKind::Text ? value.string() : (value.boolean() ? u"TRUE" : u"FALSE");
        if (sections.size() < 4) {
            out = text;
            return kOk;
        }
        // In the fourth section, each "@" becomes the text, quote characters are dropped and every
        // other character is copied.
        for (char16_t c : sections[3]) {
            if (c == u'@') {
                out += text;
            } else if (c != u'"') {
                out += c;
            }
        }
        return kOk;
    }
    double x = 0;
    const int code = to_number(value, x);
    // A value that to_number cannot read returns that function's code.
    if (code != kOk) return code;
    std::u16string_view section = sections[0];
    bool signed_section = true;
    // A negative value with a second section uses that section without a sign, so "0;(0)" shows -5
    // as (5). Zero uses a third section when one exists.
    if (x < 0 && sections.size() >= 2) {
        section = sections[1];
        signed_section = false;
    } else if (x == 0 && sections.size() >= 3) {
        section = sections[2];
    }
    bool date = false;
    bool general = false;
    const std::vector<Piece> pieces = pieces_of(section, date, general);
    // Each General code prints number_text of the value, with literals kept around it. A section
    // with no pieces, such as an empty format, prints the number alone.
    if (general || pieces.empty()) {
        std::u16string number = number_text(signed_section ? x : std::fabs(x));
        for (const Piece& p : pieces)
            out += p.literal ? p.text : number;
        if (pieces.empty()) out = number;
        return kOk;
    }
    // Date codes take precedence, so a section mixing date codes and placeholders is read as a
    // date.
    if (date) return format_date(x, pieces, out);
    return format_plain(x, pieces, signed_section, out);
}
