/*
 * Checks that split_header_sections cuts a header or footer text at the &L, &C and &R codes. Each
 * of the three outputs is overwritten, even when its part is empty.
 */
#include "workbook/header_sections.h"

#include <gtest/gtest.h>

// Text before any code goes to the center. "&&" is a literal ampersand, so "&&L" holds no code,
// and a trailing & stays as text.
TEST(HeaderSections, SplitAtTheSectionCodes) {
    struct Case {
        std::u16string text, left, center, right;
    };
    const Case cases[] = {
        {u"&LPage &P&CTitle&RDate", u"Page &P", u"Title", u"Date"},
        {u"No codes", u"", u"No codes", u""},
        {u"Before&Rright&Lleft", u"left", u"Before", u"right"},
        {u"Tom &&&RJerry", u"", u"Tom &&", u"Jerry"},  // "&&" is text; the code after it counts
        {u"&&Lnot a code", u"", u"&&Lnot a code", u""},
        {u"ends with &", u"", u"ends with &", u""},
        {u"", u"", u"", u""},
    };
    for (const Case& c : cases) {
        std::u16string left = u"old", center = u"old", right = u"old";
        split_header_sections(c.text, left, center, right);
        EXPECT_EQ(left, c.left);
        EXPECT_EQ(center, c.center);
        EXPECT_EQ(right, c.right);
    }
}
