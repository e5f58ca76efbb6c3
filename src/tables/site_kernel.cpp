#include "tables/site_kernel.h"

#include <cmath>

#include "numerics/interpolate_1d.h"

namespace o3avk {

entry_outcome substitution_rule(double phi, bool lower_missing, bool upper_missing) {
    if (phi >= 0.0) {
        // Northern stations: the lower band is the one nearer the equator.
        return lower_missing ? entry_outcome::fill : entry_outcome::keep;
    }
    const bool in_window = std::abs(phi - southern_window_centre) <= southern_window_half_width;
    if (in_window) return upper_missing ? entry_outcome::fill : entry_outcome::keep;
    if (upper_missing) return lower_missing ? entry_outcome::fill : entry_outcome::lower_copy;
    return entry_outcome::keep;
}

void build_site_kernel(const band_pair& pair, double phi, interpolation_state& state,
                       site_kernel& kernel) {
    const double* latitudes = pair.band_pair_latitudes.data();
    for (int a = 0; a < albedo_node_count; ++a) {
        for (int w = 0; w < wavelength_node_count; ++w) {
            for (int d = 0; d < day_node_count; ++d) {
                for (int o = 0; o < ozone_node_count; ++o) {
                    const std::size_t entry = entry_index(a, w, d, o);
                    const bool lower_missing = pair.lower.column[entry] < missing_column_limit;
                    const bool upper_missing = pair.upper.column[entry] < missing_column_limit;
                    for (int k = 0; k < level_count; ++k) {
                        const double y[2] = {pair.lower.kernel.at(k, a, w, d, o),
                                             pair.upper.kernel.at(k, a, w, d, o)};
                        double coefficient = 0.0;
                        interpolate_1d(state, 2, 2, linear_mode, phi, latitudes, y,
                                       kernel.at(k, a, w, d, o), coefficient);
                    }
                    const entry_outcome outcome = substitution_rule(phi, lower_missing, upper_missing);
                    for (int k = 0; k < level_count; ++k) {
                        if (outcome == entry_outcome::fill) {
                            kernel.at(k, a, w, d, o) = missing_fill_value;
                        } else if (outcome == entry_outcome::lower_copy) {
                            kernel.at(k, a, w, d, o) = pair.lower.kernel.at(k, a, w, d, o);
                        }
                    }
                }
            }
        }
    }
}

}  // namespace o3avk
