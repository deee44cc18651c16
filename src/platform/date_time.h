// Calendar arithmetic on the platform's date-time numbers (days from 30 December 1899, the time of
// day as the fraction) and formatting and parsing of dates by the regional-settings patterns.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct CivilDate {
    int year = 0;
    int month = 0;  // 1..12
    int day = 0;    // 1..31
};

struct TimeOfDay {
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
};

// Proleptic Gregorian calendar; day 0 is 1899-12-30, day 2 is 1900-01-01.
std::int64_t days_from_civil(const CivilDate& date);
CivilDate civil_from_days(std::int64_t days);
bool is_valid_date(const CivilDate& date);

// Splits a date-time number into its calendar day and time of day, rounded to the millisecond
// (negative numbers count days backwards and the time forwards, as the platform does).
CivilDate date_part(double date_time);
TimeOfDay time_part(double date_time);
// The date-time number of a day and a time of day.
double encode_date_time(const CivilDate& date, const TimeOfDay& time = {});

// Formats by a pattern of the regional settings: yyyy, yy, M, MM, d, dd (the date) and H, HH,
// h, hh, m, mm, s, ss, zzz (the time); other characters are copied. Month is "M", minute "m".
std::string format_date(std::string_view pattern, const CivilDate& date);
std::string format_time(std::string_view pattern, const TimeOfDay& time);

// Reads a date written in the order of year, month and day that the short date pattern gives,
// with any non-digit separators; two-digit years fall in 1950..2049. Nothing when the text is no
// valid date.
std::optional<CivilDate> parse_date(std::string_view text, std::string_view short_date_pattern);
// Reads a date as parse_date does, optionally followed by blanks and a time of day: hours, then
// minutes, seconds and milliseconds as far as given ("9", "9:05", "21:05:30", "21:05:30.250"),
// with an optional AM or PM. The date-time number, or nothing when the text is no valid date and
// time.
std::optional<double> parse_date_time(std::string_view text, std::string_view short_date_pattern);
