/*
 * Checks the text forms of numbers, dates and Variants, and the rule IsNumber uses to recognise
 * number text. Numbers use a general form of fifteen significant digits: fixed for exponents -4
 * through 14 and exponential outside them. A table of cases and a randomized comparison against a
 * printf-based reference both pin this form down. Dates and times follow the short-date and
 * long-time patterns and the decimal separator of the regional settings, which
 * ScopedRegionalSettings replaces for the length of one scope.
 */
#include "platform/variant_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>

#include "platform/regional_settings.h"

namespace {

// Default settings except for a comma as the decimal separator.
RegionalSettings decimal_comma() {
    RegionalSettings s;
    s.decimal_separator = ',';
    return s;
}

}  // namespace

struct NumberTextCase {
    double value;
    const char16_t* text;
};

class NumberTextForm : public ::testing::TestWithParam<NumberTextCase> {};

TEST_P(NumberTextForm, IsTheGeneralFormWithFifteenDigits) {
    EXPECT_EQ(number_text(GetParam().value), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NumberTextForm,
    ::testing::Values(
        NumberTextCase{3, u"3"}, NumberTextCase{0.5, u"0.5"}, NumberTextCase{0.0001, u"0.0001"},
        NumberTextCase{0.00001, u"1E-5"}, NumberTextCase{1e15, u"1E15"},
        NumberTextCase{123456789012345678.0, u"1.23456789012346E17"},
        NumberTextCase{999999999999999.0, u"999999999999999"},
        NumberTextCase{999999999999999.9, u"1E15"},  // rounds before choosing the form
        NumberTextCase{1e14, u"100000000000000"}, NumberTextCase{100, u"100"},
        NumberTextCase{0.1 + 0.2, u"0.3"}, NumberTextCase{1.0 / 3, u"0.333333333333333"},
        NumberTextCase{-2.5, u"-2.5"}, NumberTextCase{-0.00012, u"-0.00012"},
        NumberTextCase{1.5e-10, u"1.5E-10"}, NumberTextCase{-1.25e20, u"-1.25E20"},
        NumberTextCase{0.00009999999999999999, u"0.0001"}, NumberTextCase{1e300, u"1E300"},
        NumberTextCase{5e-324, u"4.94065645841247E-324"}, NumberTextCase{0, u"0"},
        NumberTextCase{-0.0, u"0"},
        NumberTextCase{std::numeric_limits<double>::quiet_NaN(), u"NAN"},
        NumberTextCase{std::numeric_limits<double>::infinity(), u"INF"},
        NumberTextCase{-std::numeric_limits<double>::infinity(), u"-INF"}));

namespace {

// The general form built from printf's rounding to 15 significant digits, as the reference.
std::u16string reference_general_form(double v) {
    // %.14E gives one digit before the point and fourteen after, so printf does the rounding to 15
    // significant digits; for example, 1.0/3 prints 3.33333333333333E-01.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.14E", v);
    std::string text(buf);
    const bool negative = text.front() == '-';
    if (negative) text.erase(0, 1);
    const std::size_t e = text.find('E');
    const int exponent = std::stoi(text.substr(e + 1));
    // Joins the leading digit with those after the point, skipping the point itself; trailing
    // zeros are then dropped, keeping at least one digit.
    std::string digits = text.substr(0, 1) + text.substr(2, e - 2);
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();
    std::string out = negative ? "-" : "";
    const int count = static_cast<int>(digits.size());
    // Fixed form for exponents -4 through 14; 999999999999999.9 rounds to 1.00000000000000E+15, so
    // exponent 15 picks the E form and gives 1E15.
    if (exponent >= -4 && exponent < 15) {
        if (exponent >= 0) {
            // Positions past the last significant digit are padded with zeros, so 1e14 (digits
            // "1", exponent 14) becomes 1 followed by fourteen zeros.
            for (int i = 0; i <= exponent; ++i)
                out += i < count ? digits[static_cast<std::size_t>(i)] : '0';
            if (count > exponent + 1)
                out += "." + digits.substr(static_cast<std::size_t>(exponent) + 1);
        } else {
            // -exponent - 1 zeros follow the point, so 0.00012 (digits "12", exponent -4) becomes
            // 0.00012.
            out += "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
        }
    } else {
        out += digits.substr(0, 1);
        if (count > 1) out += "." + digits.substr(1);
        // The exponent has no plus sign and no leading zeros: 1.5e-10 gives 1.5E-10.
        out += "E" + std::string(exponent < 0 ? "-" : "") + std::to_string(std::abs(exponent));
    }
    return std::u16string(out.begin(), out.end());
}

}  // namespace

TEST(NumberText, MatchesTheFifteenDigitRoundingOverManyMagnitudes) {
    // Whole numbers, short decimals, full-precision doubles, halves of the last digit, and
    // numbers around the thresholds of the fixed form, positive and negative.
    std::uint64_t x = 88172645463325252ULL;
    // A xorshift step from a fixed start, so every run checks the same values.
    auto next = [&] {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        return x;
    };
    for (int i = 0; i < 200000; ++i) {
        // A power of ten from -20 to 19, used by the scaled kinds below.
        const int scale = static_cast<int>(next() % 40) - 20;
        double v = 0;
        switch (i % 4) {
            case 0:
                // Whole numbers below 10^15, which fit in 15 digits exactly.
                v = static_cast<double>(next() % 1000000000000000ULL);
                break;
            case 1:
                // Values from 0 to 999.99 in hundredths.
                v = static_cast<double>(next() % 100000) / 100.0;
                break;
            case 2:
                // The top 53 bits form a full-precision fraction in [0, 1), which is then scaled.
                v = std::ldexp(static_cast<double>(next() >> 11), -53) * std::pow(10.0, scale);
                break;
            default:
                // For a fifteen-digit integer, the added half lands in the sixteenth significant
                // digit, which tests how halves round.
                v = (static_cast<double>(next() % 1000000000000000ULL) + 0.5) *
                    std::pow(10.0, scale - 15);
                break;
        }
        if (next() % 2) v = -v;
        // Zero is skipped: a negated zero would make the reference write -0, while number_text
        // writes 0, as the table above expects.
        if (v == 0) continue;
        // hexfloat prints the exact failing double.
        ASSERT_EQ(number_text(v), reference_general_form(v)) << std::hexfloat << v;
    }
    // Values at the edges of the fixed form, around 10^15 and 10^-4, plus the smallest normal and
    // the largest finite doubles.
    for (double v : {1e15 - 1, 1e15 - 0.5, 9.999999999999995e14, 0.0001, 0.00009999999999999995,
                     2.2250738585072014e-308, 1e-307, 1.7976931348623157e308}) {
        EXPECT_EQ(number_text(v), reference_general_form(v)) << std::hexfloat << v;
    }
}

TEST(NumberText, UsesTheRegionalDecimalSeparator) {
    ScopedRegionalSettings scope(decimal_comma());
    EXPECT_EQ(number_text(1.5), u"1,5");
    EXPECT_EQ(number_text(-1.5e-7), u"-1,5E-7");
    EXPECT_EQ(number_text(0.25), u"0,25");
}

struct DateTimeCase {
    double serial;
    const char16_t* text;
};

class DateTimeTextForm : public ::testing::TestWithParam<DateTimeCase> {};

TEST_P(DateTimeTextForm, IsShortDateAndLongTime) {
    EXPECT_EQ(date_time_text(GetParam().serial), GetParam().text);
}

// Serial 0 is 1899/12/30 and each whole unit is one day. The fraction is the time of day, which is
// left off at midnight. Serials outside -657434 through 2958465 (0100/1/1 through 9999/12/31) give
// empty text, and so does NaN.
INSTANTIATE_TEST_SUITE_P(
    Cases, DateTimeTextForm,
    ::testing::Values(
        DateTimeCase{45000, u"2023/3/15"}, DateTimeCase{1.5, u"1899/12/31 12:00:00"},
        DateTimeCase{0, u"1899/12/30"}, DateTimeCase{61, u"1900/3/1"},
        DateTimeCase{45000.75 + 1.0 / 86400, u"2023/3/15 18:00:01"},
        DateTimeCase{45000.999999999, u"2023/3/16"},  // rounds up to the next midnight
        DateTimeCase{-1.25, u"1899/12/29 6:00:00"},   // the time counts forwards
        DateTimeCase{-0.9999999999, u"1899/12/31"}, DateTimeCase{2958465, u"9999/12/31"},
        DateTimeCase{-657434, u"0100/1/1"}, DateTimeCase{2958466, u""}, DateTimeCase{-657435, u""},
        DateTimeCase{1e300, u""}, DateTimeCase{std::numeric_limits<double>::quiet_NaN(), u""}));

// Both regional patterns replace the defaults; at midnight only the date pattern is used.
TEST(DateTimeText, FollowsTheRegionalPatterns) {
    RegionalSettings s;
    s.short_date_format = "dd.MM.yyyy";
    s.long_time_format = "HH:mm:ss";
    ScopedRegionalSettings scope(s);
    EXPECT_EQ(date_time_text(45000.5), u"15.03.2023 12:00:00");
    EXPECT_EQ(date_time_text(45000), u"15.03.2023");
}

// The pattern's bytes outside the letters are read as text in the settings' ANSI code page, the
// default one here.
TEST(DateTimeText, ReadsPatternLiteralsInTheAnsiCodePage) {
    RegionalSettings s;
    s.short_date_format =
        "yyyy\xC4\xEA"
        "M\xD4\xC2"
        "d\xC8\xD5";  // 年, 月, 日 in GBK
    ScopedRegionalSettings scope(s);
    EXPECT_EQ(date_time_text(45000), u"2023年3月15日");
}

struct VariantTextCase {
    Variant value;
    const char16_t* text;
};

class VariantTextKinds : public ::testing::TestWithParam<VariantTextCase> {};

TEST_P(VariantTextKinds, FollowTheVariantRules) {
    EXPECT_EQ(VariantText(GetParam().value), GetParam().text);
}

// Empty, null, error and array values have empty text. A 64-bit integer goes through the same
// fifteen-digit form as a double, and Booleans read True and False.
INSTANTIATE_TEST_SUITE_P(
    Cases, VariantTextKinds,
    ::testing::Values(
        VariantTextCase{Variant(), u""}, VariantTextCase{Variant::null(), u""},
        VariantTextCase{Variant(std::int16_t{-7}), u"-7"},
        VariantTextCase{Variant(std::int32_t{42}), u"42"},
        VariantTextCase{Variant(std::int64_t{123456789012345678}), u"1.23456789012346E17"},
        VariantTextCase{Variant(0.1f), u"0.1"},  // a single keeps its own precision
        VariantTextCase{Variant(0.00001), u"1E-5"},
        VariantTextCase{Variant::currency_scaled(15000), u"1.5"},
        VariantTextCase{Variant::date_time(45000.5), u"2023/3/15 12:00:00"},
        VariantTextCase{Variant(true), u"True"}, VariantTextCase{Variant(false), u"False"},
        VariantTextCase{Variant::error(7), u""}, VariantTextCase{Variant(u"a b"), u"a b"},
        VariantTextCase{Variant(VariantArray(0, 2)), u""}));

TEST(VariantText, AppendsToWhatIsThere) {
    std::u16string out = u"x=";
    append_variant_text(out, Variant(2.5));
    EXPECT_EQ(out, u"x=2.5");
}

// Accepted: blanks around the number, a sign, a missing whole or fractional part, and more than
// fifteen digits. Rejected: an exponent without digits or as large as 1e999, thousands separators
// and full-width digits.
TEST(IsNumber, FollowsTheParsingRules) {
    EXPECT_TRUE(IsNumber(std::string_view(" -1.5E3 ")));
    EXPECT_TRUE(IsNumber(std::u16string_view(u"1E-5")));
    EXPECT_FALSE(IsNumber(std::string_view("")));
    EXPECT_FALSE(IsNumber(std::string_view("1,000")));
    EXPECT_FALSE(IsNumber(std::u16string_view(u"2023/3/15")));
    EXPECT_FALSE(IsNumber(std::u16string_view(u"１")));  // full-width digit
    for (const char* yes : {"5.", ".5", "+7", "  123456789012345  ", "1234567890123456789", "1e5"})
        EXPECT_TRUE(IsNumber(std::string_view(yes))) << yes;
    for (const char* no : {".", "-", "1.2.3", "1 2", "1e", "1e999", "12a", "--1", "1-"})
        EXPECT_FALSE(IsNumber(std::string_view(no))) << no;
    // The decimal separator follows the regional settings: once it is a comma, a point no longer
    // counts.
    ScopedRegionalSettings scope(decimal_comma());
    EXPECT_TRUE(IsNumber(std::string_view("1,5")));
    EXPECT_FALSE(IsNumber(std::string_view("1.5")));
}

// The scope is remade on each pass, so each value is checked once with the default point and once
// with a comma.
TEST(IsNumber, AcceptsEveryNumberTextItWrites) {
    for (double v : {3.0, -0.5, 1e-5, 1.23456789012345e17, 1e300}) {
        EXPECT_TRUE(IsNumber(number_text(v))) << v;
        ScopedRegionalSettings scope(decimal_comma());
        EXPECT_TRUE(IsNumber(number_text(v))) << v;
    }
}
