// The text of a page header or footer as the file formats store it: one string whose section
// codes &L, &C and &R start the left, centre and right parts.
#pragma once

#include <string>
#include <string_view>

// Splits `text` at its section codes; text before the first code belongs to the centre. "&&" is
// an ampersand (kept as written), so a code after it is text.
void split_header_sections(std::u16string_view text, std::u16string& left, std::u16string& center,
                           std::u16string& right);
