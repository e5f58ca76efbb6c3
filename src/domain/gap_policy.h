// SPDX-License-Identifier: BSD-3-Clause
#pragma once
// What each treatment of gaps does, step by step, declared once per mode:
// the station preparation, both kernel computations, the notes, the checker
// and Python read these rows and nothing else of the mode. A new treatment is
// a new gap_mode, its name in gap_mode.h and its row here.
#include <cmath>
#include <string>
#include <string_view>

#include "domain/gap_mode.h"
#include "domain/table_axes.h"

namespace o3avk {

// What happens to a table entry after the latitude interpolation.
enum class entry_outcome { keep, lower_copy, upper_copy, fill };

// The southern window of the earlier rule: the stations within half the band
// spacing of 75 S, the centre of table 2 (o3_avk_lat_02.dat), that is in that
// table's own 10-degree band, 80 S to 70 S with both bounds. There an entry
// missing in the upper band is filled instead of being taken from the lower
// one. Stored outputs were made with this rule; northern stations have no
// window.
inline constexpr double southern_window_centre = band_centre(2);        // -75 degrees north
inline constexpr double southern_window_half_width = band_width / 2.0;  // 5 degrees, bounds included
static_assert(southern_window_centre == -75.0 && southern_window_half_width == 5.0);

// The latitude step at station latitude phi for an entry missing in the
// lower (nearer the south pole) or upper band of the pair.
using latitude_rule = entry_outcome (*)(double phi, bool lower_missing, bool upper_missing);

// One rule at every latitude: an interpolation with a missing band would mix
// in its placeholder numbers, and a fill would lose the kernel the other band
// holds.
constexpr entry_outcome copy_what_one_band_has(double, bool lower_missing, bool upper_missing) {
    if (lower_missing && upper_missing) return entry_outcome::fill;
    if (lower_missing) return entry_outcome::upper_copy;
    if (upper_missing) return entry_outcome::lower_copy;
    return entry_outcome::keep;
}

// The earlier rule, by hemisphere: in the north an entry the band nearer the
// equator lacks is filled, anything else kept; in the south the window fills
// what the upper band lacks, and outside it an entry the upper band alone
// lacks is the lower band's.
inline entry_outcome by_hemisphere(double phi, bool lower_missing, bool upper_missing) {
    if (phi >= 0.0) return lower_missing ? entry_outcome::fill : entry_outcome::keep;
    if (std::abs(phi - southern_window_centre) <= southern_window_half_width) {
        return upper_missing ? entry_outcome::fill : entry_outcome::keep;
    }
    if (upper_missing) return lower_missing ? entry_outcome::fill : entry_outcome::lower_copy;
    return entry_outcome::keep;
}

struct gap_policy {
    gap_mode mode;
    // What counts as missing: an entry whose column is below 1e17 always;
    // also one whose 60 kernel numbers are all missing values.
    bool entry_missing_by_kernel_numbers;
    // The latitude step for an entry missing in one band or both.
    latitude_rule latitude_step;
    // A kept interpolation's level at which exactly one band holds a missing
    // value is missing (else the two numbers are interpolated).
    bool one_band_level_is_missing;
    // The day spline runs only over consecutive present day nodes (else
    // through all twelve, fills included).
    bool day_spline_over_present_runs;
    // The albedo line needs both albedo nodes' day values present (else both
    // enter it as numbers).
    bool albedo_needs_both_nodes;
    // Missing values may enter an interpolation as numbers: the run's note
    // says so, and the checker reports where they reach the kernels.
    bool mixes_missing_values;
    // The run's note appears also where entries were only copied from one
    // band (a kernel taken from up to 10 degrees away).
    bool notes_copies;
};

inline constexpr gap_policy gap_policies[] = {
    {gap_mode::skip, true, copy_what_one_band_has, true, true, true, false, true},
    {gap_mode::legacy, false, by_hemisphere, false, false, false, true, false},
};

// Its row of gap_policies.
constexpr const gap_policy& policy_of(gap_mode mode) {
    for (const gap_policy& policy : gap_policies) {
        if (policy.mode == mode) return policy;
    }
    return gap_policies[0];  // not reached: every mode has its row
}

// The treatment of the station pickles that predate the choice.
inline constexpr gap_mode earlier_gap_mode = gap_mode::legacy;

// The one wording of a --gaps value that names no treatment, for the
// program, the checker and Python.
inline std::string gap_mode_usage_error(std::string_view value) {
    return "invalid argument '" + std::string(value) + "' for '" + gaps_option + "' (" + gap_mode_names_text() + ")";
}

}  // namespace o3avk
