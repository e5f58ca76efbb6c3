// SPDX-License-Identifier: BSD-3-Clause
#pragma once
// The grids of the kernel tables, shared by the whole system, and the storage
// order of a kernel table.
//
// Conceptually a kernel table is indexed [level][albedo node][wavelength node]
// [day node][ozone node]. It is stored with the day node outermost and the
// level innermost, [day][albedo][wavelength][ozone][level], so that the
// seasonal step finds the 6000 values of one day node side by side and the
// later steps run over contiguous levels. All indices in code count from 0.
#include <array>
#include <cstddef>

namespace o3avk {

inline constexpr int level_count = 60;
inline constexpr int albedo_node_count = 2;
inline constexpr int wavelength_node_count = 5;
inline constexpr int day_node_count = 12;
inline constexpr int ozone_node_count = 10;
inline constexpr int band_count = 18;

inline constexpr std::array<double, albedo_node_count> albedo_grid{0.0, 1.0};
inline constexpr std::array<double, wavelength_node_count> wavelength_grid{440.0, 475.0, 510.0,
                                                                          545.0, 580.0};  // nm
// The 15th of each month in a 365-day year.
inline constexpr std::array<double, day_node_count> day_grid{15.0,  46.0,  74.0,  105.0,
                                                             135.0, 166.0, 196.0, 227.0,
                                                             258.0, 288.0, 319.0, 349.0};
inline constexpr std::array<double, ozone_node_count> ozone_grid{
    125.0, 175.0, 225.0, 275.0, 325.0, 375.0, 425.0, 475.0, 525.0, 575.0};  // DU

// The latitude bands: 10 degrees wide, centred from 85 S to 85 N.
inline constexpr double southernmost_band_centre = -85.0;  // degrees north
inline constexpr double band_width = 10.0;                 // degrees
// Centre of band b (counted from 1), degrees north: -85 + 10 (b - 1), exact.
constexpr double band_centre(int b) { return southernmost_band_centre + band_width * (b - 1); }
static_assert(band_centre(band_count) == 85.0);
// Altitude of level k (counted from 1), km.
constexpr double altitude_level(int k) { return k - 0.5; }

inline constexpr int entry_count =
    albedo_node_count * wavelength_node_count * day_node_count * ozone_node_count;
inline constexpr int kernel_value_count = entry_count * level_count;
// Values of one day node: [albedo][wavelength][ozone][level].
inline constexpr int values_per_day_node = kernel_value_count / day_node_count;
// Values of one albedo node within a day node: [wavelength][ozone][level].
inline constexpr int values_per_albedo_node = values_per_day_node / albedo_node_count;

// Position of a table entry in file order [albedo][wavelength][day][ozone].
constexpr std::size_t entry_index(int albedo, int wavelength, int day, int ozone) {
    return static_cast<std::size_t>(
        ((albedo * wavelength_node_count + wavelength) * day_node_count + day) *
            ozone_node_count +
        ozone);
}

// Storage position of a kernel value.
constexpr std::size_t kernel_index(int level, int albedo, int wavelength, int day, int ozone) {
    return static_cast<std::size_t>(
        (((day * albedo_node_count + albedo) * wavelength_node_count + wavelength) *
             ozone_node_count +
         ozone) *
            level_count +
        level);
}

// Position of a value among the values_per_day_node of one day node,
// [albedo][wavelength][ozone][level]: where the seasonal step leaves it.
constexpr std::size_t day_node_index(int level, int albedo, int wavelength, int ozone) {
    return kernel_index(level, albedo, wavelength, 0, ozone);
}

// A kernel table in the storage order above.
struct kernel_table {
    std::array<double, kernel_value_count> values{};

    double& at(int level, int albedo, int wavelength, int day, int ozone) {
        return values[kernel_index(level, albedo, wavelength, day, ozone)];
    }
    double at(int level, int albedo, int wavelength, int day, int ozone) const {
        return values[kernel_index(level, albedo, wavelength, day, ozone)];
    }
};

}  // namespace o3avk
