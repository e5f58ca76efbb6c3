// SPDX-License-Identifier: BSD-3-Clause
#pragma once
// Small input files for tests: parameter files, band tables and albedo maps
// built from functions of their indices (all counted from 0).
#include <functional>
#include <string>

namespace o3avk::testing {

class test_directory;

struct parameter_values {
    std::string wavelength = "510";
    std::string latitude = "45";
    std::string longitude = "10";
    std::string albedo_source = "2";
    std::string fixed_albedo = "0.5";
    std::string series_file = "series.dat";
};

std::string parameter_file_text(const parameter_values& values);

using kernel_function = std::function<double(int albedo, int wavelength, int day, int ozone, int level)>;
using column_function = std::function<double(int albedo, int wavelength, int day, int ozone)>;

inline constexpr double valid_column = 1e19;
inline constexpr double missing_column = 0.0;

// 1320 lines; each value written with 17 significant digits.
std::string band_table_text(const kernel_function& kernel, const column_function& column);

using albedo_function = std::function<double(int longitude_cell, int latitude_cell)>;
std::string albedo_map_text(const albedo_function& albedo);

// Every input of a run: all 18 band tables from `kernel` (the same for every
// band, all entries present unless `column` says otherwise), 12 maps holding
// `albedo`, the parameter file and the series text.
void write_run_inputs(const test_directory& directory, const parameter_values& parameters,
                      const std::string& series, const kernel_function& kernel,
                      const column_function& column, double albedo = 0.3);

// The inputs of a run at latitude 45 (bands 14 and 15 only), longitude 10,
// 510 nm, with a simple smooth table and the albedo switch given.
void write_station_inputs(const test_directory& directory, const std::string& albedo_source,
                          const std::string& series);
inline constexpr const char* station_band_files[] = {"o3_avk_lat_14.dat", "o3_avk_lat_15.dat"};

}  // namespace o3avk::testing
