// SPDX-License-Identifier: BSD-3-Clause
#include "support/table_fixtures.h"

#include <cstdio>

#include <o3avk/albedo_maps.h>
#include <o3avk/band_tables.h>
#include <o3avk/inputs.h>
#include <o3avk/kernel_values.h>
#include "support/test_directory.h"

namespace o3avk::testing {

// Turns functions of the table indices into input files in a test directory. The parameter text
// comes from the library, while band tables and albedo maps are printed here number by number. One
// writer supplies every band with the caller's table and a uniform albedo, the other only the
// station's bands with a built-in table; both also write twelve months of maps, the parameter file
// and the series file it names.
std::string parameter_file_text(const parameter_values& v) {
    return o3avk::parameter_file_text(
        {v.wavelength, v.latitude, v.longitude, v.albedo_source, v.fixed_albedo, v.series_file}, "parameters of a test run");
}

namespace {
void append_number(std::string& text, double value) {
    char number[40];
    // Seventeen significant digits bring a double back unchanged when it is read; the leading
    // space separates the numbers.
    std::snprintf(number, sizeof number, " %.17g", value);
    text += number;
}
}  // namespace

std::string band_table_text(const kernel_function& kernel, const column_function& column) {
    std::string text;
    text.reserve(1 << 21);
    // The blocks follow the order of band_blocks(); after its heading lines, each block has one
    // line per ozone node, with the column first and then the levels.
    for (const auto [a, w, d] : band_blocks()) {
        for (int h = 0; h < block_heading_lines; ++h) text += "block\n";
        for (int o = 0; o < ozone_node_count; ++o) {
            append_number(text, column(a, w, d, o));
            for (int k = 0; k < level_count; ++k) append_number(text, kernel(a, w, d, o, k));
            text += '\n';
        }
    }
    return text;
}

std::string albedo_map_text(const albedo_function& albedo) {
    std::string text;
    for (int i = 0; i < albedo_map_longitude_count; ++i) {
        for (int j = 0; j < albedo_map_latitude_count; ++j) append_number(text, albedo(i, j));
        text += '\n';
    }
    return text;
}

void write_run_inputs(const test_directory& directory, const parameter_values& parameters,
                      const std::string& series, const kernel_function& kernel,
                      const column_function& column, double albedo) {
    const std::string table = band_table_text(kernel, column);
    for (int b = 1; b <= band_count; ++b) directory.write(band_table_file_name(b), table);
    const std::string map = albedo_map_text([albedo](int, int) { return albedo; });
    for (int m = 1; m <= month_count; ++m) directory.write(albedo_file_name(m), map);
    directory.write("input_file_o3_avk.dat", parameter_file_text(parameters));
    directory.write(parameters.series_file, series);
}

void write_station_inputs(const test_directory& directory, const std::string& albedo_source,
                          const std::string& series) {
    // Neither text depends on the arguments, so both are built on the first call and reused by
    // later ones.
    static const std::string table = band_table_text(
        [](int a, int w, int d, int o, int k) { return 0.2 + 0.01 * k + 0.05 * a + 0.01 * w + 0.001 * d * o; },
        [](int, int, int, int) { return valid_column; });
    // The albedo runs from 0 to 0.499 and starts again, so neighbouring map cells differ.
    static const std::string map = albedo_map_text([](int i, int j) { return 0.001 * ((i + j) % 500); });
    parameter_values parameters;
    parameters.albedo_source = albedo_source;
    for (const char* name : station_band_files) directory.write(name, table);
    for (int m = 1; m <= month_count; ++m) directory.write(albedo_file_name(m), map);
    directory.write("input_file_o3_avk.dat", parameter_file_text(parameters));
    directory.write(parameters.series_file, series);
}

}  // namespace o3avk::testing
