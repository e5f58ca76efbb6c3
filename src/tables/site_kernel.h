#pragma once
// Reduction of the two band tables to one kernel table at the station latitude.
#include "tables/band_table.h"
#include "tables/kernel_values.h"

namespace o3avk {

struct interpolation_state;

inline constexpr double southern_window_centre = -75.0;      // degrees north
inline constexpr double southern_window_half_width = 5.0;    // degrees, bounds included

using site_kernel = kernel_table;

// What happens to an entry after the latitude interpolation.
enum class entry_outcome { keep, lower_copy, fill };

entry_outcome substitution_rule(double station_latitude, bool lower_missing, bool upper_missing);

// Interpolates every entry and level linearly in latitude between the band
// centres of the pair, then applies substitution_rule.
void build_site_kernel(const band_pair& pair, double station_latitude,
                       interpolation_state& state, site_kernel& kernel);

}  // namespace o3avk
