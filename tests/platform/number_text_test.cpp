/*
 * Checks that parse_number takes only a plain decimal number with optional sign, point and
 * exponent, plus surrounding spaces, and returns nullopt otherwise. A second test shows that the
 * decimal separator comes from the current regional settings, and that an explicit separator
 * overrides them.
 */
#include "platform/number_text.h"

#include <gtest/gtest.h>

#include "platform/regional_settings.h"

struct NumberCase {
    const char* text;
    std::optional<double> value;
};

class ParseNumber : public ::testing::TestWithParam<NumberCase> {};

TEST_P(ParseNumber, FollowsThePlatformGrammar) {
    // Compares optionals, so a rejected text must give nullopt and not some value.
    EXPECT_EQ(parse_number(std::string_view(GetParam().text)), GetParam().value) << GetParam().text;
}

// Surrounding spaces, a sign, a bare leading or trailing point and a signed exponent are all
// accepted. Grouping commas, a second point, an empty exponent and inner spaces are not.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseNumber,
    ::testing::Values(NumberCase{"3", 3.0}, NumberCase{" -12.5 ", -12.5}, NumberCase{"+.5", 0.5},
                      NumberCase{"5.", 5.0}, NumberCase{"1E-5", 1e-5}, NumberCase{"2e+3", 2000.0},
                      NumberCase{"", std::nullopt}, NumberCase{"  ", std::nullopt},
                      NumberCase{"1,000", std::nullopt}, NumberCase{"1.2.3", std::nullopt},
                      NumberCase{"1E", std::nullopt}, NumberCase{"-", std::nullopt},
                      NumberCase{".", std::nullopt}, NumberCase{"abc", std::nullopt},
                      NumberCase{"12a", std::nullopt}, NumberCase{"1 2", std::nullopt}));

TEST(ParseNumberLocale, UsesTheDecimalSeparatorOfTheSettings) {
    RegionalSettings comma;
    comma.decimal_separator = ',';
    // The comma settings apply only while scope lives, so other tests keep the default.
    ScopedRegionalSettings scope(comma);
    EXPECT_EQ(parse_number(std::string_view("1,5")), 1.5);
    // With ',' as the separator, '.' is no longer accepted as a decimal point.
    EXPECT_EQ(parse_number(std::string_view("1.5")), std::nullopt);
    // The UTF-16 overload follows the same settings.
    EXPECT_EQ(parse_number(std::u16string_view(u"-2,25")), -2.25);
    EXPECT_EQ(parse_number("1.5", '.'), 1.5);  // the table format's own separator
}
