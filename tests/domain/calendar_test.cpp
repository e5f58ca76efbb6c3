// SPDX-License-Identifier: BSD-3-Clause
#include "domain/calendar.h"

#include <gtest/gtest.h>

namespace o3avk {
namespace {

constexpr long long days_in_month(long long year, long long month) {
    constexpr long long common[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && is_leap_year(year) ? 29 : common[month - 1];
}

// Day after day from 1 January of year -401 to 31 December 2401 (four
// 400-year eras, through year 0 and 1970): each day count's date is the day
// after the previous one's, by the months' lengths, and gives the count back.
TEST(Calendar, DayCountsAndDatesStepTogetherAcrossEras) {
    const long long first = days_from_civil({-401, 1, 1}), last = days_from_civil({2401, 12, 31});
    civil_date expected{-401, 1, 1};
    for (long long d = first; d <= last; ++d) {
        const civil_date date = civil_from_days(d);
        ASSERT_EQ(date.year, expected.year) << d;
        ASSERT_EQ(date.month, expected.month) << d;
        ASSERT_EQ(date.day, expected.day) << d;
        ASSERT_EQ(days_from_civil(date), d);
        if (++expected.day > days_in_month(expected.year, expected.month)) {
            expected.day = 1;
            if (++expected.month > 12) expected = {expected.year + 1, 1, 1};
        }
    }
    EXPECT_EQ(expected.year, 2402);
}

TEST(Calendar, DaysSince1970OfADayNumber) {
    struct time_case {
        long long year;
        double day_number;
        double days;
    };
    const time_case cases[] = {
        {1970, 1.0, 0.0},        {1970, 366.5, 365.5}, {2010, 1.0, 14610.0},        {2011, 3.0, 14977.0},
        {2000, 1.25, 10957.25},  {1969, 365.0, -1.0},  {2012, 366.75, 15705.75},    {-5, 365.5, -720989.5},
    };
    for (const time_case& c : cases) EXPECT_EQ(days_since_1970(c.year, c.day_number), c.days) << c.year;
}

}  // namespace
}  // namespace o3avk
