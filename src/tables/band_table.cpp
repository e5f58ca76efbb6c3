// SPDX-License-Identifier: BSD-3-Clause
#include "tables/band_table.h"

#include <cstdio>
#include <optional>

#include "edge/diagnostics.h"
#include "edge/run_error.h"
#include "input/text_input.h"

namespace o3avk {

// Picks the two latitude bands that bracket a station and reads their kernel tables from text
// files. find_band_index does not clamp, so a latitude beyond the bands has to go through
// clamp_latitude first to get a pair. A pair is loaded either by load_band_pair, which lets
// failures propagate, or one file at a time by read_band_file, which stores them for
// band_pair_failure to rank. Both routes parse with read_band_table.
double clamp_latitude(double latitude) {
    if (!latitude_beyond_bands(latitude)) return latitude;
    return latitude < southernmost_band_centre ? latitude_clamp_low : latitude_clamp_high;
}

int find_band_index(double station_latitude) {
    int found = 0;
    for (int i = 1; i <= band_count - 1; ++i) {
        // The interval is half-open: a station exactly on 75 gets the pair 75 and 85, not 65 and
        // 75. A latitude of 85 matches no interval and leaves 0.
        if (band_centre(i) <= station_latitude && station_latitude < band_centre(i + 1)) found = i;
    }
    return found;
}

std::string band_table_file_name(int band) {
    char name[32];
    std::snprintf(name, sizeof name, "o3_avk_lat_%02d.dat", band);
    return name;
}

std::string entry_description(int albedo, int wavelength, int day, int ozone) {
    return "albedo " + diagnostic_number(albedo_grid[albedo]) + ", " + diagnostic_number(wavelength_grid[wavelength]) +
           " nm, day " + diagnostic_number(day_grid[day]) + ", " + diagnostic_number(ozone_grid[ozone]) + " DU";
}

void read_band_table(text_input& input, band_table& table) {
    std::array<double, data_line_value_count> line{};
    for (const auto [a, w, d] : band_blocks()) {
        for (int h = 0; h < block_heading_lines; ++h) {
            const read_status skipped = input.skip_line();
            if (skipped != read_status::done) input.require(skipped, "the block heading line");
        }
        for (int o = 0; o < ozone_node_count; ++o) {
            const read_status status = input.read_values({real_block(line.data(), line.size())});
            // The description is put together only on failure, not for each of the 1200 entries.
            if (status != read_status::done) {
                input.require(status, "the " + diagnostic_number(data_line_value_count) + " numbers of the entry for " +
                                          entry_description(a, w, d, o));
            }
            table.column[entry_index(a, w, d, o)] = line[0];
            for (int k = 0; k < level_count; ++k) table.kernel.at(k, a, w, d, o) = line[1 + k];
        }
    }
}

bool band_pair_exists(int band_index, const input_location& where) {
    for (int b : {band_index, band_index + 1}) {
        if (input_file_missing(where.directory + band_table_file_name(b))) return false;
    }
    return true;
}

void read_band_file(int band, band_table& table, band_file_read& read, const input_location& where) {
    // The optional lets opening have its own try block while the input stays alive for the reading
    // below.
    std::optional<text_input> input;
    try {
        input.emplace(where.directory + band_table_file_name(band));
    } catch (...) {
        read.open_failure = std::current_exception();
        return;
    }
    try {
        read_band_table(*input, table);
    } catch (...) {
        read.read_failure = std::current_exception();
    }
}

std::exception_ptr band_pair_failure(const band_file_read& lower, const band_file_read& upper) {
    // Both open failures rank before either read failure. If the lower file holds a bad number and
    // the upper cannot be opened, the upper's failure is returned, because load_band_pair would
    // have stopped there before reading.
    for (const std::exception_ptr& failure :
         {lower.open_failure, upper.open_failure, lower.read_failure, upper.read_failure}) {
        if (failure) return failure;
    }
    return nullptr;
}

void load_band_pair(int band_index, band_pair& pair, const input_location& where) {
    // build_site_kernel interpolates between these latitudes. read_band_file does not set them, so
    // a caller using that route must.
    pair.band_pair_latitudes = {band_centre(band_index), band_centre(band_index + 1)};
    text_input lower = open_input(where, band_table_file_name(band_index));
    text_input upper = open_input(where, band_table_file_name(band_index + 1));
    read_band_table(lower, pair.lower);
    lower.close();
    read_band_table(upper, pair.upper);
    upper.close();
}

}  // namespace o3avk
