// Date and time functions: DATE, TIME, YEAR, MONTH, DAY, WEEKDAY, HOUR, MINUTE, SECOND, NOW and
// TODAY, on date-time numbers (days from 30 December 1899, the time of day as the fraction).
#include <chrono>
#include <cmath>
#include <ctime>

#include "formula/function_support.h"
#include "platform/date_time.h"

using namespace formula_codes;

namespace {

constexpr double kSecondsPerDay = 86400;

// Reads the three parts through exact_whole_numbers and passes its code on unchanged when that
// fails.
int date_fn(Call& call, Variant& out) {
    double parts[3];
    const int code = exact_whole_numbers(call, parts);
    if (code != kOk) return code;
    double year = parts[0];
    const double month = parts[1];
    const double day = parts[2];
    if (year < 0 || year > 9999 || std::fabs(month) > 120000 || std::fabs(day) > 4e6)
        return kWrongValue;
    // Years 0 to 1899 count from 1900, so DATE(23;1;1) falls in 1923; from 1900 on the year is
    // taken as given.
    if (year < 1900) year += 1900;
    // Months and days outside their range carry into the next (or back into the last) month
    // and year, as spreadsheets count: DATE(2023;13;1) is 1 January 2024, DATE(2023;3;0) the
    // last day of February.
    const double months = year * 12 + month - 1;
    CivilDate first;
    // floor, not truncation, lets a month count below a whole year borrow from it: DATE(2023;0;5)
    // gives 24275 months, year 2022 and month 24275 - 24264 + 1 = 12, so 5 December 2022.
    first.year = static_cast<int>(std::floor(months / 12));
    first.month = static_cast<int>(months - first.year * 12.0) + 1;
    first.day = 1;
    // The check falls on the carried year, so DATE(1900;0;1) fails (22799 months floor to 1899)
    // although each part passed the earlier bounds.
    if (first.year < 1900 || first.year > 9999) return kWrongValue;
    const double serial = static_cast<double>(days_from_civil(first)) + day - 1;
    if (serial < 0 || serial >= 2958466) return kWrongValue;
    out = Variant::date_time(serial);
    return kOk;
}

// Parts are summed as seconds before any range check, so a negative part can be offset by the
// others: TIME(1;-30;0) is 1800 seconds, half past midnight.
int time_fn(Call& call, Variant& out) {
    double parts[3];
    const int code = exact_whole_numbers(call, parts);
    if (code != kOk) return code;
    const double seconds = parts[0] * 3600 + parts[1] * 60 + parts[2];
    if (seconds < 0 || !std::isfinite(seconds)) return kNumberFault;
    // Whole days are dropped: TIME(25;0;0) is 90000 seconds, fmod leaves 3600, and 3600 / 86400
    // gives about 0.0417, one o'clock.
    out = Variant(std::fmod(seconds, kSecondsPerDay) / kSecondsPerDay);
    return kOk;
}

// The date-time number of the one argument; 36 before the first day.
int serial_arg(Call& call, double& serial) {
    int code = exact_numbers(call, std::span<double>(&serial, 1));
    if (code == kOk && (serial < 0 || serial >= 2958466)) code = kNumberFault;
    return code;
}

enum class DatePart { Year, Month, Day };

template <DatePart Part>
int date_part_fn(Call& call, Variant& out) {
    double serial = 0;
    const int code = serial_arg(call, serial);
    if (code != kOk) return code;
    const CivilDate date = date_part(std::floor(serial));
    const int value = Part == DatePart::Year    ? date.year
                      : Part == DatePart::Month ? date.month
                                                : date.day;
    out = Variant(static_cast<double>(value));
    return kOk;
}

enum class TimePart { Hour, Minute, Second };

template <TimePart Part>
int time_part_fn(Call& call, Variant& out) {
    double serial = 0;
    const int code = serial_arg(call, serial);
    if (code != kOk) return code;
    // Rounded to the second, as a cell shows the time.
    auto seconds =
        static_cast<long long>(std::llround((serial - std::floor(serial)) * kSecondsPerDay));
    // Rounding can reach a whole day: a fraction of 0.999995 gives 86399.57, rounded to 86400,
    // which the modulus turns into 0, so HOUR shows 0 rather than 24.
    seconds %= static_cast<long long>(kSecondsPerDay);
    // For 45296 seconds: hour 45296 / 3600 = 12, minute 754 % 60 = 34, second 56, that is
    // 12:34:56.
    const long long value = Part == TimePart::Hour     ? seconds / 3600
                            : Part == TimePart::Minute ? seconds / 60 % 60
                                                       : seconds % 60;
    out = Variant(static_cast<double>(value));
    return kOk;
}

int weekday_fn(Call& call, Variant& out) {
    double serial = 0;
    double type = 1;
    int code = expect_count(call, 1, 2);
    if (code == kOk) code = call.number(0, serial);
    if (code == kOk && call.count() == 2) code = call.whole_number(1, type);
    if (code != kOk) return code;
    if (serial < 0) return kNumberFault;
    // Day 0 (30 December 1899) was a Saturday: 0 is Sunday here.
    const auto sunday_based = static_cast<int>(static_cast<long long>(std::floor(serial) + 6) % 7);
    // Adding 6 before the modulus makes Sunday 0: serial 1 gives 7 % 7 = 0, serial 2 gives 1.
    int value = 0;
    // Type 1 counts Sunday to Saturday as 1 to 7, type 2 Monday to Sunday as 1 to 7, type 3 Monday
    // to Sunday as 0 to 6; other types give kWrongValue.
    if (type == 1) {
        value = sunday_based + 1;
    } else if (type == 2) {
        value = (sunday_based + 6) % 7 + 1;
    } else if (type == 3) {
        value = (sunday_based + 6) % 7;
    } else {
        return kWrongValue;
    }
    out = Variant(static_cast<double>(value));
    return kOk;
}

double now_serial() {
    const std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local{};
    localtime_r(&t, &local);
    const CivilDate date{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
    const TimeOfDay time{local.tm_hour, local.tm_min, local.tm_sec, 0};
    return encode_date_time(date, time);
}

// NOW and TODAY take no arguments and read the clock only once the count check has passed; TODAY
// floors the serial to midnight of the current day.
template <bool DateOnly>
int now_fn(Call& call, Variant& out) {
    const int code = expect_count(call, 0, 0);
    if (code == kOk) {
        const double serial = now_serial();
        out = Variant::date_time(DateOnly ? std::floor(serial) : serial);
    }
    return code;
}

constexpr FunctionBinding kBindings[] = {
    {"DATE", date_fn},
    {"TIME", time_fn},
    {"YEAR", date_part_fn<DatePart::Year>},
    {"MONTH", date_part_fn<DatePart::Month>},
    {"DAY", date_part_fn<DatePart::Day>},
    {"WEEKDAY", weekday_fn},
    {"HOUR", time_part_fn<TimePart::Hour>},
    {"MINUTE", time_part_fn<TimePart::Minute>},
    {"SECOND", time_part_fn<TimePart::Second>},
    {"NOW", now_fn<false>},
    {"TODAY", now_fn<true>},
};

}  // namespace

std::span<const FunctionBinding> date_functions() {
    return kBindings;
}
