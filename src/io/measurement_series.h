// SPDX-License-Identifier: BSD-3-Clause
#pragma once
// The measurement series: up to series_capacity records of three reals each.
#include <array>
#include <cstdint>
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

// The records outside those bounds: how many, and the series lines (of their
// last value) of the first few.
struct implausible_records {
    static constexpr std::size_t lines_kept = 5;
    std::int32_t count = 0;
    std::array<long, lines_kept> first_lines{};
    void add(long line) {
        if (static_cast<std::size_t>(count) < lines_kept) first_lines[static_cast<std::size_t>(count)] = line;
        ++count;
    }
};

// Storage for the whole run, reserved once; each record is zeroed as its
// read begins, so that only the memory of the records read is touched.
struct measurement_series {
    measurement_series();
    std::vector<measurement_record> records;
    std::int32_t record_count = 0;
    implausible_records implausible;
};

class text_input;

// Reads records until the end of the file or series_capacity records; an
// incomplete last record is dropped. Throws run_error on a value that is not a
// number.
void read_measurement_series(text_input& input, measurement_series& series);
enum class series_file { read, missing };
// Opens `file_name` and reads it; a file that does not exist leaves the
// series empty and is only reported (the run says so where it would write
// its output, after the checks and table reads that come first). Nothing is
// created.
series_file read_measurement_series(const std::string& file_name, measurement_series& series);

}  // namespace o3avk
