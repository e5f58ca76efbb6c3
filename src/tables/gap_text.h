// SPDX-License-Identifier: BSD-3-Clause
#pragma once
// The gaps of a station's table in a scientist's words: dates, bands and
// altitudes rather than table indices. The run's notes and the checker share
// them.
#include <array>
#include <string>

#include "domain/gap_mode.h"
#include "domain/table_axes.h"
#include "tables/site_kernel.h"

namespace o3avk {

// "Jan-Mar, Nov": the runs of set indices of `set` (any sequence of bools
// with size() and []), each index named by `name`.
template <typename Set, typename Name>
std::string runs_text(const Set& set, Name name) {
    std::string text;
    for (std::size_t i = 0; i < set.size(); ++i) {
        if (!set[i]) continue;
        std::size_t last = i;
        while (last + 1 < set.size() && set[last + 1]) ++last;
        text += (text.empty() ? "" : ", ") + name(i);
        if (last > i) text += "-" + name(last);
        i = last;
    }
    return text;
}

// "15 Jan, 15 Nov-15 Dec": the day nodes set, runs joined.
std::string day_nodes_text(const std::array<bool, day_node_count>& days);

// "65 N", "75 S", "0": a band centre or station latitude in degrees.
std::string latitude_text(double latitude);

// "10.5-19.5 km, 30.5 km": the altitudes of the levels set.
std::string levels_text(const std::array<bool, level_count>& levels);

// The day nodes at which the station's table misses a value that some
// interpolation of a record needs (a day series with some months missing, or
// an albedo pair with one node missing).
std::array<bool, day_node_count> lacking_days(const table_gap_counts& gaps);

// "the station latitude 89 S lies beyond the band tables (85 S to below
// 85 N): its kernels are those of 84.99 S", for a latitude that
// latitude_beyond_bands.
std::string latitude_beyond_bands_text(double latitude_as_read);

// "the station's table (78.92 N, from the 75 N and 85 N bands)": where a
// station's table comes from.
std::string station_table_text(double station_latitude);

// "lacks kernels of 15 Jan, 15 Nov-15 Dec", or empty when no day is lacking.
std::string lacking_text(const table_gap_counts& gaps);

// What stands in for what one band lacks, as `mode` treated it: "the
// kernels of 15 Feb, 15 Oct (200 of the table's 1200 entries) are the 75 N
// band's alone, 3.92 degrees from the station, which the 85 N band lacks",
// or empty. `station_latitude` is the one the table was built for.
std::string stand_ins_text(const table_gap_counts& gaps, double station_latitude, gap_mode mode);

// The three together, as the legacy note and the checker say them: "the
// station's table (...) lacks kernels of ...; the kernels of ...", or with
// nothing lacking "the station's table (...): the kernels of ...".
std::string station_table_gaps_text(const table_gap_counts& gaps, double station_latitude, gap_mode mode);

}  // namespace o3avk
