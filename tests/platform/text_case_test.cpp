// Upper-casing ANSI text through its Unicode form: double-byte characters stay whole.
#include "platform/text_case.h"

#include <gtest/gtest.h>

TEST(TextCase, UpperCasesLettersOfTheCodePage) {
    EXPECT_EQ(ansi_upper("name_1", 936), "NAME_1");
    EXPECT_EQ(ansi_upper("caf\xE9", 1252), "CAF\xC9");
    // Full-width a (GBK A3 E1) becomes full-width A (A3 C1); Greek alpha becomes Alpha.
    EXPECT_EQ(ansi_upper("\xA3\xE1\xA6\xC1", 936), "\xA3\xC1\xA6\xA1");
}

TEST(TextCase, LeavesTrailBytesThatLookLikeLettersAlone) {
    // 0x81 0x61 is one GBK character whose trail byte is "a".
    EXPECT_EQ(ansi_upper("\x81\x61x", 936), "\x81\x61X");
    // A broken sequence is not converted back and forth: only ASCII letters change.
    EXPECT_EQ(ansi_upper("\x81x\xFF", 936), "\x81x\xFF");
    EXPECT_EQ(ansi_upper("a\xFFz", 936), "A\xFFZ");
}

TEST(TextCase, ComparesIgnoringCase) {
    EXPECT_TRUE(ansi_equal_ignore_case("Name ", "NAME ", 936));
    EXPECT_FALSE(ansi_equal_ignore_case("NAME", "NAME ", 936));
    EXPECT_TRUE(ansi_equal_ignore_case("\xD0\xD5\xC3\xFB", "\xD0\xD5\xC3\xFB", 936));
    EXPECT_FALSE(ansi_equal_ignore_case("\x81\x61", "\x81\x41", 936));
}

TEST(TextCase, PrefixKeepsWholeCharactersOnly) {
    // GBK D0D5 C3FB: two two-byte characters.
    EXPECT_EQ(ansi_prefix("ab\xD0\xD5\xC3\xFB", 5, 936), "ab\xD0\xD5");
    EXPECT_EQ(ansi_prefix("ab\xD0\xD5\xC3\xFB", 6, 936), "ab\xD0\xD5\xC3\xFB");
    EXPECT_EQ(ansi_prefix("a\xD0\xD5", 2, 936), "a");
    // Single-byte code pages cut anywhere.
    EXPECT_EQ(ansi_prefix("caf\xE9s", 4, 1252), "caf\xE9");
    EXPECT_EQ(ansi_prefix("short", 10, 936), "short");
}

TEST(TextCase, ComparesAsciiLettersIgnoringCase) {
    EXPECT_TRUE(ascii_equal_ignore_case("Values", "VALUES"));
    EXPECT_TRUE(ascii_equal_ignore_case("pm", "PM"));
    EXPECT_TRUE(ascii_equal_ignore_case("", ""));
    EXPECT_FALSE(ascii_equal_ignore_case("null", "nul"));
    EXPECT_FALSE(ascii_equal_ignore_case("a_", "A-"));
    EXPECT_FALSE(ascii_equal_ignore_case("\xC4", "\xE4"));  // only ASCII letters fold
}
