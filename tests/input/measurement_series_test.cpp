// SPDX-License-Identifier: BSD-3-Clause
#include "input/measurement_series.h"

#include <gtest/gtest.h>

#include <vector>

#include <o3avk/errors.h>
#include "input/text_input.h"
#include "support/throws_message.h"

namespace o3avk {
namespace {

struct series_case {
    const char* name;
    const char* text;
    std::vector<measurement_record> expected;
};

TEST(ReadMeasurementSeries, ReadsCompleteRecordsUntilTheEnd) {
    const series_case cases[] = {
        {"empty file", "", {}},
        {"incomplete last record dropped", "2012 15.5 310\n2012 16 311\n2012 17 312\n2012 18\n",
         {{2012, 15.5, 310}, {2012, 16, 311}, {2012, 17, 312}}},
        {"no final line feed", "2012 1 300\n2013 2 301", {{2012, 1, 300}, {2013, 2, 301}}},
        {"fourth value ignored", "1 2 3 4\n5 6 7\n", {{1, 2, 3}, {5, 6, 7}}},
        {"blank line passed over", "1 2 3\n\n4 5 6\n", {{1, 2, 3}, {4, 5, 6}}},
        {"record continues on the next line", "1 2\n3 4 5\n6 7 8\n", {{1, 2, 3}, {6, 7, 8}}},
        {"values of any size kept", "2011.7 400 -5\n", {{2011.7, 400, -5}}},
        {"CR LF and commas", "1,2,3\r\n4, 5, 6\r\n", {{1, 2, 3}, {4, 5, 6}}},
    };
    for (const series_case& c : cases) {
        measurement_series series;
        text_input input = text_input::from_text("series.dat", c.text);
        read_measurement_series(input, series);
        ASSERT_EQ(series.record_count, static_cast<std::int32_t>(c.expected.size())) << c.name;
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_EQ(series.records[i].year, c.expected[i].year) << c.name;
            EXPECT_EQ(series.records[i].day_number, c.expected[i].day_number) << c.name;
            EXPECT_EQ(series.records[i].ozone_column, c.expected[i].ozone_column) << c.name;
        }
    }
}

TEST(ReadMeasurementSeries, SlashLeavesZeroInUnreadFields) {
    measurement_series series;
    text_input input = text_input::from_text("series.dat", "2012 /\n2013 4 5\n");
    read_measurement_series(input, series);
    ASSERT_EQ(series.record_count, 2);
    EXPECT_EQ(series.records[0].year, 2012);
    EXPECT_EQ(series.records[0].day_number, 0);
    EXPECT_EQ(series.records[0].ozone_column, 0);
}

// What lies beyond the capacity: the line from which the file was not read,
// when any character but a blank, a tab or a carriage return follows.
TEST(ReadMeasurementSeries, StopsAtTheCapacityAndKeepsWhereTheRestBegins) {
    std::string full;
    full.reserve(static_cast<std::size_t>(series_capacity + 4) * 8);
    for (std::int32_t i = 0; i < series_capacity - 1; ++i) full += "1 2 3\n";
    const struct {
        const char* last_and_after;  // the last record's line and what follows it
        long beyond;
    } cases[] = {
        {"1 2 3\n", 0},
        {"1 2 3 4 5 6\n", 0},           // the rest of the last record's line does not count
        {"1 2 3\n \t\r\n\n  \n", 0},     // blank lines
        {"1 2 3\nword\n", series_capacity + 1},
        {"1 2 3\n\n\n,\n", series_capacity + 3},
        {"1\n2 3\n \t 4 5 6", series_capacity + 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.last_and_after);
        measurement_series series;
        text_input input = text_input::from_text("series.dat", full + c.last_and_after);
        read_measurement_series(input, series);
        EXPECT_EQ(series.record_count, series_capacity);
        EXPECT_EQ(series.unread.beyond_capacity_line, c.beyond);
        EXPECT_EQ(series.unread.incomplete_record.first, 0);
    }
}

// A last record that the end of the file cuts short after one or two values
// (a null gives none): its lines are kept, the record is not read.
TEST(ReadMeasurementSeries, KeepsTheLinesOfAnIncompleteLastRecord) {
    const struct {
        const char* text;
        std::int32_t records;
        series_lines incomplete;
    } cases[] = {
        {"2010 1 300\n2010 109.76\n", 1, {2, 2}},
        {"2010 1 300\n2010 109.76", 1, {2, 2}},
        {"2010 1 300\n2010\n\n109.76\n", 1, {2, 4}},
        {"2010 1 300\n2010 ,\n", 1, {2, 2}},
        {"2010 1 300\n, ,\n", 1, {}},  // nulls alone give no value
        {"2010 1 300\n\n  \n", 1, {}},
        {"2010 1 300\n2010 2 /\n", 2, {}},  // a slash completes a record
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        measurement_series series;
        text_input input = text_input::from_text("series.dat", c.text);
        read_measurement_series(input, series);
        EXPECT_EQ(series.record_count, c.records);
        EXPECT_EQ(series.unread.incomplete_record.first, c.incomplete.first);
        EXPECT_EQ(series.unread.incomplete_record.last, c.incomplete.last);
        EXPECT_EQ(series.unread.beyond_capacity_line, 0);
    }
}

TEST(ReadMeasurementSeries, AWordEndsTheRunWithItsLine) {
    measurement_series series;
    text_input input = text_input::from_text("series.dat", "1 2 3\n1 x 3\n");
    EXPECT_THROW_MSG(read_measurement_series(input, series),
                     "file series.dat, line 2: 'x' is not a number, reading a measurement record");
}

}  // namespace
}  // namespace o3avk
