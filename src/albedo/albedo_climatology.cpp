// SPDX-License-Identifier: BSD-3-Clause
#include "albedo/albedo_climatology.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <memory>

#include "edge/diagnostics.h"
#include "edge/run_error.h"
#include "input/text_input.h"
#include "numerics/interpolate_1d.h"

namespace o3avk {

// Turns the twelve monthly maps into one albedo per month at a station, holding just the two
// longitude columns around it. The index of the western column, worked out once from the station's
// longitude, steers both the reading of a file and the later interpolation, so the two steps must
// be given the same one. The months are either read and interpolated in turn through one buffer,
// or read separately into records that are merged afterwards in month order. The merge has to
// follow that order because a cell left unread takes its value from the month before.
albedo_map_axes::albedo_map_axes() {
    for (int i = 0; i < albedo_map_longitude_count; ++i) longitudes[i] = albedo_cell_longitude(i);
    for (int j = 0; j < albedo_map_latitude_count; ++j) latitudes[j] = albedo_cell_latitude(j);
}

double wrap_longitude(double longitude) {
    // An infinity is kept out because its remainder would be NaN; clamp_longitude then takes it to
    // the outermost cell centre on its side. A NaN passes through both functions.
    if (std::isfinite(longitude) && (longitude < -half_turn || longitude > half_turn)) {
        return std::remainder(longitude, full_turn);
    }
    return longitude;
}

double clamp_longitude(double longitude_as_read) {
    const double longitude = wrap_longitude(longitude_as_read);
    // After wrapping, values up to half a degree beyond the last centres remain: 180.2 wraps to
    // -179.8 and is then taken as -179.5.
    if (longitude < westernmost_cell_centre) return westernmost_cell_centre;
    if (longitude > easternmost_cell_centre) return easternmost_cell_centre;
    return longitude;
}

std::string albedo_file_name(int month) {
    char name[32];
    std::snprintf(name, sizeof name, "albedo_%02d_494nm.dat", month);
    return name;
}

namespace {

// Reads group i (from 0) of the map into destination(i) for every i in turn.
template <typename Destination>
void read_albedo_groups(text_input& input, Destination destination) {
    for (int i = 0; i < albedo_map_longitude_count; ++i) {
        const read_status status = input.read_values({real_block(destination(i), albedo_map_latitude_count)});
        // The message is put together just for a failed read, so the other groups cost no string
        // building; groups are numbered from 1 in it.
        if (status != read_status::done) {
            input.require(status, "group " + diagnostic_number(i + 1) + " of " +
                                      diagnostic_number(albedo_map_longitude_count) + " (" +
                                      diagnostic_number(albedo_map_latitude_count) + " numbers)");
        }
    }
}

}  // namespace

void read_albedo_map(text_input& input, albedo_map& map) {
    read_albedo_groups(input, [&](int i) { return map.column(i); });
}

int station_first_column(const albedo_map_axes& axes, double station_longitude) {
    // A NaN lies in no interval; 0 still gives the callers a valid pair of columns.
    if (std::isnan(station_longitude)) return 0;
    const interpolation_state any;  // a longitude that is a number selects its interval by itself
    // The result counts from 0 and first + 1 is used as well, so it must stay within 0 to 358. A
    // station at 10.2 degrees lies between the centres 9.5 and 10.5, cells 189 and 190, which
    // makes first 189.
    return selected_interval(any, albedo_map_longitude_count, station_longitude, axes.longitudes.data()) - 1;
}

void read_station_columns(text_input& input, int first, station_columns& columns) {
    // The groups follow one another in the file, so those that are not wanted still have to be
    // read; each overwrites the one before in this buffer.
    std::array<double, albedo_map_latitude_count> elsewhere;  // the other groups' cells, not kept
    read_albedo_groups(input, [&](int i) {
        if (i == first) return columns.data();
        if (i == first + 1) return columns.data() + albedo_map_latitude_count;
        return elsewhere.data();
    });
}

double columns_albedo_at_station(const station_columns& columns, int first, const albedo_map_axes& axes,
                                 double station_latitude, double station_longitude, interpolation_state& state) {
    // The albedo at the station's latitude in both columns, then along the
    // longitudes, where only these two enter the result.
    std::array<double, albedo_map_longitude_count> albedo_at_latitude{};
    // Each result goes to its column's own place on the full longitude axis. The other places hold
    // 0, which stays out of the result only if `first` was selected from this same longitude.
    for (int c = 0; c < 2; ++c) {
        albedo_at_latitude[first + c] = interpolate_linear(state, albedo_map_latitude_count, station_latitude,
                                                           axes.latitudes.data(),
                                                           columns.data() + c * albedo_map_latitude_count);
    }
    return interpolate_linear(state, albedo_map_longitude_count, station_longitude, axes.longitudes.data(),
                              albedo_at_latitude.data());
}

double map_albedo_at_station(const albedo_map& map, const albedo_map_axes& axes,
                             double station_latitude, double station_longitude,
                             interpolation_state& state) {
    const int first = station_first_column(axes, station_longitude);
    station_columns columns;
    // Neighbouring columns are contiguous in the map, so a single copy of 2 x 180 numbers brings
    // both.
    std::copy_n(map.column(first), columns.size(), columns.data());
    return columns_albedo_at_station(columns, first, axes, station_latitude, station_longitude, state);
}

namespace {

// Marks a cell that the month's file left unread; no value read is a NaN.
constexpr std::uint64_t unread_cell_bits = 0x7ff8'0000'dead'beefULL;

// The bits are compared because a NaN is unequal even to itself, so == on the doubles would not
// find the mark.
bool is_unread(double value) { return std::bit_cast<std::uint64_t>(value) == unread_cell_bits; }

void read_unread_marked(text_input& input, int first, station_columns& columns) {
    // The marks must be in place before the read: a cell the reader passes over is recognised by
    // still holding one.
    columns.fill(std::bit_cast<double>(unread_cell_bits));
    read_station_columns(input, first, columns);
}

}  // namespace

void read_existing_station_columns(int month, int first, albedo_month_read& read, const input_location& where) {
    const std::string name = where.directory + albedo_file_name(month);
    if (input_file_missing(name)) {
        read.missing = true;
        return;
    }
    try {
        text_input input(name);
        read_unread_marked(input, first, read.columns);
    } catch (...) {
        // The exception is stored, not let out, since one that leaves a thread's function ends the
        // program; monthly_albedo_from_reads throws it when its month's turn comes.
        read.failure = std::current_exception();
    }
}

monthly_albedo monthly_albedo_from_reads(albedo_month_reads& reads, int first, double station_latitude,
                                         double station_longitude, interpolation_state& state,
                                         const input_location& where) {
    const albedo_map_axes axes;
    monthly_albedo albedo{};
    const station_columns* previous = nullptr;
    for (int m = 0; m < month_count; ++m) {
        albedo_month_read& read = reads[m];
        // A read the system had no memory or descriptor for is done again
        // now, in turn, with the threads gone.
        if (is_resource_shortage(read.failure)) {
            // The record is cleared first because a successful second read does not reset
            // `failure`, and the old exception would be thrown below. There is no third attempt.
            read = albedo_month_read{};
            read_existing_station_columns(m + 1, first, read, where);
        }
        if (read.failure) std::rethrow_exception(read.failure);
        if (read.missing) {
            // Open it now, in turn, so that the failure is the one reading in turn gives.
            text_input input = open_input(where, albedo_file_name(m + 1));
            read_unread_marked(input, first, read.columns);
        }
        for (std::size_t c = 0; c < read.columns.size(); ++c) {
            double& cell = read.columns[c];
            // The previous month has already been filled in the same way, so a value carries on
            // over several months: 0.3 read in March and unread in April and May stays 0.3 in
            // both.
            if (is_unread(cell)) cell = previous != nullptr ? (*previous)[c] : 0.0;
        }
        albedo[m] = columns_albedo_at_station(read.columns, first, axes, station_latitude, station_longitude, state);
        // Points into the caller's `reads`, which stays in place for the whole loop.
        previous = &read.columns;
    }
    return albedo;
}

monthly_albedo build_monthly_albedo(double station_latitude, double station_longitude,
                                    interpolation_state& state, const input_location& where) {
    const albedo_map_axes axes;
    const int first = station_first_column(axes, station_longitude);
    // Declared outside the loop so that unread cells keep the month before; inside it they would
    // fall back to 0 every month.
    station_columns columns{};
    monthly_albedo albedo{};
    for (int m = 1; m <= month_count; ++m) {
        {
            text_input input = open_input(where, albedo_file_name(m));
            read_station_columns(input, first, columns);
        }
        albedo[m - 1] = columns_albedo_at_station(columns, first, axes, station_latitude, station_longitude, state);
    }
    return albedo;
}

}  // namespace o3avk
