#include "kernel/record_kernel.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>
#include <memory>
#include <random>

#include "numerics/interpolate_1d.h"

namespace o3avk {
namespace {

using table_function = std::function<double(int level, int albedo, int wavelength, int day, int ozone)>;

std::unique_ptr<site_kernel> make_kernel(const table_function& f) {
    auto kernel = std::make_unique<site_kernel>();
    for (int l = 0; l < level_count; ++l)
        for (int a = 0; a < albedo_node_count; ++a)
            for (int w = 0; w < wavelength_node_count; ++w)
                for (int d = 0; d < day_node_count; ++d)
                    for (int o = 0; o < ozone_node_count; ++o) kernel->at(l, a, w, d, o) = f(l, a, w, d, o);
    return kernel;
}

// Distinct in every index.
double distinct(int l, int a, int w, int d, int o) {
    return 0.5 + 0.01 * l + 0.3 * a + 0.05 * w + 0.02 * d * (d % 3) + 0.004 * o * o;
}

run_parameters fixed(double albedo, double wavelength) {
    run_parameters p;
    p.wavelength = wavelength;
    p.albedo_source = 2;
    p.fixed_albedo = albedo;
    return p;
}

struct computation {
    run_parameters parameters;
    monthly_albedo albedo{0.01, 0.02, 0.03, 0.04, 0.05, 0.06, 0.07, 0.08, 0.09, 0.10, 0.11, 0.12};
    std::unique_ptr<site_kernel> kernel;
    kernel_workspace workspace;
    interpolation_state state;
    gap_mode gaps = gap_mode::legacy;

    kernel_profile plain(const measurement_record& record) {
        kernel_profile profile{};
        compute_record_kernel(record, parameters, *kernel, albedo, gaps, workspace, state, profile);
        return profile;
    }
};

TEST(RecordKernel, DaysOutsideTheNodesTakeTheEndNodes) {
    computation c{fixed(0.0, 440.0), {}, make_kernel(distinct), {}, {}};
    const kernel_profile early = c.plain({2012, 3, 125});
    const kernel_profile late = c.plain({2012, 365.5, 125});
    for (int l = 0; l < level_count; ++l) {
        EXPECT_EQ(early[l], distinct(l, 0, 0, 0, 0)) << l;
        EXPECT_EQ(late[l], distinct(l, 0, 0, 11, 0)) << l;
    }
}

TEST(RecordKernel, ClimatologyMonthFollowsTheMonthStarts) {
    const struct {
        double day;
        int month;
    } cases[] = {{15, 0}, {31.99, 0}, {32, 1}, {60, 2}, {334.99, 10}, {335, 11}, {349, 11}};
    for (const auto& c : cases) EXPECT_EQ(month_of_day(c.day), c.month) << c.day;
    run_parameters p;
    p.albedo_source = 1;
    p.fixed_albedo = 0.9;
    const monthly_albedo albedo{0.01, 0.02, 0.03, 0.04, 0.05, 0.06, 0.07, 0.08, 0.09, 0.10, 0.11, 0.12};
    EXPECT_EQ(record_albedo(p, albedo, interpolation_day(400)), 0.12);
    EXPECT_EQ(record_albedo(p, albedo, interpolation_day(-4)), 0.01);
    p.albedo_source = 3;
    EXPECT_EQ(record_albedo(p, albedo, 100), 0.9);
}

TEST(RecordKernel, AlbedoInterpolatesAndExtrapolates) {
    for (double albedo : {0.0, 1.0, 1.2, -0.3}) {
        computation c{fixed(albedo, 440.0), {}, make_kernel(distinct), {}, {}};
        const kernel_profile profile = c.plain({2012, 15, 125});
        for (int l : {0, 33, 59}) {
            const double s0 = distinct(l, 0, 0, 0, 0), s1 = distinct(l, 1, 0, 0, 0);
            EXPECT_EQ(profile[l], albedo * (s1 - s0) + s0) << albedo;
        }
    }
}

TEST(RecordKernel, ColumnStepUsesTheRetainedNodes) {
    // Ozone dependence only; node 125 DU missing at the levels from 30 on.
    const auto value = [](int l, int, int, int, int o) {
        if (l >= 30 && o == 0) return missing_fill_value;
        return 0.2 + 0.1 * o + 0.003 * o * o + 0.001 * l;
    };
    computation c{fixed(0.0, 510.0), {}, make_kernel(value), {}, {}};
    const auto line = [&](int l, int k, double column) {
        const double y0 = value(l, 0, 0, 0, k), y1 = value(l, 0, 0, 0, k + 1);
        return (column - ozone_grid[k]) * ((y1 - y0) / (ozone_grid[k + 1] - ozone_grid[k])) + y0;
    };
    const kernel_profile below = c.plain({2012, 15, 100});
    const kernel_profile above = c.plain({2012, 15, 600});
    const kernel_profile on_node = c.plain({2012, 15, 125});
    const kernel_profile past_missing = c.plain({2012, 15, 150});
    // The wavelength spline over five equal values reproduces them up to rounding.
    EXPECT_NEAR(below[0], line(0, 0, 100), 1e-15);
    EXPECT_NEAR(above[0], line(0, 8, 600), 1e-15);
    EXPECT_NEAR(on_node[0], value(0, 0, 0, 0, 0), 1e-15);
    EXPECT_NEAR(past_missing[40], line(40, 1, 150), 1e-15);
}

TEST(RecordKernel, WavelengthNodesGiveTheirColumnValues) {
    const auto value = [](int l, int, int w, int, int) { return 0.3 + 0.07 * w * w + 0.002 * l; };
    for (int w : {0, 2, 4}) {
        computation c{fixed(0.0, wavelength_grid[w]), {}, make_kernel(value), {}, {}};
        const kernel_profile profile = c.plain({2012, 15, 125});
        EXPECT_EQ(profile[7], value(7, 0, w, 0, 0)) << w;
    }
}

TEST(RecordKernel, FewerThanTwoRetainedNodesGiveTheFillValue) {
    // Level 5: one node left at wavelength node 3; level 6: none at all.
    const auto value = [](int l, int, int w, int, int o) {
        if (l == 5 && w == 3 && o != 4) return missing_fill_value;
        if (l == 6) return 998.0;
        return 0.5;
    };
    computation c{fixed(0.3, 500.0), {}, make_kernel(value), {}, {}};
    const kernel_profile profile = c.plain({2012, 100, 300});
    EXPECT_EQ(profile[5], missing_fill_value);
    EXPECT_EQ(profile[6], missing_fill_value);
    EXPECT_NEAR(profile[4], 0.5, 1e-15);
}

// The engine must give the reference's bits for every value, also for missing
// entries, extreme values and values that are not finite.
TEST(RecordKernelEngine, MatchesTheStraightforwardComputationBitForBit) {
    std::mt19937_64 random(12345);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const auto value = [&](int l, int a, int w, int d, int o) -> double {
        if (o == 3 && a == 1) return missing_fill_value;                 // a whole ozone node, one albedo node
        if (d == 0 && (o + w) % 3 == 0) return missing_fill_value;       // polar night on one day
        if (l == 11 && w == 2 && d == 5 && o == 6) return 1e300;          // extreme values
        if (l == 12 && w == 1 && d == 7 && o == 2) return -1e300;
        if (l == 13 && w == 4 && o == 8) return (d % 2) ? 5e31 : -5e31;  // slopes past the threshold
        if (l == 14 && a == 0 && o == 5 && d == 3) return 997.0;          // exactly at the limit
        if (l == 15 && w == 0) return -1e34;                              // steep wavelength ends
        if (l == 16 && w == 3) return -1e34;
        if (l == 17 && o == 4) return d % 2 ? 996.5 : 900.0;              // overshoots near 997
        if (l == 18 && o == 7 && a == 1) return 996.999;                  // at 997 only by extrapolation
        return 0.1 + unit(random) * (1.0 + l * 0.01);
    };
    const auto kernel = make_kernel(value);
    std::uniform_real_distribution<double> day(-10.0, 380.0), column(40.0, 700.0), albedo(-0.4, 1.5);
    for (const auto& [wavelength, gaps] : {std::pair{440.0, gap_mode::skip}, {457.3, gap_mode::legacy},
                                          {457.3, gap_mode::skip}, {510.0, gap_mode::legacy},
                                          {579.99, gap_mode::skip}, {580.0, gap_mode::legacy}}) {
        for (std::int32_t source : {1, 2}) {
            computation c{fixed(albedo(random), wavelength), {}, nullptr, {}, {}};
            c.parameters.albedo_source = source;
            c.gaps = gaps;
            c.kernel = make_kernel([&](int l, int a, int w, int d, int o) { return kernel->at(l, a, w, d, o); });
            record_kernel_engine engine(c.parameters, *c.kernel, c.albedo, gaps);
            for (int r = 0; r < 300; ++r) {
                measurement_record record{2000.0 + r, day(random), column(random)};
                if (r % 50 == 0) record.day_number = day_grid[r / 50 % day_node_count];
                if (r % 70 == 0) record.ozone_column = ozone_grid[r / 70 % ozone_node_count];
                if (r == 7) record.day_number = std::nan("");  // only through the library
                if (r == 8) record.ozone_column = std::nan("");
                const kernel_profile expected = c.plain(record);
                kernel_profile actual{};
                engine.compute(record, actual);
                for (int l = 0; l < level_count; ++l) {
                    ASSERT_EQ(std::bit_cast<std::uint64_t>(actual[l]), std::bit_cast<std::uint64_t>(expected[l]))
                        << "level " << l << " day " << record.day_number << " column "
                        << record.ozone_column << " wavelength " << wavelength << " gaps "
                        << gap_mode_name(gaps) << ": " << actual[l]
                        << " vs " << expected[l];
                }
            }
        }
    }
}

}  // namespace
}  // namespace o3avk
