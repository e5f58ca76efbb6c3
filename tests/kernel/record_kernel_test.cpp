// SPDX-License-Identifier: BSD-3-Clause
#include "kernel/record_kernel.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <random>

#include <o3avk/interpolation.h>

namespace o3avk {
namespace {

using table_function = std::function<double(int level, int albedo, int wavelength, int day, int ozone)>;

// Visits the indices in a fixed nesting, level outermost and ozone innermost, and calls f once for
// each entry. A function with state of its own, such as the random one below, yields the same
// table in each run only as long as this order stays.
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
    // The day term 0.02 * d * (d % 3) goes up and down (0 at d = 9, 0.2 at 10, 0.44 at 11), so the
    // day splines bend, and the squared ozone term gives each column interval its own slope.
    return 0.5 + 0.01 * l + 0.3 * a + 0.05 * w + 0.02 * d * (d % 3) + 0.004 * o * o;
}

run_parameters fixed(double albedo, double wavelength) {
    run_parameters p;
    p.wavelength = wavelength;
    p.albedo_source = 2;
    p.fixed_albedo = albedo;
    return p;
}

// The tests fill this by position, so the order of the members matters; gaps stands last and stays
// legacy unless a test sets it afterwards. An empty brace in second place replaces the twelve
// default months rather than keeping them.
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

// Albedo 0, wavelength 440 and column 125 are all first nodes, which leaves only the day at work
// and lets the comparison be exact. At level 0, day 3 gives node 0's 0.5 and day 365.5 gives node
// 11's 0.94, with no extrapolation.
TEST(RecordKernel, DaysOutsideTheNodesTakeTheEndNodes) {
    computation c{fixed(0.0, 440.0), {}, make_kernel(distinct), {}, {}};
    const kernel_profile early = c.plain({2012, 3, 125});
    const kernel_profile late = c.plain({2012, 365.5, 125});
    for (int l = 0; l < level_count; ++l) {
        EXPECT_EQ(early[l], distinct(l, 0, 0, 0, 0)) << l;
        EXPECT_EQ(late[l], distinct(l, 0, 0, 11, 0)) << l;
    }
}

// Months change on the first days of a year without a leap day: 31.99 is still month 0, 32 is
// month 1, and 60 = 31 + 28 + 1 opens month 2.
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
    // The day is first brought into the node range, so 400 becomes 349 and picks December's 0.12,
    // and -4 becomes 15 and picks January's 0.01.
    EXPECT_EQ(record_albedo(p, albedo, interpolation_day(400)), 0.12);
    EXPECT_EQ(record_albedo(p, albedo, interpolation_day(-4)), 0.01);
    p.albedo_source = 3;
    EXPECT_EQ(record_albedo(p, albedo, 100), 0.9);
}

// Albedos beyond the nodes 0 and 1 are not clamped but follow the same line. At level 0 the node
// values are 0.5 and 0.8, so 1.2 gives 0.86 and -0.3 gives 0.41.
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
    // Column 100 lies below the first node and 600 past the last, so the end intervals are
    // extended: nodes 0 and 1 for the first, 8 and 9 for the second.
    const kernel_profile below = c.plain({2012, 15, 100});
    const kernel_profile above = c.plain({2012, 15, 600});
    const kernel_profile on_node = c.plain({2012, 15, 125});
    const kernel_profile past_missing = c.plain({2012, 15, 150});
    // The wavelength spline over five equal values reproduces them up to rounding.
    EXPECT_NEAR(below[0], line(0, 0, 100), 1e-15);
    EXPECT_NEAR(above[0], line(0, 8, 600), 1e-15);
    EXPECT_NEAR(on_node[0], value(0, 0, 0, 0, 0), 1e-15);
    // Level 40 lacks node 0, so column 150 is answered by the line through nodes 1 and 2 and not
    // by a value made from the fill at 125.
    EXPECT_NEAR(past_missing[40], line(40, 1, 150), 1e-15);
}

// The values depend on level and wavelength alone, so the earlier steps hand them on unchanged,
// and on a node the spline returns its value exactly: 0.3 + 0.28 + 0.014 = 0.594 at level 7 for
// node 2.
TEST(RecordKernel, WavelengthNodesGiveTheirColumnValues) {
    const auto value = [](int l, int, int w, int, int) { return 0.3 + 0.07 * w * w + 0.002 * l; };
    for (int w : {0, 2, 4}) {
        computation c{fixed(0.0, wavelength_grid[w]), {}, make_kernel(value), {}, {}};
        const kernel_profile profile = c.plain({2012, 15, 125});
        EXPECT_EQ(profile[7], value(7, 0, w, 0, 0)) << w;
    }
}

// One wavelength node without a column value costs the whole level, though its other four nodes
// are complete, because the wavelength spline needs all five.
TEST(RecordKernel, FewerThanTwoRetainedNodesGiveTheFillValue) {
    // Level 5: one node left at wavelength node 3; level 6: none at all.
    const auto value = [](int l, int, int w, int, int o) {
        if (l == 5 && w == 3 && o != 4) return missing_fill_value;
        // 998 is not the fill value but lies above the limit of 997, so it counts as missing all
        // the same; the result is then the fill value itself, not 998.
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
    // The first rule that matches wins, and the generator moves on only when none does, so a
    // changed rule can shift the random values of later entries and of the records.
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
            // Source, mode and kernel must be set before this line, since compute later receives
            // only the record and its buffers.
            record_kernel_engine engine(c.parameters, *c.kernel, c.albedo, gaps);
            record_kernel_scratch scratch;
            for (int r = 0; r < 300; ++r) {
                measurement_record record{2000.0 + r, day(random), column(random)};
                // Random days and columns hardly ever hit a node, so some are placed there: r = 0,
                // 50, ... 250 take day nodes 0 to 5, and r = 0, 70, ... 280 ozone nodes 0 to 4.
                if (r % 50 == 0) record.day_number = day_grid[r / 50 % day_node_count];
                if (r % 70 == 0) record.ozone_column = ozone_grid[r / 70 % ozone_node_count];
                if (r == 7) record.day_number = std::nan("");  // only through the library
                if (r == 8) record.ozone_column = std::nan("");
                const kernel_profile expected = c.plain(record);
                kernel_profile actual{};
                engine.compute(record, actual, scratch);
                for (int l = 0; l < level_count; ++l) {
                    // Bits are compared because == would accept 0.0 for -0.0 and would reject two
                    // identical NaNs, which a record with a NaN day or column may produce.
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

// A fill the same on every day and in both albedo nodes is dropped by the
// engine without computing it only from the certain-fill limit on (998, not
// 997.9); on both sides of the limit, and near 997 where rounding could take
// a value below it, both implementations give the same bits, and a level
// filled at every ozone node is missing in both.
TEST(RecordKernelEngine, TheCertainFillLimitHoldsAtItsBoundary) {
    struct fill_case {
        double value;
        bool certain;
    };
    const fill_case cases[] = {
        {997.0, false}, {std::nextafter(997.0, 998.0), false}, {997.5, false}, {997.9, false},
        {std::nextafter(998.0, 0.0), false}, {998.0, true}, {998.5, true}, {999.0, true},
        {std::numeric_limits<double>::infinity(), false},
    };
    for (const fill_case& f : cases) {
        SCOPED_TRACE(f.value);
        EXPECT_EQ(is_certain_fill(f.value), f.certain);
        // Level 3 filled at every ozone node, level 4 at three of them, the rest distinct.
        const auto value = [&](int l, int a, int w, int d, int o) {
            if (l == 3 || (l == 4 && o % 4 == 1)) return f.value;
            return distinct(l, a, w, d, o);
        };
        for (const double albedo : {-0.4, 0.0, 0.37, 1.0, 1.5}) {
            computation c{fixed(albedo, 497.0), {}, make_kernel(value), {}, {}};
            record_kernel_engine engine(c.parameters, *c.kernel, c.albedo, c.gaps);
            record_kernel_scratch scratch;
            for (const double day : {1.0, 15.0, 100.3, 196.0, 349.0, 366.0}) {
                for (const double column : {125.0, 312.7, 575.0}) {
                    const measurement_record record{2012, day, column};
                    const kernel_profile expected = c.plain(record);
                    kernel_profile actual{};
                    engine.compute(record, actual, scratch);
                    EXPECT_EQ(expected[3], missing_fill_value);
                    EXPECT_LT(expected[4], missing_value_limit);
                    for (int l = 0; l < level_count; ++l) {
                        ASSERT_EQ(std::bit_cast<std::uint64_t>(actual[l]), std::bit_cast<std::uint64_t>(expected[l]))
                            << "level " << l << " day " << day << " column " << column << " albedo " << albedo;
                    }
                }
            }
        }
    }
}

// The rule for table gaps written out on its own from its statement, as a
// yardstick for both implementations: a day node is available when its value
// lies below 997; the day step takes the spline over the maximal run of
// available nodes whose days hold the day, a lone node's value on its own day,
// and 999 otherwise; the albedo step needs both nodes, except at an albedo of
// exactly 0 or 1, where that node's value alone will do. The column and
// wavelength steps are those of both modes.
double day_value_by_the_rule(const std::array<double, day_node_count>& y, double t) {
    std::array<bool, day_node_count> available{};
    bool all = true;
    for (int d = 0; d < day_node_count; ++d) {
        available[d] = !is_missing_value(y[d]);
        all = all && available[d];
    }
    std::array<double, day_node_count> y2{}, work{};
    double result = 0.0;
    if (all) {
        spline_setup(day_grid.data(), y.data(), day_node_count, work.data(), y2.data());
        spline_eval(day_grid.data(), y.data(), y2.data(), day_node_count, t, result);
        return result;
    }
    int at = -1;  // the last node on or before t
    for (int d = 0; d < day_node_count; ++d) {
        if (day_grid[d] <= t) at = d;
    }
    // at stays -1 when t lies before the first node, and also when t is a NaN, because no
    // comparison with a NaN is true.
    if (at < 0 || !available[at]) return missing_fill_value;
    // Between two nodes both neighbours are needed; on a node's own day the next one is not asked
    // for. After the last node no next one exists, so a later t is missing too.
    if (t != day_grid[at] && !(at + 1 < day_node_count && available[at + 1])) return missing_fill_value;
    // The run grows from at in both directions up to a gap or the end of the grid. In gappy's
    // ozone column 0 at albedo 0, a t between nodes 6 and 7 gives first = 6 and last = 7, as nodes
    // 5 and 8 are missing.
    int first = at, last = at;
    while (first > 0 && available[first - 1]) --first;
    while (last + 1 < day_node_count && available[last + 1]) ++last;
    // A run of one node can only be reached on its own day, since the check above has turned away
    // every other t.
    if (first == last) return y[at];
    const int n = last - first + 1;
    // The pointers start at the run's first node, so the spline takes the run for a whole table
    // and its end slopes come from real values instead of fills.
    spline_setup(day_grid.data() + first, y.data() + first, n, work.data(), y2.data());
    spline_eval(day_grid.data() + first, y.data() + first, y2.data(), n, t, result);
    return result;
}

double albedo_value_by_the_rule(double at_0, double at_1, double albedo) {
    const bool present_0 = !is_missing_value(at_0), present_1 = !is_missing_value(at_1);
    // With both nodes present even an albedo of 1 goes through the interpolation: 1 * (at_1 -
    // at_0) + at_0 may differ from at_1 in its last bit, so returning the node itself could break
    // the comparison of bits.
    if (present_0 && present_1) {
        const double y[2] = {at_0, at_1};
        double result = 0.0, coefficient = 0.0;
        interpolation_state state;
        interpolate_1d(state, 2, 2, linear_mode, albedo, albedo_grid.data(), y, result, coefficient);
        return result;
    }
    if (albedo == 0.0 && present_0) return at_0;
    if (albedo == 1.0 && present_1) return at_1;
    return missing_fill_value;
}

// Works level by level from the inside out: day, then albedo, then ozone column, then wavelength.
// Every spline is built anew for every record, which is slow but keeps each step close to the
// rule.
kernel_profile kernel_by_the_rule(const measurement_record& record, const run_parameters& p, const site_kernel& kernel,
                                  const monthly_albedo& monthly) {
    const double t = interpolation_day(record.day_number);
    const double albedo = record_albedo(p, monthly, t);
    kernel_profile profile{};
    interpolation_state state;
    for (int l = 0; l < level_count; ++l) {
        std::array<double, wavelength_node_count> by_wavelength{};
        bool built = true;
        for (int w = 0; w < wavelength_node_count; ++w) {
            std::array<double, ozone_node_count> by_ozone{};
            for (int o = 0; o < ozone_node_count; ++o) {
                double at[2];
                for (int a = 0; a < albedo_node_count; ++a) {
                    std::array<double, day_node_count> y{};
                    for (int d = 0; d < day_node_count; ++d) y[d] = kernel.at(l, a, w, d, o);
                    at[a] = day_value_by_the_rule(y, t);
                }
                by_ozone[o] = albedo_value_by_the_rule(at[0], at[1], albedo);
            }
            // The call stands to the left of &&, so it still runs for the remaining wavelength
            // nodes after one has failed, while built stays false once it has become false.
            built = interpolate_retained_nodes(by_ozone, record.ozone_column, state, by_wavelength[w]) && built;
        }
        if (!built) {
            profile[l] = missing_fill_value;
            continue;
        }
        std::array<double, wavelength_node_count> y2{}, work{};
        spline_setup(wavelength_grid.data(), by_wavelength.data(), wavelength_node_count, work.data(), y2.data());
        spline_eval(wavelength_grid.data(), by_wavelength.data(), y2.data(), wavelength_node_count, p.wavelength,
                    profile[l]);
    }
    return profile;
}

// Polar night (Jan, Feb and Dec missing everywhere), band-edge gaps (columns
// missing in some months, lone months between gaps, a NaN as a marker) and
// albedo gaps (one albedo node missing in a few months).
double gappy(int l, int a, int w, int d, int o) {
    if (d < 2 || d == 11) return missing_fill_value;                          // polar night
    if (o == 0 && (d == 3 || d == 5 || d == 8)) return missing_fill_value;    // lone day node 4, run 6-7
    if (o == 9 && d >= 6) return w == 1 ? std::nan("") : 998.0;               // run 2-5 only
    if (o == 4 && w == 3 && d % 2 == 0) return missing_fill_value;            // every other month: lone nodes
    if (a == 1 && w == 2 && (d == 6 || d == 7)) return missing_fill_value;    // albedo 1 missing in Jul, Aug
    if (a == 0 && w == 4 && o < 5 && d == 9) return 997.0;                    // albedo 0 missing in Oct
    return distinct(l, a, w, d, o) * (1.0 + 0.1 * std::sin(d + o));
}

std::uint64_t bits(double value) { return std::bit_cast<std::uint64_t>(value); }

TEST(TableGaps, BothImplementationsFollowTheRuleBitForBit) {
    const auto kernel = make_kernel(gappy);
    std::vector<double> days{3, 14.99, 365.5, -5, 15.5, 30, 100.25, 200.73, 301, 349};
    // A node's own day and the closest doubles on either side show where a lone node stops
    // counting: node 4 of ozone column 0 gives its value on its day and a fill a single step
    // earlier or later.
    for (double node : day_grid) {
        days.push_back(node);
        days.push_back(std::nextafter(node, 0.0));
        days.push_back(std::nextafter(node, 400.0));
    }
    // Months with exactly 0 or 1 can do with one albedo node. At wavelength node 2, where albedo 1
    // is missing in July and August, August's 0.0 can still give values while July's 0.2 cannot.
    const monthly_albedo monthly{0.0, 1.0, 0.3, 0.0, 0.5, 1.0, 0.2, 0.0, 1.0, 0.7, 0.1, 0.05};
    // The fixed albedos on, between and beyond the nodes, then the monthly ones.
    const struct {
        std::int32_t source;
        double albedo, wavelength;
    } runs[] = {{2, 0.0, 492.5}, {2, 1.0, 580.0}, {2, 0.3, 440.0}, {2, 1.2, 492.5}, {2, -0.1, 492.5}, {1, 0, 510.0}};
    for (const auto& run : runs) {
        computation c{fixed(run.albedo, run.wavelength), monthly, make_kernel(gappy), {}, {}};
        c.parameters.albedo_source = run.source;
        c.gaps = gap_mode::skip;
        const record_kernel_engine engine(c.parameters, *kernel, c.albedo, gap_mode::skip);
        record_kernel_scratch scratch;
        for (double day : days) {
            for (double column : {100.0, 160.0, 333.3, 575.0}) {
                SCOPED_TRACE(testing::Message() << "day " << day << " column " << column << " albedo " << run.albedo
                                                << " source " << run.source);
                const measurement_record record{2010, day, column};
                const kernel_profile expected = kernel_by_the_rule(record, c.parameters, *kernel, c.albedo);
                const kernel_profile plain = c.plain(record);
                kernel_profile fast{};
                engine.compute(record, fast, scratch);
                for (int l = 0; l < level_count; ++l) {
                    ASSERT_EQ(bits(plain[l]), bits(expected[l]))
                        << "straightforward, level " << l << ": " << plain[l] << " vs " << expected[l];
                    ASSERT_EQ(bits(fast[l]), bits(expected[l]))
                        << "engine, level " << l << ": " << fast[l] << " vs " << expected[l];
                }
            }
        }
    }
}

// Values near the nodes' own range come out where legacy leaks the fills, and
// records whose day lies where the table has no month get no kernel.
TEST(TableGaps, SkippingKeepsPolarKernelsInTheTablesRange) {
    const auto polar = [](int l, int a, int w, int d, int o) {
        return d < 2 || d == 11 ? missing_fill_value : distinct(l, a, w, d, o);
    };
    computation skip{fixed(0.3, 500.0), {}, make_kernel(polar), {}, {}};
    skip.gaps = gap_mode::skip;
    computation legacy{fixed(0.3, 500.0), {}, make_kernel(polar), {}, {}};
    double low = 1e300, high = -1e300;
    for (double v : skip.kernel->values) {
        if (!is_missing_value(v)) low = std::min(low, v), high = std::max(high, v);
    }
    const double room = 0.05 * (high - low);
    double worst_legacy = 0.0;
    for (double day = 1; day <= 366; day += 0.5) {
        const kernel_profile k = skip.plain({2010, day, 300});
        // The table has a single run, nodes 2 to 10, so a plain interval test suffices; both end
        // days belong to it, since a node's own day needs no neighbour.
        const bool covered = day >= day_grid[2] && day <= day_grid[10];
        for (int l = 0; l < level_count; ++l) {
            if (!covered) {
                EXPECT_EQ(k[l], missing_fill_value) << day;
                continue;
            }
            EXPECT_GE(k[l], low - room) << day;
            EXPECT_LE(k[l], high + room) << day;
        }
        const kernel_profile old = legacy.plain({2010, day, 300});
        // Results marked missing count as 0 here, so only fills blended into ordinary-looking
        // values can raise the maximum.
        for (double v : old) worst_legacy = std::max(worst_legacy, is_missing_value(v) ? 0.0 : v);
    }
    EXPECT_GT(worst_legacy, 100.0);  // what skipping the gaps mends
}

// A table with no gap to skip (every day series complete or missing in every
// month at both albedo nodes) gives the legacy bits.
TEST(TableGaps, ATableWithoutGapsGivesTheLegacyBits) {
    // Ozone node 0 is missing throughout and the column step drops it in both modes; level 59 has
    // no node left and gives the fill value in both.
    const auto no_gaps = [](int l, int a, int w, int d, int o) {
        return o == 0 || l == 59 ? missing_fill_value : distinct(l, a, w, d, o);
    };
    computation skip{fixed(0.3, 500.0), {}, make_kernel(no_gaps), {}, {}};
    skip.gaps = gap_mode::skip;
    computation legacy{fixed(0.3, 500.0), {}, make_kernel(no_gaps), {}, {}};
    EXPECT_FALSE(count_table_gaps(*skip.kernel).any());
    for (double day : {3.0, 15.0, 100.5, 349.0, 366.0}) {
        const kernel_profile a = skip.plain({2010, day, 280}), b = legacy.plain({2010, day, 280});
        for (int l = 0; l < level_count; ++l) EXPECT_EQ(bits(a[l]), bits(b[l])) << day << " " << l;
    }
}

}  // namespace
}  // namespace o3avk
