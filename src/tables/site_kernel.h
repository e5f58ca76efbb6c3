// SPDX-License-Identifier: BSD-3-Clause
#pragma once
// Reduction of the two band tables to one kernel table at the station latitude.
#include "tables/band_table.h"
#include "domain/gap_mode.h"
#include "domain/kernel_values.h"

namespace o3avk {

struct interpolation_state;

// The southern window of the earlier rule (gap_mode::legacy): the stations within half the band spacing of
// 75 S, the centre of table 2 (o3_avk_lat_02.dat), that is in that table's
// own 10-degree band, 80 S to 70 S with both bounds. There an entry missing
// in the upper band is filled instead of being taken from the lower one.
// Stored outputs were made with this rule (--gaps=legacy gives their bytes);
// northern stations have no window.
inline constexpr double southern_window_centre = band_centre(2);           // -75 degrees north
inline constexpr double southern_window_half_width = band_width / 2.0;     // 5 degrees, bounds included
static_assert(southern_window_centre == -75.0 && southern_window_half_width == 5.0);

using site_kernel = kernel_table;

// What happens to an entry after the latitude interpolation.
enum class entry_outcome { keep, lower_copy, upper_copy, fill };

// gap_mode::skip, at every latitude: an entry missing in both bands is
// filled, one missing in one band takes the other band's kernel unchanged,
// one present in both is interpolated. gap_mode::legacy keeps the earlier
// rule: by hemisphere and the southern window, an entry missing in one band
// may be filled or keep the interpolation with that band's numbers.
entry_outcome substitution_rule(double station_latitude, bool lower_missing, bool upper_missing,
                                gap_mode mode);

// What of the station's table is missing, for the run's note on gaps.
struct table_gap_counts {
    int one_band_entries = 0;    // missing in one band where the legacy rule keeps the interpolation
    // (entry, level) of a kept interpolation where one band's value is
    // missing and the other's is not: written as missing_fill_value by
    // gap_mode::skip, interpolated with the fill by gap_mode::legacy.
    int one_band_levels = 0;
    int partial_day_series = 0;  // (level, albedo, wavelength, ozone) series with some, not all, days missing
    int one_albedo_values = 0;   // (level, wavelength, day, ozone) missing in one albedo node only
    // The day nodes where such series miss a value, and where such values lie.
    std::array<bool, day_node_count> partial_series_gap_days{};
    std::array<bool, day_node_count> one_albedo_days{};
    // Entries taken from one band alone (gap_mode::skip: the lower or the
    // upper band's kernel unchanged), and their day nodes.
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
// missing or mixed in, and by default also where an entry was copied from
// one band (a kernel taken from up to 10 degrees away).
inline bool gap_note_due(const table_gap_counts& gaps, gap_mode mode) {
    return gaps.any() || (mode == gap_mode::skip && gaps.any_copies());
}

// Interpolates every entry and level linearly in latitude between the band
// centres of the pair, then applies substitution_rule. With gap_mode::skip an
// entry is missing also when all 60 of its numbers are missing values
// (whatever its column), and a kept interpolation is missing_fill_value at a
// level where exactly one band's value is missing. Returns the gaps of the
// table built: the entries missing in one band whose legacy outcome is keep,
// the levels of kept entries missing in one band, and what count_table_gaps
// finds.
table_gap_counts build_site_kernel(const band_pair& pair, double station_latitude, interpolation_state& state,
                                   site_kernel& kernel, gap_mode mode);

// The day series and albedo pairs of `kernel` that hold missing values
// (missing_value_limit or more, or not a number); one_band_entries is left 0.
table_gap_counts count_table_gaps(const site_kernel& kernel);

}  // namespace o3avk
