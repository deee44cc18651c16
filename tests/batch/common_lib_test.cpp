// The text functions of the batch converter, case by case.
#include "batch/common_lib.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/code_page.h"
#include "platform/regional_settings.h"

// Only a single "Y" in either case counts as yes, after blanks, tabs, CR and LF around it are
// dropped; "YES", "Yy", "T", "1" and the empty text are no.
TEST(CommonLib, YesAndNo) {
    EXPECT_EQ(BoolToYesNo(true), "Y");
    EXPECT_EQ(BoolToYesNo(false), "N");
    for (const char* yes : {"Y", "y", " Y ", "\tY\r\n"})
        EXPECT_TRUE(IsYes(yes)) << yes;
    for (const char* no : {"N", "", "YES", "Yy", "T", "1"})
        EXPECT_FALSE(IsYes(no)) << no;
}

// Accepted: leading blanks, a sign, and the "$" or "0x" hex prefixes, within 32 bits. "$FFFFFFFF"
// wraps to -1 while decimal 2147483648 is refused. Trailing blanks, a fraction, an exponent, or a
// bare sign or prefix give no value.
TEST(CommonLib, IntegersAsThePlatformConvertsThem) {
    struct Case {
        const char* text;
        std::optional<int> value;
    };
    const Case cases[] = {
        {"0", 0},
        {"65536", 65536},
        {"-5", -5},
        {"+7", 7},
        {"  12", 12},
        {"$1F", 31},
        {"0x10", 16},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"$FFFFFFFF", -1},
        {"2147483648", std::nullopt},
        {"12 ", std::nullopt},
        {"1.5", std::nullopt},
        {"abc", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"0x", std::nullopt},
        {"1e3", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(to_integer(c.text), c.value) << c.text;
        // IsInteger must agree with whether to_integer gives a value, case by case.
        EXPECT_EQ(IsInteger(c.text), c.value.has_value()) << c.text;
    }
}

TEST(CommonLib, ReplaceAllGoesOnAfterEachInsertedText) {
    EXPECT_EQ(ReplaceAll("O'Brien", "'", "''"), "O''Brien");
    EXPECT_EQ(ReplaceAll("''", "'", "''"), "''''");
    // The search goes on after the inserted text, so "aaa" with "a" → "aa" gives six a's and ends.
    EXPECT_EQ(ReplaceAll("aaa", "a", "aa"), "aaaaaa");
    EXPECT_EQ(ReplaceAll("2005-3-1", "-", "/"), "2005/3/1");
    // An empty search text leaves the text as it is.
    EXPECT_EQ(ReplaceAll("abc", "", "x"), "abc");
    EXPECT_EQ(ReplaceAll("", "'", "''"), "");
}

TEST(CommonLib, SplitTextKeepsThePieceAfterTheLastDelimiter) {
    using Pieces = std::vector<std::string>;
    // n delimiters always give n+1 pieces, so "||" gives three empty pieces and "" gives one.
    EXPECT_EQ(SplitText("a|b|c", '|'), (Pieces{"a", "b", "c"}));
    EXPECT_EQ(SplitText("CODE|Y|", '|'), (Pieces{"CODE", "Y", ""}));
    EXPECT_EQ(SplitText("||", '|'), (Pieces{"", "", ""}));
    EXPECT_EQ(SplitText("", '|'), (Pieces{""}));
}

// In GBK "|" (0x7C) is also the second byte of some characters; those do not split.
TEST(CommonLib, SplitTextStepsOverDoubleByteCharacters) {
    ScopedRegionalSettings gbk(RegionalSettings{});
    const std::string character = CodePage::from_utf16(u"亅", 936);
    // The test only means something when code page 936 encodes the character as two bytes ending
    // in "|"; the ASSERTs stop it otherwise.
    ASSERT_EQ(character.size(), 2u);
    ASSERT_EQ(character[1], '|');
    // The "|" inside the character stays in the first piece; only the standalone one splits.
    EXPECT_EQ(SplitText("A" + character + "|B", '|'),
              (std::vector<std::string>{"A" + character, "B"}));
}

// The elapsed time is given in days. Hours and minutes that are zero are left out (1 day, 1 hour,
// 1 second has no minutes), but the seconds always show. The expected "12.345" for 12.3456 seconds
// means digits past the third are dropped, not rounded.
TEST(CommonLib, ElapsedTextShowsTheUnitsAboveZero) {
    constexpr double kSecond = 1.0 / 86400;
    struct Case {
        double days;
        std::u16string text;
    };
    const Case cases[] = {
        {0, u"0.000 秒"},
        {12.3456 * kSecond, u"12.345 秒"},
        {(2 * 3600 + 5 * 60 + 0.5) * kSecond, u"2 小时 5 分 0.500 秒"},
        {(3 * 60 + 7.25) * kSecond, u"3 分 7.250 秒"},
        {1 + (3600 + 1) * kSecond, u"1 天 1 小时 1.000 秒"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CodePage::utf16_to_utf8(ElapsedText(c.days, 0)), CodePage::utf16_to_utf8(c.text));
    }
}
