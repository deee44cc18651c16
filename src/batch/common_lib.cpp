/*
 * Text helpers for the batch converter: trimming, Y/N flags, replacing, splitting, integer
 * parsing, elapsed-time text and conversion of ANSI messages to UTF-8. SplitText and message_text
 * read the ANSI code page from the regional settings on each call. IsYes builds on trim_text, and
 * IsInteger builds on to_integer.
 */
#include "batch/common_lib.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "platform/code_page.h"
#include "platform/regional_settings.h"

namespace {

// Every byte up to and including the space counts as blank, so tabs, line breaks and other control
// characters are trimmed too; bytes of 0x80 and above never are.
bool is_blank(char c) {
    return static_cast<unsigned char>(c) <= ' ';
}

// Gives the value of a hexadecimal digit in either case, or -1. to_integer also uses it for
// decimal digits and rejects any value at or above the base.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Widens each byte to one UTF-16 unit, which suits the ASCII digits and dots that ElapsedText
// passes in.
std::u16string ascii_to_utf16(std::string_view text) {
    return std::u16string(text.begin(), text.end());
}

}  // namespace

std::string BoolToYesNo(bool value) {
    return value ? "Y" : "N";
}

bool IsYes(std::string_view text) {
    const std::string_view t = trim_text(text);
    return t == "Y" || t == "y";
}

bool IsInteger(std::string_view text) {
    return to_integer(text).has_value();
}

std::string ReplaceAll(std::string_view text, std::string_view old_text,
                       std::string_view new_text) {
    if (old_text.empty()) return std::string(text);
    std::string out;
    out.reserve(text.size());
    std::size_t from = 0;
    // The search resumes in the input after the matched text, so inserted text is never searched
    // again: replacing ' with '' turns "a'b" into "a''b".
    for (std::size_t at = text.find(old_text); at != std::string_view::npos;
         at = text.find(old_text, from)) {
        out.append(text.substr(from, at - from)).append(new_text);
        from = at + old_text.size();
    }
    out.append(text.substr(from));
    return out;
}

std::vector<std::string> SplitText(std::string_view text, char delimiter) {
    const int code_page = regional_settings().ansi_code_page;
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A lead byte and the byte after it are stepped over together. A lead byte in the last
        // position takes i past the end, which ends the loop.
        if (CodePage::is_lead_byte(static_cast<unsigned char>(text[i]), code_page)) {
            ++i;  // the trail byte belongs to the character
        } else if (text[i] == delimiter) {
            pieces.emplace_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    // The last piece is always added, so an empty text gives one empty piece, and "a," gives "a"
    // and "".
    pieces.emplace_back(text.substr(std::min(start, text.size())));
    return pieces;
}

std::u16string ElapsedText(double end_time, double start_time) {
    // Whole milliseconds first, then days, hours, minutes and seconds in integers: taken apart
    // in floating point, half a second could show as 0.499.
    constexpr std::int64_t kSecond = 1000;
    constexpr std::int64_t kMinute = 60 * kSecond;
    constexpr std::int64_t kHour = 60 * kMinute;
    constexpr std::int64_t kDay = 24 * kHour;
    // Day fractions become rounded microseconds, then truncated milliseconds: 1.5 seconds apart
    // gives 1500 ms, shown as "1.500 秒". A negative, infinite or NaN span gives 0.
    const double microseconds = std::round((end_time - start_time) * kDay * 1000.0);
    std::int64_t ms = std::isfinite(microseconds) && microseconds > 0
                          ? static_cast<std::int64_t>(microseconds) / 1000
                          : 0;
    std::u16string text;
    // Takes whole units off ms, largest first, and writes only counts above zero: 90061.5 seconds
    // gives "1 天 1 小时 1 分 1.500 秒".
    const auto append = [&](std::int64_t unit, std::u16string_view name) {
        const std::int64_t count = ms / unit;
        ms %= unit;
        if (count > 0)
            text += ascii_to_utf16(std::to_string(count)) + u" " + std::u16string(name) + u" ";
    };
    append(kDay, u"天");
    append(kHour, u"小时");
    append(kMinute, u"分");
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%lld.%03lld", static_cast<long long>(ms / kSecond),
                  static_cast<long long>(ms % kSecond));
    return text + ascii_to_utf16(seconds) + u" 秒";
}

std::optional<int> to_integer(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int base = 10;
    // The sign is read before the "$" or "0x" prefix, so "-$10" gives -16.
    if (i < text.size() && text[i] == '$') {
        base = 16;
        ++i;
    } else if (i + 1 < text.size() && text[i] == '0' &&
               (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    if (i == text.size()) return std::nullopt;
    // Decimal numbers up to 2^31 (the negative end), hexadecimal ones up to 32 bits.
    const std::int64_t limit = base == 10 ? (std::int64_t{1} << 31) : (std::int64_t{1} << 32) - 1;
    std::int64_t value = 0;
    for (; i < text.size(); ++i) {
        const int digit = hex_digit(text[i]);
        if (digit < 0 || digit >= base) return std::nullopt;
        value = value * base + digit;
        if (value > limit) return std::nullopt;
    }
    // A hexadecimal value is read as a signed 32-bit pattern before any minus sign applies, so
    // "$FFFFFFFF" gives -1.
    if (base == 16) value = static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
    if (negative) value = -value;
    // Decimal "2147483648" passes the digit limit so that "-2147483648" can be read; without the
    // minus sign it is refused here.
    if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
    return static_cast<int>(value);
}

std::string_view trim_text(std::string_view text) {
    while (!text.empty() && is_blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back()))
        text.remove_suffix(1);
    return text;
}

std::string message_text(std::string_view ansi) {
    return CodePage::to_utf8(ansi, regional_settings().ansi_code_page);
}
