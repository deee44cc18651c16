// The defined names table: lookup by text in any letter case, a sheet's names before the
// workbook's, the first of two equal names, and a renamed name found under its new text only.
#include <gtest/gtest.h>

#include "workbook/defined_names.h"

namespace {

int add(TXLSNames& names, std::u16string name, int sheet_id = -1) {
    TXLSDefinedName defined;
    defined.Name = std::move(name);
    defined.SheetId = sheet_id;
    return names.Add(std::move(defined));
}

}  // namespace

TEST(DefinedNames, FoundInAnyLetterCaseSheetNamesFirst) {
    TXLSNames names;
    const int rate = add(names, u"Rate");
    const int local = add(names, u"RATE", 7);
    const int again = add(names, u"rate");  // the same text again: the first stays found
    add(names, u"Größe");
    struct Case {
        std::u16string_view text;
        int sheet_id;
        int number;
    };
    const Case cases[] = {
        {u"rAtE", -1, rate}, {u"rate", 7, local}, {u"Rate", 3, rate}, {u"GRÖSSE", -1, 0},
        {u"GRÖßE", -1, 4},   {u"Rat", -1, 0},     {u"Rates", -1, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(names.Find(c.text, c.sheet_id), c.number) << c.sheet_id;
    EXPECT_EQ(names.FindInScope(u"rate", 3), 0);
    EXPECT_EQ(names.FindInScope(u"rate", 7), local);
    EXPECT_NE(again, rate);
}

TEST(DefinedNames, RenamedNamesAreFoundUnderTheirNewText) {
    TXLSNames names;
    const int first = add(names, u"Old");
    const int second = add(names, u"OLD");
    names.Rename(first, u"New");
    EXPECT_EQ(names.Find(u"new", -1), first);
    EXPECT_EQ(names.Find(u"old", -1), second);  // the other name of that text now
    names.Rename(second, u"NEW");
    EXPECT_EQ(names.Find(u"New", -1), first);  // still the first added
    EXPECT_EQ(names.Find(u"Old", -1), 0);
    names.Rename(99, u"Nothing");
    EXPECT_EQ(names.Item(first)->Name, u"New");
}
