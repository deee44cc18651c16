// Code-page conversions over glibc iconv: Windows code pages (936/GBK, 1252, 437, ...) to and from
// UTF-16 and UTF-8, and ANSI to OEM. A character the target code page lacks becomes "?", and so
// does a byte sequence the source code page does not define.
#pragma once

#include <string>
#include <string_view>

namespace CodePage {

// True when iconv knows the code page on this system.
bool is_supported(int code_page);

// Bytes of the code page to UTF-16; an unknown code page is read as Windows-1252.
std::u16string to_utf16(std::string_view bytes, int code_page);
// UTF-16 to bytes of the code page; an unknown code page is written as Windows-1252.
std::string from_utf16(std::u16string_view text, int code_page);
// The same into `out`, whose buffer is used again: for loops over many texts.
void from_utf16(std::u16string_view text, int code_page, std::string& out);

std::u16string utf8_to_utf16(std::string_view utf8);
std::string utf16_to_utf8(std::u16string_view text);

// Between a code page and UTF-8, for printing and for file names.
std::string to_utf8(std::string_view bytes, int code_page);
std::string from_utf8(std::string_view utf8, int code_page);

// True when the byte starts a two-byte character of the code page (932, 936, 949, 950, 54936);
// false for every byte of the other code pages.
bool is_lead_byte(unsigned char byte, int code_page);

// ANSI-to-OEM and back with the code pages of the regional settings; identity when they are equal.
std::string ansi_to_oem(std::string_view bytes);
std::string oem_to_ansi(std::string_view bytes);

}  // namespace CodePage
