// SPDX-License-Identifier: BSD-3-Clause
#include "tables/site_kernel.h"

#include "numerics/interpolate_1d.h"

namespace o3avk {

namespace {

// Whether the entry holds no kernel: its column marks it missing, or, where
// the policy counts the kernel numbers, none of its 60 numbers is a kernel
// value (some tables mark missing entries by their numbers and leave the
// column present).
bool entry_missing(const band_table& band, int a, int w, int d, int o, const gap_policy& policy) {
    // The column decides first, whatever the policy; the kernel numbers are looked at only when
    // the column is present.
    if (band.column[entry_index(a, w, d, o)] < missing_column_limit) return true;
    if (!policy.entry_missing_by_kernel_numbers) return false;
    for (int k = 0; k < level_count; ++k) {
        // One usable number is enough to keep the entry; levels missing within it are dealt with
        // one by one in build_site_kernel.
        if (!is_missing_value(band.kernel.at(k, a, w, d, o))) return false;
    }
    return true;
}

}  // namespace

// Gives the same outcome that build_site_kernel applies, since both ask the policy's
// latitude_step; phi is the station latitude.
entry_outcome substitution_rule(double phi, bool lower_missing, bool upper_missing, gap_mode mode) {
    return policy_of(mode).latitude_step(phi, lower_missing, upper_missing);
}

table_gap_counts build_site_kernel(const band_pair& pair, double phi, interpolation_state& state,
                                   site_kernel& kernel, gap_mode mode) {
    const double* latitudes = pair.band_pair_latitudes.data();
    const gap_policy& policy = policy_of(mode);
    // Collects what can be seen only while both bands are at hand; the finished kernel no longer
    // shows which band a value came from.
    table_gap_counts found;
    for (int a = 0; a < albedo_node_count; ++a) {
        for (int w = 0; w < wavelength_node_count; ++w) {
            for (int d = 0; d < day_node_count; ++d) {
                for (int o = 0; o < ozone_node_count; ++o) {
                    const bool lower_missing = entry_missing(pair.lower, a, w, d, o, policy);
                    const bool upper_missing = entry_missing(pair.upper, a, w, d, o, policy);
                    for (int k = 0; k < level_count; ++k) {
                        const double y[2] = {pair.lower.kernel.at(k, a, w, d, o),
                                             pair.upper.kernel.at(k, a, w, d, o)};
                        // Every level is interpolated before the outcome is known. The result
                        // stands only for a kept entry; a fill or a copy overwrites it below.
                        kernel.at(k, a, w, d, o) = interpolate_linear(state, 2, phi, latitudes, y);
                    }
                    const entry_outcome outcome = policy.latitude_step(phi, lower_missing, upper_missing);
                    // An entry missing in both bands is not counted here, even if it is kept: the
                    // count is for one band's fill numbers mixed with the other's kernel.
                    if (lower_missing != upper_missing && outcome == entry_outcome::keep) {
                        ++found.one_band_entries;
                        found.one_band_entry_days[d] = true;
                    }
                    if (outcome == entry_outcome::lower_copy) {
                        ++found.lower_copies;
                        found.lower_copy_days[d] = true;
                    } else if (outcome == entry_outcome::upper_copy) {
                        ++found.upper_copies;
                        found.upper_copy_days[d] = true;
                    }
                    for (int k = 0; k < level_count; ++k) {
                        switch (outcome) {
                            case entry_outcome::fill: kernel.at(k, a, w, d, o) = missing_fill_value; break;
                            case entry_outcome::lower_copy:
                                // The copy is taken as it is, including any missing values at
                                // single levels, which count_table_gaps can then find.
                                kernel.at(k, a, w, d, o) = pair.lower.kernel.at(k, a, w, d, o);
                                break;
                            case entry_outcome::upper_copy:
                                kernel.at(k, a, w, d, o) = pair.upper.kernel.at(k, a, w, d, o);
                                break;
                            case entry_outcome::keep: {
                                // A level the one band lacks: its fill would
                                // come out of the interpolation as a number
                                // between the two (15 to 500), taken as present.
                                const bool lower_level = is_missing_value(pair.lower.kernel.at(k, a, w, d, o));
                                const bool upper_level = is_missing_value(pair.upper.kernel.at(k, a, w, d, o));
                                // With both values present or both missing, the interpolation
                                // stands. This break leaves only the switch, so the loop goes on
                                // to the next level.
                                if (lower_level == upper_level) break;
                                ++found.one_band_levels;
                                found.one_band_level_levels[k] = true;
                                found.one_band_level_days[d] = true;
                                // Midway between the bands, 999 and 1 would give 500, a number
                                // that looks like a kernel value. The level is counted under
                                // either policy, but replaced only under this one.
                                if (policy.one_band_level_is_missing) kernel.at(k, a, w, d, o) = missing_fill_value;
                                break;
                            }
                        }
                    }
                }
            }
        }
    }
    // This has to follow the loops, because it reads the fills and copies they wrote. It returns a
    // fresh struct in which the band-related fields are still zero, so each is carried over from
    // found below; a new field counted in the loops needs its own line here.
    table_gap_counts gaps = count_table_gaps(kernel);
    gaps.one_band_entries = found.one_band_entries;
    gaps.one_band_levels = found.one_band_levels;
    gaps.one_band_entry_days = found.one_band_entry_days;
    gaps.lower_copies = found.lower_copies;
    gaps.upper_copies = found.upper_copies;
    gaps.lower_copy_days = found.lower_copy_days;
    gaps.upper_copy_days = found.upper_copy_days;
    gaps.one_band_level_levels = found.one_band_level_levels;
    gaps.one_band_level_days = found.one_band_level_days;
    return gaps;
}

// Counts single levels, not entries: an entry filled on one day, with all its other days present,
// makes 60 partial series.
table_gap_counts count_table_gaps(const site_kernel& kernel) {
    table_gap_counts counts;
    for (int l = 0; l < level_count; ++l) {
        for (int w = 0; w < wavelength_node_count; ++w) {
            for (int o = 0; o < ozone_node_count; ++o) {
                for (int a = 0; a < albedo_node_count; ++a) {
                    int missing_days = 0;
                    for (int d = 0; d < day_node_count; ++d) missing_days += is_missing_value(kernel.at(l, a, w, d, o));
                    // A series missing on every day is not partial and goes uncounted here.
                    if (missing_days == 0 || missing_days == day_node_count) continue;
                    ++counts.partial_day_series;
                    // A second pass is needed because the series is known to be partial only once
                    // all its days have been counted.
                    for (int d = 0; d < day_node_count; ++d) {
                        if (is_missing_value(kernel.at(l, a, w, d, o))) counts.partial_series_gap_days[d] = true;
                    }
                }
                for (int d = 0; d < day_node_count; ++d) {
                    // Compares albedo nodes 0 and 1 by number, so a further node would go
                    // unchecked. One missing value can enter both counts: if node 0 lacks only
                    // January and node 1 is complete, there is one partial series and one albedo
                    // value.
                    if (is_missing_value(kernel.at(l, 0, w, d, o)) == is_missing_value(kernel.at(l, 1, w, d, o))) continue;
                    ++counts.one_albedo_values;
                    counts.one_albedo_days[d] = true;
                }
            }
        }
    }
    return counts;
}

}  // namespace o3avk
