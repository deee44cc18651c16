#include "platform/code_page.h"

#include <gtest/gtest.h>

#include "platform/regional_settings.h"

TEST(CodePage, GbkRoundTrip) {
    const std::u16string zhong = u"中文ab";
    std::string gbk = CodePage::from_utf16(zhong, 936);
    EXPECT_EQ(gbk, "\xD6\xD0\xCE\xC4" "ab");
    EXPECT_EQ(CodePage::to_utf16(gbk, 936), zhong);
}

TEST(CodePage, MissingCharactersBecomeQuestionMarks) {
    // U+4E2D has no place in Windows-1252; a surrogate pair counts as one character.
    EXPECT_EQ(CodePage::from_utf16(u"a\u4E2Db", 1252), "a?b");
    EXPECT_EQ(CodePage::from_utf16(u"x\U0001F600y", 936), "x?y");
    // A lone lead byte at the end of GBK text is no character.
    EXPECT_EQ(CodePage::to_utf16("a\xD6", 936), u"a?");
}

TEST(CodePage, Utf8AndOtherPages) {
    EXPECT_EQ(CodePage::utf8_to_utf16("\xC3\xA9\xE4\xB8\xAD"), u"é中");
    EXPECT_EQ(CodePage::utf16_to_utf8(u"é中"), "\xC3\xA9\xE4\xB8\xAD");
    EXPECT_EQ(CodePage::from_utf16(u"é", 1252), "\xE9");
    EXPECT_EQ(CodePage::from_utf16(u"é", 437), "\x82");
    EXPECT_EQ(CodePage::to_utf8("\xD6\xD0", 936), "\xE4\xB8\xAD");
    EXPECT_TRUE(CodePage::is_supported(936));
    EXPECT_FALSE(CodePage::is_supported(12345));
    EXPECT_EQ(CodePage::to_utf16("\xE9", 12345), u"é");  // unknown pages read as 1252
    // Mac code pages that BIFF5 files name in CODEPAGE: Roman and Central European.
    EXPECT_EQ(CodePage::to_utf16("\x8A", 10000), u"ä");
    EXPECT_EQ(CodePage::to_utf16("\x8A\x81", 10029), u"äĀ");
}

TEST(CodePage, AnsiToOemFollowsTheSettings) {
    EXPECT_EQ(CodePage::ansi_to_oem("\xD6\xD0"), "\xD6\xD0");  // both 936 by default
    RegionalSettings western;
    western.ansi_code_page = 1252;
    western.oem_code_page = 437;
    ScopedRegionalSettings scope(western);
    EXPECT_EQ(CodePage::ansi_to_oem("\xE9"), "\x82");
    EXPECT_EQ(CodePage::oem_to_ansi("\x82"), "\xE9");
}
