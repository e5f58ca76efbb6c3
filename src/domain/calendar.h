// SPDX-License-Identifier: BSD-3-Clause
#pragma once
// The months of the 365-day year that the tables and the albedo maps use,
// and the Gregorian calendar of the series' dates.
#include <array>

namespace o3avk {

inline constexpr int month_count = 12;
// First day of each month in a year without 29 February.
inline constexpr std::array<double, month_count> month_start_days{
    1.0, 32.0, 60.0, 91.0, 121.0, 152.0, 182.0, 213.0, 244.0, 274.0, 305.0, 335.0};

// Their three-letter names, for messages and pictures.
inline constexpr std::array<const char*, month_count> month_abbreviations{
    "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The Gregorian calendar's leap years (for the series' years: a day number
// up to 367 is a time on 31 December of one).
constexpr bool is_leap_year(long long year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// A date of the proleptic Gregorian calendar: month 1 to 12, day 1 to 31.
struct civil_date {
    long long year = 1970;
    long long month = 1;
    long long day = 1;
};

// Days from 1970-01-01 to a date and back (H. Hinnant's algorithms: whole
// days in 400-year eras of 146097 days, the year counted from 1 March so
// that a leap day comes last), exact for every year.
constexpr long long days_from_civil(const civil_date& date) {
    const long long y = date.year - (date.month <= 2);
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const long long yoe = y - era * 400;
    const long long doy = (153 * (date.month > 2 ? date.month - 3 : date.month + 9) + 2) / 5 + date.day - 1;
    const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

constexpr civil_date civil_from_days(long long days) {
    const long long z = days + 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const long long doe = z - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    const long long month = mp < 10 ? mp + 3 : mp - 9;
    return {yoe + era * 400 + (month <= 2), month, doy - (153 * mp + 2) / 5 + 1};
}

// Days from 1970-01-01 00:00 UTC to day `day_number` of `year`, where day
// 1.0 is 1 January 00:00 UTC: the netCDF products' and Python's times.
constexpr double days_since_1970(long long year, double day_number) {
    return static_cast<double>(days_from_civil({year, 1, 1})) + (day_number - 1.0);
}

static_assert(days_from_civil({2000, 1, 1}) == 10957 && days_from_civil({1969, 12, 31}) == -1);

// Month (0 = January) whose first day is the last at or before `day`; January
// for days before 1.
constexpr int month_of_day(double day) {
    int month = 0;
    for (int m = 0; m < month_count; ++m) {
        if (month_start_days[m] <= day) month = m;
    }
    return month;
}

}  // namespace o3avk
