// SPDX-License-Identifier: BSD-3-Clause
#include "tables/gap_text.h"

#include <cmath>

#include "domain/calendar.h"
#include "edge/diagnostics.h"
#include "tables/band_table.h"

namespace o3avk {

namespace {

// Turns the gap counts of a station's table into sentences. The small formatters name days,
// latitudes and altitudes; lacking_text and stand_ins_text build one clause each from them, and
// station_table_gaps_text joins those clauses behind the table's origin. The bands are found again
// from the station latitude, so it must be the latitude the table was built for, or the text names
// the wrong bands.
bool any_set(const std::array<bool, day_node_count>& days) {
    for (bool d : days) {
        if (d) return true;
    }
    return false;
}

}  // namespace

// Runs do not wrap round the year: with January, November and December set the text is "15 Jan, 15
// Nov-15 Dec".
std::string day_nodes_text(const std::array<bool, day_node_count>& days) {
    // The day nodes are the 15th of each month.
    return runs_text(days, [](std::size_t d) { return std::string("15 ") + month_abbreviations[d]; });
}

// The sign becomes the suffix, so -75 gives "75 S"; zero and NaN get no suffix.
std::string latitude_text(double latitude) {
    return diagnostic_number(std::abs(latitude)) + (latitude > 0 ? " N" : latitude < 0 ? " S" : "");
}

// Array index k counts from 0 but altitude_level counts from 1. The unit is appended even when no
// level is set, so callers should pass at least one.
std::string levels_text(const std::array<bool, level_count>& levels) {
    return runs_text(levels, [](std::size_t k) { return diagnostic_number(altitude_level(static_cast<int>(k) + 1)); }) +
           " km";
}

std::array<bool, day_node_count> lacking_days(const table_gap_counts& gaps) {
    std::array<bool, day_node_count> days{};
    // A day counts if either kind of gap touches it. Copies and mixed-in values are left out here
    // because stand_ins_text reports them.
    for (int d = 0; d < day_node_count; ++d) days[d] = gaps.partial_series_gap_days[d] || gaps.one_albedo_days[d];
    return days;
}

std::string latitude_beyond_bands_text(double latitude_as_read) {
    return "the station latitude " + latitude_text(latitude_as_read) + " lies beyond the band tables (" +
           latitude_text(southernmost_band_centre) + " to below " + latitude_text(northern_clamp_limit) +
           "): its kernels are those of " + latitude_text(clamp_latitude(latitude_as_read));
}

std::string station_table_text(double station_latitude) {
    const int band = find_band_index(station_latitude);
    // Without a bracketing pair there are no band centres to name.
    if (band == 0) return "the station's table";
    return "the station's table (" + latitude_text(station_latitude) + ", from the " + latitude_text(band_centre(band)) +
           " and " + latitude_text(band_centre(band + 1)) + " bands)";
}

std::string lacking_text(const table_gap_counts& gaps) {
    const auto days = lacking_days(gaps);
    return any_set(days) ? "lacks kernels of " + day_nodes_text(days) : "";
}

std::string stand_ins_text(const table_gap_counts& gaps, double station_latitude, gap_mode mode) {
    const int band = find_band_index(station_latitude);
    const double lower_latitude = band_centre(band), upper_latitude = band_centre(band + 1);
    std::string text;
    // Puts "; " between clauses but not before the first, so any of them may be absent.
    const auto add = [&](const std::string& part) { text += (text.empty() ? "" : "; ") + part; };
    const auto of_table = [](int count) {
        return " (" + diagnostic_number(count) + " of the table's " + diagnostic_number(entry_count) + " entries)";
    };
    const auto copies = [&](int count, const std::array<bool, day_node_count>& days, double from, double lacking) {
        // A count of zero adds no clause, which also keeps an empty day list out of the text.
        if (count == 0) return;
        // How far the copied kernel is from the station: the cost of the copy.
        const double distance = std::abs(station_latitude - from);
        add("the kernels of " + day_nodes_text(days) + of_table(count) + " are the " + latitude_text(from) +
            " band's alone, " + diagnostic_number(distance, 4) + " degrees from the station, which the " +
            latitude_text(lacking) + " band lacks");
    };
    // The copied band comes first and the lacking one second, hence the swapped latitudes in the
    // next call. For a station at 78.92, lower copies come from 75 and are 3.92 degrees away.
    copies(gaps.lower_copies, gaps.lower_copy_days, lower_latitude, upper_latitude);
    copies(gaps.upper_copies, gaps.upper_copy_days, upper_latitude, lower_latitude);
    const gap_policy& policy = policy_of(mode);
    if (gaps.one_band_entries > 0) {
        add("the kernels of " + day_nodes_text(gaps.one_band_entry_days) + of_table(gaps.one_band_entries) +
            " are interpolated with the numbers of the band that lacks them");
    }
    if (gaps.one_band_levels > 0) {
        add("at " + levels_text(gaps.one_band_level_levels) + " on " + day_nodes_text(gaps.one_band_level_days) +
            " one band holds a kernel and the other 999" +
            (policy.one_band_level_is_missing ? ", which leaves those levels missing" : ", which is interpolated"));
    }
    return text;
}

std::string station_table_gaps_text(const table_gap_counts& gaps, double station_latitude, gap_mode mode) {
    const std::string lacking = lacking_text(gaps);
    const std::string stand_ins = stand_ins_text(gaps, station_latitude, mode);
    std::string text = station_table_text(station_latitude);
    if (!lacking.empty()) text += " " + lacking;
    if (!stand_ins.empty()) text += (lacking.empty() ? ": " : "; ") + stand_ins;
    return text;
}

}  // namespace o3avk
