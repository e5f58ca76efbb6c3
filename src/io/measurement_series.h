#pragma once
// The measurement series: up to series_capacity records of three reals each.
#include <cstdint>
#include <memory>
#include <string>

namespace o3avk {

inline constexpr std::int32_t series_capacity = 500000;

struct measurement_record {
    double year = 0.0;
    double day_number = 0.0;    // day of the year, may be fractional
    double ozone_column = 0.0;  // Dobson units
};

// Storage for the whole run, allocated once and zeroed.
struct measurement_series {
    measurement_series();
    std::unique_ptr<measurement_record[]> records;
    std::int32_t record_count = 0;
};

class text_input;

// Reads records until the end of the file or series_capacity records; an
// incomplete last record is dropped. Throws run_error on a value that is not a
// number.
void read_measurement_series(text_input& input, measurement_series& series);
enum class series_file { existed, created };
// Opens `file_name` (open-or-create) and reads it; says whether the file had
// to be created (an empty series).
series_file read_measurement_series(const std::string& file_name, measurement_series& series);

}  // namespace o3avk
