// Display texts of cells, as the sheet view shows them.
#include "workbook/sheet_cell_text.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <exception>
#include <vector>

#include "platform/date_time.h"
#include "platform/variant.h"
#include "platform/variant_text.h"
#include "workbook/cell_formats.h"
#include "workbook/cell_value.h"
#include "workbook/number_format_text.h"
#include "workbook/number_formats.h"
#include "workbook/workbook.h"
#include "workbook/worksheet.h"

namespace {

// The kinds of format code a date-time format is split into; tokenize builds them and
// format_date_time writes each from the computed date parts.
enum class Code { literal, year, month, minute, day, hour, second, fraction, am_pm, elapsed };

struct Token {
    Code code = Code::literal;
    // For date and time codes, the run length as written (yyyy gives 4), with e always 4. For
    // fraction it is the digits kept (at most 3), and for am_pm it is 5 or 3.
    int width = 0;
    std::u16string text;  // literal text; for am_pm the code as written; for elapsed "h"/"m"/"s"
};

// Lowering is ASCII-only and other characters pass unchanged, which is enough because every code
// compared against is ASCII.
char16_t lower(char16_t c) {
    return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
}

// Callers pass at below text.size(); the subtraction is unsigned, so that precondition keeps the
// length test meaningful.
bool starts_with_ci(std::u16string_view text, std::size_t at, std::u16string_view prefix) {
    if (text.size() - at < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (lower(text[at + i]) != lower(prefix[i])) return false;
    return true;
}

// Consecutive literal pieces, such as an escaped character followed by a quoted text, end up in
// one token.
void add_literal(std::vector<Token>& tokens, std::u16string_view text) {
    if (!tokens.empty() && tokens.back().code == Code::literal)
        tokens.back().text.append(text);
    else
        tokens.push_back({Code::literal, 0, std::u16string(text)});
}

// The tokens of the format's first section.
std::vector<Token> tokenize(std::u16string_view f) {
    std::vector<Token> tokens;
    std::size_t i = 0;
    while (i < f.size()) {
        const char16_t c = f[i];
        const char16_t lc = lower(c);
        // Only the first section is read: for "yyyy;@" the tokens stop at the semicolon.
        if (c == u';') break;
        // A general number section has no date to write.
        if (lc == u'g' && starts_with_ci(f, i, u"general")) return {};
        // Quoted text becomes a literal without its quotes. An unclosed quote runs to the end of
        // the format, and i then steps past the end, which ends the loop.
        if (c == u'"') {
            const std::size_t end = f.find(u'"', i + 1);
            const std::size_t stop = end == std::u16string_view::npos ? f.size() : end;
            add_literal(tokens, f.substr(i + 1, stop - i - 1));
            i = stop + 1;
        } else if (c == u'\\' || c == u'_' || c == u'*') {
            // A backslash keeps the next character and _ becomes one space. A * drops both itself
            // and the next character. A lone trailing sign adds nothing.
            if (i + 1 < f.size()) {
                if (c == u'\\') add_literal(tokens, f.substr(i + 1, 1));
                if (c == u'_') add_literal(tokens, u" ");
            }
            i += 2;
        } else if (c == u'[') {
            const std::size_t end = f.find(u']', i + 1);
            const std::size_t stop = end == std::u16string_view::npos ? f.size() : end;
            const std::u16string_view inside = f.substr(i + 1, stop - i - 1);
            const char16_t first = inside.empty() ? u'\0' : lower(inside[0]);
            bool repeated = !inside.empty();
            for (char16_t x : inside)
                repeated = repeated && lower(x) == first;
            // A bracket holding one repeated h, m or s is elapsed time, with the run length as its
            // width, so [hh] gives width 2. Other brackets are dropped, except [$...] below.
            if (repeated && (first == u'h' || first == u'm' || first == u's')) {
                tokens.push_back(
                    {Code::elapsed, static_cast<int>(inside.size()), std::u16string(1, first)});
            } else if (first == u'$') {
                // [$text-locale]: the text is shown, the locale is not.
                const std::size_t dash = inside.find(u'-');
                // For "[$abc-x]" the text before the dash, "abc", is kept; without a dash,
                // everything after the $ is kept.
                add_literal(tokens,
                            inside.substr(1, dash == std::u16string_view::npos ? inside.size() - 1
                                                                               : dash - 1));
            }
            i = stop + 1;
        } else if (lc == u'y' || lc == u'm' || lc == u'd' || lc == u'h' || lc == u's' ||
                   lc == u'e') {
            // A run of one letter makes one token: "yyyy" is a year of width 4 and "mmm" a month
            // of width 3. An e falls through to year and gets width 4 whatever its run.
            std::size_t run = 1;
            while (i + run < f.size() && lower(f[i + run]) == lc)
                ++run;
            Code code = Code::year;
            if (lc == u'm') code = Code::month;
            if (lc == u'd') code = Code::day;
            if (lc == u'h') code = Code::hour;
            if (lc == u's') code = Code::second;
            tokens.push_back({code, lc == u'e' ? 4 : static_cast<int>(run), {}});
            i += run;
        } else if (lc == u'a' && starts_with_ci(f, i, u"am/pm")) {
            // The written form is kept so that A/P can echo its case; AM/PM is later written in
            // capitals whatever its case.
            tokens.push_back({Code::am_pm, 5, std::u16string(f.substr(i, 5))});
            i += 5;
        } else if (lc == u'a' && starts_with_ci(f, i, u"a/p")) {
            tokens.push_back({Code::am_pm, 3, std::u16string(f.substr(i, 3))});
            i += 3;
        } else if (c == u'.' && i + 1 < f.size() && f[i + 1] == u'0' && !tokens.empty() &&
                   (tokens.back().code == Code::second ||
                    (tokens.back().code == Code::elapsed && tokens.back().text == u"s"))) {
            std::size_t run = 0;
            while (i + 1 + run < f.size() && f[i + 1 + run] == u'0')
                ++run;
            tokens.push_back({Code::fraction, static_cast<int>(std::min<std::size_t>(run, 3)), {}});
            i += 1 + run;
        } else {
            add_literal(tokens, f.substr(i, 1));
            ++i;
        }
    }
    // m is minutes right after hours or right before seconds (literals between do not count).
    for (std::size_t k = 0; k < tokens.size(); ++k) {
        // Runs of three or more m always stay months. In "h:mm" the previous non-literal is an
        // hour, so mm becomes minutes; in "mm/dd" neither neighbour qualifies, so it stays a
        // month.
        if (tokens[k].code != Code::month || tokens[k].width > 2) continue;
        bool after_hour = false;
        // p-- > 0 walks from k-1 down to 0 without the unsigned index wrapping.
        for (std::size_t p = k; p-- > 0;) {
            if (tokens[p].code == Code::literal) continue;
            after_hour = tokens[p].code == Code::hour ||
                         (tokens[p].code == Code::elapsed && tokens[p].text == u"h");
            break;
        }
        bool before_second = false;
        for (std::size_t n = k + 1; n < tokens.size(); ++n) {
            if (tokens[n].code == Code::literal) continue;
            before_second = tokens[n].code == Code::second ||
                            (tokens[n].code == Code::elapsed && tokens[n].text == u"s");
            break;
        }
        if (after_hour || before_second) tokens[k].code = Code::minute;
    }
    return tokens;
}

std::u16string ascii(const std::string& text) {
    return std::u16string(text.begin(), text.end());
}

// Pads with leading zeros up to width and keeps longer numbers whole: padded(7, 2) is "07", while
// padded(2024, 2) stays "2024".
std::u16string padded(std::int64_t value, int width) {
    std::string digits = std::to_string(value);
    if (static_cast<int>(digits.size()) < width)
        digits.insert(0, static_cast<std::size_t>(width) - digits.size(), '0');
    return ascii(digits);
}

constexpr std::array<const char*, 12> kMonthNames = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};
constexpr std::array<const char*, 7> kDayNames = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                  "Thursday", "Friday", "Saturday"};

// Maps the code an error value carries to its spreadsheet text; any other code gives "#ERROR!".
std::u16string error_text(std::int64_t code) {
    switch (code) {
        case 0x00:
            return u"#NULL!";
        case 0x07:
            return u"#DIV/0!";
        case 0x0F:
            return u"#VALUE!";
        case 0x17:
            return u"#REF!";
        case 0x1D:
            return u"#NAME?";
        case 0x24:
            return u"#NUM!";
        case 0x2A:
            return u"#N/A";
        default:
            return u"#ERROR!";
    }
}

// The number format of the cell's XF.
std::u16string format_of(IXLSWorksheet& sheet, int row, int col) {
    // The cell's XF selects a number format index, and the workbook's number format table supplies
    // that format's text.
    TXLSStyleXFs& styles = sheet.Workbook().Styles();
    return styles.NumFormats().FormatText(styles.NumFormatOf(sheet.GetCellXF(row, col)));
}

}  // namespace

std::u16string format_date_time(std::u16string_view format, double serial) {
    const std::vector<Token> tokens = tokenize(format);
    int fraction_digits = 0;
    bool has_code = false;
    bool twelve_hours = false;
    // One pass finds the finest fraction width, whether an AM/PM code switches hours to 12-hour
    // form, and whether the format holds any code at all.
    for (const Token& t : tokens) {
        if (t.code == Code::fraction) fraction_digits = std::max(fraction_digits, t.width);
        if (t.code == Code::am_pm) twelve_hours = true;
        if (t.code != Code::literal) has_code = true;
    }
    // A format of literals only, a general section (no tokens), or a negative or non-finite serial
    // gives the empty text, so the caller falls back to another display.
    if (!has_code || !std::isfinite(serial) || serial < 0) return {};

    // Round to the finest unit shown, carrying into the date.
    std::int64_t unit_ms = 1000;
    // The unit is 1000 ms without a fraction, or 100, 10 or 1 ms for one to three digits. With
    // "hh:mm:ss", serial 0.99999999 is 86399999.136 ms, which rounds to 86400 units; that carries
    // into day 1 and shows 00:00:00 instead of a sixtieth second.
    for (int k = 0; k < fraction_digits; ++k)
        unit_ms /= 10;
    constexpr double kMsPerDay = 86400000.0;
    const double units = std::round(serial * kMsPerDay / static_cast<double>(unit_ms));
    if (units * static_cast<double>(unit_ms) > kMsPerDay * 2958466.0) return {};  // past 9999
    const auto total_ms = static_cast<std::int64_t>(units) * unit_ms;
    const std::int64_t days = total_ms / 86400000;
    const std::int64_t ms_of_day = total_ms % 86400000;
    const CivilDate date = civil_from_days(days);
    if (date.year < 100 || date.year > 9999) return {};
    // Splits the milliseconds of the day: 45296789 ms gives hour 12, minute 34, second 56 and
    // millis 789.
    const std::int64_t hour = ms_of_day / 3600000;
    const std::int64_t minute = ms_of_day / 60000 % 60;
    const std::int64_t second = ms_of_day / 1000 % 60;
    const std::int64_t millis = ms_of_day % 1000;
    // Day 0 gives index 6, "Saturday" in kDayNames, and each later day moves one name on; days is
    // never negative here.
    const int weekday = static_cast<int>((days % 7 + 6) % 7);

    std::u16string out;
    for (const Token& t : tokens) {
        switch (t.code) {
            case Code::literal:
                out += t.text;
                break;
            case Code::year:
                // One or two y write the last two digits padded ("05" for 2005); three or more
                // write the full year.
                out += t.width <= 2 ? padded(date.year % 100, 2) : padded(date.year, 4);
                break;
            case Code::month: {
                const std::string name = kMonthNames[static_cast<std::size_t>(date.month - 1)];
                // m writes the bare number, mm pads it to two digits, mmm writes the short name,
                // mmmm the full name, and five or more write only the first letter.
                if (t.width <= 2)
                    out += padded(date.month, t.width);
                else if (t.width == 3)
                    out += ascii(name.substr(0, 3));
                else if (t.width == 4)
                    out += ascii(name);
                else
                    out += ascii(name.substr(0, 1));
                break;
            }
            case Code::minute:
                // The width is capped at 2, so a longer run still writes two digits.
                out += padded(minute, std::min(t.width, 2));
                break;
            case Code::day: {
                const std::string name = kDayNames[static_cast<std::size_t>(weekday)];
                // d and dd write the day of the month, ddd the short weekday name, and dddd or
                // longer the full name.
                if (t.width <= 2)
                    out += padded(date.day, t.width);
                else if (t.width == 3)
                    out += ascii(name.substr(0, 3));
                else
                    out += ascii(name);
                break;
            }
            case Code::hour: {
                std::int64_t h = hour;
                // In 12-hour form, hours 0 and 12 both show as 12, and 13 shows as 1.
                if (twelve_hours) h = hour % 12 == 0 ? 12 : hour % 12;
                out += padded(h, std::min(t.width, 2));
                break;
            }
            case Code::second:
                out += padded(second, std::min(t.width, 2));
                break;
            case Code::fraction:
                out += u'.';
                // The digits are cut, not rounded again, because rounding already happened to the
                // unit: with width 2, 789 ms became 790 above and is written as "79".
                out += padded(millis, 3).substr(0, static_cast<std::size_t>(t.width));
                break;
            case Code::am_pm: {
                const bool pm = hour >= 12;
                // The 5-wide AM/PM always writes capitals. The 3-wide A/P takes its letter from
                // the written code, t.text[0] for A and t.text[2] for P.
                if (t.width == 5) {
                    out += pm ? u"PM" : u"AM";
                } else {
                    // A/P keeps the case it was written in.
                    out += pm ? t.text[2] : t.text[0];
                }
                break;
            }
            case Code::elapsed: {
                // Elapsed time counts the whole serial, date part included: serial 1.5 with [h]
                // gives 36. The width is not capped, so [hhh] pads to three digits.
                std::int64_t value = total_ms / 1000;
                if (t.text == u"h") value = total_ms / 3600000;
                if (t.text == u"m") value = total_ms / 60000;
                out += padded(value, t.width);
                break;
            }
        }
    }
    return out;
}

CellDisplay cell_display(IXLSWorksheet& sheet, int row, int col) {
    // Any std::exception thrown while reading or formatting the cell gives the empty display.
    try {
        const Variant value = cell_value(sheet, row, col);
        switch (value.kind()) {
            case Variant::Kind::Empty:
            case Variant::Kind::Null:
            // An array has no single cell text, so it shows nothing, like an empty cell.
            case Variant::Kind::Array:
                return {};
            case Variant::Kind::String:
                return {value.string(), CellAlign::left};
            case Variant::Kind::Boolean:
                return {value.boolean() ? u"TRUE" : u"FALSE", CellAlign::center};
            case Variant::Kind::Error:
                return {error_text(value.integer()), CellAlign::center};
            case Variant::Kind::DateTime: {
                // A date tries the cell's own format first, then the variant's text, then a
                // general number, each only when the one before gave an empty text.
                std::u16string text =
                    format_date_time(format_of(sheet, row, col), value.to_double());
                if (text.empty()) text = VariantText(value);
                if (text.empty()) text = number_text(value.to_double());
                return {std::move(text), CellAlign::right};
            }
            default:
                // Every other kind is treated as a number: the number format applies when
                // format_number yields a text, and the variant's own text is shown otherwise.
                if (auto text = format_number(format_of(sheet, row, col), value.to_double()))
                    return {std::move(*text), CellAlign::right};
                return {VariantText(value), CellAlign::right};
        }
    } catch (const std::exception&) {
        return {};
    }
}
