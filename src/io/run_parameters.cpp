#include "io/run_parameters.h"

#include "io/text_input.h"

namespace o3avk {

namespace {

void skip(text_input& input, const char* what) { input.require(input.skip_line(), what); }

void read_real(text_input& input, double& value, const char* what) {
    input.require(input.read_values({real_item(value)}), what);
}

}  // namespace

std::string trimmed_series_file_name(const run_parameters& parameters) {
    const std::string name(parameters.series_file_name.begin(), parameters.series_file_name.end());
    const auto first = name.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    const auto last = name.find_last_not_of(" \t");
    return name.substr(first, last - first + 1);
}

run_parameters read_run_parameters(text_input& input) {
    run_parameters parameters;
    skip(input, "line 1 (free text)");
    skip(input, "line 2 (free text)");
    skip(input, "line 3 (free text)");
    // A blank line here would not fail: the read goes on to the next line, and every later item
    // shifts with it. A "/" ends the read and keeps the member's default.
    read_real(input, parameters.wavelength, "the wavelength (line 4)");
    skip(input, "line 5 (free text)");
    read_real(input, parameters.station_latitude, "the latitude (line 6)");
    skip(input, "line 7 (free text)");
    read_real(input, parameters.station_longitude, "the longitude (line 8)");
    skip(input, "line 9 (free text)");
    input.require(input.read_values({integer_item(parameters.albedo_source)}),
                  "the albedo switch (line 10)");
    skip(input, "line 11 (free text)");
    read_real(input, parameters.fixed_albedo, "the surface albedo (line 12)");
    skip(input, "line 13 (free text)");
    input.require(input.read_text_field(parameters.series_file_name),
                  "the measurement file name (line 14)");
    parameters.latitude_as_read = parameters.station_latitude;
    parameters.longitude_as_read = parameters.station_longitude;
    return parameters;
}

run_parameters read_run_parameters() {
    text_input input(parameter_file_name);
    return read_run_parameters(input);
}

const char* check_run_parameters(const run_parameters& p) {
    if (p.wavelength < wavelength_min || p.wavelength > wavelength_max) return wavelength_message;
    if (p.station_latitude < latitude_min || p.station_latitude > latitude_max) {
        return latitude_message;
    }
    // The bounds 0 and 1 themselves pass; under any other albedo source the fixed value is not
    // examined.
    if (p.albedo_source == checked_fixed_albedo_source &&
        (p.fixed_albedo > 1.0 || p.fixed_albedo < 0.0)) {
        return albedo_message;
    }
    return nullptr;
}

}  // namespace o3avk
