// SPDX-License-Identifier: BSD-3-Clause
#pragma once
// The measurement series: up to series_capacity records of three reals each.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace o3avk {

inline constexpr std::int32_t series_capacity = 500000;

struct measurement_record {
    double year = 0.0;
    double day_number = 0.0;    // day of the year, may be fractional
    double ozone_column = 0.0;  // Dobson units
};

// What a measurement can hold. A run computes every record it reads, but says
// when some lie outside these bounds: a day number outside the year (day 1.0
// is 1 January 00:00, and a leap year ends before day 367) or a column no
// ground station measures, both usually a damaged series line (a line one
// value short makes the next line's year a column). NaN is outside.
inline constexpr double plausible_day_first = 1.0;
inline constexpr double plausible_day_end = 367.0;      // excluded
inline constexpr double plausible_column_low = 50.0;    // DU
inline constexpr double plausible_column_high = 800.0;  // DU

constexpr bool is_plausible_day(double day) { return day >= plausible_day_first && day < plausible_day_end; }
constexpr bool is_plausible_column(double column) {
    return column >= plausible_column_low && column <= plausible_column_high;
}
constexpr bool is_plausible_record(const measurement_record& r) {
    return is_plausible_day(r.day_number) && is_plausible_column(r.ozone_column);
}

// The lines a record was read from, from 1: its first value's and its last
// value's (a record read across a line end spans two or more).
struct series_lines {
    long first = 0;
    long last = 0;
};

// "line 7", "lines 3-4"; of several records "lines 3-4, 7, 9".
std::string series_lines_text(series_lines lines);
std::string series_lines_text(std::span<const series_lines> records);

// The records outside those bounds: how many, and the lines of the first few.
struct implausible_records {
    static constexpr std::size_t lines_kept = 5;
    std::int32_t count = 0;
    std::array<series_lines, lines_kept> first_lines{};
    void add(series_lines lines) {
        if (static_cast<std::size_t>(count) < lines_kept) first_lines[static_cast<std::size_t>(count)] = lines;
        ++count;
    }
};

// What a read of the series left unread: a run keeps the records it read
// and says what it did not.
struct unread_series_part {
    // The first line after the last record read that holds anything but
    // blanks, tabs and carriage returns, when all series_capacity slots were
    // filled (0: none).
    long beyond_capacity_line = 0;
    // The lines of a last record that the end of the file cut short after one
    // or two of its values (first 0: none).
    series_lines incomplete_record{};
};

// The notes' words for them, which the run and the checker share.
std::string beyond_capacity_text(const std::string& series_name, long line);
std::string incomplete_record_text(const std::string& series_name, series_lines lines);

// Storage for the whole run, reserved once; each record is zeroed as its
// read begins, so that only the memory of the records read is touched.
struct measurement_series {
    measurement_series();
    std::vector<measurement_record> records;
    std::int32_t record_count = 0;
    implausible_records implausible;
    unread_series_part unread;
};

class text_input;

// Reads records until the end of the file or series_capacity records; an
// incomplete last record is dropped. Either is kept in `series.unread`.
// Throws run_error on a value that is not a number.
void read_measurement_series(text_input& input, measurement_series& series);

// After series_capacity records: the line from which more follow, or 0 (the
// rest of the file is read to find it).
long line_beyond_capacity(text_input& input);
// After a read of a record that met the end of the file: the lines of the
// one or two values it received, or first 0 when it received none.
series_lines incomplete_record_lines(const text_input& input);
enum class series_file { read, missing };
// Opens `file_name` and reads it; a file that does not exist leaves the
// series empty and is only reported (the run says so where it would write
// its output, after the checks and table reads that come first). Nothing is
// created.
series_file read_measurement_series(const std::string& file_name, measurement_series& series);

}  // namespace o3avk
