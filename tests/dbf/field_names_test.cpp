// Field names cut to 10 bytes and made unique, in the order the columns come.
#include "dbf/field_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/code_page.h"

namespace {

struct NamesCase {
    const char* what;
    std::vector<std::u16string> wanted;
    std::vector<std::u16string> given;
};

}  // namespace

// Each name is added through a fresh FieldNames for code page 936, and what add returns is
// compared after converting back to UTF-16.
TEST(FieldNames, CutToTenBytesAndMadeUnique) {
    const std::u16string twelve_x(12, u'X');
    // Cuts keep whole two-byte characters: "a一二三四五" is 11 bytes, so it is cut to "a一二三四" at 9
    // bytes. A suffix such as "_2" takes room from the end, so "XXXXXXXX_2" and "XXXXXXX_10" are
    // both 10 bytes.
    const NamesCase cases[] = {
        {"different names stay", {u"姓名", u"数量", u"F3"}, {u"姓名", u"数量", u"F3"}},
        {"cut at ten bytes", {u"ABCDEFGHIJKL", u"一二三四五六"}, {u"ABCDEFGHIJ", u"一二三四五"}},
        {"cut before a character that would be split", {u"a一二三四五"}, {u"a一二三四"}},
        {"alike in ten bytes", {u"应收账款期初", u"应收账款期末"}, {u"应收账款期", u"应收账款_2"}},
        {"the suffix keeps whole characters",
         {u"a一二三四五", u"a一二三四六"},
         {u"a一二三四", u"a一二三_2"}},
        {"letter case", {u"abc", u"ABC", u"Abc"}, {u"abc", u"ABC_2", u"Abc_3"}},
        {"a name like a made one", {u"F3", u"F3", u"F3_2"}, {u"F3", u"F3_2", u"F3_2_2"}},
        {"ten alike",
         std::vector<std::u16string>(11, twelve_x),
         {u"XXXXXXXXXX", u"XXXXXXXX_2", u"XXXXXXXX_3", u"XXXXXXXX_4", u"XXXXXXXX_5", u"XXXXXXXX_6",
          u"XXXXXXXX_7", u"XXXXXXXX_8", u"XXXXXXXX_9", u"XXXXXXX_10", u"XXXXXXX_11"}},
    };
    for (const NamesCase& c : cases) {
        // A new FieldNames for each case, so the names from one case never clash with another's.
        FieldNames names(936);
        std::vector<std::u16string> given;
        for (const std::u16string& wanted : c.wanted)
            given.push_back(CodePage::to_utf16(names.add(CodePage::from_utf16(wanted, 936)), 936));
        EXPECT_EQ(given, c.given) << c.what;
    }
}
