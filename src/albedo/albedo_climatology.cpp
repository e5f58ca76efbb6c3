// SPDX-License-Identifier: BSD-3-Clause
#include "albedo/albedo_climatology.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <memory>

#include "io/run_error.h"
#include "io/text_input.h"
#include "numerics/interpolate_1d.h"

namespace o3avk {

albedo_map_axes::albedo_map_axes() {
    for (int i = 0; i < albedo_map_longitude_count; ++i) longitudes[i] = albedo_cell_longitude(i);
    for (int j = 0; j < albedo_map_latitude_count; ++j) latitudes[j] = albedo_cell_latitude(j);
}

double wrap_longitude(double longitude) {
    if (std::isfinite(longitude) && (longitude < -half_turn || longitude > half_turn)) {
        return std::remainder(longitude, full_turn);
    }
    return longitude;
}

double clamp_longitude(double longitude_as_read) {
    const double longitude = wrap_longitude(longitude_as_read);
    if (longitude < westernmost_cell_centre) return westernmost_cell_centre;
    if (longitude > easternmost_cell_centre) return easternmost_cell_centre;
    return longitude;
}

std::string albedo_file_name(int month) {
    char name[32];
    std::snprintf(name, sizeof name, "albedo_%02d_494nm.dat", month);
    return name;
}

void read_albedo_map(text_input& input, albedo_map& map) {
    for (int i = 0; i < albedo_map_longitude_count; ++i) {
        const read_status status =
            input.read_values({real_block(map.column(i), albedo_map_latitude_count)});
        if (status != read_status::done) {
            input.require(status, "group " + std::to_string(i + 1) + " of " + std::to_string(albedo_map_longitude_count) +
                                      " (" + std::to_string(albedo_map_latitude_count) + " numbers)");
        }
    }
}

double map_albedo_at_station(const albedo_map& map, const albedo_map_axes& axes,
                             double station_latitude, double station_longitude,
                             interpolation_state& state) {
    std::array<double, albedo_map_longitude_count> albedo_at_latitude{};
    for (int i = 0; i < albedo_map_longitude_count; ++i) {
        albedo_at_latitude[i] = interpolate_linear(state, albedo_map_latitude_count, station_latitude,
                                                   axes.latitudes.data(), map.column(i));
    }
    return interpolate_linear(state, albedo_map_longitude_count, station_longitude, axes.longitudes.data(),
                              albedo_at_latitude.data());
}

namespace {

// Marks a cell that the month's file left unread; no value read is a NaN.
constexpr std::uint64_t unread_cell_bits = 0x7ff8'0000'dead'beefULL;

bool is_unread(double value) { return std::bit_cast<std::uint64_t>(value) == unread_cell_bits; }

std::unique_ptr<albedo_map> unread_map() {
    auto map = std::make_unique<albedo_map>();
    map->values.fill(std::bit_cast<double>(unread_cell_bits));
    return map;
}

}  // namespace

void read_existing_albedo_map(int month, albedo_month_read& read, const input_location& where) {
    const std::string name = where.directory + albedo_file_name(month);
    if (input_file_missing(name)) {
        read.missing = true;
        return;
    }
    try {
        read.map = unread_map();
        text_input input(name);
        read_albedo_map(input, *read.map);
    } catch (...) {
        read.failure = std::current_exception();
    }
}

monthly_albedo monthly_albedo_from_reads(albedo_month_reads& reads, double station_latitude,
                                         double station_longitude, interpolation_state& state,
                                         const input_location& where) {
    const albedo_map_axes axes;
    monthly_albedo albedo{};
    const albedo_map* previous = nullptr;
    for (int m = 0; m < month_count; ++m) {
        albedo_month_read& read = reads[m];
        // A read the system had no memory or descriptor for is done again
        // now, in turn, with the threads gone.
        if (is_resource_shortage(read.failure)) {
            read = albedo_month_read{};
            read_existing_albedo_map(m + 1, read, where);
        }
        if (read.failure) std::rethrow_exception(read.failure);
        if (read.missing) {
            // Open it now, in turn, so that the failure is the one reading in turn gives.
            text_input input = open_input(where, albedo_file_name(m + 1));
            read.map = unread_map();
            read_albedo_map(input, *read.map);
        }
        for (std::size_t c = 0; c < read.map->values.size(); ++c) {
            double& cell = read.map->values[c];
            if (is_unread(cell)) cell = previous != nullptr ? previous->values[c] : 0.0;
        }
        albedo[m] = map_albedo_at_station(*read.map, axes, station_latitude, station_longitude, state);
        if (m > 0) reads[m - 1].map.reset();
        previous = read.map.get();
    }
    return albedo;
}

monthly_albedo build_monthly_albedo(double station_latitude, double station_longitude,
                                    interpolation_state& state, const input_location& where) {
    const albedo_map_axes axes;
    const auto map = std::make_unique<albedo_map>();
    monthly_albedo albedo{};
    for (int m = 1; m <= month_count; ++m) {
        {
            text_input input = open_input(where, albedo_file_name(m));
            read_albedo_map(input, *map);
        }
        albedo[m - 1] = map_albedo_at_station(*map, axes, station_latitude, station_longitude, state);
    }
    return albedo;
}

}  // namespace o3avk
