#include "tables/site_kernel.h"

#include <gtest/gtest.h>

#include <memory>

#include "numerics/interpolate_1d.h"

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

TEST(SiteKernel, AppliesTheSubstitutionRule) {
    enum expected { keep, lower_copy, fill };
    const struct {
        double latitude;
        bool lower_present, upper_present;
        expected outcome;
    } cases[] = {
        // Southern window, -80 to -70 inclusive.
        {-70, true, false, fill},   {-80, true, false, fill},  {-75, false, false, fill},
        {-70, false, true, keep},   {-80, true, true, keep},
        // Southern, outside the window.
        {-69.5, true, false, lower_copy}, {-69.5, false, false, fill}, {-69.5, false, true, keep},
        {-84.99, true, false, lower_copy}, {-5, true, true, keep},
        // Northern, the equator included: only a missing lower band fills.
        {0, false, true, fill},  {0, true, false, keep}, {45, false, false, fill},
        {84.99, true, false, keep}, {84.99, true, true, keep},
    };
    for (const auto& c : cases) {
        const int band = find_band_index(c.latitude);
        const auto pair = make_pair(band, c.lower_present, c.upper_present);
        auto kernel = std::make_unique<site_kernel>();
        interpolation_state state;
        build_site_kernel(*pair, c.latitude, state, *kernel, gap_mode::legacy);
        const double phi_low = band_centre(band);
        for (int k : {0, 59}) {
            const double lower = 2.0 + k;
            const double upper = 4.0 + k;
            const double interpolated = (c.latitude - phi_low) * ((upper - lower) / 10.0) + lower;
            const double value = kernel->at(k, 0, 0, 0, 0);
            switch (c.outcome) {
                case keep: EXPECT_EQ(value, interpolated) << c.latitude; break;
                case lower_copy: EXPECT_EQ(value, lower) << c.latitude; break;
                case fill: EXPECT_EQ(value, missing_fill_value) << c.latitude; break;
            }
            // Every other entry is present in both bands and kept.
            EXPECT_EQ(kernel->at(k, 1, 4, 11, 9), interpolated) << c.latitude;
        }
    }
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
