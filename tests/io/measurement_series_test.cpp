// SPDX-License-Identifier: BSD-3-Clause
#include "io/measurement_series.h"

#include <gtest/gtest.h>

#include <vector>

#include "io/run_error.h"
#include "io/text_input.h"

namespace o3avk {
namespace {

// Checks how text becomes a series of measurement records of three numbers each. Every test wraps
// a string in a text_input, lets read_measurement_series fill a measurement_series, and then looks
// at the record count, the records or the error thrown. The name given to the input serves as the
// file name in error messages.
struct series_case {
    const char* name;
    const char* text;
    std::vector<measurement_record> expected;
};

// A record takes three numbers, crossing line ends if it must, and the rest of the line holding
// the third is dropped: "1 2", "3 4 5", "6 7 8" on separate lines give 1 2 3 and then 6 7 8.
// Running out of text inside a record is no error.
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
        // A wrong count stops the test here, before the loop indexes the records by the expected
        // size.
        ASSERT_EQ(series.record_count, static_cast<std::int32_t>(c.expected.size())) << c.name;
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_EQ(series.records[i].year, c.expected[i].year) << c.name;
            EXPECT_EQ(series.records[i].day_number, c.expected[i].day_number) << c.name;
            EXPECT_EQ(series.records[i].ozone_column, c.expected[i].ozone_column) << c.name;
        }
    }
}

// A slash completes the record at once, so it counts, unlike one cut short by the end of the text.
// The next record starts on the following line.
TEST(ReadMeasurementSeries, SlashLeavesZeroInUnreadFields) {
    measurement_series series;
    text_input input = text_input::from_text("series.dat", "2012 /\n2013 4 5\n");
    read_measurement_series(input, series);
    ASSERT_EQ(series.record_count, 2);
    EXPECT_EQ(series.records[0].year, 2012);
    EXPECT_EQ(series.records[0].day_number, 0);
    EXPECT_EQ(series.records[0].ozone_column, 0);
}

TEST(ReadMeasurementSeries, StopsAtTheCapacity) {
    std::string text;
    // Eight bytes a line are more than the six that "1 2 3" and its line feed take, so the string
    // does not grow again while it is filled.
    text.reserve(static_cast<std::size_t>(series_capacity + 1) * 8);
    for (std::int32_t i = 0; i < series_capacity; ++i) text += "1 2 3\n";
    text += "word\n";  // never read
    measurement_series series;
    text_input input = text_input::from_text("series.dat", text);
    read_measurement_series(input, series);
    EXPECT_EQ(series.record_count, series_capacity);
    // The line count shows that the reader did not even look at the next line; reading the word
    // there would have thrown.
    EXPECT_EQ(input.lines_read(), series_capacity);
}

TEST(ReadMeasurementSeries, AWordEndsTheRunWithItsLine) {
    measurement_series series;
    text_input input = text_input::from_text("series.dat", "1 2 3\n1 x 3\n");
    try {
        read_measurement_series(input, series);
        FAIL();
    } catch (const run_error& e) {
        // The whole message is compared because it must name the file, the line counted from one,
        // the offending word and what was being read.
        EXPECT_STREQ(e.what(),
                     "file series.dat, line 2: 'x' is not a number, reading a measurement record");
    }
}

}  // namespace
}  // namespace o3avk
