// SPDX-License-Identifier: BSD-3-Clause
#include "parameter_check.h"

#include <cmath>
#include <string_view>

#include "checked_lines.h"
#include <o3avk/albedo_maps.h>
#include <o3avk/band_tables.h>
#include <o3avk/errors.h>

namespace o3avk::check {

namespace {

// The first parameter_line_count lines of the file, as the reader sees them.
std::vector<std::string> parameter_lines(const std::string& path) {
    std::vector<std::string> lines;
    text_input input(path);
    checked_lines first(input);
    std::string_view line;
    while (static_cast<int>(lines.size()) < parameter_line_count && first.next(line)) lines.emplace_back(line);
    return lines;
}

// Where the value of a value line ends at a comma between two digits
// ("43,93"): the position of the comma, or npos. Whatever follows the value
// is never read.
std::size_t decimal_comma(std::string_view line) {
    const std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string_view::npos) return std::string_view::npos;
    const std::size_t end = line.find_first_of(" \t,/", start);
    if (end == std::string_view::npos || line[end] != ',') return std::string_view::npos;
    return comma_between_digits(line.substr(0, end + 2)) == end ? end : std::string_view::npos;
}

// Value lines that are empty or whose value a comma cuts short.
void report_value_lines(report& r, const std::vector<std::string>& lines) {
    for (int line : number_lines) {
        if (static_cast<std::size_t>(line) > lines.size()) continue;
        const std::string& text = lines[line - 1];
        if (is_blank_line(text)) {
            r.add(line, level::error,
                  "the value line is empty: the read takes its value from the next line, so every "
                  "later line shifts");
        } else if (const std::size_t comma = decimal_comma(text); comma != std::string::npos) {
            const std::size_t start = text.find_first_not_of(" \t");
            r.add(line, level::warning,
                  "a comma between two digits ends the value: " + comma_reading(text, comma) + ", so the value is " +
                      text.substr(start, comma - start));
        }
    }
}

// The longitude as the albedo look-up takes it: wrapped into -180..180, then
// clamped to the maps' cell centres. Only the climatology looks it up; the
// output's header shows it as read either way.
void report_longitude(report& r, const run_parameters& p) {
    const double as_read = p.longitude_as_read;
    const double wrapped = wrap_longitude(as_read);
    const double taken = clamp_longitude(as_read);
    const std::string shown = diagnostic_number(as_read);
    const std::string outside = "the longitude " + shown + " lies outside " + diagnostic_number(-half_turn) + " to " +
                                diagnostic_number(half_turn) + " degrees east";
    const bool looked_up = p.albedo_source == climatology_albedo_source;
    if (looked_up && wrapped != as_read) {
        r.add(longitude_line, level::warning,
              outside + ": the albedo look-up takes the same meridian, so " + shown + " is taken as " +
                  diagnostic_number(wrapped, 6) +
                  (taken != wrapped ? ", and the albedo at the nearest cell centre " + diagnostic_number(taken) : "") +
                  " (the header shows it as read)");
        return;
    }
    if (!(as_read >= -half_turn && as_read <= half_turn)) {
        r.add(longitude_line, level::warning, outside + " (the header shows it as read)");
    }
    if (looked_up && taken != as_read) {
        r.add(longitude_line, level::warning,
              "the longitude " + shown + " lies outside the albedo maps' cell centres " +
                  diagnostic_number(westernmost_cell_centre) + " to " + diagnostic_number(easternmost_cell_centre) +
                  ": the albedo is taken at " + diagnostic_number(taken) + " (the maps do not wrap around the " +
                  diagnostic_number(half_turn) + "th meridian)");
    }
}

// A latitude the run accepts but the tables end before.
void report_latitude_beyond_tables(report& r, const run_parameters& p) {
    if (!latitude_beyond_bands(p.latitude_as_read)) return;
    // The run's own note, with what the output shows.
    r.add(latitude_line, level::warning,
          latitude_beyond_bands_text(p.latitude_as_read) + ", while the output's header shows the value as read");
}

// A series file name line longer than the columns a run reads of it.
void report_series_name_cut(report& r, const run_parameters& p, const std::vector<std::string>& lines) {
    if (lines.size() < series_file_line) return;
    const std::string& text = lines[series_file_line - 1];
    if (text.size() <= series_file_name_width || is_blank_line(std::string_view(text).substr(series_file_name_width))) {
        return;
    }
    r.add(series_file_line, level::warning,
          "the line is longer than " + diagnostic_number(series_file_name_width) +
              " characters: the file name is cut to '" + trimmed_series_file_name(p) + "'");
}

// The findings on the values a run reads.
void report_parameter_values(report& r, const run_parameters& p, const std::vector<std::string>& lines) {
    // The run's own finding, so that both say the same.
    const range_check check = check_run_parameters(p);
    if (check != range_check::passed) {
        r.add(check_line(check), level::error, check_finding(check, p) + ": a run stops with a message");
    }
    report_longitude(r, p);
    if (check == range_check::passed) report_latitude_beyond_tables(r, p);
    report_series_name_cut(r, p, lines);
}

}  // namespace

parameter_check check_parameters(const std::string& path, const std::string& shown_name) {
    parameter_check out;
    report r{shown_name, {}};
    const std::vector<std::string> lines = parameter_lines(path);
    report_value_lines(r, lines);
    try {
        text_input input(path);
        const run_parameters p = read_run_parameters(input);
        report_parameter_values(r, p, lines);
        out.parameters = p;
    } catch (const run_error& e) {
        r.add(e.line(), level::error, e.message() + " (a run would end here)");
    }
    out.findings = std::move(r.findings);
    return out;
}

}  // namespace o3avk::check
