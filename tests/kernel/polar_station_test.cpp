// SPDX-License-Identifier: BSD-3-Clause
// Kernels at polar stations on the generated tables, gaps skipped: every value
// near the station table's own range, and no kernel exactly where the table
// has no month around the day.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "kernel/record_kernel.h"
#include "kernel/station.h"
#include "support/test_directory.h"

namespace o3avk {
namespace {

// The day nodes where the station's table has values.
std::array<bool, day_node_count> day_nodes_with_values(const site_kernel& kernel) {
    std::array<bool, day_node_count> present{};
    for (int d = 0; d < day_node_count; ++d) {
        for (std::size_t i = 0; i < values_per_day_node; ++i) {
            present[d] = present[d] || !is_missing_value(kernel.values[d * values_per_day_node + i]);
        }
    }
    return present;
}

// Whether a run of nodes with values holds day t (a lone node: its own day).
bool covered(const std::array<bool, day_node_count>& present, double t) {
    for (int d = 0; d < day_node_count; ++d) {
        if (present[d] && t == day_grid[d]) return true;
        if (d + 1 < day_node_count && present[d] && present[d + 1] && day_grid[d] <= t && t <= day_grid[d + 1]) {
            return true;
        }
    }
    return false;
}

TEST(PolarStations, KernelsStayNearTheTablesRangeAndAreMissingOnlyWhereTheTableHasNoMonth) {
    testing::test_directory dir;
    ASSERT_EQ(testing::run_program(O3AVK_MAKE_INPUTS, {dir.path().string(), "--records", "0"}, dir.path()).status, 0);
    const std::string directory = dir.path().string() + "/";
    for (const double latitude : {78.92, 71.3, 67.37, -77.85, -90.0}) {
        SCOPED_TRACE(latitude);
        run_parameters p = read_station_parameters(directory);
        p.latitude_as_read = latitude;
        const auto station = prepare_station(p, directory, gap_mode::skip);
        double low = 1e300, high = -1e300;
        for (double v : station->kernel.values) {
            if (!is_missing_value(v)) low = std::min(low, v), high = std::max(high, v);
        }
        const double room = 0.05 * (high - low);
        const auto present = day_nodes_with_values(station->kernel);
        const record_kernel_engine engine(station->parameters, station->kernel, station->albedo, gap_mode::skip);
        record_kernel_scratch scratch;
        kernel_profile profile{};
        long without_kernel = 0;
        for (double day = 1.0; day < 367.0; day += 0.5) {
            for (double column : {200.0, 310.0, 500.0}) {
                engine.compute({2012, day, column}, profile, scratch);
                const bool missing = std::any_of(profile.begin(), profile.end(), is_missing_value);
                without_kernel += missing;
                ASSERT_EQ(missing, !covered(present, interpolation_day(day))) << "day " << day << " column " << column;
                for (int l = 0; l < level_count && !missing; ++l) {
                    ASSERT_GE(profile[l], low - room) << "level " << l + 1 << " day " << day << " column " << column;
                    ASSERT_LE(profile[l], high + room) << "level " << l + 1 << " day " << day << " column " << column;
                }
            }
        }
        // 67.37 N and 71.3 N take the 65 N band's kernels where 75 N has polar night or day.
        EXPECT_EQ(without_kernel == 0, latitude == 67.37 || latitude == 71.3);
    }
}

}  // namespace
}  // namespace o3avk
