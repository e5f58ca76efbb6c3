// SPDX-License-Identifier: BSD-3-Clause
#pragma once
// The months of the 365-day year that the tables and the albedo maps use.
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
