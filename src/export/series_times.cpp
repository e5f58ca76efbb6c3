// SPDX-License-Identifier: BSD-3-Clause
#include "export/series_times.h"

#include <cmath>
#include <filesystem>
#include <system_error>

#include "edge/diagnostics.h"
#include "output/field_format.h"
#include "input/measurement_series.h"
#include "output/output_layout.h"
#include "output/output_reader.h"
#include "edge/run_error.h"
#include "input/run_parameters.h"
#include "input/text_input.h"

namespace o3avk {

namespace {

namespace fs = std::filesystem;

// Year and day number of a record go to the same position in their vectors, so
// series_match::compare can look both up with one index. Nothing is caught here: find_series lets
// an error through for a named series and turns a run_error into why_none for one found through
// the parameter file.
void read_series(series_candidate& candidate) {
    text_input input(candidate.path);
    measurement_series series;
    read_measurement_series(input, series);
    candidate.years.reserve(static_cast<std::size_t>(series.record_count));
    candidate.day_numbers.reserve(static_cast<std::size_t>(series.record_count));
    for (std::int32_t k = 0; k < series.record_count; ++k) {
        candidate.years.push_back(series.records[k].year);
        candidate.day_numbers.push_back(series.records[k].day_number);
    }
}

bool is_file(const fs::path& path) {
    // With an error_code the query does not throw, so a path that is absent or cannot be examined
    // counts as no file.
    std::error_code error;
    return fs::is_regular_file(path, error);
}

// The day number as the output writes it and the export reads it back.
double written_day_number(double day_number) {
    const auto& f = day_field;
    // Text that does not parse back as a number becomes NaN, which same() can still match. With
    // two decimals, 45.2738 becomes 45.27 and then equals the output's 45.27 exactly, so no
    // tolerance is needed.
    return parse_output_field(fixed_field(f.width, f.decimals, day_number)).value_or(NAN);
}

// NaN is unequal to itself, so without the second test a value missing on both sides would count
// as a mismatch.
bool same(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

}  // namespace

series_candidate find_series(const std::string& output_path, const std::optional<std::string>& named_series) {
    series_candidate candidate;
    if (named_series) {
        candidate.path = *named_series;
        candidate.named = true;
        read_series(candidate);
        return candidate;
    }
    const fs::path directory = fs::path(output_path).parent_path();
    const fs::path parameters = directory / parameter_file_name;
    if (!is_file(parameters)) {
        candidate.why_none = "there is no " + std::string(parameter_file_name) + " beside " + output_path;
        return candidate;
    }
    try {
        text_input input(parameters.string());
        // Joining with an absolute name discards the directory, so such a series is looked for
        // exactly where it says.
        const fs::path series = directory / trimmed_series_file_name(read_run_parameters(input));
        if (!is_file(series)) {
            candidate.why_none = "the series " + series.string() + " that " + parameters.string() + " names is not there";
            return candidate;
        }
        candidate.path = series.string();
        read_series(candidate);
    } catch (const run_error& e) {
        // The path was already set before the reading that may have failed; it is emptied because
        // an empty path is what marks that no series was found.
        candidate.path.clear();
        candidate.why_none = e.what();
    }
    return candidate;
}

bool series_match::compare(long index, long line, std::optional<int> year, double day_number) {
    // The first mismatch is final: later calls return false and keep its message. An index past
    // the end also returns false but records nothing, leaving the message to matches(): with 3
    // series records and 5 in the output, index 3 fails here and matches(5) reports both counts.
    if (!mismatch_.empty() || index >= static_cast<long>(candidate_.day_numbers.size())) return false;
    const auto k = static_cast<std::size_t>(index);
    const std::optional<std::int32_t> series_year = truncated_year(candidate_.years[k]);
    if (series_year != year || !same(written_day_number(candidate_.day_numbers[k]), day_number)) {
        mismatch_ = "record " + diagnostic_number(index + 1) + " of " + candidate_.path +
                    " is not the record at line " + diagnostic_number(line) + " of the output";
    }
    return mismatch_.empty();
}

bool series_match::matches(long output_records) {
    // Catches a series longer than the output too, which compare cannot notice because each of its
    // calls may have succeeded.
    if (mismatch_.empty() && output_records != static_cast<long>(candidate_.day_numbers.size())) {
        mismatch_ = candidate_.path + " holds " + diagnostic_number(candidate_.day_numbers.size()) +
                    " records, the output " + diagnostic_number(output_records);
    }
    return mismatch_.empty();
}

}  // namespace o3avk
