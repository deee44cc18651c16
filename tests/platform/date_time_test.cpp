/*
 * Checks the conversions between calendar dates, day serials and fractional day-plus-time values,
 * including rounding that carries into the next day. It also checks pattern-driven formatting and
 * parsing of dates and times, and which malformed inputs the parsers reject. Each serial case is
 * checked in both directions against the same date.
 */
#include "platform/date_time.h"

#include <gtest/gtest.h>

// One date and the serial day count that days_from_civil and civil_from_days must map to each
// other.
struct SerialCase {
    std::int64_t days;
    CivilDate date;
};

class DateSerials : public ::testing::TestWithParam<SerialCase> {};

TEST_P(DateSerials, ConvertBothWays) {
    const auto& c = GetParam();
    EXPECT_EQ(days_from_civil(c.date), c.days);
    CivilDate back = civil_from_days(c.days);
    EXPECT_EQ(back.year, c.date.year);
    EXPECT_EQ(back.month, c.date.month);
    EXPECT_EQ(back.day, c.date.day);
}

// Serial 0 is 30 Dec 1899, so 1 Jan 1900 is 2 and -1 counts back to 29 Dec. From 2 on 1 Jan, 1 Feb
// is 33 and 28 Feb is 60, so no extra February day is inserted in 1900.
INSTANTIATE_TEST_SUITE_P(
    Edges, DateSerials,
    ::testing::Values(SerialCase{0, {1899, 12, 30}}, SerialCase{2, {1900, 1, 1}},
                      SerialCase{-1, {1899, 12, 29}}, SerialCase{29221, {1980, 1, 1}},
                      SerialCase{45000, {2023, 3, 15}}, SerialCase{60, {1900, 2, 28}},
                      SerialCase{2958465, {9999, 12, 31}}));

TEST(DateTime, SplitsTimeOfDay) {
    // The integer part is the day and the fraction the time, so .5 is exactly noon.
    TimeOfDay t = time_part(1.5);
    EXPECT_EQ(t.hour, 12);
    EXPECT_EQ(t.minute, 0);
    // 23:59:59.9996 rounds to the next day's midnight.
    double almost = 45000.0 + 86399.9996 / 86400.0;
    // The seconds round up to a full day, so the date moves from 15 to 16 March along with the
    // time.
    EXPECT_EQ(date_part(almost).day, 16);
    EXPECT_EQ(time_part(almost).hour, 0);
    EXPECT_DOUBLE_EQ(encode_date_time({1899, 12, 31}, {12, 0, 0, 0}), 1.5);
}

TEST(DateTime, FormatsByPattern) {
    // Single letters print unpadded, doubled letters pad to two digits, and yy keeps the last two
    // digits of the year.
    EXPECT_EQ(format_date("yyyy/M/d", {2023, 3, 5}), "2023/3/5");
    EXPECT_EQ(format_date("dd.MM.yy", {2005, 3, 5}), "05.03.05");
    EXPECT_EQ(format_time("H:mm:ss", {9, 5, 7, 0}), "9:05:07");
    // hh is the 12-hour clock, so hour 13 prints as 01.
    EXPECT_EQ(format_time("hh:mm", {13, 5, 0, 0}), "01:05");
}

TEST(DateTime, ParsesByPatternOrder) {
    auto d = parse_date("2024/5/7", "yyyy/M/d");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->year, 2024);
    EXPECT_EQ(d->month, 5);
    EXPECT_EQ(d->day, 7);
    // A two-digit year is accepted in a yyyy field and read as 2024.
    auto e = parse_date("07.05.24", "dd.MM.yyyy");
    ASSERT_TRUE(e);
    EXPECT_EQ(e->year, 2024);
    EXPECT_EQ(e->day, 7);
    // Each of these is rejected: an impossible day, a missing field, non-digits, an empty field
    // between separators, and trailing text.
    for (const char* bad : {"", "2024/2/30", "2024/5", "abc", "2024//5/7", "2024/5/7x"})
        EXPECT_FALSE(parse_date(bad, "yyyy/M/d")) << bad;
}

TEST(DateTime, ParsesADateWithAnOptionalTimeOfDay) {
    struct Case {
        const char* text;
        CivilDate date;
        TimeOfDay time;
    };
    // The cases show that spaces around the text are trimmed, that '-' is taken where the pattern
    // has '/', and that an hour alone is a full time. They also show that pm adds twelve hours and
    // that 12 AM is hour 0.
    const Case good[] = {
        {"2005/3/1", {2005, 3, 1}, {}},
        {" 2005-3-1 ", {2005, 3, 1}, {}},
        {"2005/3/1 9", {2005, 3, 1}, {9, 0, 0, 0}},
        {"2005/3/1 21:05", {2005, 3, 1}, {21, 5, 0, 0}},
        {"2005/3/1  21:05:30.25", {2005, 3, 1}, {21, 5, 30, 25}},
        {"2005/3/1 9:05 pm", {2005, 3, 1}, {21, 5, 0, 0}},
        {"2005/3/1 12:00 AM", {2005, 3, 1}, {0, 0, 0, 0}},
    };
    for (const Case& c : good) {
        const auto serial = parse_date_time(c.text, "yyyy/M/d");
        ASSERT_TRUE(serial) << c.text;
        EXPECT_DOUBLE_EQ(*serial, encode_date_time(c.date, c.time)) << c.text;
    }
    // Each of these is rejected: an hour or minute out of range, 13 combined with PM, a dangling
    // colon, a trailing word, an impossible date, and a time without a date.
    for (const char* bad : {"", "2005/3/1 24:00", "2005/3/1 9:60", "2005/3/1 13:00 PM",
                            "2005/3/1 9:", "2005/3/1 9 x", "2005/2/30 9:00", "9:00", "abc"})
        EXPECT_FALSE(parse_date_time(bad, "yyyy/M/d")) << bad;
}
