// SPDX-License-Identifier: BSD-3-Clause
#include "input/run_parameters.h"

#include <cctype>
#include <cstring>

#include "edge/diagnostics.h"
#include "edge/run_error.h"
#include "input/text_input.h"

namespace o3avk {

namespace {

void skip(text_input& input, const char* what) { input.require(input.skip_line(), what); }

// A value line holding text is most often a description line deleted or
// added above it, which shifts every later line: the diagnostic says so.
void require_value(text_input& input, read_status status, const std::string& what) {
    const std::string& problem = input.error_message();  // begins with the quoted token
    const bool word = problem.size() > 1 && std::isalpha(static_cast<unsigned char>(problem[1]));
    if (status == read_status::read_error && word) {
        input.require(status, what + " (if the line is a description, a line above it is missing or "
                                     "doubled, which shifts every later value)");
    }
    input.require(status, what);
}

// A null value (a comma, a slash or r* before any value) completes a read
// without giving it a value: the zero the field starts from would stand for
// the station's latitude, longitude or albedo, so the run stops.
void require_given(const text_input& input, const std::string& what) {
    if (input.last_read().values > 0) return;
    throw run_error(failure_kind::input, input.file_name(), input.last_read().last_line,
                    "the line gives no value (a comma, a slash or r* before any value stands for none), reading " +
                        what + "; no output written");
}

// One value line, read into its one item.
void read_value_line(text_input& input, read_item item, const std::string& what) {
    require_value(input, input.read_values({item}), what);
    require_given(input, what);
}

}  // namespace

std::string parameter_file_text(const parameter_file_values& v, const std::string& title) {
    std::array<std::string, parameter_line_count> lines{title, "Each value stands on the line below its description."};
    const auto put = [&](int line, const char* description, const std::string& value) {
        lines[line - 2] = description;
        lines[line - 1] = value;
    };
    put(wavelength_line, "Wavelength in nm (440 to 580):", v.wavelength);
    put(latitude_line, "Station latitude in degrees north (-90 to 90):", v.latitude);
    put(longitude_line, "Station longitude in degrees east:", v.longitude);
    put(albedo_source_line, "Albedo source (1 = monthly climatology, otherwise the fixed albedo below):",
        v.albedo_source);
    put(fixed_albedo_line, "Fixed surface albedo (0 to 1):", v.fixed_albedo);
    put(series_file_line, "Measurement series file name (columns 1 to 30):", v.series_file);
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

std::string trimmed_series_file_name(const run_parameters& parameters) {
    const std::string name(parameters.series_file_name.begin(), parameters.series_file_name.end());
    const auto first = name.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    const auto last = name.find_last_not_of(" \t");
    return name.substr(first, last - first + 1);
}

run_parameters read_run_parameters(text_input& input) {
    run_parameters parameters;
    // One free-text line before each value, read in turn: an empty value line
    // makes the read take the next line, and every later line shifts, as it must.
    const auto free_text = [&](int line) { skip(input, ("line " + diagnostic_number(line) + " (free text)").c_str()); };
    const auto what = [](const char* value, int line) {
        return std::string(value) + " (line " + diagnostic_number(line) + ")";
    };
    for (int line = 1; line < wavelength_line; ++line) free_text(line);
    read_value_line(input, real_item(parameters.wavelength), what("the wavelength", wavelength_line));
    free_text(latitude_line - 1);
    read_value_line(input, real_item(parameters.station_latitude), what("the latitude", latitude_line));
    free_text(longitude_line - 1);
    read_value_line(input, real_item(parameters.station_longitude), what("the longitude", longitude_line));
    free_text(albedo_source_line - 1);
    read_value_line(input, integer_item(parameters.albedo_source), what("the albedo switch", albedo_source_line));
    free_text(fixed_albedo_line - 1);
    read_value_line(input, real_item(parameters.fixed_albedo), what("the surface albedo", fixed_albedo_line));
    free_text(series_file_line - 1);
    input.require(input.read_text_field(parameters.series_file_name), what("the measurement file name", series_file_line));
    const auto& name = parameters.series_file_name;
    if (const void* nul = std::memchr(name.data(), '\0', name.size())) {
        const auto column = static_cast<const char*>(nul) - name.data() + 1;
        throw run_error(failure_kind::input, input.file_name(), input.lines_read(),
                        "the measurement file name holds a NUL byte in column " + diagnostic_number(column) +
                            ", reading the measurement file name (line " + diagnostic_number(series_file_line) + ")");
    }
    keep_position_as_read(parameters);
    return parameters;
}

void keep_position_as_read(run_parameters& parameters) {
    parameters.latitude_as_read = parameters.station_latitude;
    parameters.longitude_as_read = parameters.station_longitude;
}

run_parameters read_run_parameters() {
    text_input input(parameter_file_name);
    return read_run_parameters(input);
}

range_check check_run_parameters(const run_parameters& p) {
    for (const range_rule& rule : range_rules) {
        // Every switch but the climatology's uses the fixed albedo, so every
        // such run needs it within its range.
        if (rule.only_with_fixed_albedo && p.albedo_source == climatology_albedo_source) continue;
        const double value = p.*rule.value;
        if (value < rule.low || value > rule.high) return rule.check;
    }
    return range_check::passed;
}

const range_rule& rule_of(range_check check) {
    for (const range_rule& rule : range_rules) {
        if (rule.check == check) return rule;
    }
    return range_rules[0];  // not reached: every check but passed has its row
}

const char* check_message(range_check check) {
    return check == range_check::passed ? nullptr : rule_of(check).message;
}

int check_line(range_check check) { return check == range_check::passed ? 0 : rule_of(check).line; }

std::string check_finding(range_check check, const run_parameters& p) {
    if (check == range_check::passed) return {};
    const range_rule& rule = rule_of(check);
    return "the " + std::string(rule.what) + " " + diagnostic_number(p.*rule.value) + rule.value_unit +
           " lies outside " + diagnostic_number(rule.low) + " to " + diagnostic_number(rule.high) + rule.range_unit;
}

}  // namespace o3avk
