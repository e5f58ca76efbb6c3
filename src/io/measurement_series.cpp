// SPDX-License-Identifier: BSD-3-Clause
#include "io/measurement_series.h"

#include "io/run_error.h"
#include "io/run_parameters.h"
#include "io/text_input.h"

namespace o3avk {

// Turns measurement text into records in storage reserved once and kept across reads. The overload
// taking a name deals with blank and missing names, then passes the opened input to the other,
// which resets the series and appends until the input ends or the capacity is reached.
measurement_series::measurement_series() { records.reserve(series_capacity); }

void read_measurement_series(text_input& input, measurement_series& series) {
    series.records.clear();
    series.record_count = 0;
    series.implausible = {};
    for (std::int32_t k = 0; k < series_capacity; ++k) {
        measurement_record& slot = series.records.emplace_back();
        const read_status status = input.read_values(
            {real_item(slot.year), real_item(slot.day_number), real_item(slot.ozone_column)});
        if (status == read_status::end_of_file) {
            // The slot was appended before its values were read; if input ends inside the third
            // record, removing it leaves records.size() at 2, equal to record_count.
            series.records.pop_back();
            break;
        }
        if (status == read_status::read_error) input.require(status, "a measurement record");
        series.record_count = k + 1;
        // A record with day 367.0 is tallied here but stays in the series.
        if (!is_plausible_record(slot)) series.implausible.add(input.lines_read());
    }
}

series_file read_measurement_series(const std::string& file_name, measurement_series& series) {
    if (file_name.empty()) {
        throw run_error(parameter_file_name, series_file_line,
                        "line " + std::to_string(series_file_line) + " names no measurement file (it is blank in columns 1 to " +
                            std::to_string(series_file_name_width) + ")");
    }
    if (input_file_missing(file_name)) {
        // The overload that resets the series is not reached on this path.
        series.records.clear();
        series.record_count = 0;
        series.implausible = {};
        return series_file::missing;
    }
    text_input input(file_name);
    read_measurement_series(input, series);
    return series_file::read;
}

}  // namespace o3avk
