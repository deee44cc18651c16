/*
 * Walks the text once, appending each character to the section the last &L, &C or &R chose.
 */
#include "workbook/header_sections.h"

void split_header_sections(std::u16string_view text, std::u16string& left, std::u16string& center,
                           std::u16string& right) {
    left.clear();
    center.clear();
    right.clear();
    std::u16string* section = &center;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'&' && i + 1 < text.size()) {
            const char16_t code = text[i + 1];
            if (code == u'L' || code == u'C' || code == u'R') {
                section = code == u'L' ? &left : code == u'C' ? &center : &right;
                ++i;
                continue;
            }
            // The pair is copied whole and skipped, so in "&&L" the L stays text.
            if (code == u'&') {
                *section += u"&&";
                ++i;
                continue;
            }
        }
        // A lone trailing "&" and other codes such as "&P" are copied as they stand.
        section->push_back(text[i]);
    }
}
