#include "albedo/albedo_climatology.h"

#include <cstdio>
#include <memory>

#include "io/text_input.h"
#include "numerics/interpolate_1d.h"

namespace o3avk {

albedo_map_axes::albedo_map_axes() {
    for (int i = 0; i < albedo_map_longitude_count; ++i) {
        longitudes[i] = i + westernmost_cell_centre;
    }
    for (int j = 0; j < albedo_map_latitude_count; ++j) {
        latitudes[j] = j + southernmost_cell_centre;
    }
}

double clamp_longitude(double longitude) {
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
            input.require(status, "group " + std::to_string(i + 1) + " of 360 (180 numbers)");
        }
    }
}

double map_albedo_at_station(const albedo_map& map, const albedo_map_axes& axes,
                             double station_latitude, double station_longitude,
                             interpolation_state& state) {
    std::array<double, albedo_map_longitude_count> albedo_at_latitude{};
    double coefficient = 0.0;
    for (int i = 0; i < albedo_map_longitude_count; ++i) {
        interpolate_1d(state, albedo_map_latitude_count, albedo_map_latitude_count, linear_mode,
                       station_latitude, axes.latitudes.data(), map.column(i),
                       albedo_at_latitude[i], coefficient);
    }
    double result = 0.0;
    interpolate_1d(state, albedo_map_longitude_count, albedo_map_longitude_count, linear_mode,
                   station_longitude, axes.longitudes.data(), albedo_at_latitude.data(), result,
                   coefficient);
    return result;
}

monthly_albedo build_monthly_albedo(double station_latitude, double station_longitude,
                                    interpolation_state& state) {
    const albedo_map_axes axes;
    const auto map = std::make_unique<albedo_map>();
    monthly_albedo albedo{};
    for (int m = 1; m <= month_count; ++m) {
        {
            text_input input(albedo_file_name(m));
            read_albedo_map(input, *map);
        }
        albedo[m - 1] = map_albedo_at_station(*map, axes, station_latitude, station_longitude, state);
    }
    return albedo;
}

}  // namespace o3avk
