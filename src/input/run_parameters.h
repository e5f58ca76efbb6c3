// SPDX-License-Identifier: BSD-3-Clause
#pragma once
// The parameter file input_file_o3_avk.dat (14 lines) and its range checks.
#include <array>
#include <cstdint>
#include <string>

#include "domain/table_axes.h"

namespace o3avk {

inline constexpr char parameter_file_name[] = "input_file_o3_avk.dat";
inline constexpr std::size_t series_file_name_width = 30;

// Value of albedo_source that selects the monthly climatology; any other value
// selects fixed_albedo, which is then range-checked.
inline constexpr std::int32_t climatology_albedo_source = 1;
// The value the parameter files this system writes give for the fixed albedo.
inline constexpr std::int32_t fixed_albedo_source = 2;

// The wavelengths the tables span, nm: a run interpolates between their nodes only.
inline constexpr double wavelength_min = wavelength_grid.front();
inline constexpr double wavelength_max = wavelength_grid.back();
inline constexpr double latitude_min = -90.0;    // degrees north
inline constexpr double latitude_max = 90.0;
inline constexpr double fixed_albedo_min = 0.0;
inline constexpr double fixed_albedo_max = 1.0;
// The layout of the parameter file: 14 lines, each value on the line below a
// line of free text; the reader, the checker and the example generator share it.
inline constexpr int wavelength_line = 4;
inline constexpr int latitude_line = 6;
inline constexpr int longitude_line = 8;
inline constexpr int albedo_source_line = 10;
inline constexpr int fixed_albedo_line = 12;
inline constexpr int series_file_line = 14;
inline constexpr int parameter_line_count = series_file_line;
inline constexpr std::array<int, 5> number_lines{wavelength_line, latitude_line, longitude_line, albedo_source_line,
                                                 fixed_albedo_line};

struct run_parameters {
    double wavelength = 0.0;          // nm
    double station_latitude = 0.0;    // degrees north, clamped before use
    double latitude_as_read = 0.0;
    double station_longitude = 0.0;   // degrees east, clamped before use
    double longitude_as_read = 0.0;
    std::int32_t albedo_source = 0;
    double fixed_albedo = 0.0;        // dimensionless
    // Characters 1 to 30 of line 14, blanks included.
    std::array<char, series_file_name_width> series_file_name{};
};

// A parameter file's values as text (so that any text can be written), and
// the file that holds them, each below a line describing it; `title` is the
// first line.
struct parameter_file_values {
    std::string wavelength, latitude, longitude, albedo_source, fixed_albedo, series_file;
};
std::string parameter_file_text(const parameter_file_values& values, const std::string& title);

// The series file name without the blanks before and after it.
std::string trimmed_series_file_name(const run_parameters& parameters);

// Reads input_file_o3_avk.dat from the working directory, which must hold it.
// Throws run_error on a missing line or value.
run_parameters read_run_parameters();

class text_input;
run_parameters read_run_parameters(text_input& input);

// The position as read, kept before any clamping: latitude_as_read and
// longitude_as_read from station_latitude and station_longitude, as reading
// a parameter file sets them.
void keep_position_as_read(run_parameters& parameters);

// The range checks, in the order they are made.
enum class range_check { passed, wavelength, latitude, fixed_albedo };

inline constexpr char wavelength_message[] =
    " !! PLEASE CHOOSE WAVELENGTH IN THE 440-580 NM RANGE !!";
inline constexpr char latitude_message[] =
    " !! PLEASE CHOOSE LATITUDE IN THE -90deg - +90deg RANGE !!";
inline constexpr char albedo_message[] = " !! PLEASE CHOOSE GROUND ALBEDO IN THE 0 - 1 RANGE !!";

// One range check: the value it tests, its bounds (inclusive), the console
// message of a failure and how a diagnostic names it. The run, the checker
// and the Python module read this table; a new check is one row.
struct range_rule {
    range_check check;
    int line;                              // of the parameter file
    double run_parameters::*value;
    double low, high;
    const char* what;                      // "wavelength"
    const char* value_unit;                // after the value: " nm"
    const char* range_unit;                // after the bounds: " nm", " degrees"
    const char* message;                   // the console line
    bool only_with_fixed_albedo;           // tested only when fixed_albedo is used
};

inline constexpr range_rule range_rules[] = {
    {range_check::wavelength, wavelength_line, &run_parameters::wavelength, wavelength_min, wavelength_max,
     "wavelength", " nm", " nm", wavelength_message, false},
    {range_check::latitude, latitude_line, &run_parameters::station_latitude, latitude_min, latitude_max,
     "latitude", "", " degrees", latitude_message, false},
    {range_check::fixed_albedo, fixed_albedo_line, &run_parameters::fixed_albedo, fixed_albedo_min, fixed_albedo_max,
     "fixed albedo", "", "", albedo_message, true},
};

// The checker's own ranges, beside the run's: a value outside one stops no
// run, but is most likely damage (a number shifted in from elsewhere), so
// o3_avk_check warns of it. A new range the checker holds an input to is one
// row.
enum class plausibility { kernel_value, series_year, map_albedo };

struct plausible_range {
    plausibility check;
    double low, high;   // inclusive
    // The checker's warning before "outside" and the bounds, of one and of
    // several: "year lies", "years lie".
    const char* what_one;
    const char* what;
    constexpr bool holds(double value) const { return value >= low && value <= high; }  // false for NaN
};

inline constexpr plausible_range plausible_ranges[] = {
    // Averaging kernels lie near 1; a table value beyond these is no kernel.
    {plausibility::kernel_value, -1.0, 5.0, "present entry holds kernel values", "present entries hold kernel values"},
    // A measurement series of this era: another year is most likely a column or a day shifted into place.
    {plausibility::series_year, 1900.0, 2100.0, "year lies", "years lie"},
    // The albedo maps hold albedos, in the fixed albedo's range.
    {plausibility::map_albedo, fixed_albedo_min, fixed_albedo_max, "line holds albedo values", "lines hold albedo values"},
};

// Its row of plausible_ranges.
constexpr const plausible_range& range_of(plausibility check) {
    for (const plausible_range& range : plausible_ranges) {
        if (range.check == check) return range;
    }
    return plausible_ranges[0];  // not reached: every check has its row
}

// The first failing range check, or passed.
range_check check_run_parameters(const run_parameters& parameters);
// Its row of range_rules (not for passed).
const range_rule& rule_of(range_check check);
// Its console message (printed after one blank), or nullptr for passed.
const char* check_message(range_check check);
// The parameter file line of the value it tests.
int check_line(range_check check);
// What was wrong, for a diagnostic: "the wavelength 600 nm lies outside 440 to 580 nm".
std::string check_finding(range_check check, const run_parameters& parameters);

}  // namespace o3avk
