// SPDX-License-Identifier: BSD-3-Clause
#pragma once
// The latitude-band kernel tables o3_avk_lat_01.dat .. o3_avk_lat_18.dat and the
// choice of the two bands that bracket the station.
#include <array>
#include <exception>
#include <memory>
#include <string>

#include "input/text_input.h"
#include "domain/table_axes.h"

namespace o3avk {

// The layout of a band file, which the loader, the checker, the example
// generator and the test fixtures share: one block per (albedo, wavelength,
// day) node, the day innermost; a block is a heading line that is not read,
// then one data line per ozone node, holding the column (molecules cm^-2)
// and the kernel at the 60 levels.
inline constexpr int block_heading_lines = 1;
inline constexpr int band_block_line_count = block_heading_lines + ozone_node_count;
inline constexpr int band_block_count = albedo_node_count * wavelength_node_count * day_node_count;
inline constexpr int band_file_line_count = band_block_count * band_block_line_count;
inline constexpr int data_line_value_count = 1 + level_count;
static_assert(band_file_line_count == 1320);

struct band_block {
    int albedo, wavelength, day;  // node indices
};

// The blocks in file order.
constexpr std::array<band_block, band_block_count> band_blocks() {
    std::array<band_block, band_block_count> blocks{};
    int b = 0;
    for (int a = 0; a < albedo_node_count; ++a) {
        for (int w = 0; w < wavelength_node_count; ++w) {
            for (int d = 0; d < day_node_count; ++d) blocks[b++] = {a, w, d};
        }
    }
    return blocks;
}

// The line (from 1) of the data line for ozone node `ozone` of block `block` (from 0).
constexpr long band_data_line(int block, int ozone) {
    return static_cast<long>(block) * band_block_line_count + block_heading_lines + ozone + 1;
}

inline constexpr double latitude_clamp_low = -84.99;   // replaces latitudes below -85
inline constexpr double latitude_clamp_high = 84.99;   // replaces latitudes of 85 and more
inline constexpr double northern_clamp_limit = 85.0;

struct band_table {
    std::array<double, entry_count> column{};  // file order, see entry_index
    kernel_table kernel;
};

// Band j (1..17) and band j + 1, lower first.
struct band_pair {
    std::array<double, 2> band_pair_latitudes{};
    band_table lower;
    band_table upper;
};

// Whether clamp_latitude replaces the latitude: below the southernmost band
// centre, or at or above the northernmost (false for NaN).
constexpr bool latitude_beyond_bands(double latitude) {
    return latitude < southernmost_band_centre || latitude >= northern_clamp_limit;
}

// Clamps a latitude in [-90, 90] to [-85, 84.99].
double clamp_latitude(double latitude);

// The band j (1..17) with band_centre(j) <= latitude < band_centre(j + 1), or 0
// when there is none (a latitude that is not a number).
int find_band_index(double station_latitude);

// "o3_avk_lat_" + b with two digits + ".dat".
std::string band_table_file_name(int band);

// "albedo 0, 440 nm, day 15, 125 DU": the grid values of a table entry.
std::string entry_description(int albedo, int wavelength, int day, int ozone);

// Reads the 1320 lines of one band file. Throws run_error on a missing line
// or a value that is not a number.
void read_band_table(text_input& input, band_table& table);

// Opens both band files of `band_index` (lower first), then reads each.
void load_band_pair(int band_index, band_pair& pair, const input_location& where = {});

// The same, before the run needs the pair, each file on its own (the two may
// be read at the same time). band_pair_exists says whether both files exist
// (otherwise load_band_pair fails on the missing one in turn);
// read_band_file reads band `band` into `table`, keeping the failures of
// opening and of reading it apart; band_pair_failure is then the failure
// load_band_pair would have thrown (it opens both files before reading
// either), or none.
bool band_pair_exists(int band_index, const input_location& where = {});
struct band_file_read {
    std::exception_ptr open_failure;
    std::exception_ptr read_failure;
};
void read_band_file(int band, band_table& table, band_file_read& read, const input_location& where = {});
std::exception_ptr band_pair_failure(const band_file_read& lower, const band_file_read& upper);

}  // namespace o3avk
