#include "platform/variant_text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "platform/code_page.h"
#include "platform/date_time.h"
#include "platform/number_text.h"
#include "platform/regional_settings.h"

namespace {

// Significant digits of the general form; singles keep the precision they have.
constexpr int kDoubleDigits = 15;
constexpr int kSingleDigits = 7;
// Exponents from kLowestFixed to kDoubleDigits - 1 are written without an exponent.
constexpr int kLowestFixed = -4;
constexpr double kFifteenDigitLimit = 1e15;

// The platform's date range, 1 January 100 to 31 December 9999, as the open interval between the
// day before and the day after it (negative numbers carry their time of day away from zero).
constexpr double kDayBeforeFirst = -657435.0;
constexpr double kDayAfterLast = 2958466.0;

// Bytes below 0x80 (and a regional separator byte) as code units, in one step.
void append_ascii(std::u16string& out, std::string_view s) {
    const std::size_t at = out.size();
    out.resize(at + s.size());
    for (std::size_t i = 0; i < s.size(); ++i)
        out[at + i] = static_cast<char16_t>(static_cast<unsigned char>(s[i]));
}

// The regional patterns hold ANSI text; their literal parts may lie outside ASCII.
void append_ansi(std::u16string& out, std::string_view s) {
    for (char c : s) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            out += CodePage::to_utf16(s, regional_settings().ansi_code_page);
            return;
        }
    }
    append_ascii(out, s);
}

// NaN, the infinities and zero, which have texts of their own; false for any other number.
bool append_special(std::u16string& out, double v) {
    if (std::isnan(v)) {
        out += u"NAN";
    } else if (std::isinf(v)) {
        out += v < 0 ? u"-INF" : u"INF";
    } else if (v == 0) {
        out += u'0';
    } else {
        return false;
    }
    return true;
}

// Whole numbers below 10^15 are their own digits, without an exponent or rounding; false for any
// other number.
bool append_whole(std::u16string& out, double v) {
    if (std::fabs(v) >= kFifteenDigitLimit || v != std::trunc(v)) return false;
    char whole[24];
    auto [end, ec] = std::to_chars(whole, whole + sizeof whole, static_cast<long long>(v));
    if (ec != std::errc()) return false;
    append_ascii(out, std::string_view(whole, static_cast<std::size_t>(end - whole)));
    return true;
}

// A number rounded to its significant digits: the sign, the digits without the point or trailing
// zeros, and the decimal exponent of the first digit.
struct Rounded {
    bool negative = false;
    char digits[24];
    std::size_t count = 0;
    int exponent = 0;
    std::string_view mantissa() const { return {digits, count}; }
};

// Rounded to the significant digits first, so that 999999999999999.9 becomes 1E15. The shortest
// text that reads back as v is that rounding whenever it has no more digits than asked for and v
// is a normal double (its rounding error is then below half a unit of the last digit asked for);
// it is much cheaper to make. False only if the number cannot be written, which this buffer size
// rules out.
bool round_to_digits(double v, int digits, Rounded& r) {
    char buf[48];
    std::to_chars_result made{};
    if (digits == kDoubleDigits && std::fabs(v) >= std::numeric_limits<double>::min()) {
        made = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
        const std::string_view shortest(buf, static_cast<std::size_t>(made.ptr - buf));
        const std::size_t e = shortest.find('e');
        const std::size_t signs = (shortest.front() == '-' ? 1 : 0) + (e > 2 ? 1 : 0);
        if (made.ec != std::errc() || e == std::string_view::npos ||
            e - signs > static_cast<std::size_t>(digits))
            made.ec = std::errc::value_too_large;
    } else {
        made.ec = std::errc::value_too_large;
    }
    if (made.ec != std::errc()) {
        made = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, digits - 1);
        if (made.ec != std::errc()) return false;
    }
    std::string_view s(buf, static_cast<std::size_t>(made.ptr - buf));
    r.negative = s.front() == '-';
    if (r.negative) s.remove_prefix(1);
    const std::size_t e_pos = s.find('e');
    std::string_view exp_text = s.substr(e_pos + 1);
    if (exp_text.front() == '+') exp_text.remove_prefix(1);
    r.exponent = 0;
    std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), r.exponent);
    r.count = 0;
    for (char c : s.substr(0, e_pos))
        if (c != '.' && r.count < sizeof r.digits) r.digits[r.count++] = c;
    while (r.count > 1 && r.digits[r.count - 1] == '0')
        --r.count;
    return true;
}

// The text is made in bytes (the separator is one byte of the regional settings) and appended at
// once: without an exponent for exponents kLowestFixed to kDoubleDigits - 1, else as "1.5E-7".
void append_rounded(std::u16string& out, const Rounded& r) {
    const char separator = regional_settings().decimal_separator;
    const std::string_view mantissa = r.mantissa();
    const int count = static_cast<int>(mantissa.size());
    const int exponent = r.exponent;
    char text[48];
    std::size_t len = 0;
    if (r.negative) text[len++] = '-';
    if (exponent >= kLowestFixed && exponent < kDoubleDigits) {
        if (exponent >= 0) {
            for (int i = 0; i <= exponent; ++i)
                text[len++] = i < count ? mantissa[static_cast<std::size_t>(i)] : '0';
            if (count > exponent + 1) {
                text[len++] = separator;
                for (int i = exponent + 1; i < count; ++i)
                    text[len++] = mantissa[static_cast<std::size_t>(i)];
            }
        } else {
            text[len++] = '0';
            text[len++] = separator;
            for (int i = 0; i < -exponent - 1; ++i)
                text[len++] = '0';
            for (char c : mantissa)
                text[len++] = c;
        }
        append_ascii(out, std::string_view(text, len));
        return;
    }
    text[len++] = mantissa[0];
    if (count > 1) {
        text[len++] = separator;
        for (int i = 1; i < count; ++i)
            text[len++] = mantissa[static_cast<std::size_t>(i)];
    }
    text[len++] = 'E';
    if (exponent < 0) text[len++] = '-';
    auto [end, ec] = std::to_chars(text + len, text + sizeof text, std::abs(exponent));
    (void)ec;  // three digits at most
    len = static_cast<std::size_t>(end - text);
    append_ascii(out, std::string_view(text, len));
}

// The general number form with `digits` significant digits.
void append_general(std::u16string& out, double v, int digits) {
    if (append_special(out, v)) return;
    if (digits == kDoubleDigits && append_whole(out, v)) return;
    Rounded rounded;
    if (round_to_digits(v, digits, rounded)) append_rounded(out, rounded);
}

void append_date_time(std::u16string& out, double serial) {
    if (!(serial > kDayBeforeFirst && serial < kDayAfterLast)) return;  // NaN fails too
    // Rounded to the second. The time of day of a negative number counts forwards from its day,
    // so rounding up to the next midnight gives the next calendar day in either direction.
    const double day = std::trunc(serial);
    const double seconds = std::round(std::fabs(serial - day) * 86400.0);
    double rounded = day + 1.0;
    if (seconds < 86400.0) rounded = day + (serial < 0 ? -seconds : seconds) / 86400.0;
    if (rounded >= kDayAfterLast || rounded <= kDayBeforeFirst) return;
    const RegionalSettings& settings = regional_settings();
    append_ansi(out, format_date(settings.short_date_format, date_part(rounded)));
    const TimeOfDay time = time_part(rounded);
    if (time.hour != 0 || time.minute != 0 || time.second != 0) {
        out += u' ';
        append_ansi(out, format_time(settings.long_time_format, time));
    }
}

}  // namespace

void append_variant_text(std::u16string& out, const Variant& v) {
    switch (v.kind()) {
        case Variant::Kind::Int16:
        case Variant::Kind::Int32:
        case Variant::Kind::Int64:
        case Variant::Kind::Double:
        case Variant::Kind::Currency:
            append_general(out, v.to_double(), kDoubleDigits);
            return;
        case Variant::Kind::Single:
            append_general(out, v.to_double(), kSingleDigits);
            return;
        case Variant::Kind::DateTime:
            append_date_time(out, v.to_double());
            return;
        case Variant::Kind::String:
            out += v.string();
            return;
        case Variant::Kind::Boolean:
            out += v.boolean() ? u"True" : u"False";
            return;
        case Variant::Kind::Empty:
        case Variant::Kind::Null:
        case Variant::Kind::Error:
        case Variant::Kind::Array:
            return;
    }
}

std::u16string VariantText(const Variant& v) {
    std::u16string out;
    append_variant_text(out, v);
    return out;
}

std::u16string number_text(double v) {
    std::u16string out;
    append_general(out, v, kDoubleDigits);
    return out;
}

std::u16string date_time_text(double serial) {
    std::u16string out;
    append_date_time(out, serial);
    return out;
}

bool IsNumber(std::string_view ansi_text) {
    // A plain number of at most 15 digits without an exponent reads whatever its digits; only
    // other texts need the conversion, whose range decides for long numbers and exponents.
    std::size_t b = 0;
    std::size_t e = ansi_text.size();
    while (b < e && ansi_text[b] == ' ')
        ++b;
    while (e > b && ansi_text[e - 1] == ' ')
        --e;
    if (b < e && (ansi_text[b] == '+' || ansi_text[b] == '-')) ++b;
    const char separator = regional_settings().decimal_separator;
    int digits = 0;
    bool seen_separator = false;
    std::size_t i = b;
    for (; i < e; ++i) {
        const char c = ansi_text[i];
        if (c >= '0' && c <= '9') {
            ++digits;
        } else if (c == separator && !seen_separator) {
            seen_separator = true;
        } else {
            break;
        }
    }
    if (i == e && digits >= 1 && digits <= kDoubleDigits) return true;
    return parse_number(ansi_text).has_value();
}

bool IsNumber(std::u16string_view text) {
    return parse_number(text).has_value();
}
