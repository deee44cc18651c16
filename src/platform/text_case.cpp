/*
 * Upper-cases ANSI text through UTF-16: each unit is mapped with the C.UTF-8 locale's case tables
 * and kept only if the code page can hold the capital. Pure ASCII skips the conversion, and text
 * that does not round-trip through the code page only has its ASCII letters outside double-byte
 * characters changed. Without that locale, non-ASCII units stay unchanged.
 */
#include "platform/text_case.h"

#include <locale.h>
#include <wctype.h>

#include "platform/code_page.h"

namespace {

bool is_ascii(std::string_view bytes) {
    for (char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

char ascii_upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

using CodePage::is_lead_byte;

// For text the code page cannot round-trip: only single-byte ASCII letters change.
std::string upper_single_bytes(std::string_view bytes, int code_page) {
    std::string out(bytes);
    for (std::size_t i = 0; i < out.size(); ++i) {
        // A lead byte and its trail byte are skipped together, so a trail byte in a-z stays
        // lower-case.
        if (is_lead_byte(static_cast<unsigned char>(out[i]), code_page)) {
            ++i;
            continue;
        }
        out[i] = ascii_upper(out[i]);
    }
    return out;
}

locale_t unicode_locale() {
    // Made once on first use and kept for the process; null when the system lacks C.UTF-8.
    static const locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    return loc;
}

char16_t unicode_upper(char16_t c) {
    if (c < 0x80) return static_cast<char16_t>(ascii_upper(static_cast<char>(c)));
    if (c >= 0xD800 && c <= 0xDFFF) return c;
    locale_t loc = unicode_locale();
    if (loc == static_cast<locale_t>(nullptr)) return c;
    wint_t up = towupper_l(static_cast<wint_t>(c), loc);
    // A mapping beyond one UTF-16 unit cannot be stored in a char16_t, so the unit stays.
    return up <= 0xFFFF ? static_cast<char16_t>(up) : c;
}

char16_t unicode_lower(char16_t c) {
    if (c < 0x80) return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
    if (c >= 0xD800 && c <= 0xDFFF) return c;
    locale_t loc = unicode_locale();
    if (loc == static_cast<locale_t>(nullptr)) return c;
    wint_t low = towlower_l(static_cast<wint_t>(c), loc);
    return low <= 0xFFFF ? static_cast<char16_t>(low) : c;
}

bool code_page_has(char16_t c, int code_page) {
    std::u16string one(1, c);
    std::string bytes = CodePage::from_utf16(one, code_page);
    // The code page holds c only when its bytes convert back to exactly c.
    return CodePage::to_utf16(bytes, code_page) == one;
}

}  // namespace

std::string_view ansi_prefix(std::string_view bytes, std::size_t max_bytes, int code_page) {
    if (bytes.size() <= max_bytes) return bytes;
    std::size_t end = 0;
    while (end < max_bytes) {
        // Example: with a limit of 3 over "a" and two double-byte characters, end goes 0, 1, 3;
        // the next step would reach 5, beyond 3, so three bytes are kept.
        const std::size_t width =
            is_lead_byte(static_cast<unsigned char>(bytes[end]), code_page) ? 2 : 1;
        if (end + width > max_bytes) break;
        end += width;
    }
    return bytes.substr(0, end);
}

std::string ansi_upper(std::string_view bytes, int code_page) {
    if (is_ascii(bytes)) {
        std::string out(bytes);
        for (char& c : out)
            c = ascii_upper(c);
        return out;
    }
    std::u16string text = CodePage::to_utf16(bytes, code_page);
    // Bytes that do not survive the round trip would be rewritten by converting back, so only
    // their ASCII letters change.
    if (CodePage::from_utf16(text, code_page) != bytes) return upper_single_bytes(bytes, code_page);
    for (char16_t& c : text) {
        char16_t up = unicode_upper(c);
        if (up != c && code_page_has(up, code_page)) c = up;
    }
    return CodePage::from_utf16(text, code_page);
}

bool ansi_equal_ignore_case(std::string_view a, std::string_view b, int code_page) {
    if (is_ascii(a) && is_ascii(b)) return ascii_equal_ignore_case(a, b);
    return ansi_upper(a, code_page) == ansi_upper(b, code_page);
}

char16_t upper_char(char16_t c) {
    return unicode_upper(c);
}

char16_t lower_char(char16_t c) {
    return unicode_lower(c);
}

bool is_letter(char16_t c) {
    if (c < 0x80) return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
    if (c >= 0xD800 && c <= 0xDFFF) return false;
    locale_t loc = unicode_locale();
    return loc != static_cast<locale_t>(nullptr) && iswalpha_l(static_cast<wint_t>(c), loc);
}

std::u16string upper_text(std::u16string_view text) {
    std::u16string out(text);
    for (char16_t& c : out)
        c = unicode_upper(c);
    return out;
}

std::u16string lower_text(std::u16string_view text) {
    std::u16string out(text);
    for (char16_t& c : out)
        c = unicode_lower(c);
    return out;
}

bool ascii_equal_ignore_case(std::string_view a, std::string_view b) {
    // Upper-casing keeps every byte one byte, so texts of different lengths never match.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (ascii_upper(a[i]) != ascii_upper(b[i])) return false;
    return true;
}
