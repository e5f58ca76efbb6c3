// SPDX-License-Identifier: BSD-3-Clause
#pragma once
// The twelve monthly surface-albedo maps (1 x 1 degree cells) and the
// station's albedo for each month by bilinear interpolation.
#include <array>
#include <exception>
#include <memory>
#include <string>

#include "input/text_input.h"
#include "domain/calendar.h"

namespace o3avk {

struct interpolation_state;

inline constexpr int albedo_map_longitude_count = 360;
inline constexpr int albedo_map_latitude_count = 180;
inline constexpr double westernmost_cell_centre = -179.5;  // degrees east
inline constexpr double easternmost_cell_centre = 179.5;
inline constexpr double southernmost_cell_centre = -89.5;  // degrees north

// The layout of a map file, which the loader, the checker, the example
// generator and the test fixtures share: one group per longitude cell, west
// to east, each of albedo_map_latitude_count numbers, south to north; a group
// starts on a new line and may run over several, and whatever follows its
// last number on that line is not read.
// Cell centres (degrees): longitude cell i (from 0) and latitude cell j.
constexpr double albedo_cell_longitude(int i) { return i + westernmost_cell_centre; }
constexpr double albedo_cell_latitude(int j) { return j + southernmost_cell_centre; }
static_assert(albedo_cell_longitude(albedo_map_longitude_count - 1) == easternmost_cell_centre);

struct albedo_map_axes {
    albedo_map_axes();
    std::array<double, albedo_map_longitude_count> longitudes;
    std::array<double, albedo_map_latitude_count> latitudes;
};

// One map, [longitude cell][latitude cell], so that a file's group (one
// longitude column, south to north) is contiguous.
struct albedo_map {
    std::array<double, albedo_map_longitude_count * albedo_map_latitude_count> values{};
    double* column(int i) { return values.data() + i * albedo_map_latitude_count; }
    const double* column(int i) const { return values.data() + i * albedo_map_latitude_count; }
};

using monthly_albedo = std::array<double, month_count>;  // January first

inline constexpr double full_turn = 360.0;  // degrees
inline constexpr double half_turn = 180.0;

// A finite longitude outside -180..180 as the same meridian within it (its
// IEEE remainder of division by 360, which is exact: 354.3 is -5.7, 540 is
// -180); any other value unchanged.
double wrap_longitude(double longitude);

// The longitude the albedo is taken at: wrapped, then clamped to the cell
// centres -179.5..179.5 (the maps do not wrap around the 180th meridian).
double clamp_longitude(double longitude_as_read);

// "albedo_" + month with two digits + "_494nm.dat", month from 1.
std::string albedo_file_name(int month);

// Reads the 360 groups of 180 numbers into `map`; cells that a slash leaves
// unread keep what they held. Throws run_error on a missing group or a value
// that is not a number.
void read_albedo_map(text_input& input, albedo_map& map);

double map_albedo_at_station(const albedo_map& map, const albedo_map_axes& axes,
                             double station_latitude, double station_longitude,
                             interpolation_state& state);

// Of a map, the station's albedo depends on two longitude columns alone:
// those of the interval the longitude selects (any two for a longitude that
// is not a number, whose albedo is not a number whatever the map holds).
// A run keeps only them, [column][latitude cell], the western one first.
int station_first_column(const albedo_map_axes& axes, double station_longitude);
using station_columns = std::array<double, 2 * albedo_map_latitude_count>;
// Reads a whole map as read_albedo_map does, keeping the cells of columns
// `first` and `first` + 1 in `columns`; cells that a slash leaves unread keep
// what they held.
void read_station_columns(text_input& input, int first, station_columns& columns);
// The station's albedo from them: what map_albedo_at_station gives for any
// map holding them.
double columns_albedo_at_station(const station_columns& columns, int first, const albedo_map_axes& axes,
                                 double station_latitude, double station_longitude, interpolation_state& state);

// Reads the twelve maps in turn into one buffer and interpolates each. A
// cell that a slash leaves unread keeps the previous month's value (0 in
// January).
monthly_albedo build_monthly_albedo(double station_latitude, double station_longitude,
                                    interpolation_state& state, const input_location& where = {});

// The two halves of reading the maps before the run needs them (the driver
// reads the months at the same time). read_existing_station_columns opens a
// month's file only when it exists and keeps its columns or failure, with
// the cells that were not read marked; monthly_albedo_from_reads then takes
// them in month order as reading them in turn would: the first failure is
// thrown, a missing map is opened (and so fails) only when every earlier
// month was read, and a cell a slash left unread takes the previous month's
// value.
struct albedo_month_read {
    station_columns columns{};
    bool missing = false;
    std::exception_ptr failure;
};
using albedo_month_reads = std::array<albedo_month_read, month_count>;
void read_existing_station_columns(int month, int first, albedo_month_read& read, const input_location& where = {});
monthly_albedo monthly_albedo_from_reads(albedo_month_reads& reads, int first, double station_latitude,
                                         double station_longitude, interpolation_state& state,
                                         const input_location& where = {});

}  // namespace o3avk
