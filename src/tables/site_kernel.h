// SPDX-License-Identifier: BSD-3-Clause
#pragma once
// Reduction of the two band tables to one kernel table at the station latitude.
#include "tables/band_table.h"
#include "domain/gap_policy.h"
#include "domain/kernel_values.h"

namespace o3avk {

struct interpolation_state;

using site_kernel = kernel_table;

// The latitude step of `mode` (gap_policy.h) for an entry missing in the
// lower or upper band of the pair, or in both.
entry_outcome substitution_rule(double station_latitude, bool lower_missing, bool upper_missing,
                                gap_mode mode);

// What of the station's table is missing, for the run's note on gaps.
struct table_gap_counts {
    int one_band_entries = 0;    // missing in one band, yet interpolated with that band's numbers
    // (entry, level) of a kept interpolation where one band's value is
    // missing and the other's is not: written as missing_fill_value where the
    // policy says so, else interpolated with the fill.
    int one_band_levels = 0;
    int partial_day_series = 0;  // (level, albedo, wavelength, ozone) series with some, not all, days missing
    int one_albedo_values = 0;   // (level, wavelength, day, ozone) missing in one albedo node only
    // The day nodes where such series miss a value, and where such values lie.
    std::array<bool, day_node_count> partial_series_gap_days{};
    std::array<bool, day_node_count> one_albedo_days{};
    // Entries taken from one band alone (the lower or the upper band's
    // kernel unchanged), and their day nodes.
    int lower_copies = 0, upper_copies = 0;
    std::array<bool, day_node_count> one_band_entry_days{};  // of one_band_entries
    std::array<bool, day_node_count> lower_copy_days{}, upper_copy_days{};
    // Where one_band_levels lie.
    std::array<bool, level_count> one_band_level_levels{};
    std::array<bool, day_node_count> one_band_level_days{};
    bool any() const {
        return one_band_entries > 0 || one_band_levels > 0 || partial_day_series > 0 || one_albedo_values > 0;
    }
    bool any_copies() const { return lower_copies > 0 || upper_copies > 0; }
};

// Whether a run in `mode` says what its table lacks: where anything is
// missing or mixed in, and where the policy notes copies, also where an entry
// was copied from one band (a kernel taken from up to 10 degrees away).
inline bool gap_note_due(const table_gap_counts& gaps, gap_mode mode) {
    return gaps.any() || (policy_of(mode).notes_copies && gaps.any_copies());
}

// Interpolates every entry and level linearly in latitude between the band
// centres of the pair, then applies the latitude step of `mode`'s policy: an
// entry is missing by its column, and where the policy says so also when all
// 60 of its numbers are missing values; a kept interpolation is
// missing_fill_value at a level where exactly one band's value is missing
// where the policy says so. Returns the gaps of the table built: the entries
// missing in one band yet interpolated, the levels of kept entries missing in
// one band, the copies, and what count_table_gaps finds.
table_gap_counts build_site_kernel(const band_pair& pair, double station_latitude, interpolation_state& state,
                                   site_kernel& kernel, gap_mode mode);

// The day series and albedo pairs of `kernel` that hold missing values
// (missing_value_limit or more, or not a number); one_band_entries is left 0.
table_gap_counts count_table_gaps(const site_kernel& kernel);

}  // namespace o3avk
