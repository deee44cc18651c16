#include "platform/code_page.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>
#include <utility>

#include "platform/regional_settings.h"

TEST(CodePage, GbkRoundTrip) {
    const std::u16string zhong = u"中文ab";
    std::string gbk = CodePage::from_utf16(zhong, 936);
    EXPECT_EQ(gbk,
              "\xD6\xD0\xCE\xC4"
              "ab");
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

namespace {

// One UTF-16 code unit converted by iconv itself, "?" when iconv cannot.
std::string iconv_one(const char* to, char16_t unit) {
    iconv_t cd = iconv_open(to, "UTF-16LE");
    if (cd == reinterpret_cast<iconv_t>(-1)) return "no converter";
    char in[2] = {static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
    char out[16];
    char* src = in;
    char* dst = out;
    std::size_t src_left = 2, dst_left = sizeof out;
    const std::size_t r = iconv(cd, &src, &src_left, &dst, &dst_left);
    iconv_close(cd);
    if (r == static_cast<std::size_t>(-1)) return "?";
    return std::string(out, sizeof out - dst_left);
}

}  // namespace

TEST(CodePage, EveryCharacterConvertsAsIconvConvertsIt) {
    // Each code unit alone and all of them in one text (surrogates aside), for double-byte and
    // single-byte code pages.
    const std::pair<int, const char*> pages[] = {
        {936, "GBK"}, {950, "BIG5"}, {932, "CP932"}, {1252, "CP1252"}};
    for (const auto& [code_page, name] : pages) {
        std::u16string all;
        std::string expected_all;
        for (char32_t u = 1; u <= 0xFFFF; ++u) {
            if (u >= 0xD800 && u <= 0xDFFF) continue;
            const auto unit = static_cast<char16_t>(u);
            const std::string expected = iconv_one(name, unit);
            ASSERT_EQ(CodePage::from_utf16(std::u16string(1, unit), code_page), expected)
                << name << " U+" << std::hex << static_cast<int>(u);
            all += unit;
            expected_all += expected;
        }
        EXPECT_EQ(CodePage::from_utf16(all, code_page), expected_all) << name;
    }
    // Surrogates: a pair or a high surrogate with whatever follows it is one "?", so is a lone
    // one.
    EXPECT_EQ(CodePage::from_utf16(u"a\xD83D\xDE00"
                                   u"b",
                                   936),
              "a?b");
    EXPECT_EQ(CodePage::from_utf16(std::u16string(u"\xD800") + u"x\x4E2D", 936), "?\xD6\xD0");
    EXPECT_EQ(CodePage::from_utf16(std::u16string(u"\xDC00") + u"x", 936), "?x");
    EXPECT_EQ(CodePage::from_utf16(std::u16string(u"x\xD800"), 936), "x?");
}

// The conversion into a buffer used again answers as the one that returns a new text.
TEST(CodePage, ConvertsIntoABufferUsedAgain) {
    std::string out = "something longer than every text below";
    for (std::u16string_view text :
         {std::u16string_view(u"plain ASCII"), std::u16string_view(u"张三 and 李四"),
          std::u16string_view(u"€ and ☃"), std::u16string_view(u"")}) {
        for (int code_page : {936, 1252, 437}) {
            CodePage::from_utf16(text, code_page, out);
            EXPECT_EQ(out, CodePage::from_utf16(text, code_page)) << code_page;
        }
    }
}
