// The locale's upper-case mapping and case-insensitive comparison for ANSI text (bytes of a
// Windows code page): letters change through their Unicode form, so the trail bytes of
// double-byte characters (GBK trail bytes include a-z) are never touched. The same mapping for
// UTF-16 text, and the letter test.
#pragma once

#include <string>
#include <string_view>

// The longest start of the text that holds whole characters only and is at most `max_bytes` long:
// a double-byte character that would be split at the limit is left out entirely.
std::string_view ansi_prefix(std::string_view bytes, std::size_t max_bytes, int code_page);

// Upper-cases every letter whose capital exists in the code page; other bytes stay as they are.
std::string ansi_upper(std::string_view bytes, int code_page);
// True when both texts are equal once their ASCII letters are upper-cased, every other byte as it
// is: for keywords and markers of formats, which are ASCII.
bool ascii_equal_ignore_case(std::string_view a, std::string_view b);
// True when both texts are equal after upper-casing.
bool ansi_equal_ignore_case(std::string_view a, std::string_view b, int code_page);

// The Unicode case mapping of one UTF-16 code unit; surrogates and characters without a case
// stay as they are.
char16_t upper_char(char16_t c);
char16_t lower_char(char16_t c);
// True for a letter of any script (Chinese characters included).
bool is_letter(char16_t c);
// UTF-16 text with every letter upper-cased (lower-cased).
std::u16string upper_text(std::u16string_view text);
std::u16string lower_text(std::u16string_view text);
