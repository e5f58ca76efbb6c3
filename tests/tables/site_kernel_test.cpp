// SPDX-License-Identifier: BSD-3-Clause
#include "tables/site_kernel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include <o3avk/interpolation.h>

namespace o3avk {
namespace {

// A pair whose entry (0, 0, 0, 0) has the given presence in each band; the
// lower band holds 2 + level, the upper 4 + level everywhere.
std::unique_ptr<band_pair> make_pair(int band_index, bool lower_present, bool upper_present) {
    auto pair = std::make_unique<band_pair>();
    pair->band_pair_latitudes = {band_centre(band_index), band_centre(band_index + 1)};
    pair->lower.column.fill(1e19);
    pair->upper.column.fill(1e17);  // exactly the limit counts as present
    pair->lower.column[entry_index(0, 0, 0, 0)] = lower_present ? 1e17 : 0.999e17;
    pair->upper.column[entry_index(0, 0, 0, 0)] = upper_present ? 1e19 : 0.0;
    for (std::size_t i = 0; i < pair->lower.kernel.values.size(); ++i) {
        const double level = static_cast<double>(i % level_count);
        pair->lower.kernel.values[i] = 2 + level;
        pair->upper.kernel.values[i] = 4 + level;
    }
    return pair;
}

// Each case with its legacy outcome and the outcome when gaps are skipped:
// one rule at every latitude, an entry one band lacks is the other band's.
TEST(SiteKernel, AppliesTheSubstitutionRule) {
    enum expected { keep, lower_copy, upper_copy, fill };
    const struct {
        double latitude;
        bool lower_present, upper_present;
        expected legacy, skip;
    } cases[] = {
        // Southern window, -80 to -70 inclusive.
        {-70, true, false, fill, lower_copy},   {-80, true, false, fill, lower_copy},  {-75, false, false, fill, fill},
        {-70, false, true, keep, upper_copy},   {-80, true, true, keep, keep},
        // Southern, outside the window.
        {-69.5, true, false, lower_copy, lower_copy}, {-69.5, false, false, fill, fill},
        {-69.5, false, true, keep, upper_copy}, {-84.99, true, false, lower_copy, lower_copy},
        {-84.99, false, true, keep, upper_copy}, {-5, true, true, keep, keep},
        // Northern, the equator included: only a missing lower band fills.
        {0, false, true, fill, upper_copy},  {0, true, false, keep, lower_copy}, {45, false, false, fill, fill},
        {84.99, true, false, keep, lower_copy}, {84.99, true, true, keep, keep},
    };
    for (const auto& c : cases) {
        for (const gap_mode mode : {gap_mode::legacy, gap_mode::skip}) {
            SCOPED_TRACE(testing::Message() << c.latitude << " " << gap_mode_name(mode));
            const int band = find_band_index(c.latitude);
            const auto pair = make_pair(band, c.lower_present, c.upper_present);
            auto kernel = std::make_unique<site_kernel>();
            interpolation_state state;
            const int one_band_entries = build_site_kernel(*pair, c.latitude, state, *kernel, mode).one_band_entries;
            // The entries interpolated with the numbers of the band that lacks them.
            const expected outcome = mode == gap_mode::legacy ? c.legacy : c.skip;
            EXPECT_EQ(one_band_entries, outcome == keep && c.lower_present != c.upper_present ? 1 : 0);
            const double phi_low = band_centre(band);
            for (int k : {0, 59}) {
                const double lower = 2.0 + k;
                const double upper = 4.0 + k;
                const double interpolated = (c.latitude - phi_low) * ((upper - lower) / 10.0) + lower;
                const double value = kernel->at(k, 0, 0, 0, 0);
                switch (mode == gap_mode::legacy ? c.legacy : c.skip) {
                    case keep: EXPECT_EQ(value, interpolated); break;
                    case lower_copy: EXPECT_EQ(value, lower); break;
                    case upper_copy: EXPECT_EQ(value, upper); break;
                    case fill: EXPECT_EQ(value, missing_fill_value); break;
                }
                // Every other entry is present in both bands and kept.
                EXPECT_EQ(kernel->at(k, 1, 4, 11, 9), interpolated);
            }
        }
    }
}

// Tables that mark missing values in the kernel numbers, with the column
// present. Skipping gaps, an entry whose 60 numbers are all missing values
// is missing in its band, and a kept entry is missing at a level where one
// band only holds a missing value; the legacy rule interpolates them.
TEST(SiteKernel, FillsInTheKernelNumbersAreMissingValues) {
    enum marks { none, all_levels, one_level, nan_level };
    const auto mark = [](band_table& band, marks m) {
        for (int k = 0; k < level_count; ++k) {
            double& value = band.kernel.at(k, 0, 0, 0, 0);
            if (m == all_levels) value = k % 2 == 0 ? missing_fill_value : std::nan("");
            if ((m == one_level || m == nan_level) && k == 7) value = m == one_level ? 997.0 : std::nan("");
        }
    };
    enum expected { interpolated, lower_copy, upper_copy, fill, fill_at_level_7 };
    const struct {
        double latitude;
        marks lower, upper;
        expected skip;
        int one_band_entries, one_band_levels;  // as the skipping build counts them
    } cases[] = {
        {50, none, all_levels, lower_copy, 0, 0},   // north: the upper band lacks it
        {50, all_levels, none, upper_copy, 0, 0},   // north: the lower band lacks it
        {-60, none, all_levels, lower_copy, 0, 0},  // south, outside the window
        {-75, all_levels, none, upper_copy, 0, 0},  // south, in the window
        {50, all_levels, all_levels, fill, 0, 0},
        {50, one_level, none, fill_at_level_7, 0, 1},
        {-60, none, nan_level, fill_at_level_7, 0, 1},
        {50, one_level, one_level, interpolated, 0, 0},  // both lack it: as before
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.latitude << " " << c.lower << " " << c.upper);
        const int band = find_band_index(c.latitude);
        for (const gap_mode mode : {gap_mode::skip, gap_mode::legacy}) {
            const auto pair = make_pair(band, true, true);
            mark(pair->lower, c.lower);
            mark(pair->upper, c.upper);
            auto kernel = std::make_unique<site_kernel>();
            interpolation_state state;
            const table_gap_counts counts = build_site_kernel(*pair, c.latitude, state, *kernel, mode);
            const double phi_low = band_centre(band);
            for (int k = 0; k < level_count; ++k) {
                const double lower = pair->lower.kernel.at(k, 0, 0, 0, 0);
                const double upper = pair->upper.kernel.at(k, 0, 0, 0, 0);
                const double between = (c.latitude - phi_low) * ((upper - lower) / 10.0) + lower;
                const double value = kernel->at(k, 0, 0, 0, 0);
                const auto same = [](double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); };
                if (mode == gap_mode::legacy) {
                    EXPECT_TRUE(same(value, between)) << k;
                    continue;
                }
                switch (c.skip) {
                    case interpolated: EXPECT_TRUE(same(value, between)) << k; break;
                    case lower_copy: EXPECT_EQ(value, lower) << k; break;
                    case upper_copy: EXPECT_EQ(value, upper) << k; break;
                    case fill: EXPECT_EQ(value, missing_fill_value) << k; break;
                    case fill_at_level_7: EXPECT_TRUE(same(value, k == 7 ? missing_fill_value : between)) << k; break;
                }
            }
            if (mode == gap_mode::skip) {
                EXPECT_EQ(counts.one_band_entries, c.one_band_entries);
                EXPECT_EQ(counts.one_band_levels, c.one_band_levels);
            } else {
                // The legacy rule goes by the column alone, and counts the
                // levels it interpolates with one band's fill.
                EXPECT_EQ(counts.one_band_entries, 0);
                EXPECT_EQ(counts.one_band_levels, c.lower == c.upper ? 0 : c.lower == all_levels || c.upper == all_levels ? 60 : 1);
            }
        }
    }
}

// What the run's note counts: day series with some months missing, and
// values missing at one albedo node only.
TEST(SiteKernel, CountsTheGapsOfAStationTable) {
    auto kernel = std::make_unique<site_kernel>();
    kernel->values.fill(0.5);
    for (int d = 0; d < day_node_count; ++d) {  // every month at both albedo nodes: no gap to skip
        kernel->at(7, 0, 1, d, 2) = missing_fill_value;
        kernel->at(7, 1, 1, d, 2) = missing_fill_value;
    }
    kernel->at(8, 0, 1, 3, 2) = 997.0;                                 // one month, both albedo nodes
    kernel->at(8, 1, 1, 3, 2) = std::nan("");
    kernel->at(9, 1, 4, 0, 9) = 1e30;                                  // one month, one albedo node
    const table_gap_counts counts = count_table_gaps(*kernel);
    EXPECT_EQ(counts.partial_day_series, 3);
    EXPECT_EQ(counts.one_albedo_values, 1);
    EXPECT_EQ(counts.one_band_entries, 0);
    for (int d = 0; d < day_node_count; ++d) {
        EXPECT_EQ(counts.partial_series_gap_days[d], d == 0 || d == 3) << d;
        EXPECT_EQ(counts.one_albedo_days[d], d == 0) << d;
    }
    EXPECT_TRUE(counts.any());
    kernel->values.fill(0.5);
    EXPECT_FALSE(count_table_gaps(*kernel).any());
}

TEST(SiteKernel, LowerBandCentreGivesTheLowerBandExactly) {
    for (double latitude : {-85.0, 5.0, 75.0}) {
        const auto pair = make_pair(find_band_index(latitude), true, true);
        auto kernel = std::make_unique<site_kernel>();
        interpolation_state state;
        build_site_kernel(*pair, latitude, state, *kernel, gap_mode::legacy);
        EXPECT_EQ(kernel->at(30, 1, 2, 3, 4), 32.0) << latitude;
    }
}

TEST(SiteKernel, ClampedNorthIsAlmostTheUpperBand) {
    const auto pair = make_pair(17, true, true);
    auto kernel = std::make_unique<site_kernel>();
    interpolation_state state;
    build_site_kernel(*pair, 84.99, state, *kernel, gap_mode::legacy);
    EXPECT_NEAR(kernel->at(0, 0, 0, 0, 0), 0.001 * 2 + 0.999 * 4, 1e-12);
}

}  // namespace
}  // namespace o3avk
