/*
 * Converts between calendar dates and the platform's date-time numbers, which count days from
 * 1899-12-30 and keep the time of day as the fraction. It also splits those numbers into parts,
 * builds them from parts, formats dates and times by pattern and parses text back. days_from_civil
 * and civil_from_days wrap a day count from 1970-01-01 and shift it by kDays1899To1970.
 * total_milliseconds is the one place that reads the fraction, which both date_part and time_part
 * rely on. parse_date_time cuts the text at its first blank after the date, runs parse_date and
 * then parse_time, and joins the results through encode_date_time.
 */
#include "platform/date_time.h"

#include <cmath>
#include <vector>

#include "platform/text_case.h"

namespace {

// Day count from 1970-01-01 for a proleptic Gregorian date (era-based algorithm).
std::int64_t days_since_1970(std::int64_t y, int m, int d) {
    // January and February count as the last months of the previous year, so a leap day falls at
    // the end of a year.
    y -= m <= 2 ? 1 : 0;
    // Floor division for negative years: y = -1 gives (-1 - 399) / 400 = -1.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    // Day of the year counted from 1 March: March 1 gives 0, and January 1 gives (153 * 10 + 2) /
    // 5 = 306.
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // Trace for 1970-01-01: y=1969, era=4, yoe=369, doy=306, doe=134685+92-3+306=135080. Then
    // 4*146097 + 135080 = 719468, and subtracting 719468 gives day 0.
    return era * 146097 + doe - 719468;
}

constexpr std::int64_t kDays1899To1970 = 25569;  // 1899-12-30 .. 1970-01-01

std::string padded(int value, int width) {
    // The sign goes before the zeros: -5 at width 2 gives "-05". Width is only a minimum.
    std::string s = std::to_string(value < 0 ? -value : value);
    if (static_cast<int>(s.size()) < width)
        s.insert(0, static_cast<std::size_t>(width) - s.size(), '0');
    return value < 0 ? "-" + s : s;
}

// Length of the run of character c starting at i.
std::size_t run_length(std::string_view p, std::size_t i) {
    // The result is at least 1, so i must lie inside p.
    std::size_t n = 1;
    while (i + n < p.size() && p[i + n] == p[i])
        ++n;
    return n;
}

std::int64_t total_milliseconds(double date_time) {
    // The fraction is the time of day measured away from day 0 in either direction's date but
    // always forwards in time, so -1.25 is 1899-12-29 06:00.
    double whole = std::trunc(date_time);
    double fraction = std::fabs(date_time - whole);
    // Rounding can reach 86400000, for example for 0.9999999999. date_part carries that into the
    // next day, and time_part wraps it to midnight.
    return static_cast<std::int64_t>(std::llround(fraction * 86400000.0));
}

}  // namespace

std::int64_t days_from_civil(const CivilDate& date) {
    // For 1899-12-30, days_since_1970 gives -25569, so the result is day 0.
    return days_since_1970(date.year, date.month, date.day) + kDays1899To1970;
}

CivilDate civil_from_days(std::int64_t days) {
    // Shifts to the day count used by days_since_1970 before the 1970 offset, then splits it into
    // 400-year eras of 146097 days, flooring for negatives.
    const std::int64_t z = days - kDays1899To1970 + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    // The three corrections remove the leap days, so dividing by 365 gives the year within the
    // era, 0 to 399.
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    // mp 0 is March, so mp 10 and 11 become January and February of the following year.
    const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    const std::int64_t y = yoe + era * 400 + (m <= 2 ? 1 : 0);
    return CivilDate{static_cast<int>(y), m, d};
}

bool is_valid_date(const CivilDate& date) {
    if (date.year < 1 || date.year > 9999 || date.month < 1 || date.month > 12 || date.day < 1)
        return false;
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // 1900 is not a leap year, but 2000 is.
    bool leap = (date.year % 4 == 0 && date.year % 100 != 0) || date.year % 400 == 0;
    int last = kDays[date.month - 1] + (date.month == 2 && leap ? 1 : 0);
    return date.day <= last;
}

CivilDate date_part(double date_time) {
    std::int64_t days = static_cast<std::int64_t>(std::trunc(date_time));
    // trunc rounds toward zero. When the time rounds to a full day, the date moves one day further
    // from zero: -1.9999999999 gives day -2.
    if (total_milliseconds(date_time) >= 86400000) days += date_time < 0 ? -1 : 1;
    return civil_from_days(days);
}

TimeOfDay time_part(double date_time) {
    // The % wraps a full day from rounding to 00:00:00.000.
    std::int64_t ms = total_milliseconds(date_time) % 86400000;
    TimeOfDay t;
    t.hour = static_cast<int>(ms / 3600000);
    t.minute = static_cast<int>(ms / 60000 % 60);
    t.second = static_cast<int>(ms / 1000 % 60);
    t.millisecond = static_cast<int>(ms % 1000);
    return t;
}

double encode_date_time(const CivilDate& date, const TimeOfDay& time) {
    double days = static_cast<double>(days_from_civil(date));
    double fraction =
        (((time.hour * 60.0 + time.minute) * 60.0 + time.second) * 1000.0 + time.millisecond) /
        86400000.0;
    // Negative days subtract the fraction so that it still runs forward in time: 1899-12-29 06:00
    // is days -1 and fraction 0.25, giving -1.25.
    return days >= 0 ? days + fraction : days - fraction;
}

std::string format_date(std::string_view pattern, const CivilDate& date) {
    std::string out;
    for (std::size_t i = 0; i < pattern.size();) {
        char c = pattern[i];
        // A whole run of one letter is read as one token. For example, "dd.MM.yyyy" on 2024-03-07
        // gives "07.03.2024".
        std::size_t n = run_length(pattern, i);
        if (c == 'y') {
            // A run of one or two y's gives the last two digits, and three or more give at least
            // four digits.
            out += n <= 2 ? padded(date.year % 100, 2) : padded(date.year, 4);
        } else if (c == 'M') {
            // Runs of three or more M's are still written as a two-digit number.
            out += padded(date.month, n >= 2 ? 2 : 1);
        } else if (c == 'd') {
            out += padded(date.day, n >= 2 ? 2 : 1);
        } else {
            out.append(pattern.substr(i, n));
        }
        i += n;
    }
    return out;
}

std::string format_time(std::string_view pattern, const TimeOfDay& time) {
    std::string out;
    for (std::size_t i = 0; i < pattern.size();) {
        char c = pattern[i];
        std::size_t n = run_length(pattern, i);
        int width = n >= 2 ? 2 : 1;
        if (c == 'H') {
            out += padded(time.hour, width);
        } else if (c == 'h') {
            // The 12-hour clock writes 0 as 12 and 13 as 1.
            int h12 = time.hour % 12;
            out += padded(h12 == 0 ? 12 : h12, width);
        } else if (c == 'm') {
            out += padded(time.minute, width);
        } else if (c == 's') {
            out += padded(time.second, width);
        } else if (c == 'z') {
            // Any run of z writes three digits.
            out += padded(time.millisecond, 3);
        } else {
            out.append(pattern.substr(i, n));
        }
        i += n;
    }
    return out;
}

std::optional<CivilDate> parse_date(std::string_view text, std::string_view short_date_pattern) {
    // The order of the three parts comes from the pattern.
    std::vector<char> order;
    // Only the first letter of each run counts, so "yyyy-MM-dd" gives y, M, d. A pattern that
    // gives anything but three letters falls back to year, month, day.
    for (char c : short_date_pattern)
        if ((c == 'y' || c == 'M' || c == 'd') && (order.empty() || order.back() != c))
            order.push_back(c);
    if (order.size() != 3) order = {'y', 'M', 'd'};

    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    std::vector<std::pair<int, std::size_t>> numbers;  // value, digit count
    while (i < text.size() && numbers.size() < 3) {
        // After leading blanks the text must start with a digit, and a separator must be followed
        // by a digit.
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        int value = 0;
        std::size_t digits = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            // Digits past the ninth are counted but not added, which keeps value within int range.
            if (digits < 9) value = value * 10 + (text[i] - '0');
            ++digits;
            ++i;
        }
        numbers.emplace_back(value, digits);
        if (numbers.size() == 3) break;
        if (i >= text.size()) break;
        // One separator between parts.
        if (text[i] == ' ' || (text[i] >= '0' && text[i] <= '9')) return std::nullopt;
        ++i;
    }
    while (i < text.size() && text[i] == ' ')
        ++i;
    // Only trailing blanks may follow the third number, and fewer than three numbers fail.
    if (i != text.size() || numbers.size() != 3) return std::nullopt;

    CivilDate date;
    for (std::size_t k = 0; k < 3; ++k) {
        auto [value, digits] = numbers[k];
        if (order[k] == 'y') {
            date.year = value;
            // Only one- and two-digit years are shifted: 49 gives 2049, 50 gives 1950, and "0005"
            // stays year 5.
            if (digits <= 2) date.year += value < 50 ? 2000 : 1900;
        } else if (order[k] == 'M') {
            date.month = value;
        } else {
            date.day = value;
        }
    }
    if (!is_valid_date(date)) return std::nullopt;
    return date;
}

namespace {

// Digits at i, at most `max_digits` of them; nothing when there is no digit.
std::optional<int> read_digits(std::string_view text, std::size_t& i, std::size_t max_digits) {
    std::size_t digits = 0;
    int value = 0;
    // Stops after max_digits, so "123" with a maximum of 2 reads 12 and leaves i at '3'.
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && digits < max_digits) {
        value = value * 10 + (text[i] - '0');
        ++digits;
        ++i;
    }
    if (digits == 0) return std::nullopt;
    return value;
}

// "H[:mm[:ss[.zzz]]]" with an optional AM or PM after blanks.
std::optional<TimeOfDay> parse_time(std::string_view text) {
    TimeOfDay time;
    std::size_t i = 0;
    const auto hour = read_digits(text, i, 2);
    if (!hour) return std::nullopt;
    time.hour = *hour;
    int* const parts[] = {&time.minute, &time.second};
    for (int* part : parts) {
        // Minutes and seconds are optional, but a colon must be followed by a digit, so "9:"
        // fails.
        if (i >= text.size() || text[i] != ':') break;
        ++i;
        const auto value = read_digits(text, i, 2);
        if (!value) return std::nullopt;
        *part = *value;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        // The digits are read as a count, so ".5" gives 5 milliseconds and ".250" gives 250.
        const auto value = read_digits(text, i, 3);
        if (!value) return std::nullopt;
        time.millisecond = *value;
    }
    std::size_t rest = i;
    while (rest < text.size() && text[rest] == ' ')
        ++rest;
    // Whatever is left after the blanks must be AM or PM as a whole, compared through
    // ascii_equal_ignore_case.
    const std::string_view marker = text.substr(rest);
    if (!marker.empty()) {
        const bool am = ascii_equal_ignore_case(marker, "AM");
        if ((!am && !ascii_equal_ignore_case(marker, "PM")) || time.hour < 1 || time.hour > 12)
            return std::nullopt;
        // Only hours 1 to 12 are allowed here: 12 AM becomes 0, 12 PM stays 12, and 1 PM becomes
        // 13.
        time.hour = time.hour % 12 + (am ? 0 : 12);
    }
    if (time.hour > 23 || time.minute > 59 || time.second > 59) return std::nullopt;
    return time;
}

}  // namespace

std::optional<double> parse_date_time(std::string_view text, std::string_view short_date_pattern) {
    std::size_t start = 0;
    while (start < text.size() && text[start] == ' ')
        ++start;
    // The date holds no blank, so the first blank after it starts the time.
    const std::size_t blank = text.find(' ', start);
    const auto date = parse_date(text.substr(start, blank - start), short_date_pattern);
    if (!date) return std::nullopt;
    std::size_t rest = blank == std::string_view::npos ? text.size() : blank;
    while (rest < text.size() && text[rest] == ' ')
        ++rest;
    std::string_view time_text = text.substr(rest);
    // Trailing blanks are cut here because parse_time accepts blanks only before its marker.
    while (!time_text.empty() && time_text.back() == ' ')
        time_text.remove_suffix(1);
    // A date with no time encodes midnight through the default TimeOfDay.
    if (time_text.empty()) return encode_date_time(*date);
    const auto time = parse_time(time_text);
    if (!time) return std::nullopt;
    // For "2024-03-07 9:05 PM" with "yyyy-MM-dd", the date is 2024-03-07 and the time is 21:05.
    return encode_date_time(*date, *time);
}
