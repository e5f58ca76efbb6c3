// SPDX-License-Identifier: BSD-3-Clause
#include "input/measurement_series.h"

#include <algorithm>
#include <array>

#include "edge/diagnostics.h"
#include "edge/run_error.h"
#include "input/run_parameters.h"
#include "input/text_input.h"

namespace o3avk {

// Fills a measurement_series from a text file and words the notes about what was left out. The
// overload taking a file name deals with blank and missing names, then hands an open text_input to
// the other, which alternates batches of plain three-value lines with single reads for any other
// layout. Stored records pass through add_record, which keeps record_count and the implausible
// list in step. Reserving the full capacity here means that reading never reallocates.
measurement_series::measurement_series() { records.reserve(series_capacity); }

namespace {

// Call it only once the newest record holds its values, because it judges records.back().
void add_record(measurement_series& series, series_lines lines) {
    series.record_count = static_cast<std::int32_t>(series.records.size());
    if (!is_plausible_record(series.records.back())) series.implausible.add(lines);
}

}  // namespace

std::string series_lines_text(series_lines lines) { return series_lines_text(std::span(&lines, 1)); }

std::string beyond_capacity_text(const std::string& series_name, long line) {
    return "the measurement file " + series_name + " holds more records than the " +
           diagnostic_number(series_capacity) + " read (the most a run holds): from line " + diagnostic_number(line) +
           " on it was not read";
}

std::string series_lines_text(std::span<const series_lines> records) {
    // The singular is for one record on one line; an empty span would give "lines " with nothing
    // after it.
    std::string text = records.size() == 1 && records[0].first == records[0].last ? "line " : "lines ";
    for (std::size_t i = 0; i < records.size(); ++i) {
        text += (i == 0 ? "" : ", ") + diagnostic_number(records[i].first);
        if (records[i].last != records[i].first) text += "-" + diagnostic_number(records[i].last);
    }
    return text;
}

std::string incomplete_record_text(const std::string& series_name, series_lines lines) {
    return "the measurement file " + series_name + " ends inside the record of " + series_lines_text(lines) +
           ", which was not read (the file ends before its 3 values)";
}

long line_beyond_capacity(text_input& input) { return input.skip_to_content_line(); }

series_lines incomplete_record_lines(const text_input& input) {
    const read_extent& read = input.last_read();
    // A read that met only nulls began no record.
    if (read.values == 0) return {};
    return {read.first_line, read.last_line};
}

void read_measurement_series(text_input& input, measurement_series& series) {
    series.records.clear();
    // A series may be read into again, so results of an earlier read are cleared first.
    series.record_count = 0;
    series.implausible = {};
    series.unread = {};
    // Lines of three values in batches; any other line on its own.
    constexpr std::size_t batch_lines = 1024;
    std::array<double, 3 * batch_lines> batch;
    while (series.record_count < series_capacity) {
        // Keeps the last batch within capacity: after 499500 records at most 500 more lines are
        // taken.
        const std::size_t most = std::min(batch_lines, static_cast<std::size_t>(series_capacity - series.record_count));
        // Taken before the read moves the line count on; record i of the batch then lies on
        // first_line + i.
        const long first_line = input.lines_read() + 1;
        const std::size_t lines = input.read_plain_lines(3, batch.data(), most);
        for (std::size_t i = 0; i < lines; ++i) {
            series.records.push_back({batch[3 * i], batch[3 * i + 1], batch[3 * i + 2]});
            const long line = first_line + static_cast<long>(i);
            add_record(series, {line, line});
        }
        // A full batch may have more plain lines behind it. A short one means that the next line
        // needs read_values, and that at least one slot is still free.
        if (lines == most) continue;
        // The slot is added before its values are known, so until add_record runs the vector is
        // one longer than record_count.
        measurement_record& slot = series.records.emplace_back();
        const read_status status = input.read_values(
            {real_item(slot.year), real_item(slot.day_number), real_item(slot.ozone_column)});
        if (status == read_status::end_of_file) {
            // Drops the unfinished slot, so the vector and record_count agree again.
            series.records.pop_back();
            series.unread.incomplete_record = incomplete_record_lines(input);
            return;
        }
        if (status == read_status::read_error) input.require(status, "a measurement record");
        add_record(series, {input.last_read().first_line, input.last_read().last_line});
    }
    // Reached only when capacity ended the loop, so a series that met the end of the file keeps 0
    // here.
    series.unread.beyond_capacity_line = line_beyond_capacity(input);
}

series_file read_measurement_series(const std::string& file_name, measurement_series& series) {
    if (file_name.empty()) {
        // The error names the parameter file and its line, because that is where the blank name
        // stands.
        throw run_error(failure_kind::input, parameter_file_name, series_file_line,
                        "line " + diagnostic_number(series_file_line) +
                            " names no measurement file (it is blank in columns 1 to " +
                            diagnostic_number(series_file_name_width) + ")");
    }
    if (input_file_missing(file_name)) {
        // The same reset as a real read makes, so a reused series does not keep old records when
        // the file is missing.
        series.records.clear();
        series.record_count = 0;
        series.implausible = {};
        series.unread = {};
        return series_file::missing;
    }
    text_input input(file_name);
    read_measurement_series(input, series);
    return series_file::read;
}

}  // namespace o3avk
